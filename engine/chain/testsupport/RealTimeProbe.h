#pragma once

#include "platform/audio/units/BufferList.h"
#include "platform/audio/units/Status.h"
#include "platform/audio/units/TimeStamp.h"

#include <cstddef>
#include <cstdint>

namespace enginetest {

// Counts the allocations (operator new) and mutex locks that a thread makes inside a window. The test program
// replaces operator new and interposes pthread_mutex_lock for this (RealTimeProbe.cpp); other threads and calls
// outside a window are not counted.
class RealTimeProbe {
public:
    static void begin() noexcept;
    static void end() noexcept;
    static void reset() noexcept;
    static size_t allocations() noexcept;
    static size_t locks() noexcept;
    // Windows handled so far.
    static size_t windows() noexcept;

    // A render notification that opens a window before its unit renders and closes it after: install it on the
    // unit at the end of a chain to watch everything the chain does in one render. // real-time
    static au::OSStatus renderWindow(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                                     uint32_t frames, au::BufferList* data);
};

} // namespace enginetest
