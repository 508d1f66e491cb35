#include "platform/audio/units/StereoMixer.h"

namespace au {

StereoMixer::StereoMixer() : AudioUnit(kDescription, kDefaultInputCount, 1) {
    declareParameter(kScopeInput,
                     ParameterInfo::make(kParamVolume, "Input Volume", 0, 1, 1, ParameterUnit::LinearGain));
    declareParameter(kScopeOutput,
                     ParameterInfo::make(kParamVolume, "Output Volume", 0, 1, 1, ParameterUnit::LinearGain));
}

bool StereoMixer::canChangeElementCount(Scope scope, uint32_t count) const {
    return scope == kScopeInput && count >= 1 && count <= 64;
}

bool StereoMixer::isFormatSupported(Scope scope, Element element, const StreamDescription& format) const {
    if (!AudioUnit::isFormatSupported(scope, element, format)) {
        return false;
    }
    return scope == kScopeOutput ? format.channelsPerFrame == 2 : format.channelsPerFrame <= 2;
}

// real-time
OSStatus StereoMixer::renderBus(uint32_t&, const TimeStamp& timeStamp, uint32_t, uint32_t frames,
                                BufferList& out) noexcept {
    out.zero();
    float* left = out.floats(0);
    float* right = out.floats(1);
    const uint32_t inputs = elementCount(kScopeInput);
    for (uint32_t bus = 0; bus < inputs; ++bus) {
        if (!hasInputSource(bus)) {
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
        const float* l = in->floats(0);
        const float* r = in->count() > 1 ? in->floats(1) : l;
        for (uint32_t i = 0; i < frames; ++i) {
            left[i] += l[i] * volume;
            right[i] += r[i] * volume;
        }
    }
    const float master = parameterAt(0, kScopeOutput, 0);
    for (uint32_t i = 0; i < frames; ++i) {
        left[i] *= master;
        right[i] *= master;
    }
    return kNoErr;
}

} // namespace au
