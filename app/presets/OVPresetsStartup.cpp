#include "app/presets/OVPresetsStartup.h"

#include "app/core/OVDataStore.h"
#include "app/presets/OVPresetStore.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsEnvironment.h"
#include "app/settings/OVSettingsStore.h"

#include <utility>

void OVPresetsStartup::install(std::shared_ptr<OVDataStore> dataStore) {
    OVSettingsEnvironment::setSettingsStoreCreated(
        [dataStore](OVSettingsStore& settingsStore) { attachStores(settingsStore, dataStore); });
}

void OVPresetsStartup::attachStores(OVSettingsStore& settingsStore, std::shared_ptr<OVDataStore> dataStore) {
    if (settingsStore.profileStoreIfCreated() && settingsStore.presetStoreIfCreated()) {
        return;
    }
    auto context = settingsStore.managedObjectContext();
    const std::weak_ptr<OVSettingsStoreDelegate> delegate = settingsStore.weak_from_this();
    auto presets = std::make_shared<OVPresetStore>(context, delegate, std::move(dataStore));
    settingsStore.setProfileStore(std::make_shared<OVProfileStore>(context, delegate));
    settingsStore.setPresetStore(presets);
    // The profile-version steps run around this one once they exist: default profiles first, user profiles after.
    presets->installDefaultPresets();
}
