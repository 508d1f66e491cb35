/*
 * Carries out a booster switch in a fixed order: snapshot, stored state, engine, save,
 * announcement, report. Switching on goes through one environment hook that enables the effect and
 * applies the states. Switching off disables the effect directly and then has the states applied.
 */
#include "app/effects/OVVolumeBoostAction.h"

#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVMacPacketGenerator.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/presets/OVPresetsConstants.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/store/ManagedObject.h"

namespace {

std::shared_ptr<store::ManagedObject> boosterSetting(OVSettingsStore& settingsStore) {
    return OVProfileStore::settingWithIdentifier(settingsStore.activeProfile(), oveffects::kGainLiftIdentifier);
}

} // namespace

void OVVolumeBoostAction::execute() {
    const auto settingsStore = OVEffectsEnvironment::currentSettingsStore();
    if (!settingsStore || !boosterSetting(*settingsStore)) {
        return;
    }
    // The setting is looked up again after this call, so the state lands in whichever profile is
    // active once the snapshot is taken.
    saveCurrentSettingsAsTempProfile();
    // Stored first: applying the states reads the booster's state back from the settings, and would switch it on
    // again.
    if (const auto setting = boosterSetting(*settingsStore)) {
        setting->setValue(OVPresetsConstants::kState, volumeBoostState_);
    }
    if (volumeBoostState_) {
        OVEffectsEnvironment::runEnableEffectAndApplyStates(oveffects::kGainLiftIdentifier);
    } else {
        // Without an audio system the states are still applied and the switch is still saved.
        if (OrvoAudioSystem* system = OVEffectsEnvironment::currentAudioSystem()) {
            system->disableEffect(oveffects::kGainLiftIdentifier);
        }
        OVEffectsEnvironment::runApplyEffectStates();
    }
    settingsStore->save();
    postExecuted(OVActionEvent::volumeBoostState);
    reportToRemote([&] { return OVMacPacketGenerator::packetForNotifyingOrvoStateChange(volumeBoostState_); });
}
