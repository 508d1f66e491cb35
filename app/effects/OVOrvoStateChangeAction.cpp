/*
 * Switches the whole effect chain on or off: the requested state is stored first, then the current
 * audio system is muted or un-muted, the director re-applies gain and effect states, and the
 * change goes out as a local event and a remote notice. The only refusal comes before the first
 * write, so a false result leaves nothing half done. Without an audio system the state is still
 * stored and announced.
 */
#include "app/effects/OVOrvoStateChangeAction.h"

#include "app/effects/OVAutoEqualizer.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVMacPacketGenerator.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/UserDefaults.h"

namespace {

void applyPreampGainAndEffectStates() {
    OVEffectsEnvironment::runApplyPreampGain();
    OVEffectsEnvironment::runApplyEffectStates();
}

// Device state 0 and granted access are both required; when either is missing, switching on leaves
// system-wide playback as it is and un-mutes the current system.
bool isSystemWideProcessingPossible() {
    return OVEffectsEnvironment::currentSystemwideOutputDeviceState() == 0 &&
           OVEffectsEnvironment::currentSystemwideAccessState() == OVDeviceAccessState::enabled;
}

} // namespace

bool OVOrvoStateChangeAction::executeAction() {
    if (inState_ && OVDefaults::sharedDefaults()->activeRadioItem() &&
        OVEffectsEnvironment::currentSystemwideAccessState() != OVDeviceAccessState::enabled) {
        return false;
    }
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    defaults->setBool(kOrvoStateKey, inState_);
    OrvoAudioSystem* system = OVEffectsEnvironment::currentAudioSystem();
    if (inState_) {
        if (!OVEffectsEnvironment::systemWideEnabled() && isSystemWideProcessingPossible()) {
            OVEffectsEnvironment::runUpdateSystemWidePlayback();
            // Starting system-wide playback may switch the active list and player.
            system = OVEffectsEnvironment::currentAudioSystem();
        }
        if (system) {
            system->unmuteAllEffects();
        }
    } else if (system) {
        system->muteEffects();
    }
    applyPreampGainAndEffectStates();
    defaults->setBool(kOnboardingOrvoOffTutorialShownKey, true);
    // Without an automatic-equalizer setting there is no correction to regenerate; the director still recomputes.
    if (system && system->autoEQSetting()) {
        system->autoEQSetting()->generateAutoEqValues();
    }
    // A second pass, because the director's factor depends on the equalizer correction that was
    // generated just above.
    applyPreampGainAndEffectStates();
    postExecuted(OVActionEvent::orvoState);
    reportToRemote([&] {
        return OVMacPacketGenerator::packetForNotifyingEventOfType(OVMacPacketGenerator::kStateNoticeType,
                                                                   fnd::Value{{"OrvoPowerState", inState_}});
    });
    return true;
}
