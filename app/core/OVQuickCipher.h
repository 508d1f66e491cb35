#pragma once

#include "engine/effects/OVByteScrambler.h"

// The scrambler of the alerts' cloud properties. Its own pass string keeps its data apart from LTQuickPlay's.
class OVQuickCipher : public OVByteScrambler {
public:
    static constexpr const char* kPassString = "MoxLurPebTaqZinWe";

    OVQuickCipher();

    // Scrambles; nothing for empty data.
    std::optional<fnd::Data> encryptData(const fnd::Data& data) const { return processData(data, true); }
    // Unscrambles; nothing for empty data.
    std::optional<fnd::Data> decryptData(const fnd::Data& data) const { return processData(data, false); }
};
