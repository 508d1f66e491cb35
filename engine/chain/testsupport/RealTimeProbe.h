#pragma once

#include "platform/audio/units/BufferList.h"
#include "platform/audio/units/Status.h"
#include "platform/audio/units/TimeStamp.h"

#include <cstddef>
#include <cstdint>

namespace enginetest {

// Counts the allocations, releases, locks and system calls that a thread makes inside a window, summed over every
// thread that opened one. It arms the units layer's counting hooks (au::test::AllocationCounter, which says what they
// see); other threads and calls outside a window are not counted.
class RealTimeProbe {
public:
    static void begin() noexcept;
    static void end() noexcept;
    static void reset() noexcept;
    static size_t allocations() noexcept;
    static size_t locks() noexcept;
    static size_t systemCalls() noexcept;
    // Blocks freed inside a window: an owner's destructor run there shows as one.
    static size_t releases() noexcept;
    // Windows handled so far.
    static size_t windows() noexcept;

    // A render notification that opens a window before its unit renders and closes it after: install it on the
    // unit at the end of a chain to watch everything the chain does in one render. // real-time
    static au::OSStatus renderWindow(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                                     uint32_t frames, au::BufferList* data);
};

} // namespace enginetest
