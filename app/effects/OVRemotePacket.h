#pragma once

#include "frameworks/nearbykit/LTPacket.h"

// One message for the connected phone: the session's own packet, so the actions' notices go out unchanged.
using OVRemotePacket = LTPacket;
