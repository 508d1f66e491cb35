#pragma once

#include "platform/audio/units/Properties.h"

#include <cstdint>

namespace au {

// An immediate parameter change scheduled for the next render cycle of a unit.
struct ParameterEvent {
    Scope scope = kScopeGlobal;
    Element element = 0;
    ParameterId parameter = 0;
    uint32_t bufferOffset = 0;
    float value = 0;
};

} // namespace au
