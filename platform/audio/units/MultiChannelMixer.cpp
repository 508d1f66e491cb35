/*
 * Adds the enabled, connected inputs into one output and then applies the output volume. The first
 * usable input may be rendered straight into the output buffers; the others are pulled into
 * buffers of their own and accumulated. The filled flag tells whether the output already holds
 * valid samples, and so whether it may be overwritten, must be cleared or has to be added to.
 */
#include "platform/audio/units/MultiChannelMixer.h"

#include <algorithm>
#include <array>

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
    // The first input with the output's channels lands in the output itself and the rest are added to it: no
    // clearing, no extra copy.
    bool filled = false;
    const uint32_t inputs = elementCount(kScopeInput);
    for (uint32_t bus = 0; bus < inputs; ++bus) {
        // Enable is a float parameter, so 0.5 is the threshold. A disabled input is not pulled at
        // all.
        if (parameterAt(1, kScopeInput, bus) < 0.5f || !hasInputSource(bus)) {
            continue;
        }
        const float volume = parameterAt(0, kScopeInput, bus);
        // Pulling in place overwrites the output, so it is limited to the time before anything has
        // been mixed. With a mono bus 0 and a stereo output, bus 0 takes the path below and a
        // stereo bus 1 is then added.
        if (!filled && streamFormat(kScopeInput, bus).channelsPerFrame == out.count() &&
            out.count() <= kMaxDirectChannels) {
            std::array<void*, kMaxDirectChannels> handed;
            OSStatus status = pullInputInPlace(bus, timeStamp, frames, out, handed.data());
            if (status == kErrNoConnection) {
                continue;
            }
            if (status != kNoErr) {
                return status;
            }
            if (volume != 1.0f) {
                out.scale(volume, frames);
            }
            filled = true;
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
        if (!filled) {
            // The loop below adds to what is there, so leftover samples must go first.
            out.zero();
            filled = true;
        }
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
    if (!filled) {
        out.zero();
        return kNoErr;
    }
    // Applied once to the finished sum: inputs of 1 and 100 with a master of 0.5 give 50.5.
    const float master = parameterAt(0, kScopeOutput, 0);
    if (master != 1.0f) {
        out.scale(master, frames);
    }
    return kNoErr;
}

} // namespace au
