/*
 * Funnels three ways of applying a preset into one routine, whose two flags choose the snapshot
 * and the announcement. Stepping to the next preset fills in the missing preset and then takes the
 * ordinary path, so it snapshots and announces too.
 */
#include "app/effects/OVEQPresetChangeAction.h"

#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVEqualizer.h"
#include "app/effects/OVMacPacketGenerator.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVSettingsStore.h"

#include <algorithm>

void OVEQPresetChangeAction::execute() {
    apply(true, true);
}

void OVEQPresetChangeAction::executeForProfileChange() {
    apply(false, true);
}

void OVEQPresetChangeAction::executeForAutoEQ() {
    apply(true, false);
}

void OVEQPresetChangeAction::apply(bool snapshot, bool announce) {
    if (!activePreset_) {
        return;
    }
    auto* equalizer = dynamic_cast<OVEqualizer*>(activeEffect(oveffects::kEqualizerIdentifier));
    if (!equalizer) {
        return;
    }
    // Comes after both guards, so a call that can't apply anything leaves no snapshot, and before
    // the equalizer is changed.
    if (snapshot) {
        saveCurrentSettingsAsTempProfile();
    }
    equalizer->applyPreset(activePreset_);
    if (announce) {
        postExecuted(OVActionEvent::equalizerPresetChange);
    }
    // No flag governs this: all three variants report the preset.
    reportToRemote(
        [&] { return OVMacPacketGenerator::packetForNotifyingPresetChange(activePreset_->presetSaveInfo()); });
}

void OVEQPresetChangeAction::moveToNextPreset() {
    const auto settingsStore = OVEffectsEnvironment::currentSettingsStore();
    const auto presets = settingsStore ? settingsStore->presetStore() : nullptr;
    if (!presets) {
        return;
    }
    const OVPresetStore::PresetList list = presets->allPresets();
    const auto active = presets->activePreset(*settingsStore);
    if (!active) {
        return;
    }
    // Compared by identifier, so the active preset need not be the same object as the one in the
    // list.
    const std::string activeIdentifier = active->presetIdentifier();
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const auto& preset) { return preset->presetIdentifier() == activeIdentifier; });
    if (found == list.end()) {
        return;
    }
    // With four presets, index 3 leads back to index 0; a lone preset is followed by itself and is
    // applied again.
    const auto next = std::next(found) == list.end() ? list.begin() : std::next(found);
    activePreset_ = *next;
    execute();
}
