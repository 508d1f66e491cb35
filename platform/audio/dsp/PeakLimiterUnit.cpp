/*
 * Exposes the peak limiter kernel as an audio unit with three parameters. Each render call passes
 * their current values to the kernel, copies the input to the output and limits it there.
 */
#include "platform/audio/dsp/PeakLimiterUnit.h"

namespace dsp {

PeakLimiterUnit::PeakLimiterUnit() : ProcessingUnit(kDescription) {
    // The longest attack equals the kernel's look-ahead of 0.03 s, so the gain ramp always fits
    // inside the delay.
    declare(kParamAttackTime, "attack time", 0.001f, 0.03f, 0.012f, au::ParameterUnit::Seconds);
    declare(kParamDecayTime, "decay time", 0.001f, 0.06f, 0.024f, au::ParameterUnit::Seconds);
    declare(kParamPreGain, "pre-gain", -40, 40, 0, au::ParameterUnit::Decibels);
}

au::OSStatus PeakLimiterUnit::prepare(double sampleRate, uint32_t maxFrames, uint32_t inChannels, uint32_t) {
    kernel_.prepare({sampleRate, static_cast<int>(maxFrames), static_cast<int>(inChannels)});
    return au::kNoErr;
}

void PeakLimiterUnit::resetUnit() {
    // Empties the delay, so the next 30 ms come out silent; the pre-gain already reached is kept.
    kernel_.reset();
}

void PeakLimiterUnit::process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                              uint32_t frames) noexcept { // real-time
    kernel_.setSettings({value(kParamAttackTime), value(kParamDecayTime), value(kParamPreGain)});
    copyThrough(in, inChannels, out, outChannels, frames);
    kernel_.process(out, static_cast<int>(outChannels), static_cast<int>(frames));
}

} // namespace dsp
