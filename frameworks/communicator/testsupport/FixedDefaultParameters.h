#pragma once

#include "frameworks/communicator/LTDefaultParameters.h"

namespace comm::test {

// Fixes the default parameters' facts for the life of the object, so that bodies are the same on every machine.
class FixedDefaultParameters {
public:
    // Values that look like a real computer's: "C02TEST0001", "MacBookPro16,1", 3600, "OSX", "14.1.0", "DE",
    // "Germany", "de", "com.lumentide.Orvo3D", "3.0.0".
    static LTDefaultParameters::Facts sample();

    explicit FixedDefaultParameters(LTDefaultParameters::Facts facts = sample());
    ~FixedDefaultParameters();
    FixedDefaultParameters(const FixedDefaultParameters&) = delete;
    FixedDefaultParameters& operator=(const FixedDefaultParameters&) = delete;
};

} // namespace comm::test
