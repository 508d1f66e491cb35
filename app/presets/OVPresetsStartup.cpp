#include "app/presets/OVPresetsStartup.h"

#include "app/core/AppDelegate.h"
#include "app/core/OVDataStore.h"
#include "app/presets/OVHeadphoneEQInstallService.h"
#include "app/presets/OVPresetStore.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsEnvironment.h"
#include "app/settings/OVSettingsStore.h"

#include <utility>

void OVPresetsStartup::install(std::shared_ptr<OVDataStore> dataStore) {
    OVSettingsEnvironment::setSettingsStoreCreated(
        [dataStore](OVSettingsStore& settingsStore) { attachStores(settingsStore, dataStore); });
    AppDelegate::setServiceFactory(OVHeadphoneEQInstallService::kServiceName,
                                   [] { return std::make_shared<OVHeadphoneEQInstallService>(); });
}

void OVPresetsStartup::attachStores(OVSettingsStore& settingsStore, std::shared_ptr<OVDataStore> dataStore) {
    if (settingsStore.profileStoreIfCreated() && settingsStore.presetStoreIfCreated()) {
        return;
    }
    auto context = settingsStore.managedObjectContext();
    const std::weak_ptr<OVSettingsStoreDelegate> delegate = settingsStore.weak_from_this();
    if (!dataStore) {
        dataStore = std::make_shared<OVDataStore>();
    }
    auto profiles = std::make_shared<OVProfileStore>(context, delegate);
    auto presets = std::make_shared<OVPresetStore>(context, delegate, dataStore);
    settingsStore.setProfileStore(profiles);
    settingsStore.setPresetStore(presets);
    // One save for the whole seeding, not one per record: a first launch waits for one sync of the file instead of
    // dozens, and a failure part-way leaves the file as it was. The settings store reports a failed save; the
    // changes then stay in the context for its next save, as after any failed save.
    profiles->setSavesDeferred(true);
    presets->setSavesDeferred(true);
    // The default profiles are brought up first, so that "Profile_01" holds the current settings when it serves as
    // the source of the user profiles' new settings.
    profiles->updateDefaultProfiles(dataStore->defaultProfiles());
    presets->installDefaultPresets();
    profiles->updateUserProfiles();
    profiles->setSavesDeferred(false);
    presets->setSavesDeferred(false);
    settingsStore.save();
}
