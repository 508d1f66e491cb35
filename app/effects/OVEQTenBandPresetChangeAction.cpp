/*
 * Writes one band's gain into the edited preset, rebuilds its list for 31 bands and plays the
 * result. The gain must be set first, because the spreading reads the list; the report comes last
 * and so carries the rebuilt values.
 */
#include "app/effects/OVEQTenBandPresetChangeAction.h"

#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEqualizer.h"
#include "app/effects/OVMacPacketGenerator.h"
#include "app/presets/OVEQCustomEditPreset.h"
#include "app/presets/OVEqualizerValueGenerator.h"

void OVEQTenBandPresetChangeAction::execute() {
    auto* equalizer = dynamic_cast<OVEqualizer*>(activeEffect(oveffects::kEqualizerIdentifier));
    if (!equalizer || !preset_) {
        return;
    }
    preset_->setBandGain(bandId_, gainValue_);
    preset_->setGainlist(OVEqualizerValueGenerator().generate31BandValuesFrom(preset_->gainlist()));
    equalizer->applyPreset(preset_);
    postExecuted(OVActionEvent::equalizerPresetGainChange);
    reportToRemoteWhenConnected(
        [&] { return OVMacPacketGenerator::packetForNotifyingPresetChange(preset_->presetSaveInfo()); });
}
