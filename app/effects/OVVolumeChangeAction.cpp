/*
 * Takes the snapshot, then hands the requested level to the booster's model; the announcement and
 * the report follow only when there is a booster to set.
 */
#include "app/effects/OVVolumeChangeAction.h"

#include "app/effects/OVAudioFilter.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVMacPacketGenerator.h"

void OVVolumeChangeAction::execute() {
    saveCurrentSettingsAsTempProfile();
    OVAudioFilter* booster = activeEffect(oveffects::kGainLiftIdentifier);
    if (!booster) {
        return;
    }
    booster->setGainWithValue(currentVolume_);
    postExecuted(OVActionEvent::volumeChange);
    reportToRemote([&] { return OVMacPacketGenerator::packetForNotifyingOrvoVolumeChange(currentVolume_); });
}
