#include "app/effects/OVEQPresetChangeWithIdAction.h"

#include "app/effects/OVEQPresetChangeAction.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVSettingsStore.h"

void OVEQPresetChangeWithIdAction::execute() {
    const auto settingsStore = OVEffectsEnvironment::currentSettingsStore();
    const auto presets = settingsStore ? settingsStore->presetStore() : nullptr;
    if (!presets || !activePresetIdentifier_) {
        return;
    }
    const auto record = presets->presetRecord(*activePresetIdentifier_);
    // Its own executor is not handed on: the change is the phone's, and the phone hears of it.
    OVEQPresetChangeAction(record ? presets->presetForRecord(record) : nullptr).execute();
}
