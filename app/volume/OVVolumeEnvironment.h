#pragma once

#include "app/settings/OVEnvironmentTable.h"

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class OVAppwideVolumeController;

// What the volume side needs from code above it (the director, the alerts, the action feedback, the remote service
// and the actions), installed once at start-up by the program's wiring. An entry left empty answers as its comment
// says, so the volume classes also work on their own (tests, tools).
struct OVVolumeEnvironment {
    // ---- Director.
    // The director's per-application volume controller; null while it has none. Empty: none.
    std::function<std::shared_ptr<OVAppwideVolumeController>()> appwideVolumeController;
    // The director's startDriverService: creates the controller when it has none, then starts it unless running.
    // Empty: nothing.
    std::function<void()> startDriverService;
    // The driver server's grouping rules of the client list. Empty: OVAudioClientGroupRules' stand-in table.
    std::function<fnd::Value()> audioClientGroups;

    // ---- Actions.
    // Applies the preset with that identifier on behalf of `executor`, announcing it with the executor. Empty: the
    // preset change action on the shared service locator's preset (nothing when there is no such preset).
    std::function<void(const std::string& presetIdentifier, const void* executor)> applyPresetChange;
    // The settings store's active preset's identifier. Empty: the shared service locator's settings store.
    std::function<std::optional<std::string>()> activePresetIdentifier;
    // Whether the preset store has a preset with the identifier. Empty: the shared service locator's preset store.
    std::function<bool(const std::string& presetIdentifier)> presetExists;

    // ---- Alerts.
    // The balance-shift alert (true: the issue is marked as existing); the index of the pressed button. Empty: 1
    // (Cancel).
    std::function<int64_t(bool issueExists)> showBalanceShiftAlert;
    // The update-driver alert, from the settings or not; the index of the pressed button. Empty: 1 (Cancel).
    std::function<int64_t(bool fromSettings)> showBalanceShiftUpdateDriverAlert;

    // ---- Action feedback.
    // Shows the on-screen feedback of an action type; `force` shows it even with visual feedback off. Empty:
    // nothing.
    std::function<void(int64_t actionType, bool force)> showActionFeedback;

    // ---- Remote.
    // Whether a paired phone is connected now. Empty: false.
    std::function<bool()> hasActiveRemoteConnection;
    // Sends the audio power level packet to the phone. Empty: nothing.
    std::function<void(float level)> sendAudioPowerLevel;

    static OVVolumeEnvironment current();
    // Every entry with whether it is installed (the program's start-up check).
    static std::vector<OVEnvironmentEntry> entries();
    // One setter per entry; an empty function clears it.
    static void setAppwideVolumeController(decltype(appwideVolumeController) entry);
    static void setStartDriverService(decltype(startDriverService) entry);
    static void setAudioClientGroups(decltype(audioClientGroups) entry);
    static void setApplyPresetChange(decltype(applyPresetChange) entry);
    static void setActivePresetIdentifier(decltype(activePresetIdentifier) entry);
    static void setPresetExists(decltype(presetExists) entry);
    static void setShowBalanceShiftAlert(decltype(showBalanceShiftAlert) entry);
    static void setShowBalanceShiftUpdateDriverAlert(decltype(showBalanceShiftUpdateDriverAlert) entry);
    static void setShowActionFeedback(decltype(showActionFeedback) entry);
    static void setHasActiveRemoteConnection(decltype(hasActiveRemoteConnection) entry);
    static void setSendAudioPowerLevel(decltype(sendAudioPowerLevel) entry);
    // Clears every entry, as in a fresh process (tests).
    static void reset();

    // The installed answers, or their fallbacks.
    static std::shared_ptr<OVAppwideVolumeController> currentAppwideVolumeController();
    static void runStartDriverService();
    static fnd::Value currentAudioClientGroups();
    static void runApplyPresetChange(const std::string& presetIdentifier, const void* executor);
    static std::optional<std::string> currentActivePresetIdentifier();
    static bool hasPreset(const std::string& presetIdentifier);
    static int64_t runBalanceShiftAlert(bool issueExists);
    static int64_t runBalanceShiftUpdateDriverAlert(bool fromSettings);
    static void runActionFeedback(int64_t actionType, bool force);
    static bool remoteConnected();
    static void runSendAudioPowerLevel(float level);
};
