#pragma once

#include "platform/audio/hal/io/IOGate.h"

namespace hal {

// Pauses a back end's I/O (IOGate) for as long as it lives.
class IOPause {
public:
    explicit IOPause(IOGate& gate) : gate_(gate) { gate_.pause(); }
    ~IOPause() { gate_.resume(); }
    IOPause(const IOPause&) = delete;
    IOPause& operator=(const IOPause&) = delete;

private:
    IOGate& gate_;
};

} // namespace hal
