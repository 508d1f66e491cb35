/*
 * Finds an effect's setting by walking the profile's "settings" records in order and wrapping the
 * first one whose identifier matches; without a profile the answer is none.
 */
#include "app/effects/OVOrvoProfile.h"

#include "app/effects/OVEffectsConstants.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ManagedObject.h"

std::optional<OVEffectsSetting> OVOrvoProfile::settingWithIdentifier(std::string_view identifier) const {
    if (!profile_) {
        return std::nullopt;
    }
    for (const auto& record : profile_->objects("settings")) {
        // Empty entries and records of other entities are passed over before an identifier is
        // read.
        if (!record || record->entity().name() != OVSettingsStore::kSettingsEntity) {
            continue;
        }
        const fnd::Value stored = record->value("identifier");
        if (const std::string* name = stored.asString(); name && *name == identifier) {
            const bool perOutput =
                identifier == oveffects::kGainLiftIdentifier || identifier == oveffects::kAutoEQIdentifier;
            return OVEffectsSetting(record, perOutput);
        }
    }
    return std::nullopt;
}
