#pragma once

#include <memory>

class LTDestinationUnit;
class LTOutputUnit;
class LTSourceUnit;

// Where the rest of the program gets its engine units. Each operation returns a new unit nobody else holds yet.
// For now it makes the ends of a chain.
class OrvoAudioFactory {
public:
    OrvoAudioFactory() = delete;

    // An output unit of unit type 1, the destination of every playing chain.
    static std::shared_ptr<LTOutputUnit> defaultSystemUnit();
    // A source unit on the multichannel mixer.
    static std::shared_ptr<LTSourceUnit> defaultSourceUnit();
    // A destination on the generic output, for chains their owner renders.
    static std::shared_ptr<LTDestinationUnit> genericOutput();
};
