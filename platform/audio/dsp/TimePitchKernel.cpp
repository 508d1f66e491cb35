#include "platform/audio/dsp/TimePitchKernel.h"

#include "platform/foundation/Precondition.h"

#include "platform/audio/dsp/ScopedNoDenormals.h"
#include "platform/audio/dsp/VectorOps.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

namespace dsp {
namespace {

using RubberBand::RubberBandStretcher;

// The stretcher's output lags its input by an amount that depends on the block size and the pitch; this margin
// covers the worst case over the whole pitch range and block sizes up to 4096 frames at 48 kHz.
constexpr int kMarginAt48k = 2560;

// The finer engine: its shifted tones land on the exact frequency (the faster one drifts by several cents).
RubberBandStretcher::Options windowFor(double smoothness) {
    return smoothness >= 0.5 ? RubberBandStretcher::OptionWindowStandard : RubberBandStretcher::OptionWindowShort;
}

RubberBandStretcher::Options pitchModeFor(double tightness) {
    return tightness >= 0.5 ? RubberBandStretcher::OptionPitchHighConsistency
                            : RubberBandStretcher::OptionPitchHighQuality;
}

float finiteOrZero(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

unsigned ringSizeFor(long frames) {
    unsigned size = 1;
    while (static_cast<long>(size) < frames) {
        size <<= 1;
    }
    return size;
}

// Swallows whatever the stretcher has to say: its warnings come from process(), on the render thread.
struct SilentLogger final : RubberBandStretcher::Logger {
    void log(const char*) override {}
    void log(const char*, double) override {}
    void log(const char*, double, double) override {}
};

} // namespace

struct TimePitchKernel::Stretcher {
    std::unique_ptr<RubberBandStretcher> engine;
};

TimePitchKernel::TimePitchKernel() : stretcher_(std::make_unique<Stretcher>()) {}
TimePitchKernel::~TimePitchKernel() = default;

void TimePitchKernel::prepare(const ProcessSpec& setup) {
    const double sampleRate = setup.sampleRate;
    sampleRate_ = sampleRate;
    channels_ = std::max(setup.channels, 1);
    maxFrames_ = std::max(setup.maxFrames, 1);
    const RubberBandStretcher::Options options = RubberBandStretcher::OptionProcessRealTime |
                                                 RubberBandStretcher::OptionEngineFiner |
                                                 RubberBandStretcher::OptionChannelsTogether |
                                                 windowFor(settings_.smoothness) | pitchModeFor(settings_.tightness);
    stretcher_->engine = std::make_unique<RubberBandStretcher>(
        static_cast<size_t>(sampleRate), static_cast<size_t>(channels_), std::make_shared<SilentLogger>(), options);
    stretcher_->engine->setDebugLevel(0);
    stretcher_->engine->setMaxProcessSize(static_cast<size_t>(maxFrames_));
    margin_ = static_cast<int>(std::ceil(kMarginAt48k * std::max(1.0, sampleRate / 48000.0)));
    dryDelay_ = margin_ + static_cast<int>(stretcher_->engine->getStartDelay());

    const unsigned queueSize = ringSizeFor(margin_ + 8L * std::max(maxFrames_, 4096) + 16384);
    queueMask_ = queueSize - 1;
    queue_.assign(static_cast<size_t>(queueSize) * channels_, 0.0f);
    const unsigned drySize = ringSizeFor(dryDelay_ + maxFrames_ + 1L);
    dryMask_ = drySize - 1;
    dry_.assign(static_cast<size_t>(drySize) * channels_, 0.0f);
    scratch_.assign(static_cast<size_t>(maxFrames_) * channels_, 0.0f);
    scratchPointers_.assign(static_cast<size_t>(channels_), nullptr);
    for (int c = 0; c < channels_; ++c) {
        scratchPointers_[c] = scratch_.data() + static_cast<size_t>(c) * maxFrames_;
    }
    underruns_ = 0;
    applied_ = Settings{};
    applied_.smoothness = settings_.smoothness;
    applied_.tightness = settings_.tightness;
    prime();
}

// The stretcher starts with its preferred padding of silence and the queue with the margin, so that output
// sample t is always ready when asked for.
void TimePitchKernel::prime() {
    RubberBandStretcher& engine = *stretcher_->engine;
    engine.setPitchScale(std::pow(2.0, applied_.pitchCents / 1200.0));
    latency_.store(margin_ + static_cast<int>(engine.getStartDelay()), std::memory_order_relaxed);
    std::fill(scratch_.begin(), scratch_.end(), 0.0f);
    for (size_t pad = engine.getPreferredStartPad(); pad > 0;) {
        const size_t n = std::min(pad, static_cast<size_t>(maxFrames_));
        engine.process(scratchPointers_.data(), n, false);
        pad -= n;
    }
    std::fill(queue_.begin(), queue_.end(), 0.0f);
    std::fill(dry_.begin(), dry_.end(), 0.0f);
    queueRead_ = 0;
    queueWrite_ = static_cast<unsigned>(margin_);
    dryWrite_ = 0;
    shiftedMix_ = applied_.pitchCents != 0 ? 1.0 : 0.0;
}

void TimePitchKernel::setSettings(const Settings& settings) noexcept { // real-time
    settings_ = settings;
    settings_.pitchCents = std::clamp(settings.pitchCents, -kMaximumCents, kMaximumCents);
}

void TimePitchKernel::process(float* const* channels, int numChannels, int frames) noexcept { // real-time
    ORVO_PRECONDITION(numChannels <= channels_ && frames <= maxFrames_,
                      "at most the channels and frames the kernel was set up for");
    if (frames <= 0 || !stretcher_->engine) {
        return;
    }
    ScopedNoDenormals noDenormals;
    RubberBandStretcher& engine = *stretcher_->engine;
    if (settings_.pitchCents != applied_.pitchCents) {
        engine.setPitchScale(std::pow(2.0, settings_.pitchCents / 1200.0));
        latency_.store(margin_ + static_cast<int>(engine.getStartDelay()), std::memory_order_relaxed);
    }
    // Window and pitch mode are fixed per stretcher (its engine ignores a later pitch option): a new smoothness
    // or tightness takes effect at the next prepare().
    applied_.pitchCents = settings_.pitchCents;

    const int count = std::min(numChannels, channels_);
    const unsigned queueSize = queueMask_ + 1;
    const unsigned drySize = dryMask_ + 1;
    const double targetMix = applied_.pitchCents != 0 ? 1.0 : 0.0;
    for (int offset = 0; offset < frames; offset += maxFrames_) {
        const int length = std::min(maxFrames_, frames - offset);
        // Feed the stretcher (missing channels as silence) and keep the input for the unshifted path.
        for (int c = 0; c < channels_; ++c) {
            float* feed = scratchPointers_[c];
            float* dry = dry_.data() + static_cast<size_t>(c) * drySize;
            for (int n = 0; n < length; ++n) {
                const float x = c < count ? finiteOrZero(channels[c][offset + n]) : 0.0f;
                feed[n] = x;
                dry[(dryWrite_ + static_cast<unsigned>(n)) & dryMask_] = x;
            }
        }
        engine.process(scratchPointers_.data(), static_cast<size_t>(length), false);
        for (int available = engine.available(); available > 0; available = engine.available()) {
            const unsigned room = queueSize - (queueWrite_ - queueRead_);
            const size_t take =
                std::min({static_cast<size_t>(available), static_cast<size_t>(maxFrames_), static_cast<size_t>(room)});
            if (take == 0) {
                break;
            }
            const size_t got = engine.retrieve(scratchPointers_.data(), take);
            for (int c = 0; c < channels_; ++c) {
                zeroNonFinite(scratchPointers_[c], got);
                float* q = queue_.data() + static_cast<size_t>(c) * queueSize;
                for (size_t n = 0; n < got; ++n) {
                    q[(queueWrite_ + static_cast<unsigned>(n)) & queueMask_] = scratchPointers_[c][n];
                }
            }
            queueWrite_ += static_cast<unsigned>(got);
        }
        const unsigned ready = queueWrite_ - queueRead_;
        const int fromQueue = std::min(length, static_cast<int>(ready));
        underruns_ += length - fromQueue;
        const double step = (targetMix - shiftedMix_) / length;
        for (int c = 0; c < count; ++c) {
            const float* q = queue_.data() + static_cast<size_t>(c) * queueSize;
            const float* dry = dry_.data() + static_cast<size_t>(c) * drySize;
            float* out = channels[c] + offset;
            double mix = shiftedMix_;
            for (int n = 0; n < length; ++n) {
                const double shifted = n < fromQueue ? q[(queueRead_ + static_cast<unsigned>(n)) & queueMask_] : 0.0;
                const double unshifted =
                    dry[(dryWrite_ + static_cast<unsigned>(n) - static_cast<unsigned>(dryDelay_)) & dryMask_];
                mix += step;
                out[n] = static_cast<float>(mix >= 1.0   ? shifted
                                            : mix <= 0.0 ? unshifted
                                                         : mix * shifted + (1.0 - mix) * unshifted);
            }
        }
        shiftedMix_ = targetMix;
        queueRead_ += static_cast<unsigned>(fromQueue);
        dryWrite_ += static_cast<unsigned>(length);
    }
}

void TimePitchKernel::reset() {
    if (stretcher_->engine) {
        stretcher_->engine->reset();
        prime();
    }
}

} // namespace dsp
