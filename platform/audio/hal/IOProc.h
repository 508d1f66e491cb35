#pragma once

#include "platform/audio/hal/Types.h"
#include "platform/audio/units/BufferList.h"
#include "platform/audio/units/TimeStamp.h"

#include <cstdint>

namespace hal {

// A device's I/O procedure, called once per I/O cycle on the device's I/O thread: the input captured in the cycle
// (one buffer per input stream, interleaved channels) with its time, and the output to fill (one buffer per output
// stream, zeroed before the call) with the time it will be heard. Real-time rules apply inside.
using IOProc = OSStatus (*)(ObjectID device, const au::TimeStamp* now, const au::BufferList* inputData,
                            const au::TimeStamp* inputTime, au::BufferList* outputData, const au::TimeStamp* outputTime,
                            void* clientData);

// Names one registration of an I/O procedure on one device; 0 is none.
using IOProcID = uint32_t;

} // namespace hal
