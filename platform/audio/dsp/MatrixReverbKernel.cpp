#include "platform/audio/dsp/MatrixReverbKernel.h"

#include "platform/audio/dsp/ScopedNoDenormals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dsp {
namespace {

constexpr int kSmallLines = 4;
constexpr int kLargeLines = 8;

struct MixGains {
    double dry, wet;
};

// Equal-power crossfade, exact at the ends.
MixGains mixGains(double percent) {
    const double w = std::clamp(percent / 100.0, 0.0, 1.0);
    if (w <= 0) {
        return {1, 0};
    }
    if (w >= 1) {
        return {0, 1};
    }
    return {std::cos(w * std::numbers::pi / 2), std::sin(w * std::numbers::pi / 2)};
}

} // namespace

MatrixReverbKernel::Settings MatrixReverbKernel::clamped(const Settings& s) {
    Settings c = s;
    c.dryWetPercent = std::clamp(s.dryWetPercent, 0.0, 100.0);
    c.smallLargePercent = std::clamp(s.smallLargePercent, 0.0, 100.0);
    c.smallSizeSeconds = std::clamp(s.smallSizeSeconds, kMinSmallSize, kMaxSmallSize);
    c.largeSizeSeconds = std::clamp(s.largeSizeSeconds, kMinLargeSize, kMaxLargeSize);
    c.preDelaySeconds = std::clamp(s.preDelaySeconds, kMinDelay, kMaxPreDelay);
    c.largeDelaySeconds = std::clamp(s.largeDelaySeconds, kMinDelay, kMaxLargeDelay);
    c.smallDensity = std::clamp(s.smallDensity, 0.0, 1.0);
    c.largeDensity = std::clamp(s.largeDensity, 0.0, 1.0);
    c.largeDelayRange = std::clamp(s.largeDelayRange, 0.0, 1.0);
    c.smallDelayRange = std::clamp(s.smallDelayRange, 0.0, 1.0);
    c.smallBrightness = std::clamp(s.smallBrightness, kMinBrightness, 1.0);
    c.largeBrightness = std::clamp(s.largeBrightness, kMinBrightness, 1.0);
    c.modulationRate = std::clamp(s.modulationRate, kMinModulationRate, kMaxModulationRate);
    c.modulationDepth = std::clamp(s.modulationDepth, 0.0, 1.0);
    return c;
}

void MatrixReverbKernel::prepare(double sampleRate, int maxFrames, int channels) {
    sampleRate_ = sampleRate;
    channels_ = std::max(channels, 0);
    maxFrames_ = std::max(maxFrames, 1);
    small_.prepare(sampleRate, kSmallLines, kMaxSmallSize);
    large_.prepare(sampleRate, kLargeLines, kMaxLargeSize);
    unsigned size = 1;
    while (size < (kMaxLargeDelay + kMaxPreDelay) * sampleRate + 4) {
        size <<= 1;
    }
    ringMask_ = size - 1;
    ring_.assign(static_cast<size_t>(size) * std::max(channels_, 1), 0.0f);
    scratch_.assign(static_cast<size_t>(3 * std::max(channels_, 1) * maxFrames_), 0.0f);
    smallIn_.assign(static_cast<size_t>(channels_), nullptr);
    largeIn_.assign(static_cast<size_t>(channels_), nullptr);
    wet_.assign(static_cast<size_t>(channels_), nullptr);
    for (int c = 0; c < channels_; ++c) {
        smallIn_[c] = scratch_.data() + static_cast<size_t>(c) * maxFrames_;
        largeIn_[c] = scratch_.data() + static_cast<size_t>(channels_ + c) * maxFrames_;
        wet_[c] = scratch_.data() + static_cast<size_t>(2 * channels_ + c) * maxFrames_;
    }
    write_ = 0;
    applyShapes();
    current_ = target_;
    fresh_ = true;
}

void MatrixReverbKernel::setSettings(const Settings& settings) noexcept { // real-time
    const Settings c = clamped(settings);
    if (c == target_) {
        return;
    }
    target_ = c;
    applyShapes();
}

void MatrixReverbKernel::applyShapes() noexcept {
    small_.setShape({target_.smallSizeSeconds, target_.smallDelayRange, target_.smallDensity, target_.smallBrightness,
                     0.0, target_.modulationRate});
    large_.setShape({target_.largeSizeSeconds, target_.largeDelayRange, target_.largeDensity, target_.largeBrightness,
                     target_.modulationDepth, target_.modulationRate});
}

double MatrixReverbKernel::tailSecondsFor(const Settings& settings) {
    const Settings s = clamped(settings);
    return std::max(FeedbackDelayNetwork::decaySecondsFor(s.smallSizeSeconds, s.smallDensity) + s.preDelaySeconds,
                    FeedbackDelayNetwork::decaySecondsFor(s.largeSizeSeconds, s.largeDensity) + s.largeDelaySeconds);
}

void MatrixReverbKernel::processPiece(float* const* channels, int count, int frames) noexcept { // real-time
    const double step = 1.0 / frames;
    const double preFrom = current_.preDelaySeconds * sampleRate_, preTo = target_.preDelaySeconds * sampleRate_;
    const double largeFrom = current_.largeDelaySeconds * sampleRate_;
    const double largeTo = target_.largeDelaySeconds * sampleRate_;
    const unsigned ringSize = ringMask_ + 1;
    for (int c = 0; c < count; ++c) {
        float* ring = ring_.data() + static_cast<size_t>(c) * ringSize;
        const float* x = channels[c];
        for (int n = 0; n < frames; ++n) {
            const unsigned w = write_ + static_cast<unsigned>(n);
            ring[w & ringMask_] = x[n];
            const double t = (n + 1) * step;
            for (int tap = 0; tap < 2; ++tap) {
                const double delay = tap == 0 ? preFrom + t * (preTo - preFrom) : largeFrom + t * (largeTo - largeFrom);
                const double whole = std::floor(delay);
                const double fraction = delay - whole;
                const unsigned index = w - static_cast<unsigned>(whole);
                const double a = ring[index & ringMask_];
                const double b = ring[(index - 1) & ringMask_];
                (tap == 0 ? smallIn_ : largeIn_)[c][n] = static_cast<float>(a + fraction * (b - a));
            }
        }
        std::fill(wet_[c], wet_[c] + frames, 0.0f);
    }
    write_ += static_cast<unsigned>(frames);

    const double mixFrom = current_.smallLargePercent / 100.0, mixTo = target_.smallLargePercent / 100.0;
    small_.process(smallIn_.data(), count, wet_.data(), count, frames, 1.0 - mixFrom, 1.0 - mixTo);
    large_.process(largeIn_.data(), count, wet_.data(), count, frames, mixFrom, mixTo);

    const MixGains from = mixGains(current_.dryWetPercent);
    const MixGains to = mixGains(target_.dryWetPercent);
    for (int c = 0; c < count; ++c) {
        float* x = channels[c];
        const float* wet = wet_[c];
        if (from.dry == to.dry && from.wet == to.wet) {
            if (to.wet == 0) {
                continue; // dry only: the input stays bit for bit
            }
            for (int n = 0; n < frames; ++n) {
                x[n] = static_cast<float>(from.dry * x[n] + from.wet * wet[n]);
            }
            continue;
        }
        for (int n = 0; n < frames; ++n) {
            const double t = (n + 1) * step;
            const double dry = from.dry + t * (to.dry - from.dry);
            const double wetGain = from.wet + t * (to.wet - from.wet);
            x[n] = static_cast<float>(dry * x[n] + wetGain * wet[n]);
        }
    }
}

void MatrixReverbKernel::process(float* const* channels, int numChannels, int frames) noexcept { // real-time
    if (frames <= 0) {
        return;
    }
    ScopedNoDenormals noDenormals;
    if (fresh_) {
        current_ = target_;
        fresh_ = false;
    }
    const int count = std::min({numChannels, channels_, 64});
    float* pieces[64];
    for (int offset = 0; offset < frames; offset += maxFrames_) {
        const int length = std::min(maxFrames_, frames - offset);
        for (int c = 0; c < count; ++c) {
            pieces[c] = channels[c] + offset;
        }
        // The first piece glides to the target; later pieces run at it.
        const Settings end = target_;
        processPiece(pieces, count, length);
        current_ = end;
    }
}

void MatrixReverbKernel::reset() noexcept {
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    small_.clear();
    large_.clear();
    fresh_ = true;
}

} // namespace dsp
