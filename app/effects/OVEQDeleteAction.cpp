/*
 * Deletes a preset record, and when that preset is the active one, first runs a preset change to
 * another. The checks come before any change: an unknown identifier or a lack of fallback returns
 * with the store untouched. After the deletion the store is saved, the event posted and the
 * removed preset's details reported.
 */
#include "app/effects/OVEQDeleteAction.h"

#include "app/effects/OVEQPresetChangeAction.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVMacPacketGenerator.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/presets/OVPresetsConstants.h"
#include "app/settings/OVSettingsStore.h"

namespace {

// The preset that takes over from the active one being deleted; none when every preset is that one.
std::shared_ptr<OVEQPreset> fallbackPreset(OVPresetStore& presets, const std::string& leaving) {
    const std::string device = OVPresetsConstants::kFallbackPresetIdentifier;
    // A store without a record for the device preset also falls through to the list below.
    if (leaving != device) {
        if (auto record = presets.presetRecord(device)) {
            return presets.presetForRecord(record);
        }
    }
    for (const auto& preset : presets.allPresets()) {
        if (preset->presetIdentifier() != leaving) {
            return preset;
        }
    }
    return nullptr;
}

} // namespace

void OVEQDeleteAction::execute() {
    const auto settingsStore = OVEffectsEnvironment::currentSettingsStore();
    const auto presets = settingsStore ? settingsStore->presetStore() : nullptr;
    if (!presets) {
        return;
    }
    const auto record = presets->presetRecord(eqIdentifier_);
    if (!record) {
        return;
    }
    const auto active = presets->activePreset(*settingsStore);
    if (active && active->presetIdentifier() == eqIdentifier_) {
        auto fallback = fallbackPreset(*presets, eqIdentifier_);
        if (!fallback) {
            return;
        }
        // Must run before the deletion, so that the active preset never points at a record that is
        // gone.
        OVEQPresetChangeAction change(std::move(fallback));
        change.execute();
    }
    // Taken while the record still exists, because the report below needs its contents after the
    // deletion.
    const fnd::Value removed = presets->presetForRecord(record)->presetSaveInfo();
    presets->deletePresetRecord(record);
    settingsStore->save();
    postExecuted(OVActionEvent::equalizerPresetDelete);
    reportToRemote([&] {
        return OVMacPacketGenerator::packetForNotifyingPresetListChange(fnd::Value{{"RemovedPreset", removed}});
    });
}
