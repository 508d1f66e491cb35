/*
 * Gives the remote service one way to reach the rest of the program: a method calls the
 * std::function installed for it or, when that is empty, the program's own shared object or
 * helper. The test is made at each call and nothing is cached, so an entry set later takes effect
 * at the next call. Entries are independent: with macVolume installed and setMacVolume empty,
 * reads go to the installed function while writes still reach the real speaker. The feedback and
 * active-player methods fall back to the same on-screen indicator.
 */
#include "app/remote/OVRemoteServices.h"

#include "app/alerts/OVAlerts.h"
#include "app/core/OVAppInfo.h"
#include "app/core/OVServiceLocator.h"
#include "app/devices/OVDeviceDetecter.h"
#include "app/devices/OVMacDevice.h"
#include "app/devices/OVMacSpeaker.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/director/OrvoDirector.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/mainwindow/OVRouter.h"
#include "app/remote/OVActionFeedbackIndicator.h"
#include "app/remote/OVAutomationPermissionPrompt.h"
#include "app/remote/OVPlayerFactory.h"
#include "app/volume/OVNotificationSoundPlayer.h"

#include "platform/system/AutomationPermission.h"
#include "platform/system/MachineFacts.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace {

// The indicator the service finder hands out, else the one the feedback class shares.
std::shared_ptr<OVActionFeedbackIndicator> indicator() {
    // The locator is asked at each call, so an indicator installed there later takes over from the
    // shared one without any reset here. Callers still test the result for null.
    if (auto installed = OVServiceLocator::sharedServiceLocator().actionFeedbackIndication()) {
        return installed;
    }
    return OVActionFeedbackIndicator::shared();
}

} // namespace

// The answer code is passed on unchanged, so an installed entry must use the alert's numbers: 0
// accepts, 1 rejects, and another value counts as no answer.
int64_t OVRemoteServices::askToAcceptPhone(const std::string& phoneName) const {
    return showInviteAlert ? showInviteAlert(phoneName) : OVAlerts::OVShowRemoteInviteAlert(phoneName);
}

// An installed entry takes over completely: the early return keeps the fallback from closing a
// real modal window as well. With no modal window open, the fallback does nothing.
void OVRemoteServices::closeInviteQuestion() const {
    if (closeInviteAlert) {
        closeInviteAlert();
        return;
    }
    // The question is the modal window while it is open; closing it ends the modal session without an answer.
    if (ui::Window* shown = ui::Application::shared().modalWindow()) {
        shown->close();
    }
}

std::string OVRemoteServices::currentComputerName() const {
    return computerName ? computerName() : sys::MachineFacts::current().computerName();
}

std::string OVRemoteServices::currentApplicationVersion() const {
    return applicationVersion ? applicationVersion() : OVAppInfo::applicationVersionString();
}

std::string OVRemoteServices::currentBundleIdentifier() const {
    if (bundleIdentifier) {
        return bundleIdentifier();
    }
    // A missing bundle identifier is replaced by the application's identifier string, but one that
    // is present and empty is returned as it is. The argument of value_or() is evaluated first, so
    // the replacement is fetched even when it is not needed.
    return OVAppInfo::applicationBundleIdentifierString().value_or(OVAppInfo::applicationIdentifierString());
}

void OVRemoteServices::feedback(int64_t actionType) const {
    if (showFeedback) {
        showFeedback(actionType);
    } else if (auto shown = indicator()) {
        // Only the indicator is told the display mode; an installed entry gets the action type
        // alone. With neither of them the action passes without feedback.
        shown->showFeedbackWithActionType(actionType, OVActionFeedbackIndicator::kDisplayModeUserSetting);
    }
}

void OVRemoteServices::clearFeedback() const {
    if (removeFeedback) {
        removeFeedback();
    } else if (auto shown = indicator()) {
        shown->removeFeedback();
    }
}

std::optional<std::string> OVRemoteServices::currentActivePlayerIdentifier() const {
    if (activePlayerIdentifier) {
        return activePlayerIdentifier();
    }
    // No indicator and an indicator without an active player both come back as nullopt, so a
    // caller cannot tell them apart.
    auto shown = indicator();
    return shown ? shown->activePlayerIdentifier() : std::nullopt;
}

// The identifier is taken by value and moved into whichever branch runs. A nullopt is passed on
// like a real identifier, not skipped.
void OVRemoteServices::storeActivePlayerIdentifier(std::optional<std::string> identifier) const {
    if (setActivePlayerIdentifier) {
        setActivePlayerIdentifier(std::move(identifier));
    } else if (auto shown = indicator()) {
        shown->setActivePlayerIdentifier(std::move(identifier));
    }
}

float OVRemoteServices::currentMacVolume() const {
    return macVolume ? macVolume() : OVMacSpeaker::sharedSpeaker()->volume();
}

// The volume is handed on without clamping, so the caller has to keep it within 0...1.
void OVRemoteServices::changeMacVolume(float volume) const {
    if (setMacVolume) {
        setMacVolume(volume);
    } else {
        OVMacSpeaker::sharedSpeaker()->setVolume(volume);
    }
}

bool OVRemoteServices::macMuted() const {
    return isMacMuted ? isMacMuted() : OVMacSpeaker::sharedSpeaker()->isMute();
}

void OVRemoteServices::changeMacMuted(bool mute) const {
    if (setMacMuted) {
        setMacMuted(mute);
    } else if (mute) {
        OVMacSpeaker::sharedSpeaker()->mute();
    } else {
        OVMacSpeaker::sharedSpeaker()->unMute();
    }
}

void OVRemoteServices::confirmVolumeChange() const {
    if (playVolumeChangeSound) {
        playVolumeChangeSound();
    } else {
        OVNotificationSoundPlayer().playVolumeChangeSound();
    }
}

void OVRemoteServices::openMainWindow() const {
    if (showMainWindow) {
        showMainWindow();
    } else {
        OVRouter::sharedRouter().showMainWindow();
    }
}

bool OVRemoteServices::surroundTypeFXEnabled() const {
    return shouldEnableSurroundTypeFX ? shouldEnableSurroundTypeFX()
                                      : OrvoDirector::director().shouldEnableSurroundTypeFX();
}

bool OVRemoteServices::disable3D() const {
    return shouldDisable3D ? shouldDisable3D() : OrvoDirector::director().shouldWeDisable3D();
}

int64_t OVRemoteServices::currentOutputDeviceSupportState() const {
    if (outputDeviceSupportState) {
        return outputDeviceSupportState();
    }
    // A missing state becomes 0, the value that means usable, so a computer without a system-wide
    // player is not reported as having an unsupported output.
    return OVEffectsEnvironment::currentSystemwideOutputDeviceState().value_or(0);
}

bool OVRemoteServices::airPlayRunning() const {
    return isAirPlayRunning ? isAirPlayRunning() : OrvoDeviceManager::shared()->isAirPlayRunning();
}

bool OVRemoteServices::faceTimeRunning() const {
    return isFaceTimeRunning ? isFaceTimeRunning() : OrvoDeviceManager::shared()->isFacetimeRunning();
}

bool OVRemoteServices::systemwideEnabled() const {
    if (isSystemwideEnabled) {
        return isSystemwideEnabled();
    }
    // The manager answers with an access state, not a yes or no. Every state other than
    // driverUnavailable counts as enabled, so the comparison must not be replaced by a conversion
    // to bool.
    return OrvoDeviceManager::shared()->isSystemwideEnabled() != OVDeviceAccessState::driverUnavailable;
}

bool OVRemoteServices::airplayConnectedTo(uint32_t deviceId) const {
    return isAirplayConnectedTo ? isAirplayConnectedTo(deviceId) : OrvoDeviceManager::isAirplayConnectedTo(deviceId);
}

int64_t OVRemoteServices::currentDeviceProfile() const {
    if (activeDeviceProfile) {
        return activeDeviceProfile();
    }
    return static_cast<int64_t>(OVOrvoDeviceProfile::sharedDeviceProfile().activeDeviceProfile());
}

std::optional<std::string> OVRemoteServices::currentMacModelName() const {
    if (macModelName) {
        return macModelName();
    }
    // An undetected computer and one with an empty model name both become nullopt, so a name from
    // this fallback is never empty. An installed entry's answer is not filtered this way.
    const auto device = OVDeviceDetecter().currentDevice();
    if (!device || device->modelName().empty()) {
        return std::nullopt;
    }
    return device->modelName();
}

std::shared_ptr<OVPlayerBase> OVRemoteServices::makePlayer(const std::string& identifier) const {
    return createPlayer ? createPlayer(identifier) : OVPlayerFactory::createPlayerWithIdentifier(identifier);
}

// Hands out a reference, so an installed entry must return an object that outlives the caller's
// use of it.
sys::AutomationPermission& OVRemoteServices::permissions() const {
    return automationPermission ? automationPermission() : sys::AutomationPermission::shared();
}

bool OVRemoteServices::askAfterRefusedPermission(const std::string& applicationName) const {
    if (showPermissionDeniedAlert) {
        return showPermissionDeniedAlert(applicationName);
    }
    // The alert's result is compared with 0, the first button: 0 gives true (decide again), while
    // 1 gives false.
    return OVAlerts::showRemoteAppEventPermissionDeniedAlertForAppType(applicationName) == 0;
}

void OVRemoteServices::forgetAutomationDecision(const std::string& applicationId) const {
    if (forgetAutomationAnswer) {
        forgetAutomationAnswer(applicationId);
    } else {
        OVAutomationPermissionPrompt::forgetStoredAnswer(applicationId);
    }
}
