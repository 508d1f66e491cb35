/*
 * Stores the chosen equalizer mode before announcing it, so an observer that reads the setting on
 * the event already finds the new state.
 */
#include "app/effects/OVAdvancedEQAction.h"

#include "app/effects/OVMacPacketGenerator.h"
#include "app/settings/OVDefaults.h"

void OVAdvancedEQAction::execute() {
    OVDefaults::sharedDefaults()->setHasAdvancedEQStateWithState(advanceEqState_);
    postExecuted(OVActionEvent::advancedEqualizerState);
    reportToRemote(
        [&] { return OVMacPacketGenerator::packetForNotifyingEqualizerBandsStateChange(advanceEqState_ ? 31 : 10); });
}
