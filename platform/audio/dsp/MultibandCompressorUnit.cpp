/*
 * Presents a four-band compressor kernel as a processing unit driven by declared parameters. The
 * constructor declares them with their ranges, taking the crossover, threshold, head room and time
 * defaults from a default-built kernel Settings so that the two agree. For each block, process
 * gathers the current values into a new Settings, passes it to the kernel, and then lets the
 * kernel work on the output buffers. No parameter state is kept here besides the kernel itself.
 */
#include "platform/audio/dsp/MultibandCompressorUnit.h"

#include <string>

namespace dsp {

MultibandCompressorUnit::MultibandCompressorUnit() : ProcessingUnit(kDescription) {
    // Declared in id order, so the declaration index equals the id.
    const MultibandCompressorKernel::Settings defaults;
    declare(kParamPreGain, "pre-gain", -40, 24, 0, au::ParameterUnit::Decibels);
    declare(kParamPostGain, "post-gain", -40, 24, 0, au::ParameterUnit::Decibels);
    for (int i = 0; i < 3; ++i) {
        declare(kParamFirstCrossover + i, "crossover " + std::to_string(i + 1), 20, 20000,
                static_cast<float>(defaults.crossovers[i]), au::ParameterUnit::Hertz);
    }
    // Grouped by kind, not by band: ids 5 to 8 are the four thresholds and 9 to 12 the four head
    // rooms. Merging this loop with the next would put head room 1 at index 6, where process reads
    // threshold 2.
    for (int b = 0; b < 4; ++b) {
        declare(kParamFirstThreshold + b, "threshold " + std::to_string(b + 1), -120, 0,
                static_cast<float>(defaults.thresholdsDb[b]), au::ParameterUnit::Decibels);
    }
    for (int b = 0; b < 4; ++b) {
        declare(kParamFirstHeadroom + b, "head room " + std::to_string(b + 1), 0.1f, 40,
                static_cast<float>(defaults.headroomsDb[b]), au::ParameterUnit::Decibels);
    }
    declare(kParamAttackTime, "attack time", 0.001f, 0.2f, static_cast<float>(defaults.attackSeconds),
            au::ParameterUnit::Seconds);
    declare(kParamReleaseTime, "release time", 0.01f, 3, static_cast<float>(defaults.releaseSeconds),
            au::ParameterUnit::Seconds);
    for (int b = 0; b < 4; ++b) {
        declare(kParamFirstBandGain + b, "band gain " + std::to_string(b + 1), -40, 24, 0, au::ParameterUnit::Decibels);
    }
}

au::OSStatus MultibandCompressorUnit::prepare(double sampleRate, uint32_t maxFrames, uint32_t inChannels, uint32_t) {
    kernel_.prepare({sampleRate, static_cast<int>(maxFrames), static_cast<int>(inChannels)});
    return au::kNoErr;
}

void MultibandCompressorUnit::resetUnit() {
    kernel_.reset();
}

void MultibandCompressorUnit::process(const float* const* in, uint32_t inChannels, float* const* out,
                                      uint32_t outChannels, uint32_t frames) noexcept { // real-time
    MultibandCompressorKernel::Settings s;
    s.preGainDb = value(kParamPreGain);
    s.postGainDb = value(kParamPostGain);
    for (int i = 0; i < 3; ++i) {
        s.crossovers[i] = value(kParamFirstCrossover + i);
    }
    for (int b = 0; b < 4; ++b) {
        s.thresholdsDb[b] = value(kParamFirstThreshold + b);
        s.headroomsDb[b] = value(kParamFirstHeadroom + b);
        s.bandGainsDb[b] = value(kParamFirstBandGain + b);
    }
    s.attackSeconds = value(kParamAttackTime);
    s.releaseSeconds = value(kParamReleaseTime);
    kernel_.setSettings(s);
    // The kernel is handed just the output buffers, so the input has to be in them before it runs.
    copyThrough(in, inChannels, out, outChannels, frames);
    kernel_.process(out, static_cast<int>(outChannels), static_cast<int>(frames));
}

} // namespace dsp
