/*
 * Runs a single second-order section over the audio in place and redesigns it when the cut-off or
 * resonance changes. The setters store their value and go through update(), which gives the
 * cascade new target coefficients for process() to move to. prepare() has to come before
 * process(), as it gives the cascade its section and records the limits that process() checks.
 */
#include "platform/audio/dsp/PassFilterKernel.h"

#include "platform/foundation/Precondition.h"

namespace dsp {

BiquadCoefficients PassFilterKernel::design(Mode mode, double sampleRate, double cutoff, double resonanceDb) {
    const double q = BiquadCoefficients::qForResonance(resonanceDb);
    return mode == Mode::LowPass ? BiquadCoefficients::lowPass(sampleRate, cutoff, q)
                                 : BiquadCoefficients::highPass(sampleRate, cutoff, q);
}

void PassFilterKernel::prepare(const ProcessSpec& setup) {
    setup_ = setup;
    const double sampleRate = setup.sampleRate;
    const int channels = setup.channels;

    sampleRate_ = sampleRate;
    cascade_.prepare(1, channels);
    update();
    cascade_.snapToTargets();
    fresh_ = true;
}

void PassFilterKernel::setCutoff(double hertz) noexcept { // real-time
    if (hertz != cutoff_) {
        cutoff_ = hertz;
        update();
    }
}

void PassFilterKernel::setResonance(double decibels) noexcept { // real-time
    if (decibels != resonanceDb_) {
        resonanceDb_ = decibels;
        update();
    }
}

void PassFilterKernel::update() noexcept {
    // Without a section there is nothing to set yet; the stored values are used by the update() in
    // prepare().
    if (cascade_.sections() > 0) {
        cascade_.setCoefficients(0, design(mode_, sampleRate_, cutoff_, resonanceDb_));
    }
}

void PassFilterKernel::process(float* const* channels, int numChannels, int frames) noexcept { // real-time
    ORVO_PRECONDITION(numChannels <= setup_.channels && frames <= setup_.maxFrames,
                      "at most the channels and frames the kernel was set up for");
    // The first non-empty block after prepare() or reset() starts at the current targets, so
    // settings made in between do not glide in. An empty block leaves the flag for the next one.
    if (fresh_ && frames > 0) {
        cascade_.snapToTargets();
        fresh_ = false;
    }
    cascade_.process(channels, numChannels, frames);
}

void PassFilterKernel::reset() noexcept {
    cascade_.reset();
    fresh_ = true;
}

} // namespace dsp
