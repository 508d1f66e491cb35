#pragma once

#include <memory>

class LTDestinationUnit;
class LTOutputUnit;
class LTSourceUnit;

// The chain's end units, for the few callers below engine/players that still ask a factory for them. The factory
// of every unit is engine/players/OrvoAudioFactory.h; code at this level makes its units directly. The alias keeps
// those callers building until they do too; never include this header beside the players' one.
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

using OrvoAudioFactory = OrvoChainEndUnits;
