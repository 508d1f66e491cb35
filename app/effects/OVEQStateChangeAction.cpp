/*
 * Stores the equalizer's new state in the active profile, brings the audio system into line, then
 * posts the event and notifies the remote. Storing and saving come before the audio work, and the
 * values are reloaded only once the states have been applied. Switching on takes a single combined
 * call, while switching off disables the effect and then applies the states.
 */
#include "app/effects/OVEQStateChangeAction.h"

#include "app/effects/OVAudioFilter.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVMacPacketGenerator.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/presets/OVPresetsConstants.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/store/ManagedObject.h"

void OVEQStateChangeAction::execute() {
    // The active profile is looked up after this call, so the state goes into whichever profile is
    // active by then.
    saveCurrentSettingsAsTempProfile();
    const auto settingsStore = OVEffectsEnvironment::currentSettingsStore();
    if (!settingsStore) {
        return;
    }
    const auto setting =
        OVProfileStore::settingWithIdentifier(settingsStore->activeProfile(), oveffects::kEqualizerIdentifier);
    if (!setting) {
        return;
    }
    setting->setValue(OVPresetsConstants::kState, eqState_);
    settingsStore->save();
    if (eqState_) {
        OVEffectsEnvironment::runEnableEffectAndApplyStates(oveffects::kEqualizerIdentifier);
    } else {
        if (OrvoAudioSystem* system = OVEffectsEnvironment::currentAudioSystem()) {
            system->disableEffect(oveffects::kEqualizerIdentifier);
        }
        // Runs even without an audio system to disable the effect on.
        OVEffectsEnvironment::runApplyEffectStates();
    }
    postExecuted(OVActionEvent::equalizerState);
    if (OVAudioFilter* equalizer = activeEffect(oveffects::kEqualizerIdentifier)) {
        equalizer->reloadSettings();
    }
    reportToRemoteWhenConnected([&] {
        return OVMacPacketGenerator::packetForNotifyingEventOfType(OVMacPacketGenerator::kStateNoticeType,
                                                                   fnd::Value{{"EquivalizerActive", eqState_}});
    });
}
