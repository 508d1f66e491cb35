/*
 * Wraps the pass filter kernel as an audio unit, with the mode choosing both the component
 * description and the kernel's response. Each render call hands the current parameter values to
 * the kernel, then filters a copy of the input in the output buffers.
 */
#include "platform/audio/dsp/PassFilterUnit.h"

namespace dsp {

PassFilterUnit::PassFilterUnit(PassFilterKernel::Mode mode)
    : ProcessingUnit(mode == PassFilterKernel::Mode::LowPass ? kLowPassDescription : kHighPassDescription),
      kernel_(mode) {
    cutoffIndex_ = declare(kParamCutoff, "cutoff frequency", 10, 24000, 6900, au::ParameterUnit::Hertz);
    resonanceIndex_ = declare(kParamResonance, "resonance", -20, 24, 0, au::ParameterUnit::Decibels);
}

au::OSStatus PassFilterUnit::prepare(double sampleRate, uint32_t maxFrames, uint32_t inChannels, uint32_t) {
    // Sized by the input channels, while process() passes the output count, so the kernel's
    // precondition needs no more outputs than inputs.
    kernel_.prepare({sampleRate, static_cast<int>(maxFrames), static_cast<int>(inChannels)});
    return au::kNoErr;
}

void PassFilterUnit::resetUnit() {
    kernel_.reset();
}

void PassFilterUnit::process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                             uint32_t frames) noexcept { // real-time
    // Unchanged values cost no redesign, because the setters compare first.
    kernel_.setCutoff(value(cutoffIndex_));
    kernel_.setResonance(value(resonanceIndex_));
    copyThrough(in, inChannels, out, outChannels, frames);
    kernel_.process(out, static_cast<int>(outChannels), static_cast<int>(frames));
}

} // namespace dsp
