#pragma once

#include "engine/effects/OVByteScrambler.h"

// The scrambler of the stored data: the hidden data files, the effects' tuning tables, the settings store's
// transformable values. It only keeps data unreadable at a glance: tokens, passwords and keys never go through it
// (they belong in the secret store).
class LTQuickPlay : public OVByteScrambler {
public:
    static constexpr const char* kPassString = "QuplotMebivTorkWanyHes";

    LTQuickPlay();

    // Scrambles; nothing for empty data.
    std::optional<fnd::Data> playerData(const fnd::Data& data) const { return processData(data, true); }
    // Unscrambles; nothing for empty data.
    std::optional<fnd::Data> pauseData(const fnd::Data& data) const { return processData(data, false); }
};
