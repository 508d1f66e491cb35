/*
 * Computes scripted signals sample by sample from the position alone, without state carried
 * between calls, so blocks of any size join without a seam. The factories fill in the fields their
 * kind uses; addTo() mixes a run of valueAt() results into a buffer.
 */
#include "platform/audio/hal/sim/Signal.h"

#include <cmath>
#include <numbers>

namespace hal {

Signal Signal::sine(double frequency, float amplitude, double phase) {
    Signal s;
    s.kind_ = Kind::Sine;
    s.frequency_ = frequency;
    s.amplitude_ = amplitude;
    s.phase_ = phase;
    return s;
}

Signal Signal::constant(float value) {
    Signal s;
    s.kind_ = Kind::Constant;
    s.amplitude_ = value;
    return s;
}

Signal Signal::samples(std::vector<float> samples, bool loop) {
    Signal s;
    s.kind_ = Kind::Samples;
    s.loop_ = loop;
    // Shared and constant, so copies of the signal use one sample buffer.
    s.samples_ = std::make_shared<const std::vector<float>>(std::move(samples));
    return s;
}

// real-time
float Signal::valueAt(int64_t position, double sampleRate) const noexcept {
    switch (kind_) {
    case Kind::Silence:
        return 0.0f;
    case Kind::Constant:
        return amplitude_;
    case Kind::Sine: {
        // Reduce the phase in whole cycles first so that late positions keep their precision.
        const double cycles = static_cast<double>(position) * frequency_ / sampleRate;
        // 1000 Hz at 48000 Hz: position 60 is 1.25 cycles, fraction 0.25. Floor also keeps
        // negative positions in range: -12 is -0.25 cycles, fraction 0.75.
        const double fraction = cycles - std::floor(cycles);
        return amplitude_ * static_cast<float>(std::sin(2.0 * std::numbers::pi * fraction + phase_));
    }
    case Kind::Samples: {
        const auto n = static_cast<int64_t>(samples_->size());
        if (n == 0) {
            return 0.0f;
        }
        if (loop_) {
            // The remainder of a negative position is negative in C++, hence the added n: with 4
            // samples, position -1 reads index 3 and position 5 reads index 1.
            return (*samples_)[static_cast<size_t>(((position % n) + n) % n)];
        }
        return position >= 0 && position < n ? (*samples_)[static_cast<size_t>(position)] : 0.0f;
    }
    }
    return 0.0f;
}

// real-time
void Signal::addTo(float* out, uint32_t stride, int64_t start, uint32_t frames, double sampleRate,
                   float gain) const noexcept {
    if (kind_ == Kind::Silence) {
        return;
    }
    for (uint32_t i = 0; i < frames; ++i) {
        out[size_t(i) * stride] += gain * valueAt(start + i, sampleRate);
    }
}

} // namespace hal
