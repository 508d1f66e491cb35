/*
 * Shifts the bands of the edited preset's gain list, writes the list back and has the active
 * equalizer play it; without an active equalizer the preset is still changed.
 */
#include "app/effects/OVEqualizerChangeWithOffsetAction.h"

#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEqualizer.h"
#include "app/presets/OVEQCustomEditPreset.h"
#include "app/presets/OVEQThresholdValues.h"

#include <algorithm>

void OVEqualizerChangeWithOffsetAction::execute() {
    if (!preset_) {
        return;
    }
    fnd::Value gains = preset_->gainlist();
    if (fnd::Dictionary* bands = gains.asDictionary()) {
        for (auto& [key, value] : *bands) {
            // The clamped sum is what gets stored, so opposite offsets need not cancel: -11 moved
            // by -3 stops at -12, and +3 then gives -9.
            const double moved = (value.isNumber() ? value.doubleValue() : 0.0) + offset_;
            value = fnd::Value(static_cast<float>(
                std::clamp(moved, OVEQThresholdValues::minGainValue, OVEQThresholdValues::maxGainValue)));
        }
    }
    preset_->setGainlist(gains);
    if (auto* equalizer = dynamic_cast<OVEqualizer*>(activeEffect(oveffects::kEqualizerIdentifier))) {
        equalizer->applyPreset(preset_);
    }
}
