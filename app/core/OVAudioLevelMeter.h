#pragma once

#include <cstdint>

// The level meter of one output channel, which the main window's level display reads. Paused when made.
class OVAudioLevelMeter {
public:
    explicit OVAudioLevelMeter(uint32_t channelIndex) : channelIndex_(channelIndex) {}

    uint32_t channelIndex() const { return channelIndex_; }
    bool isPaused() const { return paused_; }
    void setPause(bool paused) { paused_ = paused; }

private:
    uint32_t channelIndex_;
    bool paused_ = true;
};
