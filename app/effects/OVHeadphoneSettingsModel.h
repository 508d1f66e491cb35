#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fnd {
class Bundle;
}

// The headphone kinds the headphone settings list, from the bundle's "OVHeadphoneProfiles.plist": an array of
// {"ProfileIdentifier": kind, "ProfileName": name}. Read once; main thread only.
class OVHeadphoneSettingsModel {
public:
    static constexpr const char* kResourceName = "OVHeadphoneProfiles";

    // From the main bundle.
    OVHeadphoneSettingsModel();
    explicit OVHeadphoneSettingsModel(fnd::Value headphoneProfiles);

    // The list in the bundle (beside the other data files, else at the top of its resources); an empty array when
    // it is missing or not an array.
    static fnd::Value readProfiles(const fnd::Bundle& bundle);

    const fnd::Value& headphoneProfiles() const { return headphoneProfiles_; }
    // "" for an index outside the list or an entry without a name.
    std::string profileName(int64_t index) const;
    // -1 for an index outside the list or an entry that is no dictionary.
    int64_t profileIdentifier(int64_t index) const;
    // The entry of the kind stored for the current device profile; -1 when none carries it, or while the
    // system-wide player's output cannot be used (AirPlay, a call, switching not allowed).
    int64_t activeProfileIndex() const;

private:
    fnd::Value headphoneProfiles_;
};
