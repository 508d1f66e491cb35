#include "platform/audio/units/MultiChannelMixer.h"

#include <algorithm>

namespace au {

MultiChannelMixer::MultiChannelMixer() : AudioUnit(kDescription, kDefaultInputCount, 1) {
    declareParameter(kScopeInput,
                     ParameterInfo::make(kParamVolume, "Input Volume", 0, 1, 1, ParameterUnit::LinearGain));
    declareParameter(kScopeInput, ParameterInfo::make(kParamEnable, "Enable", 0, 1, 1, ParameterUnit::Boolean));
    declareParameter(kScopeOutput,
                     ParameterInfo::make(kParamVolume, "Output Volume", 0, 1, 1, ParameterUnit::LinearGain));
}

bool MultiChannelMixer::canChangeElementCount(Scope scope, uint32_t count) const {
    return scope == kScopeInput && count >= 1 && count <= 64;
}

// real-time
OSStatus MultiChannelMixer::renderBus(uint32_t&, const TimeStamp& timeStamp, uint32_t, uint32_t frames,
                                      BufferList& out) noexcept {
    out.zero();
    const uint32_t inputs = elementCount(kScopeInput);
    for (uint32_t bus = 0; bus < inputs; ++bus) {
        if (parameterAt(1, kScopeInput, bus) < 0.5f || !hasInputSource(bus)) {
            continue;
        }
        BufferList* in = nullptr;
        OSStatus status = pullInput(bus, timeStamp, frames, in);
        if (status == kErrNoConnection) {
            continue;
        }
        if (status != kNoErr) {
            return status;
        }
        const float volume = parameterAt(0, kScopeInput, bus);
        const uint32_t channels = std::min(in->count(), out.count());
        for (uint32_t c = 0; c < channels; ++c) {
            const float* src = in->floats(c);
            float* dst = out.floats(c);
            if (!src) {
                continue;
            }
            for (uint32_t i = 0; i < frames; ++i) {
                dst[i] += src[i] * volume;
            }
        }
    }
    const float master = parameterAt(0, kScopeOutput, 0);
    if (master != 1.0f) {
        for (uint32_t c = 0; c < out.count(); ++c) {
            float* dst = out.floats(c);
            for (uint32_t i = 0; i < frames; ++i) {
                dst[i] *= master;
            }
        }
    }
    return kNoErr;
}

} // namespace au
