/*
 * Renders a reverb block by block from a shared input history. Each block is written to a ring per
 * channel, read back at two delays into the networks of the playing room, and during a geometry
 * change into those of a second room as well, then blended and mixed with the dry signal in place.
 * New settings land in target_ and are reached by the end of a block or through a crossfade.
 * prepare does the allocating and must run before process; reset returns to an empty room with the
 * current target.
 */
#include "platform/audio/dsp/MatrixReverbKernel.h"

#include "platform/foundation/Precondition.h"

#include "platform/audio/dsp/ScopedNoDenormals.h"
#include "platform/audio/dsp/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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
    // The ends are returned as literals because cos(pi / 2) is not exactly 0 in floating point,
    // and processPiece compares these gains with 0 and 1. At 50 percent both gains are about
    // 0.707.
    if (w <= 0) {
        return {1, 0};
    }
    if (w >= 1) {
        return {0, 1};
    }
    return {std::cos(w * std::numbers::pi / 2), std::sin(w * std::numbers::pi / 2)};
}

// A gain rising from 0 to 1 over `frames` frames, landing on 1 at the last, with no corner at either end: a fade
// along a straight line turns at its ends, and on a low tone each turn is a click.
std::vector<float> raisedCosine(int frames) {
    std::vector<float> curve(static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        // Using n + 1 makes the last entry 1 and the first already above 0: four frames give about
        // 0.146, 0.5, 0.854 and 1.
        curve[static_cast<size_t>(n)] = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * (n + 1) / frames));
    }
    return curve;
}

} // namespace

// The upper delay limits are the ones prepare sizes the ring for, so raising one here without the
// other would let renderRoom read overwritten history. A pre-delay of 0.05 s becomes 0.03 s.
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

// Exact comparison is enough because both sides have been through clamped or are defaults: two
// requests beyond the same limit count as equal and start no crossfade.
bool MatrixReverbKernel::sameGeometry(const Settings& a, const Settings& b) {
    return a.smallSizeSeconds == b.smallSizeSeconds && a.largeSizeSeconds == b.largeSizeSeconds &&
           a.preDelaySeconds == b.preDelaySeconds && a.largeDelaySeconds == b.largeDelaySeconds &&
           a.smallDelayRange == b.smallDelayRange && a.largeDelayRange == b.largeDelayRange;
}

void MatrixReverbKernel::prepare(const ProcessSpec& setup) {
    sampleRate_ = setup.sampleRate;
    channels_ = std::max(setup.channels, 0);
    maxFrames_ = std::max(setup.maxFrames, 1);
    for (Room& room : rooms_) {
        room.small.prepare(sampleRate_, kSmallLines, kMaxSmallSize);
        room.large.prepare(sampleRate_, kLargeLines, kMaxLargeSize);
    }
    // The whole block is written before the rooms read it, so the ring holds the longest delay plus a block.
    unsigned size = 1;
    // A power of two lets a mask wrap the indices, even when the unsigned write_ overflows. The
    // spare frames cover the older neighbour that interpolation reads. At 44100 Hz and 512 frames
    // the need is 5733 + 512 + 4 = 6249, so the ring gets 8192 frames.
    while (size < (kMaxLargeDelay + kMaxPreDelay) * sampleRate_ + maxFrames_ + 4) {
        size <<= 1;
    }
    ringMask_ = size - 1;
    ring_.assign(static_cast<size_t>(size) * std::max(channels_, 1), 0.0f);
    scratch_.assign(static_cast<size_t>(4 * std::max(channels_, 1) * maxFrames_), 0.0f);
    smallIn_.assign(static_cast<size_t>(channels_), nullptr);
    largeIn_.assign(static_cast<size_t>(channels_), nullptr);
    wet_.assign(static_cast<size_t>(channels_), nullptr);
    incomingWet_.assign(static_cast<size_t>(channels_), nullptr);
    for (int c = 0; c < channels_; ++c) {
        // These pointers go stale when scratch_ is reassigned, so they are rebuilt right after it.
        // With 2 channels and 512 frames, wet_[1] starts at sample (4 + 1) * 512 = 2560.
        smallIn_[c] = scratch_.data() + static_cast<size_t>(c) * maxFrames_;
        largeIn_[c] = scratch_.data() + static_cast<size_t>(channels_ + c) * maxFrames_;
        wet_[c] = scratch_.data() + static_cast<size_t>(2 * channels_ + c) * maxFrames_;
        incomingWet_[c] = scratch_.data() + static_cast<size_t>(3 * channels_ + c) * maxFrames_;
    }
    fadeFrames_ = std::max(1, static_cast<int>(std::lround(kCrossfadeSeconds * sampleRate_)));
    // fadePosition_ indexes both curves, and once the crossfade ends renderRoom is given -1. An
    // onset longer than the fade would therefore be cut off partway and jump to full level.
    const int onsetFrames = std::clamp(static_cast<int>(std::lround(kOnsetSeconds * sampleRate_)), 1, fadeFrames_);
    fadeCurve_ = raisedCosine(fadeFrames_);
    onset_ = raisedCosine(onsetFrames);
    write_ = 0;
    // Comes last because it fills the ring and restarts the active room. It leaves target_ alone,
    // so settings survive a new prepare.
    reset();
}

void MatrixReverbKernel::setSettings(const Settings& settings) noexcept { // real-time
    const Settings c = clamped(settings);
    // Repeating the same settings before each block costs no restart and no new shapes.
    if (c == target_) {
        return;
    }
    target_ = c;
    if (fresh_) {
        // Nothing rendered yet: the room simply starts with these settings.
        applyShapes(rooms_[active_], target_, true);
        fadePosition_ = -1;
        return;
    }
    // Only the room that plays on takes the change: one fading out keeps what it had. A new geometry starts the
    // other room, or waits for the fade under way to end.
    Room& latest = fadePosition_ >= 0 ? incoming() : rooms_[active_];
    if (fadePosition_ < 0 && !sameGeometry(target_, latest.settings)) {
        startCrossfade();
    } else {
        // The room takes the new density, brightness, modulation and mix but keeps its own
        // geometry. During a fade the difference from target_ remains visible to sameGeometry,
        // which is how processPiece finds the waiting change.
        applyShapes(latest, withGeometryOf(target_, latest.settings), false);
    }
}

// Call this only with no fade under way: it restarts the other room, which would cut off a room
// still being heard.
void MatrixReverbKernel::startCrossfade() noexcept { // real-time
    applyShapes(incoming(), target_, true);
    fadePosition_ = 0;
}

// The fields here must match those in sameGeometry. One compared there but not copied here would
// be changed in a running network; one copied here but not compared there would wait until some
// other geometry change.
MatrixReverbKernel::Settings MatrixReverbKernel::withGeometryOf(const Settings& s, const Settings& geometry) {
    Settings out = s;
    out.smallSizeSeconds = geometry.smallSizeSeconds;
    out.largeSizeSeconds = geometry.largeSizeSeconds;
    out.preDelaySeconds = geometry.preDelaySeconds;
    out.largeDelaySeconds = geometry.largeDelaySeconds;
    out.smallDelayRange = geometry.smallDelayRange;
    out.largeDelayRange = geometry.largeDelayRange;
    return out;
}

void MatrixReverbKernel::applyShapes(Room& room, const Settings& settings, bool restart) noexcept { // real-time
    room.settings = settings;
    const Settings& s = settings;
    // The small network gets a modulation depth of 0, so modulationDepth acts on the large one
    // alone.
    const FeedbackDelayNetwork::Shape small{
        s.smallSizeSeconds, s.smallDelayRange, s.smallDensity, s.smallBrightness, 0.0, s.modulationRate};
    const FeedbackDelayNetwork::Shape large{s.largeSizeSeconds, s.largeDelayRange, s.largeDensity,
                                            s.largeBrightness,  s.modulationDepth, s.modulationRate};
    if (restart) {
        room.small.restart(small);
        room.large.restart(large);
        // A restarted room begins at its final mix. Without a restart smallLarge keeps the old
        // value, and renderRoom glides from it over the next block.
        room.smallLarge = s.smallLargePercent;
    } else {
        room.small.setShape(small);
        room.large.setShape(large);
    }
}

double MatrixReverbKernel::tailSecondsFor(const Settings& settings) {
    const Settings s = clamped(settings);
    // The section that ends later decides, each counted from its own delay. The mixes are ignored,
    // so a section mixed down to nothing still counts.
    return std::max(FeedbackDelayNetwork::decaySecondsFor(s.smallSizeSeconds, s.smallDensity) + s.preDelaySeconds,
                    FeedbackDelayNetwork::decaySecondsFor(s.largeSizeSeconds, s.largeDensity) + s.largeDelaySeconds);
}

// Expects write_ to still point at the first frame of the current block and out to be cleared or
// hold a sum to add to. Both rooms use smallIn_ and largeIn_, so they must be rendered one after
// the other.
void MatrixReverbKernel::renderRoom(Room& room, int count, int frames, float* const* out,
                                    int onsetAt) noexcept { // real-time
    const unsigned ringSize = ringMask_ + 1;
    const double taps[2] = {room.settings.preDelaySeconds * sampleRate_, room.settings.largeDelaySeconds * sampleRate_};
    for (int c = 0; c < count; ++c) {
        const float* ring = ring_.data() + static_cast<size_t>(c) * ringSize;
        for (int tap = 0; tap < 2; ++tap) {
            const double whole = std::floor(taps[tap]);
            const auto fraction = static_cast<float>(taps[tap] - whole);
            float* y = (tap == 0 ? smallIn_ : largeIn_)[c];
            // A delay of 10.25 frames splits into 10 and 0.25, giving 0.75 of the sample 10 frames
            // back plus 0.25 of the one 11 back. Unsigned wrap below zero is harmless under the
            // mask.
            const unsigned start = write_ - static_cast<unsigned>(whole);
            int n = 0;
            // The test starts one frame early because b reads from[-1]. In a ring of 8192 with 512
            // frames, a start index of 7680 just fits, while 7681 or 0 takes the masked loop.
            if (((start - 1) & ringMask_) + static_cast<unsigned>(frames) + 1 <= ringSize) {
                // The whole read lies in one stretch of the ring: four frames at a time.
                typedef float Four __attribute__((vector_size(16)));
                const float* from = ring + (start & ringMask_);
                for (; n + 4 <= frames; n += 4) {
                    Four a, b;
                    // The two loads lie one float apart and cannot both be aligned to 16 bytes, so
                    // they go through memcpy.
                    std::memcpy(&a, from + n, sizeof a);
                    std::memcpy(&b, from + n - 1, sizeof b);
                    a += fraction * (b - a);
                    std::memcpy(y + n, &a, sizeof a);
                }
            }
            // Finishes the last one to three frames, or does the whole block when the read wraps.
            for (; n < frames; ++n) {
                const unsigned index = start + static_cast<unsigned>(n);
                const float a = ring[index & ringMask_];
                const float b = ring[(index - 1) & ringMask_];
                y[n] = a + fraction * (b - a);
            }
            if (onsetAt >= 0 && static_cast<size_t>(onsetAt) < onset_.size()) {
                const float* gain = onset_.data() + onsetAt;
                // The ramp can span blocks: with 441 onset frames and blocks of 256, the first
                // block ramps 256 frames and the second the remaining 185.
                const int ramped = std::min(frames, static_cast<int>(onset_.size()) - onsetAt);
                for (int i = 0; i < ramped; ++i) {
                    y[i] *= gain[i];
                }
            }
        }
    }
    // The two weights add up to 1: a mix of 25 percent gives 0.75 small and 0.25 large. Each
    // network is given the weight at the start and at the end of the block.
    const double mixFrom = room.smallLarge / 100.0, mixTo = room.settings.smallLargePercent / 100.0;
    room.small.process(smallIn_.data(), count, out, count, frames, 1.0 - mixFrom, 1.0 - mixTo);
    room.large.process(largeIn_.data(), count, out, count, frames, mixFrom, mixTo);
    room.smallLarge = room.settings.smallLargePercent;
}

// Needs frames above 0, since step divides by it; process returns early otherwise.
void MatrixReverbKernel::processPiece(float* const* channels, int count, int frames) noexcept { // real-time
    const double step = 1.0 / frames;
    const unsigned ringSize = ringMask_ + 1;
    for (int c = 0; c < count; ++c) {
        float* ring = ring_.data() + static_cast<size_t>(c) * ringSize;
        const float* x = channels[c];
        // A NaN or infinity enters as silence: kept in the ring, it would come back at every pre-delay.
        const unsigned at = write_ & ringMask_;
        // A block may run over the ring's end: at index 8000 of 8192, 512 frames split into 192
        // there and 320 from the start.
        const unsigned first = std::min(static_cast<unsigned>(frames), ringSize - at);
        copyFinite(x, ring + at, first);
        copyFinite(x + first, ring, static_cast<size_t>(frames) - first);
        // The networks add to their output, so the previous block has to be wiped first.
        std::fill(wet_[c], wet_[c] + frames, 0.0f);
    }
    renderRoom(rooms_[active_], count, frames, wet_.data(), -1);
    if (fadePosition_ >= 0) {
        for (int c = 0; c < count; ++c) {
            std::fill(incomingWet_[c], incomingWet_[c] + frames, 0.0f);
        }
        renderRoom(incoming(), count, frames, incomingWet_.data(), fadePosition_);
        // Past the fade's end the incoming room plays alone.
        const int fading = std::min(frames, fadeFrames_ - fadePosition_);
        const float* curve = fadeCurve_.data() + fadePosition_;
        for (int c = 0; c < count; ++c) {
            float* wet = wet_[c];
            const float* in = incomingWet_[c];
            for (int n = 0; n < fading; ++n) {
                wet[n] += curve[n] * (in[n] - wet[n]);
            }
            // With a fade of 2205 frames and blocks of 512, the fifth block fades its first 157
            // frames and copies the other 355.
            std::copy(in + fading, in + frames, wet + fading);
        }
        fadePosition_ += frames;
        if (fadePosition_ >= fadeFrames_) {
            // The rooms swap roles. The old one is no longer rendered and keeps its stale state
            // until startCrossfade restarts it.
            active_ = 1 - active_;
            fadePosition_ = -1;
            // Several changes made during one fade collapse into a single new fade to the latest
            // target, and none starts if the geometry has come back to what is playing.
            if (!sameGeometry(target_, rooms_[active_].settings)) {
                startCrossfade(); // the geometry moved on during the fade
            }
        }
    }
    // Advances only after both rooms have read, since their delays count back from the start of
    // this block.
    write_ += static_cast<unsigned>(frames);

    const MixGains from = mixGains(current_.dryWetPercent);
    const MixGains to = mixGains(target_.dryWetPercent);
    for (int c = 0; c < count; ++c) {
        float* x = channels[c];
        const float* wet = wet_[c];
        // Steady gains need no ramp per sample.
        if (from.dry == to.dry && from.wet == to.wet) {
            if (to.wet == 0) {
                continue; // dry only: the input stays bit for bit
            }
            const auto count = static_cast<size_t>(frames);
            if (from.dry != 1) {
                multiply(x, 1, static_cast<float>(from.dry), x, 1, count);
            }
            addRamped(wet, static_cast<float>(from.wet), 0.0f, x, count);
            continue;
        }
        for (int n = 0; n < frames; ++n) {
            // t reaches 1 on the last frame, so the next block continues from exactly these gains.
            // The ramp between the two gain pairs is linear: going from 0 to 100 percent passes
            // through 0.5 and 0.5.
            const double t = (n + 1) * step;
            const double dry = from.dry + t * (to.dry - from.dry);
            const double wetGain = from.wet + t * (to.wet - from.wet);
            x[n] = static_cast<float>(dry * x[n] + wetGain * wet[n]);
        }
    }
}

void MatrixReverbKernel::process(float* const* channels, int numChannels, int frames) noexcept { // real-time
    ORVO_PRECONDITION(numChannels <= channels_ && frames <= maxFrames_,
                      "at most the channels and frames the kernel was set up for");
    if (frames <= 0) {
        return;
    }
    // Decaying feedback tails sink into denormal numbers, which can be very slow to compute; the
    // guard has to live until processPiece returns.
    ScopedNoDenormals noDenormals;
    // The first block after a reset starts at the target mix instead of gliding from an old one.
    if (fresh_) {
        current_ = target_;
        fresh_ = false;
    }
    const int count = std::min(numChannels, channels_);
    processPiece(channels, count, std::min(frames, maxFrames_));
    current_ = target_;
}

// Drops any fade under way. write_ may stay where it is because a ring of zeros reads the same
// from every position. The idle room is just cleared; startCrossfade gives it its shapes when it
// is needed.
void MatrixReverbKernel::reset() noexcept {
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    applyShapes(rooms_[active_], target_, true);
    rooms_[1 - active_].small.clear();
    rooms_[1 - active_].large.clear();
    fadePosition_ = -1;
    fresh_ = true;
}

} // namespace dsp
