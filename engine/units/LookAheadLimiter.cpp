#include "engine/units/LookAheadLimiter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

uint64_t powerOfTwoAtLeast(uint64_t n) {
    uint64_t size = 1;
    while (size < n) {
        size <<= 1;
    }
    return size;
}

// A finite sample as it is, anything else as silence. Written without isfinite so that it also holds in code built
// for speed. // real-time
inline float finiteOrZero(float x) noexcept {
    return std::fabs(x) <= FLT_MAX ? x : 0.0f;
}

} // namespace

LookAheadLimiter::LookAheadLimiter(double sampleRate) : sampleRate_(sampleRate > 0 ? sampleRate : 48000.0) {
    window_ = std::max<uint32_t>(2, static_cast<uint32_t>(std::lround(kLookAheadSeconds * sampleRate_)));
    latency_ = kDetectorDelay + window_ - 1;
    releaseCoefficient_ = static_cast<float>(1.0 - std::exp(-1.0 / (kReleaseSeconds * sampleRate_)));

    // Interpolators for the points a quarter, a half and three quarters of the way from the sample at m to the next,
    // from the kTaps samples around them: a Kaiser-windowed sinc, each phase scaled to unity gain at DC.
    constexpr int kBefore = kTaps / 2 - 1;
    constexpr double kBeta = 6.0;
    const double half = kTaps / 2.0 + 0.5;
    float bound = 1.0f;
    for (int p = 0; p < 3; ++p) {
        const double fraction = (p + 1) / 4.0;
        double sum = 0;
        std::array<double, kTaps> h{};
        for (int j = 0; j < kTaps; ++j) {
            const double t = (j - kBefore) - fraction;
            const double sinc = std::sin(kPi * t) / (kPi * t);
            const double r = t / half;
            const double window = std::cyl_bessel_i(0.0, kBeta * std::sqrt(1.0 - r * r)) / std::cyl_bessel_i(0.0, kBeta);
            h[j] = sinc * window;
            sum += h[j];
        }
        float l1 = 0;
        for (int j = 0; j < kTaps; ++j) {
            taps_[j][p] = static_cast<float>(h[j] / sum);
            l1 += std::fabs(taps_[j][p]);
        }
        bound = std::max(bound, l1);
    }
    interpolationBound_ = bound;

    const uint64_t ring = powerOfTwoAtLeast(latency_ + kTaps + 1);
    ring_.assign(2 * ring, 0.0f);
    ringMask_ = ring - 1;
    inverseWindow_ = 1.0 / window_;
    const uint64_t queue = powerOfTwoAtLeast(window_ + 2);
    minValues_.assign(queue, 1.0f);
    minTimes_.assign(queue, 0);
    minMask_ = queue - 1;
    box_.assign(window_, 1.0f);
    reset();
}

void LookAheadLimiter::setCeiling(float linear) {
    if (linear > 0 && linear <= FLT_MAX) {
        ceiling_ = linear;
    }
}

// real-time
void LookAheadLimiter::reset() noexcept {
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    time_ = 0;
    lastBlockPeak_ = 0;
    mode_ = Mode::Inactive;
    fadePosition_ = 0;
    resetGain();
}

// real-time
void LookAheadLimiter::resetGain() noexcept {
    minHead_ = minTail_ = 0;
    std::fill(box_.begin(), box_.end(), 1.0f);
    boxIndex_ = 0;
    boxSum_ = window_;
    released_ = 1.0f;
    unityRun_ = 0;
    lastGain_ = 1.0f;
}

// real-time
float LookAheadLimiter::detectPeak(uint64_t t) const noexcept {
    const float* x = ring_.data() + ((t - (kTaps - 1)) & ringMask_);
    // Four lanes side by side (the three points and a spare) fill one vector register; four sums over interleaved
    // taps keep the additions from waiting on each other.
    typedef float Lanes __attribute__((vector_size(16)));
    Lanes acc[4] = {};
#pragma GCC unroll 4
    for (int j = 0; j < kTaps; j += 4) {
#pragma GCC unroll 4
        for (int u = 0; u < 4; ++u) {
            Lanes weights;
            std::memcpy(&weights, taps_[j + u].data(), sizeof weights);
            acc[u] += weights * x[j + u];
        }
    }
    const Lanes sum = (acc[0] + acc[1]) + (acc[2] + acc[3]);
    float points[4];
    for (int p = 0; p < 4; ++p) {
        points[p] = std::fabs(sum[p]);
    }
    return std::max({std::fabs(x[kTaps / 2 - 1]), points[0], points[1], points[2]});
}

// real-time
float LookAheadLimiter::stepGain(uint64_t t) noexcept {
    const float peak = detectPeak(t) * kDetectorMargin;
    const float required = peak > ceiling_ ? ceiling_ / peak : 1.0f;
    if (required == 1.0f && unityRun_ > window_) {
        // Every required gain in the window was 1 and so is this one: the held minimum, the released gain and the
        // whole moving average stay at unity. Only the queue is brought to what pushing a 1 would leave.
        minValues_[0] = 1.0f;
        minTimes_[0] = t;
        minHead_ = 0;
        minTail_ = 1;
        ++unityRun_;
        return 1.0f;
    }

    // The smallest required gain of the last window_ + 1 frames: one more than the smoothing covers, so that the
    // frame after a peak (which shares the peak's interval) is held down as well.
    while (minTail_ != minHead_ && minValues_[(minTail_ - 1) & minMask_] >= required) {
        --minTail_;
    }
    minValues_[minTail_ & minMask_] = required;
    minTimes_[minTail_ & minMask_] = t;
    ++minTail_;
    while (minTimes_[minHead_ & minMask_] + window_ + 1 <= t) {
        ++minHead_;
    }
    const float held = minValues_[minHead_ & minMask_];

    float released = released_ + (1.0f - released_) * releaseCoefficient_;
    if (released > 0.999999f) {
        released = 1.0f;
    }
    released_ = std::min(released, held);
    unityRun_ = released_ == 1.0f ? unityRun_ + 1 : 0;

    // A moving average of a held minimum never rises above the minimum it holds: the gain has reached each peak's
    // requirement by the time the peak leaves the delay.
    boxSum_ += double(released_) - double(box_[boxIndex_]);
    box_[boxIndex_] = released_;
    boxIndex_ = boxIndex_ + 1 == window_ ? 0 : boxIndex_ + 1;
    if (unityRun_ >= window_) {
        boxSum_ = window_;
        return 1.0f;
    }
    return static_cast<float>(boxSum_ * inverseWindow_);
}

// real-time
void LookAheadLimiter::process(float* samples, int count, int stride, bool active) noexcept {
    if (!samples || count <= 0 || stride <= 0) {
        return;
    }
    if (mode_ == Mode::Inactive && !active) {
        // Only the last frames can still be read from the look-ahead.
        const int first = std::max(0, count - static_cast<int>(ringMask_ + 1));
        time_ += static_cast<uint64_t>(first);
        for (int i = first; i < count; ++i) {
            record(time_++, finiteOrZero(samples[i * stride]));
        }
        lastBlockPeak_ = FLT_MAX; // unknown: the next active block starts on the careful path
        lastGain_ = 1.0f;
        return;
    }
    if (mode_ == Mode::Inactive) {
        // Switching on: the gain first looks at what the delay already holds, then the delayed signal fades in.
        resetGain();
        if (time_ == 0) {
            // Nothing was played yet: the delay starts from silence, with nothing to fade from.
            mode_ = Mode::Active;
        } else {
            for (uint64_t t = time_ - std::min<uint64_t>(time_, latency_); t < time_; ++t) {
                stepGain(t);
            }
            mode_ = Mode::FadingIn;
            fadePosition_ = 0;
        }
    } else if (mode_ == Mode::Active && !active) {
        mode_ = Mode::FadingOut;
        fadePosition_ = 0;
    } else if (mode_ == Mode::FadingIn && !active) {
        mode_ = Mode::FadingOut;
        fadePosition_ = latency_ - fadePosition_;
    } else if (mode_ == Mode::FadingOut && active) {
        mode_ = Mode::FadingIn;
        fadePosition_ = latency_ - fadePosition_;
    }

    float peak = 0;
    for (int i = 0; i < count; ++i) {
        peak = std::max(peak, std::fabs(finiteOrZero(samples[i * stride])));
    }
    const float reach = std::max(peak, lastBlockPeak_) * interpolationBound_ * kDetectorMargin;
    lastBlockPeak_ = peak;
    if (mode_ == Mode::Active && unityRun_ > window_ && reach <= ceiling_) {
        // Nothing here or in the look-ahead can reach the ceiling: the gain stays at unity, only the delay runs.
        for (int i = 0; i < count; ++i) {
            float& x = samples[i * stride];
            record(time_, finiteOrZero(x));
            x = delayed(time_);
            ++time_;
        }
        unityRun_ += static_cast<uint64_t>(count);
        minHead_ = minTail_ = 0;
        minValues_[0] = 1.0f;
        minTimes_[0] = time_ - 1;
        minTail_ = 1;
        lastGain_ = 1.0f;
        return;
    }

    const float ceiling = ceiling_;
    for (int i = 0; i < count; ++i) {
        float& x = samples[i * stride];
        const float direct = finiteOrZero(x);
        record(time_, direct);
        const float g = stepGain(time_);
        // The clamp only catches rounding: the gain already keeps the delayed sample at or below the ceiling.
        const float limited = std::clamp(delayed(time_) * g, -ceiling, ceiling);
        ++time_;
        lastGain_ = g;
        if (mode_ == Mode::Active) {
            x = limited;
            continue;
        }
        if (mode_ == Mode::Inactive) {
            continue; // faded out within this block: the rest passes as it came
        }
        ++fadePosition_;
        const float share = float(fadePosition_) / float(latency_ + 1);
        if (mode_ == Mode::FadingIn) {
            x = direct + (limited - direct) * share;
            if (fadePosition_ >= latency_) {
                mode_ = Mode::Active;
            }
        } else {
            x = limited + (direct - limited) * share;
            if (fadePosition_ >= latency_) {
                mode_ = Mode::Inactive;
                lastGain_ = 1.0f;
            }
        }
    }
}
