/*
 * Numbers a custom preset, lets an observer save it while the notification is being posted, then
 * turns the active profile into a named one. The number, the temporary-profile flag and the
 * profiles live in shared stores, so the order matters: preset, copy, deletion, flag, activation
 * and finally the event.
 */
#include "app/effects/OVAudioProfileCreateAction.h"

#include "app/effects/OVActionEvents.h"
#include "app/effects/OVEQPresetChangeAction.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/presets/OVPresetStore.h"
#include "app/presets/OVPresetsConstants.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Random.h"
#include "platform/store/ManagedObject.h"

using namespace OVPresetsConstants;

void OVAudioProfileCreateAction::createCustomPreset() {
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    int64_t number = 0;
    if (defaults->object(kCurrentCustomPresetKey).isNull()) {
        defaults->setInteger(kCurrentCustomPresetKey, 0);
    } else {
        number = defaults->integerForKey(kCurrentCustomPresetKey);
    }
    // Raised before posting and put back if nothing was saved: a stored 4 becomes 5, "CustomPreset
    // 5" is proposed, and without a record 4 is stored again.
    defaults->setInteger(kCurrentCustomPresetKey, number + 1);
    const std::string name = kCustomPresetNamePrefix + std::to_string(number + 1);
    fnd::NotificationCenter::defaultCenter().post(
        OVActionEvents::kActionWillExecuteNotification, this,
        fnd::Value{{OVActionEvents::kActionEventTypeKey, static_cast<int64_t>(OVActionEvent::audioProfileCreate)},
                   {OVActionEvents::kActionEventExecutorKey, OVActionEvents::executorValue(reportedExecutor())},
                   {OVActionEvents::kActionEventUserInfoKey, name}});

    const auto settingsStore = OVEffectsEnvironment::currentSettingsStore();
    const auto presets = settingsStore ? settingsStore->presetStore() : nullptr;
    // The lookup follows the post directly, so an observer has to insert the preset before its
    // handler returns.
    const auto record = presets ? presets->presetRecordNamed(name) : nullptr;
    if (!record) {
        defaults->setInteger(kCurrentCustomPresetKey, number);
        return;
    }
    OVEQPresetChangeAction(presets->presetForRecord(record)).execute();
}

void OVAudioProfileCreateAction::execute() {
    createCustomPreset();
    const auto settingsStore = OVEffectsEnvironment::currentSettingsStore();
    const auto profiles = settingsStore ? settingsStore->profileStore() : nullptr;
    const auto active = settingsStore ? settingsStore->activeProfile() : nullptr;
    // Ends without event 16, although a preset applied above stays applied.
    if (!profiles || !active) {
        return;
    }
    const std::string identifier = sec::Random::uuidString();
    profiles->createProfile(active->objects(kSettings), identifier, profileName_);
    // Only after the copy, because the active profile can be the temporary one being deleted.
    profiles->deleteProfile(OVSettingsStore::kTempProfileIdentifier);
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.post(kDidUpdateProfilesNotification);
    fnd::UserDefaults::standardUserDefaults()->setBool(kShouldShowTempProfileKey, false);
    // Observers reading the flag on the first post may still find it set; by this one it is
    // cleared.
    center.post(kDidUpdateProfilesNotification);
    OVProfileStore::activateProfile(*settingsStore, identifier);
    postExecuted(OVActionEvent::audioProfileCreate);
}
