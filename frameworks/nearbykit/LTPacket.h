#pragma once

#include "platform/foundation/ValueFwd.h"

#include <cstdint>

// One unit of application data crossing a session: a type number (only its low 32 bits travel) and a payload that
// the framework passes through unchanged. A plain value: copies are independent, and nothing the caller hands in
// is kept after it is written.
struct LTPacket {
    int64_t packetType = 0;
    fnd::Data packetInformation;
};
