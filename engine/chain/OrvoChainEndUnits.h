#pragma once

#include <memory>

class LTDestinationUnit;
class LTOutputUnit;
class LTSourceUnit;

// The chain's end units for code below engine/players, which cannot use the players' factory of every unit
// (engine/players/OrvoAudioFactory.h); both make the same units.
class OrvoChainEndUnits {
public:
    OrvoChainEndUnits() = delete;

    // An output unit of unit type 1, the destination of every playing chain.
    static std::shared_ptr<LTOutputUnit> defaultSystemUnit();
    // A source unit on the multichannel mixer.
    static std::shared_ptr<LTSourceUnit> defaultSourceUnit();
    // A destination on the generic output, for chains their owner renders.
    static std::shared_ptr<LTDestinationUnit> genericOutput();
};
