/*
 * Polls the content type of the system player and moves the active surround effect between stereo
 * and spatial to match. Launching reads the mode in force, subscribes to effect selection changes
 * and starts a repeating timer on the main run loop. Each check compares the wanted type with the
 * one taken as in force and with a candidate, so a change needs a second sighting before anything
 * happens. A confirmed change then either switches the mode or, while automatic switching is off,
 * leads to a notice that offers it.
 */
#include "app/effects/OV3DTypeAutoSwitchService.h"

#include "app/devices/OVDeviceDetecter.h"
#include "app/devices/OVMacDevice.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVAction.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVEffectsNotice.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectslist.h"
#include "app/settings/OVDefaults.h"
#include "engine/effects/OrvoMac3DEffect.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"

#include <string>
#include <utility>

namespace {

// Null both when no surround effect is active and when the active one is of another class, so
// callers have to test the result.
OVSurroundEffect* activeSurround() {
    return dynamic_cast<OVSurroundEffect*>(OVAction::activeEffect(oveffects::kSurroundSoundIdentifier));
}

// An effect without a setting counts as mode 0, the mode that switchToStereoType applies.
int64_t storedSurroundMode(const OVSurroundEffect& surround) {
    if (!surround.effectSetting()) {
        return 0;
    }
    return surround.effectSetting()->settingValueForKey(std::to_string(OVSurroundEffect::kSurroundModeKey)).intValue();
}

// Needs the flag and a stored mode of exactly 1: the flag with mode 0 or 2 does not count.
bool isSpatialInForce(const OVSurroundEffect& surround) {
    return surround.enableSpatialSurround() && storedSurroundMode(surround) == 1;
}

// Run as a callback of the player's mode switch, so the audio system is looked up at that moment
// and may be absent.
void reloadAfterModeChange() {
    if (OrvoAudioSystem* system = OVEffectsEnvironment::currentAudioSystem()) {
        system->reloadAutoEQ();
    }
}

} // namespace

OV3DTypeAutoSwitchService::OV3DTypeAutoSwitchService(std::shared_ptr<OVMacDevice> currentDevice)
    : currentDevice_(std::move(currentDevice)) {}

// The timer and the observer hold a plain `this`, so both must be detached here. Callbacks handed
// to an offer can outlive the service; the cleared flag turns them into no-ops.
OV3DTypeAutoSwitchService::~OV3DTypeAutoSwitchService() {
    *alive_ = false;
    if (autoSwitchMonitorTimer_) {
        autoSwitchMonitorTimer_->invalidate();
    }
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

void OV3DTypeAutoSwitchService::applicationDidFinishLaunching(const Notification& /*notification*/,
                                                              Completion completion) {
    readSurroundTypeInForce();
    fnd::NotificationCenter::defaultCenter().addObserver(
        this, kFXSelectionNotification, nullptr,
        [this](const Notification&) { handleFXSelectionChangeNotification(); });
    // A repeated launch call keeps the existing timer instead of adding a second one that would
    // double the checks.
    if (!autoSwitchMonitorTimer_) {
        autoSwitchMonitorTimer_ = fnd::Timer::make(kCheckInterval, true, [this](fnd::Timer&) { timerFired(); });
        fnd::RunLoop::main().addTimer(autoSwitchMonitorTimer_, fnd::kRunLoopCommonModes);
    }
    if (completion) {
        completion();
    }
}

void OV3DTypeAutoSwitchService::handleFXSelectionChangeNotification() {
    readSurroundTypeInForce();
}

void OV3DTypeAutoSwitchService::readSurroundTypeInForce() {
    const OVSurroundEffect* surround = activeSurround();
    if (!surround) {
        return;
    }
    // Setting both values alike drops a pending candidate, so after a selection change a different
    // type has to be seen twice again.
    cachedSurroundSourceState_ = isSpatialInForce(*surround);
    newSurroundSourceState_ = cachedSurroundSourceState_;
}

void OV3DTypeAutoSwitchService::timerFired() {
    OVSurroundEffect* surround = activeSurround();
    if (!surround) {
        return;
    }
    // This and the next two early returns leave the candidate and the type in force untouched, so
    // a first sighting made before a mute or a silence still counts afterwards.
    if (const auto* unit = dynamic_cast<const OrvoMac3DEffect*>(surround->effect().get()); unit && unit->isMute()) {
        return;
    }
    if (OVEffectsEnvironment::systemPlayerSilent()) {
        return;
    }
    if (OVDefaults::sharedDefaults()->shouldUseTapInput()) {
        return;
    }
    const bool wanted = OVEffectsEnvironment::currentSystemPlayerContentSourceType() == kSurroundContentSourceType;
    // The candidate survives checks that find the type in force, so content that flickers back and forth still
    // switches once it has been seen twice.
    if (wanted == cachedSurroundSourceState_) {
        return;
    }
    // With both values false, the first check that finds surround content only sets the candidate
    // to true; the next one that finds it passes this test and goes on.
    if (wanted != newSurroundSourceState_) {
        newSurroundSourceState_ = wanted;
        return;
    }
    // Returns before the type in force is updated, so the change stays pending: later checks come
    // back here, and once the user turns switching on, the next one that still finds the type
    // performs the switch.
    if (!fnd::UserDefaults::standardUserDefaults()->boolForKey(kAutoSwitchingKey)) {
        offerAutoSwitch();
        return;
    }
    // Taken as in force even when no switch follows, so the same change is not tried on every check.
    cachedSurroundSourceState_ = newSurroundSourceState_;
    if (isLegacySpeakerOutput()) {
        return;
    }
    if (!surround->effectSetting() || !surround->effectSetting()->state()) {
        return;
    }
    if (cachedSurroundSourceState_) {
        switchToSpatialSurround(*surround);
    } else {
        switchToStereoType(*surround);
    }
    // Goes out even when the call above returned early, for instance because the mode was already
    // set.
    fnd::NotificationCenter::defaultCenter().post(kSurroundTypeChangeNotification, this,
                                                  fnd::Value{{kSurroundTypeKey, cachedSurroundSourceState_}});
}

bool OV3DTypeAutoSwitchService::isLegacySpeakerOutput() {
    if (OVOrvoDeviceProfile::sharedDeviceProfile().deviceProfile() != DeviceProfile::internalSpeaker) {
        return false;
    }
    // Looked up on first need and then kept; a device given to the constructor is used as it is.
    if (!currentDevice_) {
        currentDevice_ = OVDeviceDetecter().currentDevice();
    }
    return currentDevice_ && oveffects::isLegacyMacModel(currentDevice_->modelName());
}

bool OV3DTypeAutoSwitchService::mayChangeSurroundType() {
    if (!OVEffectsEnvironment::effectsInterrupted()) {
        return true;
    }
    // A stored value other than 0 only silences the notice; the answer stays false as long as the
    // effects are interrupted.
    if (OVDefaults::sharedDefaults()->integerForKey(OVDefaults::kSuppressEffectInterruptionAlertState, 0) == 0) {
        OVEffectsEnvironment::runShowInterruptNotice();
    }
    return false;
}

void OV3DTypeAutoSwitchService::switchToStereoType(OVSurroundEffect& surround) {
    if (!mayChangeSurroundType() || !isSpatialInForce(surround)) {
        return;
    }
    saveCurrentSettingsAsTempProfile();
    // The snapshot hands the models the temporary profile's settings; the model object stays the same.
    surround.applySurroundMode(0);
    OVEffectsEnvironment::runSwitchSystemPlayerSurroundMode(0, reloadAfterModeChange);
}

void OV3DTypeAutoSwitchService::switchToSpatialSurround(OVSurroundEffect& surround) {
    if (!mayChangeSurroundType()) {
        return;
    }
    // Looser than isSpatialInForce: with the flag on, any stored mode but 0 is kept, so mode 2 is
    // not overwritten with 1.
    if (surround.enableSpatialSurround() && storedSurroundMode(surround) != 0) {
        return;
    }
    saveCurrentSettingsAsTempProfile();
    surround.applySurroundMode(1);
    OVEffectsEnvironment::runSwitchSystemPlayerSurroundMode(1, reloadAfterModeChange);
}

void OV3DTypeAutoSwitchService::offerAutoSwitch() {
    // A held offer blocks another one, which matters because the timer can ask again on each
    // check.
    if (OVDefaults::sharedDefaults()->surroundModeAutoSwitchNotificationShowState() || offer_) {
        return;
    }
    const std::weak_ptr<bool> alive = alive_;
    // The flag is tested before `this` is touched. Locking it keeps the flag alive during the
    // step, not the service.
    const auto whileAlive = [this, alive](void (OV3DTypeAutoSwitchService::*step)()) {
        return [this, alive, step] {
            if (const auto living = alive.lock(); living && *living) {
                (this->*step)();
            }
        };
    };
    offer_ = OVEffectsEnvironment::newSurroundTypeSwitchOffer(
        whileAlive(&OV3DTypeAutoSwitchService::toggleAutoSwitch),
        whileAlive(&OV3DTypeAutoSwitchService::dismissAutoSwitchNotice));
    // Without an offer nothing is stored, so a later check tries again.
    if (offer_) {
        offer_->showNotice();
    }
}

void OV3DTypeAutoSwitchService::toggleAutoSwitch() {
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    // Flips the stored choice, so a second call turns switching off again. The offer is kept until
    // it is dismissed.
    defaults->setBool(kAutoSwitchingKey, !defaults->boolForKey(kAutoSwitchingKey));
    fnd::NotificationCenter::defaultCenter().post(kAutoSwitchNotification);
}

void OV3DTypeAutoSwitchService::dismissAutoSwitchNotice() {
    // Stored in the defaults, so offerAutoSwitch returns early from now on, even after the offer
    // is dropped.
    OVDefaults::sharedDefaults()->setSurroundModeAutoSwitchNotificationShowState(true);
    offer_.reset();
}
