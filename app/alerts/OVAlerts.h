#pragma once

#include "platform/foundation/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class WindowController;
}
class OrvoDeviceManager;
class OVCustomAlertWindowController;
class OVExperienceMoreAlertWindowController;
class OVOrvoUpgradeWindowController;

// Every question and message the program puts before the user: one class-level entry per alert, each knowing its
// texts (keys of the main localisation table), buttons and, where it has one, its do-not-show-again box and the key
// the box writes. Modal entries answer with the 0-based index of the pressed button, or -1000 when the window is
// closed; entries that hand back a window leave the run to the caller. Main thread only.
class OVAlerts {
public:
    OVAlerts() = delete;

    static constexpr int64_t OVAlertButtonReturnCodeClose = 1;
    static constexpr int64_t OVAlertButtonReturnCodeCancel = 2;
    static constexpr int64_t OVAlertButtonReturnCodeSupport = 3;
    static constexpr int64_t OVAlertButtonReturnCodeQuit = 12;
    static constexpr int64_t kClosedAnswer = -1000;

    // User-defaults keys the entries write or read.
    static constexpr const char* kShownPlayListDeleteAlertKey = "ShownPlayListDeleteAlert";
    static constexpr const char* kShownMusicDeleteAlertKey = "ShownMusicDeleteAlert";
    static constexpr const char* kShownMusicRemoveAlertKey = "ShownMusicRemoveAlert";
    static constexpr const char* kKeepHelperRunningAlertStateKey = "KeepHelperRunningAlertState";
    static constexpr const char* kIsBalanceIssueExistKey = "IsBalanceIssueExist";
    static constexpr const char* kEarlierEditionDeviceName = "Orvo2Device";

    // An answer together with the state of the window's box (1 ticked, 0 not).
    struct AnswerWithBox {
        int64_t answer = kClosedAnswer;
        int boxState = 0;
    };

    // ---- General and application lifecycle.
    static int64_t OVShowLocalizedAlertWithKeysWithTitle(const std::string& title, const std::string& description,
                                                         const std::vector<std::string>& buttonCaptions);
    static void ovShowAlertWithError(const std::optional<fnd::Error>& error);
    static void ovShowNetworkAlert();
    static void ovShowAlertUnableToOpenURL(const std::string& url);
    static void showUpToDateAlert();
    // "Quit and Relaunch" quits and starts the program again once the quit is confirmed.
    static void ovShowUpdateCompleteAlert();
    static void ovShowUpgradeCompleteAlert();
    static void ovShowUpdateFailedAlert();
    static void ovShowUpgradeFailedAlert();
    static int64_t showUpdateInProgressAlert();
    static int64_t showUnsavedPresetQuitAlert();
    // Writes "KeepHelperRunningAlertState" = NO when the box is ticked, whatever the button.
    static int64_t showKeepHelperRunningAlert();
    static AnswerWithBox showKeepHelperRunningAlertWithBox();
    // Show the notice, then ask the application to terminate.
    static void OVAlertRunningMultipleInstancesAndTerminate();
    static void OVAlertRunningMultipleVersionsAndTerminate();
    // The same notices without the termination, for callers that terminate themselves.
    static void showRunningMultipleInstancesAlert();
    static void showRunningMultipleVersionsAlert();
    // The program cannot run as it should (no private runtime folder): the reason, then it quits.
    static void showCannotStartAlert(const std::string& reason);

    // ---- Music library, player and radio.
    static int64_t OVShowPlaylistCreationEmptyNameError();
    static int64_t OVShowPlaylistCreationDuplicateNameError();
    static int64_t OVShowPlaylistRenameDuplicateNameError();
    static int64_t OVShowPlaylistCreationError(const fnd::Error& error);
    static int64_t OVShowPlaylistRenameError(const fnd::Error& error);
    static int64_t OVShowPlaylistDeletionError(const std::optional<fnd::Error>& error);
    // The confirmations store their key when the box is ticked and the user went ahead (answer 0).
    static int64_t OVShowPlaylistDeleteConfirmationAlert(const std::optional<std::string>& name, bool several);
    static int64_t OVShowMusicItemDeleteConfirmationAlert(const std::optional<std::string>& name, bool several);
    static int64_t OVShowMusicItemRemoveConfirmationAlert(const std::optional<std::string>& playlistName,
                                                          bool several);
    static int64_t OVShowMediaItemAddError(const std::string& playlistName,
                                           const std::optional<std::string>& titleArgument,
                                           const std::optional<fnd::Error>& error = std::nullopt);
    static int64_t OVShowMediaItemsAddError(const std::string& playlistName,
                                            const std::optional<fnd::Error>& error = std::nullopt);
    static int64_t OVShowMediaItemDeleteError(const std::string& name,
                                              const std::optional<fnd::Error>& error = std::nullopt);
    static int64_t OVShowMediaItemsDeleteError(const std::string& name,
                                               const std::optional<fnd::Error>& error = std::nullopt);
    static void OVShowUnSupportedMediaTypeAlertWithTypes(const std::vector<std::string>& types);
    static void OVPlayBackErrorTypeAlert(const fnd::Error& error);
    static void OVRadioPlayBackErrorTypeAlert(const fnd::Error& error);
    static int64_t showFileDeletedAlert();
    static int64_t OVRadioStationError();

    // ---- Audio setup and the system. Entries returning a window leave it unrun.
    static std::shared_ptr<OVExperienceMoreAlertWindowController> showSystemWideEnhancementAlert();
    // Chooses among the upgrade windows and the system-wide window by the installed driver and the input devices.
    static std::shared_ptr<OVCustomAlertWindowController>
    showSystemWideEnhancementPrompt(bool offerStartAtLogin, std::shared_ptr<OrvoDeviceManager> deviceManager = nullptr);
    static std::shared_ptr<OVOrvoUpgradeWindowController>
    showAudioComponentUpgradeAlert(std::shared_ptr<OrvoDeviceManager> deviceManager = nullptr);
    static std::shared_ptr<OVOrvoUpgradeWindowController>
    showEarlierEditionUpgradeAlert(bool offerStartAtLogin, std::shared_ptr<OrvoDeviceManager> deviceManager = nullptr);
    static std::shared_ptr<OVExperienceMoreAlertWindowController> showHighResComponentAlert();
    // The restart screen's follow-up receives the answer and the box state.
    static void showRestartAlert(bool offerStartAtLogin, const std::function<void(int64_t answer, int boxState)>& followUp);
    static void showPlainRestartAlert(const std::function<void(int64_t answer)>& followUp);
    static bool showConfirmInstallationAlertWithAppName(const std::string& combinedName);
    static void showQuitOwnerAppsAlertWithCombinedOwnerAppName(const std::string& combinedName);
    static int64_t showIncompatibleAudioAppsAlert();
    static std::shared_ptr<OVCustomAlertWindowController>
    showRelaunchRunningAppsAlert(const std::vector<std::string>& applicationNames);
    static int64_t showKeepOnDockAlert();
    static int64_t showBalanceShiftAlert();
    static int64_t showBalanceShiftDriverUpdateAlert(bool fromSettings);
    // Whether the program may capture what applications play, asked before it first does; not modal. `answered`
    // gets 0 for "Allow", 1 for "Not Now" or -1000 when the window was closed. The window is named after its title.
    static std::shared_ptr<OVCustomAlertWindowController>
    showCapturePermissionQuestion(std::function<void(int64_t answer)> answered);
    // Why processing that is on does not start: the default output, `deviceName`, is another application's virtual
    // device, which the program does not switch away from unasked. Not modal; `answered` gets 0 for "Allow
    // Switching", 1 for "Not Now" or -1000 when the window was closed. The window is named after its title.
    static std::shared_ptr<OVCustomAlertWindowController>
    showVirtualOutputSwitchQuestion(const std::string& deviceName, std::function<void(int64_t answer)> answered);
    static std::shared_ptr<OVCustomAlertWindowController> showHideMicrophoneIndicatorAlert();
    static std::shared_ptr<OVCustomAlertWindowController> showPreventSleepAlert();
    static int64_t OVShowMontereyMicrophoneIndicationAlert();

    // ---- Settings, presets, privacy and remote control.
    // The box state (1 ticked, 0 not), not the button.
    static int64_t showEqualizerProportionAlert();
    // The equalizer panel's follow-up receives the answer.
    static void showPresetExistsAlert(const std::string& presetName, const std::function<void(int64_t)>& followUp);
    static void showPresetModifiedAlert(const std::string& presetName, const std::function<void(int64_t)>& followUp);
    static void showPresetNameTakenAlert(const std::string& presetName);
    static void showInvalidPresetFormatAlert();
    // "Delete preset" about the preset of that name (as stored, not localised), buttons "No" and "Yes": answers 1
    // when the user chose to delete, 0 for No, kClosedAnswer when the window was closed.
    static int64_t showDeletePresetAlert(const std::string& presetName);
    // "All Presets Deleted Alert Title" with its message and "OK": no editable preset is left to show.
    static void showAllPresetsDeletedAlert();
    // The presets window, unrun: the presets interface installs its maker; until then a plain custom window.
    using PresetsImportedAlertFactory = std::function<std::shared_ptr<ui::WindowController>(const std::string&)>;
    static std::shared_ptr<ui::WindowController> showPresetsImportedAlert();
    static void setPresetsImportedAlertFactory(PresetsImportedAlertFactory factory);
    static void showClipAlert();
    static std::shared_ptr<OVCustomAlertWindowController> showCrossfadeStereoOnlyAlert();
    static void showHotKeyInUseAlert();
    static bool showOptOutConfirmAlert();
    static bool showOptInConfirmAlert();
    static int64_t showRequestSentAlert();
    static int64_t OVShowPushNotificationAlert();
    static int64_t OVShowRemoteInviteAlert(const std::string& invitingDeviceName);
    static int64_t showRemoteAppEventPermissionDeniedAlertForAppType(const std::string& applicationName);

    // ---- Accounts: why the account is being signed out. Each shows the error icon and "Got it"; the blocked user's
    // alert also offers help and answers OVAlertButtonReturnCodeSupport for it. All answer
    // OVAlertButtonReturnCodeClose otherwise, also when the window is closed.
    static int64_t OVUserBlockedErrorNotification();
    static int64_t OVInvalidLoginSessionErrorNotification();
    static int64_t OVShowInvalidLoginSessionOnDeviceRemoval();

    // ---- Sources and observers.
    // This computer's name for the invitation's title; empty when unknown. Empty source: the device detector's.
    static void setComputerNameSource(std::function<std::string()> source);
    // Told every key the entries look up (tests check them against the table).
    static void setLocalizationObserver(std::function<void(const std::string& key)> observer);
    // Back to the built-in sources (tests).
    static void reset();

    // The text of a key in the main table (the key itself when the table has none).
    static std::string localized(const std::string& key);

private:
    static int64_t runCustomAlert(const std::string& title, const std::string& description,
                                  const std::vector<std::string>& buttonTitles);
    static int runSystemAlert(const std::optional<std::string>& title, const std::optional<std::string>& message,
                              const std::vector<std::string>& buttonTitles);
    // Title, description and buttons from keys; the box from a key when given.
    static std::shared_ptr<OVCustomAlertWindowController>
    customWindow(const std::string& titleKey, const std::string& description, const std::vector<std::string>& buttonKeys,
                 const std::optional<std::string>& boxKey = std::nullopt);
    static int64_t confirmation(const std::string& titleKey, const std::string& message,
                                const std::vector<std::string>& buttonKeys, const char* storedKey);
    static void showCompleteAlertAndRelaunch(const std::string& titleKey, const std::string& messageKey);
    static std::shared_ptr<OVOrvoUpgradeWindowController>
    upgradeWindow(const std::string& descriptionKey, const std::vector<std::string>& highlightKeys, bool offerBox,
                  std::shared_ptr<OrvoDeviceManager> deviceManager);
    static std::string startAtLoginTitle();
    // The account alerts' one body: answers the pressed button's tag (kClosedAnswer when closed).
    static int64_t runAccountAlert(const std::string& titleKey, const std::string& messageKey, bool offersHelp);
};
