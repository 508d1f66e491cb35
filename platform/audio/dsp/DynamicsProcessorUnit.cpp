/*
 * Wraps the compressor and expander kernel as an audio unit whose parameters drive it and whose
 * meters read it back. Each render gathers the seven control values into one settings struct,
 * hands it to the kernel, copies input to output, processes the output in place and publishes
 * three levels. The kernel holds all signal state, so prepare must size it before the first
 * render.
 */
#include "platform/audio/dsp/DynamicsProcessorUnit.h"

namespace dsp {

DynamicsProcessorUnit::DynamicsProcessorUnit() : ProcessingUnit(kDescription) {
    // Declared in id order, so the declaration index equals the id for 0 to 6.
    declare(kParamThreshold, "threshold", -40, 20, -20, au::ParameterUnit::Decibels);
    // The curve divides by the head room, so the minimum stays above zero.
    declare(kParamHeadRoom, "head room", 0.1f, 40, 5, au::ParameterUnit::Decibels);
    declare(kParamExpansionRatio, "expansion ratio", 1, 50, 2, au::ParameterUnit::Ratio);
    declare(kParamExpansionThreshold, "expansion threshold", -120, 0, -100, au::ParameterUnit::Decibels);
    declare(kParamAttackTime, "attack time", 0.0001f, 0.2f, 0.001f, au::ParameterUnit::Seconds);
    declare(kParamReleaseTime, "release time", 0.01f, 3, 0.05f, au::ParameterUnit::Seconds);
    declare(kParamOverallGain, "overall gain", -40, 24, 0, au::ParameterUnit::Decibels);
    declare(kParamCompressionAmount, "compression amount", -120, 0, 0, au::ParameterUnit::Decibels, false);
    declare(kParamInputAmplitude, "input amplitude", -120, 40, -120, au::ParameterUnit::Decibels, false);
    declare(kParamOutputAmplitude, "output amplitude", -120, 40, -120, au::ParameterUnit::Decibels, false);
}

au::OSStatus DynamicsProcessorUnit::prepare(double sampleRate, uint32_t maxFrames, uint32_t inChannels, uint32_t) {
    // Sized by the input count, yet process runs the kernel on the outputs: a render may not have
    // more outputs than inputs prepared here.
    kernel_.prepare({sampleRate, static_cast<int>(maxFrames), static_cast<int>(inChannels)});
    return au::kNoErr;
}

void DynamicsProcessorUnit::resetUnit() {
    // The next block then takes its settings and gain at once instead of gliding.
    kernel_.reset();
}

void DynamicsProcessorUnit::process(const float* const* in, uint32_t inChannels, float* const* out,
                                    uint32_t outChannels, uint32_t frames) noexcept { // real-time
    DynamicsKernel::Settings s;
    s.thresholdDb = value(kParamThreshold);
    s.headroomDb = value(kParamHeadRoom);
    s.expansionRatio = value(kParamExpansionRatio);
    s.expansionThresholdDb = value(kParamExpansionThreshold);
    s.attackSeconds = value(kParamAttackTime);
    s.releaseSeconds = value(kParamReleaseTime);
    s.overallGainDb = value(kParamOverallGain);
    // Unchanged settings return early, so passing them every render costs one comparison.
    kernel_.setSettings(s);
    copyThrough(in, inChannels, out, outChannels, frames);
    kernel_.process(out, static_cast<int>(outChannels), static_cast<int>(frames));
    publish(kParamCompressionAmount, static_cast<float>(kernel_.compressionAmountDb()));
    publish(kParamInputAmplitude, static_cast<float>(kernel_.inputLevelDb()));
    publish(kParamOutputAmplitude, static_cast<float>(kernel_.outputLevelDb()));
}

} // namespace dsp
