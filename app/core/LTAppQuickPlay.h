#pragma once

#include "engine/effects/OVByteScrambler.h"

// The application's twin of LTQuickPlay: same pass string and mask byte, so either unscrambles the other's data.
class LTAppQuickPlay : public OVByteScrambler {
public:
    static constexpr const char* kPassString = "QuplotMebivTorkWanyHes";

    LTAppQuickPlay();

    // Scrambles; nothing for empty data.
    std::optional<fnd::Data> playerData(const fnd::Data& data) const { return processData(data, true); }
    // Unscrambles; nothing for empty data.
    std::optional<fnd::Data> pauseData(const fnd::Data& data) const { return processData(data, false); }
};
