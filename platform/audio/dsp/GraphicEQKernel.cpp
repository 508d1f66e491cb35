/*
 * Keeps band gains and filter coefficients apart: a setter only marks a change, and the next
 * non-empty block refits all sections once, however many bands moved, before filtering in place.
 */
#include "platform/audio/dsp/GraphicEQKernel.h"

#include "platform/foundation/Precondition.h"

#include <algorithm>
#include <cmath>

namespace dsp {

void GraphicEQKernel::prepare(const ProcessSpec& setup) {
    setup_ = setup;
    const double sampleRate = setup.sampleRate;
    const int channels = setup.channels;

    design_.prepare(sampleRate);
    cascade_.prepare(kBands, channels);
    // The gains outlive prepare(), but their fit depends on the sample rate.
    dirty_ = true;
    fresh_ = true;
}

void GraphicEQKernel::setBandGain(int band, float gainDb) noexcept { // real-time
    // NaN would pass through the clamp and compare unequal every time; infinities clamp to the
    // range ends.
    if (band < 0 || band >= kBands || std::isnan(gainDb)) {
        return;
    }
    const float clamped = std::clamp(gainDb, kMinimumGainDb, kMaximumGainDb);
    if (clamped != gains_[band]) {
        gains_[band] = clamped;
        dirty_ = true;
    }
}

void GraphicEQKernel::process(float* const* channels, int numChannels, int frames) noexcept { // real-time
    ORVO_PRECONDITION(numChannels <= setup_.channels && frames <= setup_.maxFrames,
                      "at most the channels and frames the kernel was set up for");
    // Returning before the flags change keeps a pending fit, and its snap, for the next block with
    // frames.
    if (frames <= 0) {
        return;
    }
    if (dirty_) {
        design_.design(gains_.data(), sections_.data());
        for (int k = 0; k < kBands; ++k) {
            cascade_.setCoefficients(k, sections_[k]);
        }
        if (fresh_) {
            cascade_.snapToTargets();
        }
        dirty_ = false;
    }
    fresh_ = false;
    cascade_.process(channels, numChannels, frames);
}

void GraphicEQKernel::reset() noexcept {
    cascade_.reset();
    if (dirty_) {
        fresh_ = true;
    }
}

} // namespace dsp
