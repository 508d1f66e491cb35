/*
 * Mixes its connected inputs into a stereo output in one pass over the buses, applying each bus's
 * volume as it goes and the output volume once at the end. The local flag filled tells whether the
 * output already holds signal, which decides if a bus may render straight into it or has to be
 * added.
 */
#include "platform/audio/units/StereoMixer.h"

namespace au {

StereoMixer::StereoMixer() : AudioUnit(kDescription, kDefaultInputCount, 1) {
    declareParameter(kScopeInput,
                     ParameterInfo::make(kParamVolume, "Input Volume", 0, 1, 1, ParameterUnit::LinearGain));
    declareParameter(kScopeOutput,
                     ParameterInfo::make(kParamVolume, "Output Volume", 0, 1, 1, ParameterUnit::LinearGain));
}

// The output count is fixed at one; at least one input has to remain.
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
    // The first stereo input lands in the output itself and the rest are added to it: no clearing, no extra copy.
    bool filled = false;
    const uint32_t inputs = elementCount(kScopeInput);
    for (uint32_t bus = 0; bus < inputs; ++bus) {
        if (!hasInputSource(bus)) {
            continue;
        }
        const float volume = parameterAt(0, kScopeInput, bus);
        // Rendering in place overwrites the output, so it is allowed only while nothing has been
        // mixed. With a mono bus 0 and a stereo bus 1, bus 0 clears the output and is added, and
        // bus 1 is then added too.
        if (!filled && streamFormat(kScopeInput, bus).channelsPerFrame == 2) {
            void* handed[2];
            OSStatus status = pullInputInPlace(bus, timeStamp, frames, out, handed);
            // A missing connection just skips the bus and leaves filled as it was; other errors
            // abort the whole render.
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
        float* left = out.floats(0);
        float* right = out.floats(1);
        if (!filled) {
            out.zero();
            filled = true;
        }
        const float* l = in->floats(0);
        // A mono input is read twice at full level: a sample of 10 adds 10 x volume to both sides.
        const float* r = in->count() > 1 ? in->floats(1) : l;
        for (uint32_t i = 0; i < frames; ++i) {
            left[i] += l[i] * volume;
            right[i] += r[i] * volume;
        }
    }
    if (!filled) {
        out.zero();
        return kNoErr;
    }
    const float master = parameterAt(0, kScopeOutput, 0);
    if (master != 1.0f) {
        out.scale(master, frames);
    }
    return kNoErr;
}

} // namespace au
