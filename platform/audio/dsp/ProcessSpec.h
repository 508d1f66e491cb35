#pragma once

namespace dsp {

// What a kernel is prepared for: the rate, the longest block process() will be given and how many channels. A
// kernel sizes its memory from it once, so process() never allocates; process() asserts that it stays inside.
struct ProcessSpec {
    double sampleRate = 44100;
    int maxFrames = 4096;
    int channels = 2;
};

} // namespace dsp
