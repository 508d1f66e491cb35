#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sec {
class SecretStore;
}
namespace sys {
class AutomationPermission;
}

class OVPlayerBase;

// What the remote service and its per-connection objects reach outside app/remote. An entry left empty answers as
// its comment says, through the program's own objects, so the program fills in nothing; tests put fakes here.
// Main thread.
struct OVRemoteServices {
    // ---- The phone's pairing.
    // The modal question whether to accept a phone: 0 accept, 1 reject, anything else no answer. Empty: the
    // alerts' invitation alert.
    std::function<int64_t(const std::string& phoneName)> showInviteAlert;
    // Closes the open invitation question without an answer (its phone went away). Empty: the application's
    // modal session is aborted.
    std::function<void()> closeInviteAlert;
    // This computer's record: name, application version and bundle identifier. Empty: the machine's name, the
    // application's version string and the main bundle's identifier.
    std::function<std::string()> computerName;
    std::function<std::string()> applicationVersion;
    std::function<std::string()> bundleIdentifier;
    // Where pairing secrets are kept. Null: the process's secret store.
    std::shared_ptr<sec::SecretStore> secretStore;

    // ---- On-screen feedback (EHotKeyAction values, display mode 0).
    // Empty: the service locator's action-feedback indicator.
    std::function<void(int64_t actionType)> showFeedback;
    std::function<void()> removeFeedback;
    std::function<std::optional<std::string>()> activePlayerIdentifier;
    std::function<void(std::optional<std::string> identifier)> setActivePlayerIdentifier;

    // ---- The computer's output volume (0...1). Empty: the shared speaker's.
    std::function<float()> macVolume;
    std::function<void(float volume)> setMacVolume;
    std::function<bool()> isMacMuted;
    std::function<void(bool mute)> setMacMuted;
    // Confirms the end of a product-volume drag. Empty: the notification sound player's volume-change sound.
    std::function<void()> playVolumeChangeSound;
    // Empty: the router's main window.
    std::function<void()> showMainWindow;

    // ---- The director's and the devices' answers, for the engine state and the notices.
    // Empty: the director's.
    std::function<bool()> shouldEnableSurroundTypeFX;
    std::function<bool()> shouldDisable3D;
    // The system-wide output's state, 0 usable. Empty: the director's (0 without a system-wide player).
    std::function<int64_t()> outputDeviceSupportState;
    // Empty: the shared device manager's.
    std::function<bool()> isAirPlayRunning;
    std::function<bool()> isFaceTimeRunning;
    std::function<bool()> isSystemwideEnabled;
    std::function<bool(uint32_t deviceId)> isAirplayConnectedTo;
    // 0 when the output is the computer's own speakers. Empty: the shared device profile's.
    std::function<int64_t()> activeDeviceProfile;
    // This computer's model name; none when unknown. Empty: the device detector's.
    std::function<std::optional<std::string>()> macModelName;

    // ---- Outside players.
    // The adapter for a bundle identifier, none for an unknown one. Empty: OVPlayerFactory.
    std::function<std::shared_ptr<OVPlayerBase>(const std::string& identifier)> createPlayer;
    // Where the program keeps what the user allowed it to drive. Empty: the process's.
    std::function<sys::AutomationPermission&()> automationPermission;
    // The alert that driving an application was refused; true when the user picked its first button (decide
    // again). Empty: the alerts' permission-denied alert.
    std::function<bool(const std::string& applicationName)> showPermissionDeniedAlert;
    // Forgets the kept answer about driving an application. Empty: the stored answer in the user defaults.
    std::function<void(const std::string& applicationId)> forgetAutomationAnswer;

    // The installed entries, or their fallbacks.
    int64_t askToAcceptPhone(const std::string& phoneName) const;
    void closeInviteQuestion() const;
    std::string currentComputerName() const;
    std::string currentApplicationVersion() const;
    std::string currentBundleIdentifier() const;
    void feedback(int64_t actionType) const;
    void clearFeedback() const;
    std::optional<std::string> currentActivePlayerIdentifier() const;
    void storeActivePlayerIdentifier(std::optional<std::string> identifier) const;
    float currentMacVolume() const;
    void changeMacVolume(float volume) const;
    bool macMuted() const;
    void changeMacMuted(bool mute) const;
    void confirmVolumeChange() const;
    void openMainWindow() const;
    bool surroundTypeFXEnabled() const;
    bool disable3D() const;
    int64_t currentOutputDeviceSupportState() const;
    bool airPlayRunning() const;
    bool faceTimeRunning() const;
    bool systemwideEnabled() const;
    bool airplayConnectedTo(uint32_t deviceId) const;
    int64_t currentDeviceProfile() const;
    std::optional<std::string> currentMacModelName() const;
    std::shared_ptr<OVPlayerBase> makePlayer(const std::string& identifier) const;
    sys::AutomationPermission& permissions() const;
    bool askAfterRefusedPermission(const std::string& applicationName) const;
    void forgetAutomationDecision(const std::string& applicationId) const;
};
