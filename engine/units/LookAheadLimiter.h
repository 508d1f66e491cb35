#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The true ceiling behind the soft limiter, for one output channel. It looks ahead by a fixed number of frames, so
// that the gain has come down before a peak arrives: no output sample exceeds the ceiling, and neither does a peak
// between samples as far as the detector sees it (4x oversampled, with a small margin for what it misses). Below the
// ceiling the signal passes unchanged, only delayed by latencyFrames().
//
// The channels are not linked: each output channel keeps its own, as each keeps its own soft limiter, so a loud
// channel never ducks a quiet one. The ceiling stage acts only on the short overshoots the soft limiter lets
// through, too brief to move the image.
//
// Switched off, it passes its input through undelayed and only records it; switching on or off crossfades between
// the direct and the delayed signal over the look-ahead, so the change of latency makes no click. Memory is sized at
// construction; processing allocates nothing, and a non-finite input sample enters as silence.
class LookAheadLimiter {
public:
    // How far the gain looks ahead (the length of its attack), in seconds.
    static constexpr double kLookAheadSeconds = 0.0015;
    // The time constant with which the gain returns towards unity after a peak.
    static constexpr double kReleaseSeconds = 0.01;
    // Headroom for inter-sample peaks the 4x detector underestimates (about 0.1 dB).
    static constexpr float kDetectorMargin = 1.012f;
    // Frames by which the oversampling detector lags its newest input.
    static constexpr uint32_t kDetectorDelay = 8;

    // Sizes the memory for the rate (48 kHz when the rate is not positive). Not real-time.
    explicit LookAheadLimiter(double sampleRate = 48000);

    // The delay while the limiter runs, in frames at its rate.
    uint32_t latencyFrames() const { return latency_; }
    double sampleRate() const { return sampleRate_; }
    // The linear ceiling (1 is full scale); not positive or not finite leaves it as it was.
    void setCeiling(float linear);
    float ceiling() const { return ceiling_; }
    // The gain applied to the last frame that left the limiter (1 when it was not limited).
    float gain() const { return lastGain_; }
    bool isActive() const { return mode_ == Mode::Active || mode_ == Mode::FadingIn; }

    // Forgets all history: switched off, gain at unity, a silent look-ahead. // real-time
    void reset() noexcept;
    // Processes `count` samples of one channel in place, every `stride`-th of `samples`. With `active` false the
    // samples pass unchanged (after the crossfade out, when it was on). // real-time
    void process(float* samples, int count, int stride, bool active) noexcept;

private:
    enum class Mode { Inactive, FadingIn, Active, FadingOut };
    static constexpr int kTaps = 2 * kDetectorDelay;

    // The gain pipeline back at unity: every recent peak forgotten. // real-time
    void resetGain() noexcept;
    // One step of the gain for the sample written at time t; returns the gain for the sample latency_ earlier.
    // real-time
    float stepGain(uint64_t t) noexcept;
    // The largest magnitude of the 4x oversampled signal between the samples at t - kDetectorDelay and the next.
    // real-time
    float detectPeak(uint64_t t) const noexcept;
    float delayed(uint64_t t) const noexcept { return ring_[(t - latency_) & ringMask_]; }
    // Records the sample of time t; the ring is kept twice over, so the detector reads its taps in one run.
    // real-time
    void record(uint64_t t, float x) noexcept {
        const uint64_t i = t & ringMask_;
        ring_[i] = x;
        ring_[i + ringMask_ + 1] = x;
    }

    double sampleRate_;
    uint32_t window_;  // frames over which the gain falls before a peak (and the length of its smoothing)
    uint32_t latency_; // kDetectorDelay + window_ - 1
    float ceiling_ = 1.0f;
    float releaseCoefficient_;
    // Bound on how far the interpolated points can exceed the samples they come from.
    float interpolationBound_ = 1.0f;
    // Per tap, the weights of the three interpolated points and a zero: four lanes that one vector multiply serves.
    std::array<std::array<float, 4>, kTaps> taps_{};

    std::vector<float> ring_; // the recorded input, a power of two long, stored twice in a row
    uint64_t ringMask_ = 0;
    uint64_t time_ = 0;       // frames recorded so far

    // Sliding minimum of the required gain over window_ + 1 frames (a monotonic queue).
    std::vector<float> minValues_;
    std::vector<uint64_t> minTimes_;
    uint64_t minMask_ = 0;
    uint64_t minHead_ = 0;
    uint64_t minTail_ = 0;

    // Moving average of the released gain over window_ frames.
    std::vector<float> box_;
    uint32_t boxIndex_ = 0;
    double boxSum_ = 0;
    double inverseWindow_ = 1;

    float released_ = 1.0f;
    uint64_t unityRun_ = 0; // frames in a row whose released gain was exactly 1
    float lastGain_ = 1.0f;
    float lastBlockPeak_ = 0.0f;

    Mode mode_ = Mode::Inactive;
    uint32_t fadePosition_ = 0;
};
