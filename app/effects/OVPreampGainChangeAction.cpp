/*
 * Takes the snapshot before the new level overwrites the old one, and stores the level before the
 * director runs, since the director works from the stored value.
 */
#include "app/effects/OVPreampGainChangeAction.h"

#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVPreampGain.h"
#include "app/effects/OrvoAudioSystem.h"

void OVPreampGainChangeAction::execute() {
    saveCurrentSettingsAsTempProfile();
    if (OrvoAudioSystem* system = OVEffectsEnvironment::currentAudioSystem()) {
        if (const auto& preamp = system->preampGainConfig()) {
            preamp->setGainLevel(currentGain_);
        }
    }
    OVEffectsEnvironment::runApplyPreampGain();
    postExecuted(OVActionEvent::preampGain);
}
