/*
 * Hands the requested state to the gain lift of the active list and then posts the event. When
 * there is none, the snapshot has still been taken.
 */
#include "app/effects/OVControlBoostStateAction.h"

#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVGainLift.h"

void OVControlBoostStateAction::execute() {
    saveCurrentSettingsAsTempProfile();
    auto* booster = dynamic_cast<OVGainLift*>(activeEffect(oveffects::kGainLiftIdentifier));
    if (!booster) {
        return;
    }
    booster->setControlledBoost(controlBoostState_);
    postExecuted(OVActionEvent::controlBoostState);
}
