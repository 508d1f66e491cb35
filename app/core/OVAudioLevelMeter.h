#pragma once

#include <cstdint>

// The level of one output channel as a number from 0 to 100 for the main window's level display. The service
// finder makes one per channel, paused; the audio analysis feeds it and the effects panel's timer reads it, both on
// the main thread.
class OVAudioLevelMeter {
public:
    explicit OVAudioLevelMeter(uint32_t channelIndex) : channelIndex_(channelIndex) {}

    uint32_t channelIndex() const { return channelIndex_; }
    // While paused the meter shows 0.
    bool isPaused() const { return paused_; }
    void setPause(bool paused) { paused_ = paused; }

    // The level of one block of one channel's samples.
    void updateDBLevel(const float* samples, uint32_t numFrames);

    float maximumLevel() const { return 74.0f; }
    float minimumLevel() const { return 0.0f; }
    float criticalLevel() const { return 55.5f; }
    float warningLevel() const { return 37.0f; }
    // Read by nobody; kept as the distance of the last block's level from the top of the scale.
    float peakLevel() const { return peakLevel_; }
    // The level shown, 0 to 100: 100 times the square root of the block's root mean square.
    float averageLevel() const { return averageLevel_; }

private:
    float dbLevel_ = 0.0f;
    uint32_t channelIndex_;
    bool paused_ = true;
    float peakLevel_ = 0.0f;
    float averageLevel_ = 0.0f;
};
