#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The true ceiling behind the soft limiter, for one output channel. It looks ahead by a fixed number of frames, so
// that the gain has come down before a peak arrives: no output sample exceeds the ceiling, and neither does the
// signal a converter reconstructs between them. Its detector oversamples 16 times (a long half-band stage to twice
// the rate, then a short one to 16 times), accurate to near the band edge, and the gain stays down a few frames on
// either side of each peak, so that the gain's own movement adds no overshoot there. Below the ceiling the signal
// passes unchanged, only delayed by latencyFrames().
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
    // Taps of the half-band stage that makes the points halfway between samples.
    static constexpr int kHalfBandTaps = 128;
    // Taps of the stage from twice the rate to 16 times, and the points it makes between two of its inputs.
    static constexpr int kFineTaps = 12;
    static constexpr int kFinePoints = 7;
    // Frames by which the detector lags its newest input.
    static constexpr uint32_t kDetectorDelay = kHalfBandTaps / 2 + kFineTaps / 4;
    // Frames on either side of a peak over which the gain is held at what the peak requires: the reach of the
    // reconstruction around the peak that matters.
    static constexpr uint32_t kHoldFrames = 16;
    // Headroom for what the detector still misses (0.05 dB): a band-edge tone's dip between points 1/16 of a sample
    // apart, the stages' ripple, and what the gain's movement beyond the hold adds.
    static constexpr float kDetectorMargin = 1.006f;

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
    // Input frames the detector reads for one interval between samples.
    static constexpr uint32_t kDetectorSpan = 2 * kDetectorDelay;
    // Lanes of the fine stage: its points and a spare, two vector registers.
    static constexpr int kFineLanes = 8;

    // The gain pipeline back at unity: every recent peak forgotten. // real-time
    void resetGain() noexcept;
    // One step of the gain for the sample written at time t; returns the gain for the sample latency_ earlier.
    // real-time
    float stepGain(uint64_t t) noexcept;
    // The largest magnitude of the 16x oversampled signal between the samples at t - kDetectorDelay and the next.
    // real-time
    float detectPeak(uint64_t t) noexcept;
    // Brings the signal at twice the rate up to what detecting at time t reads; after a stretch in which the
    // detector did not run, only the part it reads is made. // real-time
    void interpolateUpTo(uint64_t t) noexcept;
    float delayed(uint64_t t) const noexcept { return ring_[(t - latency_) & ringMask_]; }
    // Records the sample of time t; the ring is kept twice over, so the stages read their taps in one run.
    // real-time
    void record(uint64_t t, float x) noexcept {
        const uint64_t i = t & ringMask_;
        ring_[i] = x;
        ring_[i + ringMask_ + 1] = x;
    }

    double sampleRate_;
    uint32_t window_;  // frames over which the gain falls before a peak (and the length of its smoothing)
    uint32_t latency_; // kDetectorDelay + kHoldFrames + window_ - 1
    float ceiling_ = 1.0f;
    float releaseCoefficient_;
    // Bounds on how far the detector's points can exceed the samples they come from, and the fine stage's points
    // the values at twice the rate they come from.
    float interpolationBound_ = 1.0f;
    float fineBound_ = 1.0f;
    std::array<float, kHalfBandTaps> halfBand_{};
    // Per tap, the weights of the fine stage's points and a zero.
    std::array<std::array<float, kFineLanes>, kFineTaps> fine_{};

    std::vector<float> ring_; // the recorded input, a power of two long, stored twice in a row
    uint64_t ringMask_ = 0;
    uint64_t time_ = 0; // frames recorded so far
    // The input at twice the rate (sample, halfway point, sample ...), a power of two long, stored twice in a row.
    std::vector<float> twice_;
    uint64_t twiceMask_ = 0;
    int64_t interpolatedUntil_ = 0; // the first frame whose halfway point is not made yet

    // Sliding minimum of the required gain over window_ + 1 + 2 kHoldFrames frames (a monotonic queue).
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

    Mode mode_ = Mode::Inactive;
    uint32_t fadePosition_ = 0;
};
