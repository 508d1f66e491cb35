#pragma once

#include "platform/audio/hal/HALOutputUnit.h"

namespace hal {

// 'auou'/'def ': the output unit of the system's default output device. It follows the default device until a
// current device is set explicitly; it has no capture side.
class DefaultOutputUnit : public HALOutputUnit {
public:
    static constexpr au::ComponentDescription kDescription{au::kTypeOutput, au::fourcc("def "), au::kManufacturerApple,
                                                           0, 0};
    DefaultOutputUnit();
};

} // namespace hal
