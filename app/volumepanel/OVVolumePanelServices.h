#pragma once

#include "app/devices/OVDeviceAccessState.h"
#include "app/devices/OVDeviceInstallationManager.h"
#include "app/effectspanels/OVEffectsPanelsServices.h"

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// What the volume column asks of the device manager, the director, the alerts, the hotkey defaults and the helper
// link. An entry left empty answers as its comment says, so the program needs to fill in nothing; tests put fakes
// here. Main thread only.
struct OVVolumePanelServices {
    // How the user answered a prompt: the pressed button's index (the first title is 0) and the start-at-login box.
    struct PromptAnswer {
        int64_t answer = 0;
        bool boxTicked = false;
    };

    // Whether system-wide processing can run, read afresh at every use. Empty: the device manager's.
    std::function<OVDeviceAccessState()> accessState;
    // Asks the user for audio-input access; the answer posts "OrvoDeviceStateChangeNotification" on the main queue.
    // Empty: the device manager's question.
    std::function<void()> requestMicrophoneAccess;
    // The system-wide player's verdict on the active output device (0 usable, 1 AirPlay, 2 FaceTime, 3 a switch the
    // user has not allowed); none while the director has no system-wide player. Empty: the director's.
    std::function<std::optional<int64_t>()> outputDeviceState;
    // The director's answer whether system-wide playback can run now. Empty: the director's.
    std::function<bool()> isSystemwidePlaybackAvailable;
    // The output-device monitor's FaceTime episode: whether FaceTime still runs, and ending the episode (which posts
    // "kFaceTimeEndedNotification"). Empty: the device manager's monitor; no monitor reads as not running.
    std::function<bool()> isFaceTimeRunning;
    std::function<void()> facetimeTerminateAction;
    // The hotkey defaults' "HotKeyList" entries. Empty: the bundle's defaults.
    std::function<fnd::Array()> defaultHotKeysList;
    // The plain system-wide prompt and the one that may offer the start-at-login box, each run modally. Empty: the
    // alert catalogue's windows.
    std::function<int64_t()> runSystemWideEnhancementAlert;
    std::function<PromptAnswer(bool offerLogin)> runSystemWideEnhancementPrompt;
    // The manager of one installation attempt of the given type. Empty: a new OVDeviceInstallationManager.
    std::function<std::shared_ptr<OVDeviceInstallationManager>(OVDeviceInstallationType)> makeInstallationManager;
    // The installed driver's short version, none when there is no driver. Empty: the device manager's.
    std::function<std::optional<std::string>()> installedDriverVersion;
    // Makes the helper program start at login. Empty: the helper link's setlaunchAtlogin.
    std::function<void(bool)> setLaunchAtLogin;
    // Switches the effects off; true when the action succeeded. Empty: OVOrvoStateChangeAction(false).
    std::function<bool()> switchEffectsOff;
    // The confirmation click after a slider was released. Empty: a new OVNotificationSoundPlayer.
    std::function<void()> playVolumeChangeSound;
    // What the column's boost view model is made with. Empty entries: theirs.
    OVEffectsPanelsServices viewModels;

    // The installed entries, or their fallbacks.
    OVDeviceAccessState currentAccessState() const;
    void askForMicrophoneAccess() const;
    std::optional<int64_t> currentOutputDeviceState() const;
    bool systemwidePlaybackAvailable() const;
    bool faceTimeRunning() const;
    void endFaceTimeEpisode() const;
    fnd::Array hotKeysList() const;
    int64_t showSystemWideEnhancementAlert() const;
    PromptAnswer showSystemWideEnhancementPrompt(bool offerLogin) const;
    std::shared_ptr<OVDeviceInstallationManager> installationManager(OVDeviceInstallationType type) const;
    std::optional<std::string> driverVersion() const;
    void launchAtLogin(bool state) const;
    bool effectsOff() const;
    void volumeChangeSound() const;

    // The services the columns made from now on use.
    static const OVVolumePanelServices& shared();
    static void setShared(OVVolumePanelServices services);
};
