/*
 * Resolves the identifier to a stored record through the settings store's preset store and gives
 * up silently when a link is missing, then resets, replays and announces in that order.
 */
#include "app/effects/OVEqualizerResetAction.h"

#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVEqualizer.h"
#include "app/presets/OVDefaultEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/presets/OVPresetsConstants.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/store/ManagedObject.h"

void OVEqualizerResetAction::execute() {
    const auto settingsStore = OVEffectsEnvironment::currentSettingsStore();
    const auto presets = settingsStore ? settingsStore->presetStore() : nullptr;
    const auto record = presets && eqIdentifier_ ? presets->presetRecord(*eqIdentifier_) : nullptr;
    if (!record) {
        return;
    }
    auto preset = std::make_shared<OVDefaultEQPreset>(record, settingsStore);
    if (preset->presetType() == OVEQPresetType::user) {
        return;
    }
    // Resetting comes before the replay below, so applyPreset receives the original gains.
    preset->resetToOriginal();
    auto* equalizer = dynamic_cast<OVEqualizer*>(activeEffect(oveffects::kEqualizerIdentifier));
    // The preset above is a fresh wrapper, so it is matched to the active one by identifier, not
    // by pointer.
    const auto active = presets->activePreset(*settingsStore);
    if (equalizer && active && active->presetIdentifier() == preset->presetIdentifier()) {
        equalizer->applyPreset(preset);
    }
    postExecuted(OVActionEvent::equalizerReset);
}
