#pragma once

#include <cstdint>

// Which edge of a pop-over panel carries its arrow. One byte, as stored by the pop-over's owners.
enum class OVArrowType : uint8_t {
    upArrow = 0,
    downArrow = 1,
    leftArrow = 2,
    rightArrow = 3,
    upCentreArrow = 4,
};
