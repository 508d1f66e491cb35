/*
 * Holds a list of headphone kinds and finds the entry that matches the kind stored in the
 * defaults. The list is settled at construction, where anything that is no array becomes an empty
 * one, so the lookups can index it once the range is checked. A position in the list and a kind
 * are different numbers: profileIdentifier turns the first into the second, and activeProfileIndex
 * searches the other way.
 */
#include "app/effects/OVHeadphoneSettingsModel.h"

#include "app/effects/OVEffectsEnvironment.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

OVHeadphoneSettingsModel::OVHeadphoneSettingsModel()
    : OVHeadphoneSettingsModel(fnd::Bundle::main() ? readProfiles(*fnd::Bundle::main()) : fnd::Value::array()) {}

OVHeadphoneSettingsModel::OVHeadphoneSettingsModel(fnd::Value headphoneProfiles)
    : headphoneProfiles_(headphoneProfiles.isArray() ? std::move(headphoneProfiles) : fnd::Value::array()) {}

fnd::Value OVHeadphoneSettingsModel::readProfiles(const fnd::Bundle& bundle) {
    std::optional<std::string> path = bundle.pathForResource(kResourceName, "plist", "data");
    if (!path) {
        path = bundle.pathForResource(kResourceName, "plist");
    }
    if (!path) {
        return fnd::Value::array();
    }
    fnd::Expected<fnd::Value> list = fnd::PropertyList::readFile(*path);
    return list && list->isArray() ? *list : fnd::Value::array();
}

std::string OVHeadphoneSettingsModel::profileName(int64_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= headphoneProfiles_.size()) {
        return {};
    }
    return headphoneProfiles_[static_cast<size_t>(index)]["ProfileName"].stringValue();
}

int64_t OVHeadphoneSettingsModel::profileIdentifier(int64_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= headphoneProfiles_.size()) {
        return -1;
    }
    const fnd::Value& entry = headphoneProfiles_[static_cast<size_t>(index)];
    if (!entry.isDictionary()) {
        return -1;
    }
    const fnd::Value& identifier = entry["ProfileIdentifier"];
    // An identifier that is not an integer counts as none.
    return identifier.isInteger() ? identifier.intValue() : -1;
}

int64_t OVHeadphoneSettingsModel::activeProfileIndex() const {
    // Both an unknown state and 0 let the search go on.
    if (const auto state = OVEffectsEnvironment::currentSystemwideOutputDeviceState(); state && *state != 0) {
        return -1;
    }
    const int64_t stored = OVDefaults::sharedDefaults()->activeHeadphoneType();
    for (size_t index = 0; index < headphoneProfiles_.size(); ++index) {
        // The first match wins: with kinds 3, 0, 3 in the list and 3 stored, the result is 0.
        if (profileIdentifier(static_cast<int64_t>(index)) == stored) {
            return static_cast<int64_t>(index);
        }
    }
    return -1;
}
