/*
 * Joins the channels of two inputs side by side into one output without mixing them.
 * initializeUnit insists that the channel counts add up, and renderBus then pulls the inputs in
 * order while one running output index carries on from the first to the second.
 */
#include "platform/audio/units/Merger.h"

#include <algorithm>
#include <cstring>

namespace au {

Merger::Merger() : AudioUnit(kDescription, 2, 1) {
    // Four channels match two stereo inputs, so the default formats pass initializeUnit.
    setFormatDirect(kScopeOutput, 0, StreamDescription::float32(44100, 4));
}

OSStatus Merger::initializeUnit() {
    const uint32_t channels =
        streamFormat(kScopeInput, 0).channelsPerFrame + streamFormat(kScopeInput, 1).channelsPerFrame;
    return streamFormat(kScopeOutput, 0).channelsPerFrame == channels ? kNoErr : kErrFormatNotSupported;
}

// real-time
OSStatus Merger::renderBus(uint32_t&, const TimeStamp& timeStamp, uint32_t, uint32_t frames, BufferList& out) noexcept {
    uint32_t next = 0;
    for (uint32_t bus = 0; bus < 2; ++bus) {
        const uint32_t channels = streamFormat(kScopeInput, bus).channelsPerFrame;
        BufferList* in = nullptr;
        // A missing connection is no failure: in stays null, the input's channels are zeroed and
        // next still advances, so input 1 keeps its place.
        OSStatus status = hasInputSource(bus) ? pullInput(bus, timeStamp, frames, in) : kErrNoConnection;
        if (status != kNoErr && status != kErrNoConnection) {
            return status;
        }
        for (uint32_t c = 0; c < channels && next < out.count(); ++c, ++next) {
            AudioBuffer& to = out[next];
            if (in && c < in->count() && (*in)[c].data) {
                std::memcpy(to.data, (*in)[c].data, std::min(to.dataByteSize, (*in)[c].dataByteSize));
            } else {
                std::memset(to.data, 0, to.dataByteSize);
            }
        }
    }
    return kNoErr;
}

} // namespace au
