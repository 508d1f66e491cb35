/*
 * Looks up a setting's version-control record in the default profiles by walking the profile list
 * and then that profile's settings, taking the first match at both levels.
 */
#include "app/settings/OVVersionControlSystem.h"

#include <utility>

namespace {

constexpr const char* kProfileIdentifierKey = "ProfileIdentifier";
constexpr const char* kSettingsKey = "Settings";
constexpr const char* kSettingIdentifierKey = "SettingIdentifier";
constexpr const char* kVersionControlInfoKey = "VersionControlInfo";

// Exact, case-sensitive comparison. A missing or non-text identifier counts as no match, so a
// malformed entry is passed over.
bool hasIdentifier(const fnd::Value& dictionary, const char* key, std::string_view identifier) {
    const std::string* text = dictionary[key].asString();
    return text && *text == identifier;
}

} // namespace

OVVersionControlSystem::OVVersionControlSystem(fnd::Value defaultProfiles)
    : defaultProfiles_(std::move(defaultProfiles)) {}

std::optional<fnd::Dictionary>
OVVersionControlSystem::defaultVersionControlInfo(std::string_view profileIdentifier,
                                                  std::string_view settingIdentifier) const {
    // Anything but an array, a null value included, answers none.
    const fnd::Array* profiles = defaultProfiles_.asArray();
    if (!profiles) {
        return std::nullopt;
    }
    for (const fnd::Value& profile : *profiles) {
        if (!hasIdentifier(profile, kProfileIdentifierKey, profileIdentifier)) {
            continue;
        }
        // Only the first profile of that identifier counts.
        const fnd::Array* settings = profile[kSettingsKey].asArray();
        if (!settings) {
            return std::nullopt;
        }
        for (const fnd::Value& setting : *settings) {
            if (hasIdentifier(setting, kSettingIdentifierKey, settingIdentifier)) {
                const fnd::Dictionary* info = setting[kVersionControlInfoKey].asDictionary();
                // The first match decides even when its record is unusable; a later setting of the
                // same name is not tried. The caller gets a copy.
                return info ? std::optional(*info) : std::nullopt;
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}
