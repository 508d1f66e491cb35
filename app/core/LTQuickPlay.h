#pragma once

#include "app/core/OVByteScrambler.h"

// The scrambler of the stored data: the hidden data files, the settings store's transformable values.
class LTQuickPlay : public OVByteScrambler {
public:
    static constexpr const char* kPassString = "QuplotMebivTorkWanyHes";

    LTQuickPlay();

    // Scrambles; nothing for empty data.
    std::optional<fnd::Data> playerData(const fnd::Data& data) const { return processData(data, true); }
    // Unscrambles; nothing for empty data.
    std::optional<fnd::Data> pauseData(const fnd::Data& data) const { return processData(data, false); }
};
