#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>

// One message for the connected phone: its type number and the encoded payload the session carries unchanged.
struct OVRemotePacket {
    int64_t packetType = 0;
    fnd::Data packetInformation;
};
