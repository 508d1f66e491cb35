#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string_view>

// Answers which version-control record the shipped default profiles give for a profile's effect setting.
class OVVersionControlSystem {
public:
    // `defaultProfiles`: the data store's default profiles (an array of profile dictionaries), read once.
    explicit OVVersionControlSystem(fnd::Value defaultProfiles);

    // The "VersionControlInfo" of the first setting named `settingIdentifier` in the first profile named
    // `profileIdentifier`; none when either is missing or the record is not a dictionary.
    std::optional<fnd::Dictionary> defaultVersionControlInfo(std::string_view profileIdentifier,
                                                             std::string_view settingIdentifier) const;

private:
    fnd::Value defaultProfiles_;
};
