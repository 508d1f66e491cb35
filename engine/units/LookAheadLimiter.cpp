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

// The weight of a Kaiser-windowed sinc at t samples from its centre, over a window reaching `half` samples either
// side.
double windowedSinc(double t, double half) {
    constexpr double kBeta = 9.0;
    const double sinc = t == 0 ? 1.0 : std::sin(kPi * t) / (kPi * t);
    const double r = t / half;
    return sinc * std::cyl_bessel_i(0.0, kBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / std::cyl_bessel_i(0.0, kBeta);
}

typedef float Lanes __attribute__((vector_size(16)));

// Four floats from anywhere. // real-time
inline Lanes load(const float* p) noexcept {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// real-time
inline Lanes maxOf(Lanes a, Lanes b) noexcept {
    return a > b ? a : b;
}

} // namespace

LookAheadLimiter::LookAheadLimiter(double sampleRate) : sampleRate_(sampleRate > 0 ? sampleRate : 48000.0) {
    window_ = std::max<uint32_t>(2, static_cast<uint32_t>(std::lround(kLookAheadSeconds * sampleRate_)));
    latency_ = kDetectorDelay + kHoldFrames + window_ - 1;
    releaseCoefficient_ = static_cast<float>(1.0 - std::exp(-1.0 / (kReleaseSeconds * sampleRate_)));

    // The halfway point between the samples at k and k + 1, from the samples k - kHalfBandTaps / 2 + 1 onwards.
    std::array<double, kHalfBandTaps> halfBand{};
    double sum = 0;
    for (int j = 0; j < kHalfBandTaps; ++j) {
        halfBand[j] = windowedSinc(j - kHalfBandTaps / 2 + 0.5, kHalfBandTaps / 2.0);
        sum += halfBand[j];
    }
    for (int j = 0; j < kHalfBandTaps; ++j) {
        halfBand[j] /= sum;
        halfBand_[j] = static_cast<float>(halfBand[j]);
    }
    // The points (q + 1) / (kFinePoints + 1) of the way from one value at twice the rate to the next, from the
    // values kFineTaps / 2 - 1 before it onwards; each point scaled to unity gain at DC.
    std::array<std::array<double, kFinePoints>, kFineTaps> fine{};
    for (int q = 0; q < kFinePoints; ++q) {
        const double fraction = (q + 1.0) / (kFinePoints + 1);
        double total = 0;
        for (int i = 0; i < kFineTaps; ++i) {
            fine[i][q] = windowedSinc(i - (kFineTaps / 2 - 1) - fraction, kFineTaps / 2.0);
            total += fine[i][q];
        }
        double l1 = 0;
        for (int i = 0; i < kFineTaps; ++i) {
            fine[i][q] /= total;
            fine_[i][q] = static_cast<float>(fine[i][q]);
            l1 += std::fabs(fine[i][q]);
        }
        fineBound_ = std::max(fineBound_, static_cast<float>(l1));
    }

    // How far any point can exceed the samples it comes from: each point's weights on the input, summed in
    // magnitude. Input frame c - kDetectorDelay + 1 + o for o from 0 is the o-th of the detector's span.
    float bound = 1.0f;
    const auto addTwice = [&](std::vector<double>& weights, int r, double w) {
        // The value r steps at twice the rate after the sample at c.
        const int k = kDetectorDelay - 1 + (r >= 0 ? r / 2 : -((1 - r) / 2));
        if (r % 2 == 0) {
            weights[k] += w;
            return;
        }
        for (int j = 0; j < kHalfBandTaps; ++j) {
            weights[k - kHalfBandTaps / 2 + 1 + j] += w * halfBand[j];
        }
    };
    for (int interval = 0; interval < 2; ++interval) {
        for (int q = 0; q < kFinePoints; ++q) {
            std::vector<double> weights(kDetectorSpan, 0.0);
            for (int i = 0; i < kFineTaps; ++i) {
                addTwice(weights, interval + i - (kFineTaps / 2 - 1), fine[i][q]);
            }
            double l1 = 0;
            for (double w : weights) {
                l1 += std::fabs(w);
            }
            bound = std::max(bound, static_cast<float>(l1));
        }
    }
    double l1 = 0;
    for (double w : halfBand) {
        l1 += std::fabs(w);
    }
    interpolationBound_ = std::max(bound, static_cast<float>(l1));

    const uint64_t ring = powerOfTwoAtLeast(latency_ + kDetectorSpan + 1);
    ring_.assign(2 * ring, 0.0f);
    ringMask_ = ring - 1;
    const uint64_t twice = powerOfTwoAtLeast(2 * (kDetectorSpan + 1));
    twice_.assign(2 * twice, 0.0f);
    twiceMask_ = twice - 1;
    inverseWindow_ = 1.0 / window_;
    const uint64_t queue = powerOfTwoAtLeast(window_ + 2 + 2 * kHoldFrames);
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
    std::fill(twice_.begin(), twice_.end(), 0.0f);
    time_ = 0;
    interpolatedUntil_ = 0;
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
void LookAheadLimiter::interpolateUpTo(uint64_t t) noexcept {
    // The newest halfway point the detector reads at t, and the oldest: the fine stage's reach before it.
    const int64_t last = static_cast<int64_t>(t) - kHalfBandTaps / 2;
    for (int64_t k = std::max(interpolatedUntil_, last - kFineTaps / 2); k <= last; ++k) {
        const float* x = ring_.data() + (static_cast<uint64_t>(k - (kHalfBandTaps / 2 - 1)) & ringMask_);
        // Four vector sums over interleaved taps keep the additions from waiting on each other.
        Lanes sums[4] = {};
#pragma GCC unroll 2
        for (int j = 0; j < kHalfBandTaps; j += 16) {
#pragma GCC unroll 4
            for (int u = 0; u < 4; ++u) {
                sums[u] += load(halfBand_.data() + j + 4 * u) * load(x + j + 4 * u);
            }
        }
        const Lanes sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
        const uint64_t i = (2 * static_cast<uint64_t>(k)) & twiceMask_;
        twice_[i] = twice_[i + twiceMask_ + 1] = x[kHalfBandTaps / 2 - 1];
        twice_[i + 1] = twice_[i + twiceMask_ + 2] = (sum[0] + sum[1]) + (sum[2] + sum[3]);
    }
    interpolatedUntil_ = last + 1;
}

// real-time
float LookAheadLimiter::detectPeak(uint64_t t) noexcept {
    interpolateUpTo(t);
    // The two intervals at twice the rate that make up the one between the samples at c and c + 1, their points side
    // by side in two vector registers each.
    const uint64_t c = t - kDetectorDelay;
    const float* z = twice_.data() + ((2 * c - (kFineTaps / 2 - 1)) & twiceMask_);
    // Where the values at twice the rate cannot carry a point to the ceiling, the fine stage is spared.
    float reach = 0;
    for (int i = 0; i <= kFineTaps; ++i) {
        reach = std::max(reach, std::fabs(z[i]));
    }
    reach *= fineBound_;
    if (reach * kDetectorMargin <= ceiling_) {
        return reach;
    }
    Lanes first[2] = {};
    Lanes second[2] = {};
#pragma GCC unroll 4
    for (int i = 0; i < kFineTaps; ++i) {
        for (int v = 0; v < 2; ++v) {
            const Lanes weights = load(fine_[i].data() + 4 * v);
            first[v] += weights * z[i];
            second[v] += weights * z[i + 1];
        }
    }
    const Lanes high = maxOf(maxOf(first[0], first[1]), maxOf(second[0], second[1]));
    const Lanes low = maxOf(maxOf(-first[0], -first[1]), maxOf(-second[0], -second[1]));
    const Lanes magnitude = maxOf(high, low);
    return std::max({std::fabs(z[kFineTaps / 2 - 1]), std::fabs(z[kFineTaps / 2]), std::max(magnitude[0], magnitude[1]),
                     std::max(magnitude[2], magnitude[3])});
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

    // The smallest required gain of the last window_ + 1 + 2 kHoldFrames frames: the smoothing's reach, one more for
    // the frame after a peak (which shares the peak's interval), and the hold on either side of it; the signal is
    // delayed by the hold as well, so that the gain is down kHoldFrames before the peak.
    while (minTail_ != minHead_ && minValues_[(minTail_ - 1) & minMask_] >= required) {
        --minTail_;
    }
    minValues_[minTail_ & minMask_] = required;
    minTimes_[minTail_ & minMask_] = t;
    ++minTail_;
    while (minTimes_[minHead_ & minMask_] + window_ + 1 + 2 * kHoldFrames <= t) {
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

    // The detector's reach over this block: the block and the recorded frames before it that it still reads.
    float peak = 0;
    for (int i = 0; i < count; ++i) {
        peak = std::max(peak, std::fabs(finiteOrZero(samples[i * stride])));
    }
    for (uint64_t t = time_ - (kDetectorSpan - 1); t != time_; ++t) {
        peak = std::max(peak, std::fabs(ring_[t & ringMask_]));
    }
    if (mode_ == Mode::Active && unityRun_ > window_ && peak * interpolationBound_ * kDetectorMargin <= ceiling_) {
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
