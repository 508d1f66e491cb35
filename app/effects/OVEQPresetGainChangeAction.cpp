/*
 * Changes one band of a custom edit preset and plays it at once. Both casts are checked before the
 * band is set, so another kind of preset, or a missing equalizer, leaves everything unchanged.
 */
#include "app/effects/OVEQPresetGainChangeAction.h"

#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEqualizer.h"
#include "app/presets/OVEQCustomEditPreset.h"

void OVEQPresetGainChangeAction::execute() {
    auto* equalizer = dynamic_cast<OVEqualizer*>(activeEffect(oveffects::kEqualizerIdentifier));
    auto edit = std::dynamic_pointer_cast<OVEQCustomEditPreset>(preset_);
    if (!equalizer || !edit) {
        return;
    }
    edit->setBandGain(bandId_, gainValue_);
    equalizer->applyPreset(edit);
    postExecuted(OVActionEvent::equalizerPresetGainChange);
}
