/*
 * Applies the level to the active surround effect before announcing the event and reporting to the
 * remote; when no such effect is active, it returns and does neither.
 */
#include "app/effects/OVFullBassValueChangeAction.h"

#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVMacPacketGenerator.h"
#include "app/effects/OVSurroundEffect.h"

void OVFullBassValueChangeAction::execute() {
    auto* surround = dynamic_cast<OVSurroundEffect*>(activeEffect(oveffects::kSurroundSoundIdentifier));
    if (!surround) {
        return;
    }
    surround->setFullBassValue(fullbassValue_);
    postExecuted(OVActionEvent::fullBassValue);
    reportToRemote([&] { return OVMacPacketGenerator::packetForNotifyingOrvo3DFullValueChange(fullbassValue_); });
}
