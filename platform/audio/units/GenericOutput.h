#pragma once

#include "platform/audio/units/OutputUnit.h"

namespace au {

// 'auou'/'genr': an output unit bound to no device. Its owner renders bus 0, which pulls the chain in front of it
// (offline chains, file processing, tests).
class GenericOutput : public OutputUnit {
public:
    static constexpr ComponentDescription kDescription{kTypeOutput, 0x67656e72 /* 'genr' */, kManufacturerApple, 0, 0};
    GenericOutput();
};

} // namespace au
