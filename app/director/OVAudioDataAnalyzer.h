#pragma once

namespace au {
class BufferList;
}

// Level analysis of what playthrough plays.
class OVAudioDataAnalyzer {
public:
    virtual ~OVAudioDataAnalyzer() = default;

    // Called on an audio thread: copies what it keeps and returns at once.
    virtual void analyze(const au::BufferList& buffers) = 0; // real-time
};
