#include "platform/audio/dsp/TimePitchKernel.h"

#include "platform/foundation/Precondition.h"

#include "platform/audio/dsp/ScopedNoDenormals.h"
#include "platform/audio/dsp/VectorOps.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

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

double scaleFor(double cents) {
    return std::pow(2.0, cents / 1200.0);
}

unsigned ringSizeFor(long frames) {
    unsigned size = 1;
    while (static_cast<long>(size) < frames) {
        size <<= 1;
    }
    return size;
}

// Copies n frames out of a power-of-two ring from position `at`, in the one or two runs the wrap leaves.
// real-time
void readRing(const float* ring, unsigned mask, unsigned at, float* out, unsigned n) noexcept {
    const unsigned start = at & mask;
    const unsigned first = std::min(n, mask + 1 - start);
    std::memcpy(out, ring + start, first * sizeof(float));
    std::memcpy(out + first, ring, (n - first) * sizeof(float));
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
    RubberBandStretcher& engine = *stretcher_->engine;
    engine.setDebugLevel(0);
    engine.setMaxProcessSize(static_cast<size_t>(maxFrames_));
    margin_ = static_cast<int>(std::ceil(kMarginAt48k * std::max(1.0, sampleRate / 48000.0)));
    dryDelay_ = margin_ + static_cast<int>(engine.getStartDelay());

    // A restart reads back the margin, the stretcher's delay and its padding; the delay is longest at one end of
    // the range.
    size_t longestDelay = engine.getStartDelay();
    size_t longestPad = engine.getPreferredStartPad();
    for (double cents : {-kMaximumCents, kMaximumCents}) {
        engine.setPitchScale(scaleFor(cents));
        longestDelay = std::max(longestDelay, engine.getStartDelay());
        longestPad = std::max(longestPad, engine.getPreferredStartPad());
    }
    engine.setPitchScale(1.0);
    const long history = margin_ + static_cast<long>(longestDelay + longestPad);

    // Besides what lies ahead of the read position, a restart writes up to the stretcher's delay behind it.
    const unsigned queueSize =
        ringSizeFor(margin_ + 8L * std::max(maxFrames_, 4096) + 16384 + static_cast<long>(longestDelay));
    queueMask_ = queueSize - 1;
    queue_.assign(static_cast<size_t>(queueSize) * channels_, 0.0f);
    const unsigned drySize = ringSizeFor(std::max<long>(history, dryDelay_) + maxFrames_ + 1L);
    dryMask_ = drySize - 1;
    dry_.assign(static_cast<size_t>(drySize) * channels_, 0.0f);
    scratch_.assign(static_cast<size_t>(maxFrames_) * channels_, 0.0f);
    scratchPointers_.assign(static_cast<size_t>(channels_), nullptr);
    for (int c = 0; c < channels_; ++c) {
        scratchPointers_[c] = scratch_.data() + static_cast<size_t>(c) * maxFrames_;
    }
    crossfadeFrames_ = std::max(1, static_cast<int>(std::lround(kCrossfadeSeconds * sampleRate)));
    underruns_ = 0;
    applied_ = settings_;
    start();
}

// The stream starts after silence: at a shift, the stretcher has already taken that silence and plays at once.
void TimePitchKernel::start() {
    std::fill(queue_.begin(), queue_.end(), 0.0f);
    std::fill(dry_.begin(), dry_.end(), 0.0f);
    queueRead_ = queueWrite_ = 0;
    dryWrite_ = fed_ = 0;
    if (applied_.pitchCents != 0) {
        restartStretcher();
        feedStretcher(dryWrite_, LONG_MAX);
        path_ = Path::Stretching;
        mix_ = 1;
        latency_.store(stretchedLatency(), std::memory_order_relaxed);
    } else {
        stretcher_->engine->reset();
        stretcher_->engine->setPitchScale(1.0);
        path_ = Path::Unshifted;
        mix_ = 0;
        latency_.store(dryDelay_, std::memory_order_relaxed);
    }
}

// A fresh stretcher wants its padding of silence before the first frame, and its output, after its start delay,
// lines up with the frames that follow. Fed from margin + delay + padding frames back, with the oldest frames in
// place of the padding, its first frame that lines up is the one due at the output now, at the latency
// margin + delay; everything it gives before that lands behind the queue's read position and is never played.
// Allocation-free: the stretcher's reset only clears what it has. // real-time
void TimePitchKernel::restartStretcher() noexcept {
    RubberBandStretcher& engine = *stretcher_->engine;
    engine.reset();
    engine.setPitchScale(scaleFor(applied_.pitchCents));
    const auto delay = static_cast<unsigned>(engine.getStartDelay());
    const auto pad = static_cast<unsigned>(engine.getPreferredStartPad());
    const unsigned history = static_cast<unsigned>(margin_) + delay + pad;
    path_ = Path::CatchingUp;
    if (!silentSince(dryWrite_ - history)) {
        fed_ = dryWrite_ - history;
        queueWrite_ = queueRead_ - delay;
        return;
    }
    // Only silence to go back over (the stream's start, or a pause): the stretcher starts as on a fresh stream,
    // with its padding alone, and the queue holds silence up to the margin. It catches up long before the first
    // sound after now reaches the output, so that sound is shifted from its first frame.
    fed_ = dryWrite_ - pad;
    queueWrite_ = queueRead_ + static_cast<unsigned>(margin_);
    for (int c = 0; c < channels_; ++c) {
        float* q = queue_.data() + static_cast<size_t>(c) * (queueMask_ + 1);
        for (unsigned n = queueRead_; n != queueWrite_; ++n) {
            q[n & queueMask_] = 0.0f;
        }
    }
}

// Whether every kept input frame from `from` up to now is zero. // real-time
bool TimePitchKernel::silentSince(unsigned from) const noexcept {
    for (int c = 0; c < channels_; ++c) {
        const float* dry = dry_.data() + static_cast<size_t>(c) * (dryMask_ + 1);
        for (unsigned n = from; n != dryWrite_; ++n) {
            if (dry[n & dryMask_] != 0.0f) {
                return false;
            }
        }
    }
    return true;
}

// Feeds the kept input from fed_ up to `upTo`, at most `budget` frames, and queues what comes out. // real-time
void TimePitchKernel::feedStretcher(unsigned upTo, long budget) noexcept {
    RubberBandStretcher& engine = *stretcher_->engine;
    while (fed_ != upTo && budget > 0) {
        const auto n = static_cast<unsigned>(std::min<long>({static_cast<long>(upTo - fed_), maxFrames_, budget}));
        for (int c = 0; c < channels_; ++c) {
            readRing(dry_.data() + static_cast<size_t>(c) * (dryMask_ + 1), dryMask_, fed_, scratchPointers_[c], n);
        }
        engine.process(scratchPointers_.data(), n, false);
        fed_ += n;
        budget -= n;
        drainStretcher();
    }
}

// real-time
void TimePitchKernel::drainStretcher() noexcept {
    RubberBandStretcher& engine = *stretcher_->engine;
    const unsigned queueSize = queueMask_ + 1;
    for (int available = engine.available(); available > 0; available = engine.available()) {
        const int ahead = static_cast<int>(queueWrite_ - queueRead_);
        const unsigned room = queueSize - static_cast<unsigned>(std::max(ahead, 0));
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
}

int TimePitchKernel::stretchedLatency() const noexcept {
    return margin_ + static_cast<int>(stretcher_->engine->getStartDelay());
}

void TimePitchKernel::setSettings(const Settings& settings) noexcept { // real-time
    const double previous = settings_.pitchCents;
    settings_ = settings;
    settings_.pitchCents =
        std::isfinite(settings.pitchCents) ? std::clamp(settings.pitchCents, -kMaximumCents, kMaximumCents) : previous;
}

void TimePitchKernel::process(float* const* channels, int numChannels, int frames) noexcept { // real-time
    ORVO_PRECONDITION(numChannels <= channels_ && frames <= maxFrames_,
                      "at most the channels and frames the kernel was set up for");
    if (frames <= 0 || !stretcher_->engine) {
        return;
    }
    ScopedNoDenormals noDenormals;
    // Window and pitch mode are fixed per stretcher (its engine ignores a later pitch option): a new smoothness
    // or tightness takes effect at the next prepare().
    if (settings_.pitchCents != applied_.pitchCents) {
        applied_.pitchCents = settings_.pitchCents;
        if (path_ == Path::Unshifted) {
            if (applied_.pitchCents != 0) {
                restartStretcher();
            }
        } else if (path_ == Path::CatchingUp && applied_.pitchCents == 0) {
            path_ = Path::Unshifted; // nothing of it was heard yet
        } else {
            stretcher_->engine->setPitchScale(scaleFor(applied_.pitchCents));
            if (path_ == Path::Stretching) {
                latency_.store(stretchedLatency(), std::memory_order_relaxed);
            }
        }
    }

    const int count = std::min(numChannels, channels_);
    const unsigned queueSize = queueMask_ + 1;
    const unsigned drySize = dryMask_ + 1;
    const double target = applied_.pitchCents != 0 ? 1.0 : 0.0;
    for (int offset = 0; offset < frames; offset += maxFrames_) {
        const int length = std::min(maxFrames_, frames - offset);
        const auto frameCount = static_cast<unsigned>(length);
        // Keep the input (missing channels as silence) for the unshifted path and for restarts.
        const unsigned at = dryWrite_ & dryMask_;
        const unsigned first = std::min(frameCount, drySize - at);
        for (int c = 0; c < channels_; ++c) {
            float* dry = dry_.data() + static_cast<size_t>(c) * drySize;
            if (c < count) {
                copyFinite(channels[c] + offset, dry + at, first);
                copyFinite(channels[c] + offset + first, dry, frameCount - first);
            } else {
                std::fill(dry + at, dry + at + first, 0.0f);
                std::fill(dry, dry + (frameCount - first), 0.0f);
            }
        }
        const unsigned end = dryWrite_ + frameCount;
        if (path_ == Path::CatchingUp) {
            feedStretcher(end, static_cast<long>(length) * (1 + kCatchUpRate));
            if (fed_ == end) {
                path_ = Path::Stretching;
                latency_.store(stretchedLatency(), std::memory_order_relaxed);
            }
        } else if (path_ == Path::Stretching) {
            feedStretcher(end, length);
        }

        if (path_ == Path::Stretching) {
            const int ahead = static_cast<int>(queueWrite_ - queueRead_);
            const int fromQueue = std::clamp(ahead, 0, length);
            underruns_ += length - fromQueue;
            const double step = target > mix_ ? 1.0 / crossfadeFrames_ : target < mix_ ? -1.0 / crossfadeFrames_ : 0;
            for (int c = 0; c < count; ++c) {
                const float* q = queue_.data() + static_cast<size_t>(c) * queueSize;
                const float* dry = dry_.data() + static_cast<size_t>(c) * drySize;
                float* out = channels[c] + offset;
                for (int n = 0; n < length; ++n) {
                    const double mix = std::clamp(mix_ + step * (n + 1), 0.0, 1.0);
                    const double shifted =
                        n < fromQueue ? q[(queueRead_ + static_cast<unsigned>(n)) & queueMask_] : 0.0;
                    const double unshifted =
                        dry[(dryWrite_ + static_cast<unsigned>(n) - static_cast<unsigned>(dryDelay_)) & dryMask_];
                    out[n] = static_cast<float>(mix >= 1.0   ? shifted
                                                : mix <= 0.0 ? unshifted
                                                             : mix * shifted + (1.0 - mix) * unshifted);
                }
            }
            mix_ = std::clamp(mix_ + step * length, 0.0, 1.0);
            queueRead_ += static_cast<unsigned>(fromQueue);
            if (mix_ == 0 && target == 0) {
                path_ = Path::Unshifted; // faded out: the stretcher rests until the next shift
                latency_.store(dryDelay_, std::memory_order_relaxed);
            }
        } else {
            for (int c = 0; c < count; ++c) {
                readRing(dry_.data() + static_cast<size_t>(c) * drySize, dryMask_,
                         dryWrite_ - static_cast<unsigned>(dryDelay_), channels[c] + offset, frameCount);
            }
            queueRead_ += frameCount;
        }
        dryWrite_ = end;
    }
}

void TimePitchKernel::reset() {
    if (stretcher_->engine) {
        start();
    }
}

} // namespace dsp
