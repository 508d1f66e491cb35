#pragma once

#include "platform/audio/dsp/ProcessSpec.h"

#include <vector>

namespace dsp {

// A look-ahead peak limiter whose output never exceeds its ceiling. The signal is delayed by a fixed look-ahead
// (kLookaheadSeconds, reported as latency); the gain is the minimum of the needed gains over an attack-long window,
// released exponentially and then averaged over that window, so it ramps down smoothly and is already low enough
// when a peak leaves the delay. The gain never exceeds the gain that the outgoing sample needs, by construction.
class PeakLimiterKernel {
public:
    static constexpr double kLookaheadSeconds = 0.03; // the longest attack
    static constexpr float kCeiling = 1.0f;           // 0 dBFS

    struct Settings {
        double attackSeconds = 0.012;
        double releaseSeconds = 0.024;
        double preGainDb = 0;
        bool operator==(const Settings&) const = default;
    };

    void prepare(const ProcessSpec& setup);
    // The pre-gain glides over the next block; the times apply at once. // real-time
    void setSettings(const Settings& settings) noexcept;
    const Settings& settings() const { return settings_; }

    // At most the prepared channels and maxFrames frames. // real-time
    void process(float* const* channels, int numChannels, int frames) noexcept;
    void reset() noexcept;

    int latencyFrames() const { return lookahead_; }
    // The gain applied to the last sample, for meters and tests.
    double currentGain() const { return lastGain_; }

private:
    ProcessSpec setup_;
    void applyTimes() noexcept;
    void rebuildWindow() noexcept;
    // Whether no sample of the block needs a reduction. // real-time
    bool quietBlock(const float* const* channels, int count, int frames) const noexcept;
    // process() for a quiet block while every gain is one: the signal only passes the delay. // real-time
    void passDelayed(float* const* channels, int count, int frames, int slot, int enteringBack) noexcept;

    double sampleRate_ = 44100;
    int channels_ = 0;
    int lookahead_ = 0; // D: the delay, in frames
    int ringSize_ = 0;  // D + 1
    Settings settings_;
    int window_ = 1; // L, attack in frames, 1..D+1
    double release_ = 0;
    double preGain_ = 1;
    bool fresh_ = true;

    std::vector<float> delay_;   // ringSize_ x channels, pre-gained input
    std::vector<double> needed_; // ring: gain each input frame needs
    std::vector<double> held_;   // ring: window minimum after release smoothing
    std::vector<int> minQueue_;  // ring of positions whose needed gains ascend: the sliding minimum
    int queueHead_ = 0;
    int queueCount_ = 0;
    int position_ = 0; // frames written so far, modulo nothing (wraps by ringSize_)
    double heldSmooth_ = 1;
    double windowSum_ = 0;
    double lastGain_ = 1;
    int unityFrames_ = 0; // frames in a row, up to ringSize_, that needed no reduction and held the gain at one
};

} // namespace dsp
