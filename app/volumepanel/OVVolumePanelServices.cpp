/*
 * Answers each question or request of the volume column either through a replaceable function
 * entry or, when that entry is empty, through the real device manager, director, alert, hotkey or
 * helper objects. Every forwarding method tests its own entry first and touches the real object
 * only if the entry is empty, so a partly filled struct mixes fakes with real answers. One
 * process-wide instance holds the installed entries; setShared replaces it and shared hands out a
 * const reference to it. Nothing here locks, and no answer is cached.
 */
#include "app/volumepanel/OVVolumePanelServices.h"

#include "app/alerts/OVAlerts.h"
#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/alerts/OVExperienceMoreAlertWindowController.h"
#include "app/controls/OVCheckBox.h"
#include "app/devices/OVOutputDeviceMonitor.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/director/OVOrvoHelperCommunicator.h"
#include "app/director/OVSystemPlayer.h"
#include "app/director/OrvoDirector.h"
#include "app/effects/OVOrvoStateChangeAction.h"
#include "app/remote/OVHotKeysDefaults.h"
#include "app/volume/OVNotificationSoundPlayer.h"

#include <utility>

namespace {

// Built on the first call with all function entries empty, so until setShared runs each method
// takes its fallback.
OVVolumePanelServices& installed() {
    static OVVolumePanelServices services;
    return services;
}

} // namespace

const OVVolumePanelServices& OVVolumePanelServices::shared() {
    return installed();
}

// Assigns over the whole struct rather than merging: an entry left empty in the argument returns
// to its fallback even if an earlier call had filled it. References already obtained from shared()
// see the new entries, since the object itself stays in place.
void OVVolumePanelServices::setShared(OVVolumePanelServices services) {
    installed() = std::move(services);
}

OVDeviceAccessState OVVolumePanelServices::currentAccessState() const {
    // The test is needed because calling an empty std::function throws std::bad_function_call.
    return accessState ? accessState() : OrvoDeviceManager::shared()->isSystemwideEnabled();
}

void OVVolumePanelServices::askForMicrophoneAccess() const {
    if (requestMicrophoneAccess) {
        requestMicrophoneAccess();
        return;
    }
    // The manager posts the state notice on the main queue whatever the answer.
    OrvoDeviceManager::shared()->requestMicrophoneAccess(nullptr);
}

std::optional<int64_t> OVVolumePanelServices::currentOutputDeviceState() const {
    if (outputDeviceState) {
        return outputDeviceState();
    }
    const std::shared_ptr<OVSystemPlayer>& player = OrvoDirector::director().systemPlayer();
    if (!player) {
        // No player must stay distinct from state 0, which is a real verdict meaning the device is
        // usable.
        return std::nullopt;
    }
    return static_cast<int64_t>(player->systemwideOutputDeviceState(OrvoDeviceManager::shared()->activeDeviceId()));
}

bool OVVolumePanelServices::systemwidePlaybackAvailable() const {
    return isSystemwidePlaybackAvailable ? isSystemwidePlaybackAvailable()
                                         : OrvoDirector::director().shouldEnableSystemwidePlayback();
}

bool OVVolumePanelServices::faceTimeRunning() const {
    if (isFaceTimeRunning) {
        return isFaceTimeRunning();
    }
    const OVOutputDeviceMonitor* monitor = OrvoDeviceManager::shared()->deviceMonitor();
    return monitor && monitor->isFaceTimeRunning();
}

void OVVolumePanelServices::endFaceTimeEpisode() const {
    if (facetimeTerminateAction) {
        facetimeTerminateAction();
        return;
    }
    if (OVOutputDeviceMonitor* monitor = OrvoDeviceManager::shared()->deviceMonitor()) {
        monitor->facetimeTerminateAction();
    }
}

fnd::Array OVVolumePanelServices::hotKeysList() const {
    if (defaultHotKeysList) {
        return defaultHotKeysList();
    }
    // The local keeps the value alive while entries points to its array; the return below hands
    // out a copy.
    const fnd::Value list = OVHotKeysDefaults::sharedHotkeyDefaults()->defaultHotKeysList();
    if (const fnd::Array* entries = list[OVHotKeysDefaults::kHotKeyListKey].asArray()) {
        return *entries;
    }
    // Reached when the key is absent or holds something other than an array, so callers get an
    // empty list and not an error.
    return {};
}

int64_t OVVolumePanelServices::showSystemWideEnhancementAlert() const {
    if (runSystemWideEnhancementAlert) {
        return runSystemWideEnhancementAlert();
    }
    return OVAlerts::showSystemWideEnhancementAlert()->runModal();
}

OVVolumePanelServices::PromptAnswer OVVolumePanelServices::showSystemWideEnhancementPrompt(bool offerLogin) const {
    if (runSystemWideEnhancementPrompt) {
        return runSystemWideEnhancementPrompt(offerLogin);
    }
    const std::shared_ptr<OVCustomAlertWindowController> prompt = OVAlerts::showSystemWideEnhancementPrompt(offerLogin);
    PromptAnswer answer;
    // The box is read only after the modal run returns, because the user can change it while the
    // prompt is up. Holding the shared pointer keeps the controller alive for that read.
    answer.answer = prompt->runModal();
    // A prompt without a checkbox counts as not ticked, and so does any state other than 1: state
    // 0 gives false, state 1 gives true.
    answer.boxTicked = prompt->suppressCheckboxButton && prompt->suppressCheckboxButton->state() == 1;
    return answer;
}

std::shared_ptr<OVDeviceInstallationManager>
OVVolumePanelServices::installationManager(OVDeviceInstallationType type) const {
    if (makeInstallationManager) {
        return makeInstallationManager(type);
    }
    // Each call makes a separate manager, so callers must keep the returned pointer for as long as
    // they need that attempt.
    return std::make_shared<OVDeviceInstallationManager>(type);
}

std::optional<std::string> OVVolumePanelServices::driverVersion() const {
    return installedDriverVersion ? installedDriverVersion() : OrvoDeviceManager::shared()->installedDriverVersion();
}

void OVVolumePanelServices::launchAtLogin(bool state) const {
    if (setLaunchAtLogin) {
        setLaunchAtLogin(state);
        return;
    }
    // With no communicator the request is dropped and the caller gets no sign of it.
    if (auto communicator = OVOrvoHelperCommunicator::shared()) {
        communicator->setlaunchAtlogin(state);
    }
}

bool OVVolumePanelServices::effectsOff() const {
    if (switchEffectsOff) {
        return switchEffectsOff();
    }
    OVOrvoStateChangeAction action(false);
    return action.executeAction();
}

void OVVolumePanelServices::volumeChangeSound() const {
    if (playVolumeChangeSound) {
        playVolumeChangeSound();
        return;
    }
    OVNotificationSoundPlayer().playVolumeChangeSound();
}
