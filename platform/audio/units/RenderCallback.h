#pragma once

#include "platform/audio/units/BufferList.h"
#include "platform/audio/units/Status.h"
#include "platform/audio/units/TimeStamp.h"

#include <cstdint>

namespace au {

class AudioUnit;

// A render function: an input callback feeding a unit's input bus, or a render notification (then it is called
// with the pre- or post-render flag and must not change anything but the output it is shown). Called on the render
// thread.
using RenderProc = OSStatus (*)(void* refCon, uint32_t* ioActionFlags, const TimeStamp* timeStamp, uint32_t bus,
                                uint32_t frames, BufferList* ioData);

// Value of the set-render-callback property (input scope, per bus).
struct RenderCallback {
    RenderProc inputProc = nullptr;
    void* inputProcRefCon = nullptr;
};

// Value of the make-connection property (input scope): the source unit's output bus feeds the destination's input
// bus. A null source unit removes the connection.
struct Connection {
    AudioUnit* sourceAudioUnit = nullptr;
    uint32_t sourceOutputNumber = 0;
    uint32_t destInputNumber = 0;
};

// One entry of the supported-number-of-channels property; -1 and -2 are the usual wildcards (any count; any count
// as long as input and output agree).
struct ChannelInfo {
    int16_t inChannels = 0;
    int16_t outChannels = 0;
};

} // namespace au
