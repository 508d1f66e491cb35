/*
 * Adapts the pitch kernel to the processing unit interface. The parameters declared at
 * construction are read back by index, both when the unit is prepared and again for every block.
 * Each block is first copied from input to output, and the kernel then shifts the output in place.
 */
#include "platform/audio/dsp/TimePitchUnit.h"

namespace dsp {

TimePitchUnit::TimePitchUnit() : ProcessingUnit(kDescription) {
    // The index is not kept because nothing here passes the rate on to the kernel.
    declare(kParamRate, "rate", 1.0f / 32, 32, 1, au::ParameterUnit::Rate);
    pitchIndex_ = declare(kParamPitch, "pitch", -TimePitchKernel::kMaximumCents, TimePitchKernel::kMaximumCents, 0,
                          au::ParameterUnit::Cents);
    smoothnessIndex_ = declare(kParamSmoothness, "smoothness", 0, 1, 1, au::ParameterUnit::Generic);
    tightnessIndex_ = declare(kParamTightness, "tightness", 0, 1, 1, au::ParameterUnit::Generic);
}

au::OSStatus TimePitchUnit::prepare(double sampleRate, uint32_t maxFrames, uint32_t inChannels, uint32_t) {
    sampleRate_ = sampleRate;
    // Settings go in before the kernel is prepared, since a changed smoothness applies only from
    // an initialization.
    kernel_.setSettings({value(pitchIndex_), value(smoothnessIndex_), value(tightnessIndex_)});
    kernel_.prepare({sampleRate, static_cast<int>(maxFrames), static_cast<int>(inChannels)});
    return au::kNoErr;
}

void TimePitchUnit::resetUnit() {
    kernel_.reset();
}

double TimePitchUnit::latencySeconds() const {
    // For example, 4410 frames at 44100 Hz are 0.1 s.
    return kernel_.latencyFrames() / sampleRate_;
}

void TimePitchUnit::process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                            uint32_t frames) noexcept { // real-time
    kernel_.setSettings({value(pitchIndex_), value(smoothnessIndex_), value(tightnessIndex_)});
    copyThrough(in, inChannels, out, outChannels, frames);
    kernel_.process(out, static_cast<int>(outChannels), static_cast<int>(frames));
}

} // namespace dsp
