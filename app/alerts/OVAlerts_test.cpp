/*
 * Runs the alerts of OVAlerts as a user would meet them and checks what they show, what they
 * answer and what they leave in the user defaults. The bulk is one table of rows, each pairing a
 * call with a scripted step and the expected texts, result and stored flags; one loop plays them
 * all in order on the same defaults and application. Smaller tests follow for what a row cannot
 * express: termination and relaunch, alerts shown in another kind of window, and the replaceable
 * maker of the imported-presets window. Since an alert blocks its caller, the user's step has to
 * be queued before the alert is opened.
 */
#include "app/alerts/OVAlerts.h"

#include "app/alerts/OVAlertWindowController.h"
#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/alerts/OVExperienceMoreAlertWindowController.h"
#include "app/alerts/OVOrvoUpgradeWindowController.h"
#include "app/alerts/testsupport/AlertSession.h"
#include "app/core/OVAppState.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessWindowServer.h"

#include <map>
#include <set>

namespace {

using alerts::test::SeenAlert;
using alerts::test::Step;

// Gives the text the main bundle holds for a key, so an expectation written with it follows the
// string table, while one written as a literal also pins the wording.
std::string L(const std::string& key) {
    return fnd::Bundle::main()->localizedString(key);
}

// This is the shared store, so whatever one row writes is still there for the next one unless the
// loop removes it.
std::shared_ptr<fnd::UserDefaults> defaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

class OVAlertsTest : public alerts::test::AlertSession {};

// One alert call and its full expectation. The fields are filled by position, so a row that stops
// early takes the defaults for the rest: no box text in the shown alert and no keys to check.
struct Row {
    const char* name;
    // Entries that return nothing are wrapped in a lambda that returns 0, so their result of 0
    // tells only that the call came back, not which button was pressed.
    std::function<int64_t()> call;
    Step step;
    SeenAlert shown;
    // For many entries this is the button position counted from 0, with -1000 for a closed window.
    // Some answer on a scale of their own: confirming an installation presses button 0 and yields
    // 1, while closing that alert yields 0. The proportion alert yields 1 with its box ticked and
    // 0 when closed.
    int64_t result;
    // Keys and the Boolean each must hold afterwards; keys mapped to none must stay unwritten.
    std::map<std::string, std::optional<bool>> keys = {};
};

// Some entries build their window and return it without running it. Running it here opens the
// alert and gives the answer, so these entries fit the same rows as the ones that run themselves.
template <typename Window> int64_t runUnrun(const std::shared_ptr<Window>& window) {
    return window->runModal();
}

TEST_F(OVAlertsTest, EveryEntryShowsItsTextsAndAnswersAsTheUserDid) {
    std::set<std::string> looked;
    // Collects the keys the alerts look up while the rows run, so that the end of the test can
    // hold them against the English table. A set is enough, as the same key comes up in several
    // alerts.
    OVAlerts::setLocalizationObserver([&looked](const std::string& key) { looked.insert(key); });
    // An empty computer name makes the title of the remote invite the same on every machine; its
    // row formats the expected title with an empty last argument to match.
    OVAlerts::setComputerNameSource([] { return std::string(); });
    // Entries that report through a callback put their answer here, and their row returns the last
    // element. That works only because the callback has run by the time the entry returns; with a
    // later callback the row would read an older answer, or an empty vector.
    std::vector<int64_t> followUps;
    std::vector<int> followUpBoxes;
    // Domain, code and description all differ, so a row shows which of them an alert uses: the
    // playlist errors append (OVStore: 304), the radio error only (304), and the playback error
    // the description.
    const fnd::Error diskFull = fnd::Error::make("OVStore", 304, "The disk is full.");
    const std::string unknown = "Unknown Error";
    const std::vector<std::string> ok = {"OK"};
    const std::string dnsa = "Do not show this again.";
    const std::string startAtLogin = "Start Orvo 3D at login ";

    // The order counts for the two balance rows: the one without a stored issue has to run before
    // the one that stores it. Some arguments hold format characters on purpose, such as %n in the
    // URL and %@ in a playlist or device name, and must come out unchanged rather than be read as
    // a format. The relaunch row expects its names joined by a bare comma, so A and B give A,B.
    const std::vector<Row> rows = {
        // General and lifecycle.
        {"localized keys, second caption",
         [] { return OVAlerts::OVShowLocalizedAlertWithKeysWithTitle("Unknown Error", "Mail for Road failed.",
                                                                      {"Cancel", "Contact Support"}); },
         Step::press(1), {unknown, "Mail for Road failed.", {"Cancel", "Contact Support"}}, 1},
        {"error with a description", [&] { OVAlerts::ovShowAlertWithError(diskFull); return 0; }, Step::press(0),
         {unknown, "The disk is full.", ok}, 0},
        {"error without one", [] { OVAlerts::ovShowAlertWithError(std::nullopt); return 0; }, Step::close(),
         {unknown, "An Unknown error occurred", ok}, 0},
        {"network", [] { OVAlerts::ovShowNetworkAlert(); return 0; }, Step::press(0),
         {"Internet seems to be offline!",
          "Could not connect to the server. Please check your Internet connection.", ok}, 0},
        {"URL appended without a separator",
         [] { OVAlerts::ovShowAlertUnableToOpenURL("https://example.test/%n"); return 0; }, Step::press(0),
         {"Unable to open URL", "Orvo 3D was unable to open URLhttps://example.test/%n", ok}, 0},
        {"up to date", [] { OVAlerts::showUpToDateAlert(); return 0; }, Step::press(0),
         {"Orvo 3D is up to date!", "You are orvoing with the latest version of Orvo 3D.", ok}, 0},
        {"update complete, closed", [] { OVAlerts::ovShowUpdateCompleteAlert(); return 0; }, Step::close(),
         {L("Update Download Complete Title"), L("Update Download Complete Message"), {"Quit and Relaunch"}}, 0},
        {"upgrade complete, closed", [] { OVAlerts::ovShowUpgradeCompleteAlert(); return 0; }, Step::close(),
         {L("Upgrade Download Complete Title"), L("Upgrade Download Complete Message"), {"Quit and Relaunch"}}, 0},
        {"update failed", [] { OVAlerts::ovShowUpdateFailedAlert(); return 0; }, Step::press(0),
         {L("Update Download Failed Title"), L("Update Download Failed Message"), ok}, 0},
        {"upgrade failed", [] { OVAlerts::ovShowUpgradeFailedAlert(); return 0; }, Step::press(0),
         {L("Upgrade Download Failed Title"), L("Upgrade Download Failed Message"), ok}, 0},
        {"update in progress, Quit", [] { return OVAlerts::showUpdateInProgressAlert(); }, Step::press(1),
         {"Update in progress",
          "Orvo 3D is being updated. Quitting the app will stop the update. Are you sure you want to quit?",
          {"Complete Update", "Quit"}},
         1},
        {"update in progress, closed", [] { return OVAlerts::showUpdateInProgressAlert(); }, Step::close(),
         {"Update in progress",
          "Orvo 3D is being updated. Quitting the app will stop the update. Are you sure you want to quit?",
          {"Complete Update", "Quit"}},
         -1000},
        {"unsaved preset", [] { return OVAlerts::showUnsavedPresetQuitAlert(); }, Step::press(0),
         {"Warning!", "Your Preset changes are not yet saved. Do you still want to quit?", {"NO", "YES"}}, 0},
        {"keep helper, box and Quit", [] { return OVAlerts::showKeepHelperRunningAlert(); }, Step::press(1, true),
         {L("HelperWarningTitle"), L("HelperWarningMessage"), {L("KeepHelperOk"), "Quit"}, dnsa}, 1,
         {{"KeepHelperRunningAlertState", false}}},
        {"keep helper, no box", [] { return OVAlerts::showKeepHelperRunningAlert(); }, Step::press(0),
         {L("HelperWarningTitle"), L("HelperWarningMessage"), {L("KeepHelperOk"), "Quit"}, dnsa}, 0,
         {{"KeepHelperRunningAlertState", std::nullopt}}},

        // Music library, player and radio.
        {"empty playlist name", [] { return OVAlerts::OVShowPlaylistCreationEmptyNameError(); }, Step::press(0),
         {"Playlist name is not entered", "Please enter name for the playlist", ok}, 0},
        {"duplicate on creation", [] { return OVAlerts::OVShowPlaylistCreationDuplicateNameError(); }, Step::press(0),
         {"Name already exists", L("PlayList Rename Duplicate Messege"), ok}, 0},
        {"duplicate on rename", [] { return OVAlerts::OVShowPlaylistRenameDuplicateNameError(); }, Step::press(0),
         {"Name already exists", L("PlayList Rename Duplicate Messege"), ok}, 0},
        {"creation error", [&] { return OVAlerts::OVShowPlaylistCreationError(diskFull); }, Step::press(0),
         {unknown, "An Unknown error occurred (OVStore: 304)", ok}, 0},
        {"rename error", [&] { return OVAlerts::OVShowPlaylistRenameError(diskFull); }, Step::press(0),
         {unknown, "Unable to rename playlist due to an unknown error.(OVStore: 304)", ok}, 0},
        {"deletion error", [&] { return OVAlerts::OVShowPlaylistDeletionError(diskFull); }, Step::press(0),
         {unknown, "Unable to delete playlist due to an unknown error.(OVStore: 304)", ok}, 0},
        {"deletion error without one", [] { return OVAlerts::OVShowPlaylistDeletionError(std::nullopt); },
         Step::press(0), {unknown, "Unable to delete playlist due to an unknown error.", ok}, 0},
        {"delete playlists, no name", [] { return OVAlerts::OVShowPlaylistDeleteConfirmationAlert(std::nullopt, true); },
         Step::press(0, true),
         {"Delete Playlist?", "Are you sure you want to delete selected playlists?", {"OK", "Cancel"}, dnsa}, 0,
         {{"ShownPlayListDeleteAlert", true}}},
        {"delete playlists, named", [] { return OVAlerts::OVShowPlaylistDeleteConfirmationAlert("Road", true); },
         Step::press(0),
         {"Delete Playlists?", "Are you sure you want to delete selected playlists?", {"OK", "Cancel"}, dnsa}, 0,
         {{"ShownPlayListDeleteAlert", std::nullopt}}},
        // A ticked box with Cancel must not make later deletions go ahead unasked.
        {"delete playlist, box and Cancel",
         [] { return OVAlerts::OVShowPlaylistDeleteConfirmationAlert("Road", false); }, Step::press(1, true),
         {"Delete Playlist?", "Do you want to delete this playlist?", {"OK", "Cancel"}, dnsa}, 1,
         {{"ShownPlayListDeleteAlert", std::nullopt}}},
        {"delete songs", [] { return OVAlerts::OVShowMusicItemDeleteConfirmationAlert("ignored", true); },
         Step::press(0, true),
         {"Delete songs?", "Deleting songs from here will delete them from the library. Do you want to continue?",
          {"OK", "Cancel"}, dnsa},
         0, {{"ShownMusicDeleteAlert", true}}},
        {"delete song, closed with the box",
         [] { return OVAlerts::OVShowMusicItemDeleteConfirmationAlert(std::nullopt, false); }, Step::close(true),
         {"Delete song?", "Deleting song from here will delete it from the library. Do you want to continue?",
          {"OK", "Cancel"}, dnsa},
         -1000, {{"ShownMusicDeleteAlert", std::nullopt}}},
        {"remove songs, no playlist",
         [] { return OVAlerts::OVShowMusicItemRemoveConfirmationAlert(std::nullopt, true); }, Step::press(1),
         {"Remove these songs?", "Do you want to delete these songs from the playlist?", {"Remove", "Cancel"}, dnsa},
         1},
        {"remove a song from a named playlist",
         [] { return OVAlerts::OVShowMusicItemRemoveConfirmationAlert("Road %@ Trip", false); }, Step::press(0),
         {"Remove this song?", "Do you want to delete this song from Road %@ Trip?", {"Remove", "Cancel"}, dnsa}, 0},
        {"add error with a title argument", [] { return OVAlerts::OVShowMediaItemAddError("Road", "x"); },
         Step::press(0), {unknown, "Unable to add this song to Road", ok}, 0},
        {"add error without it", [] { return OVAlerts::OVShowMediaItemAddError("Road", std::nullopt); },
         Step::press(0), {unknown, "Unable to add this song to Road", ok}, 0},
        {"songs add error", [] { return OVAlerts::OVShowMediaItemsAddError("Road"); }, Step::press(0),
         {unknown, "Unable to add songs to Road", ok}, 0},
        {"song delete error", [] { return OVAlerts::OVShowMediaItemDeleteError("Road"); }, Step::press(0),
         {unknown, "Unable to delete this song from (Road).", ok}, 0},
        {"songs delete error", [] { return OVAlerts::OVShowMediaItemsDeleteError("Road"); }, Step::press(0),
         {unknown, "Unable to delete songs from (Road).", ok}, 0},
        {"unsupported media", [] { OVAlerts::OVShowUnSupportedMediaTypeAlertWithTypes({"ape", "wv"}); return 0; },
         Step::press(0), {"Unsupported media file", "Sorry, the player doesn't support this file format", ok}, 0},
        {"playback error", [&] { OVAlerts::OVPlayBackErrorTypeAlert(diskFull); return 0; }, Step::press(0),
         {"Playback error!!!", "Couldn't play the selected music.(The disk is full.)", ok}, 0},
        {"radio playback error", [&] { OVAlerts::OVRadioPlayBackErrorTypeAlert(diskFull); return 0; },
         Step::press(0), {"Streaming error!!!", "Couldn't play the selected Radio Station.(304)", ok}, 0},
        {"file deleted", [] { return OVAlerts::showFileDeletedAlert(); }, Step::press(0),
         {"Error", "Unable to play music as this file has been deleted.", ok}, 0},
        {"radio partner notice", [] { return OVAlerts::OVRadioStationError(); }, Step::press(1),
         {"We’re Working",
          "There might be few stations that may not play. We’re working with our Radio partner to resolve this and "
          "to provide the best experience. We look forward to your support.",
          {"Ok, Got it.", "Remind Me Later"}},
         1},

        // Audio setup and the system.
        {"system-wide window", [] { return runUnrun(OVAlerts::showSystemWideEnhancementAlert()); }, Step::press(1),
         {"System-wide Audio Enhancement",
          "Orvo needs an audio component to be installed\nto enable 3D sound system wide.", {"Cancel", "OK"}},
         1},
        {"component upgrade", [] { return runUnrun(OVAlerts::showAudioComponentUpgradeAlert()); }, Step::close(),
         {"Upgrade Orvo Audio Component", L("Orvo Audio Component Upgrade Message"), {"Cancel", "OK"}}, -1000},
        {"earlier edition with the box", [] { return runUnrun(OVAlerts::showEarlierEditionUpgradeAlert(true)); },
         Step::press(1, true),
         {"Upgrade Orvo Audio Component",
          "The older version, Orvo 2 audio component will be\nupgraded to Orvo 3D, and Orvo 2 will be "
          "uninstalled\nto make smooth transition.",
          {"Cancel", "OK"}, startAtLogin},
         1},
        {"high resolution", [] { return runUnrun(OVAlerts::showHighResComponentAlert()); }, Step::press(0),
         {"", "Orvo requires an audio component to be installed for High Resolution Audio playback",
          {"Cancel", "OK"}},
         0},
        {"restart with the box",
         [&] {
             // This callback gets the answer together with the box state. Button 0 with the box
             // ticked must report 0 and 1; the box value is kept apart and checked after the loop,
             // since a row has only one result.
             OVAlerts::showRestartAlert(true, [&](int64_t answer, int box) {
                 followUps.push_back(answer);
                 followUpBoxes.push_back(box);
             });
             return followUps.back();
         },
         Step::press(0, true),
         {"Restart your computer", "Are you sure you want to restart your computer now?", {"Restart", "Cancel"},
          startAtLogin},
         0},
        {"plain restart",
         [&] {
             // The plain form passes the answer alone and shows no box, so it adds nothing to
             // followUpBoxes.
             OVAlerts::showPlainRestartAlert([&](int64_t answer) { followUps.push_back(answer); });
             return followUps.back();
         },
         Step::press(1), {"Restart your computer", "Are you sure you want to restart your computer now?",
                          {"Restart", "Cancel"}},
         1},
        {"confirm installation", [] { return int64_t{OVAlerts::showConfirmInstallationAlertWithAppName("Tool A")}; },
         Step::press(0),
         {L("Install Confirm Alert Title"),
          fnd::LocalizedFormat::format(L("Install Confirm Alert Message for Group Apps"), "Tool A"),
          {"Confirm", "Cancel"}},
         1},
        {"installation closed", [] { return int64_t{OVAlerts::showConfirmInstallationAlertWithAppName("Tool A")}; },
         Step::close(),
         {L("Install Confirm Alert Title"),
          fnd::LocalizedFormat::format(L("Install Confirm Alert Message for Group Apps"), "Tool A"),
          {"Confirm", "Cancel"}},
         0},
        {"quit owner apps", [] { OVAlerts::showQuitOwnerAppsAlertWithCombinedOwnerAppName("Tool A"); return 0; },
         Step::press(0),
         {fnd::LocalizedFormat::format(L("Install Interrupt title"), "Tool A"),
          fnd::LocalizedFormat::format(L("Install Interrupt message"), "Tool A"), ok},
         0},
        {"incompatible apps", [] { return OVAlerts::showIncompatibleAudioAppsAlert(); }, Step::press(0),
         {"Oops! Orvo needs your attention! ",
          "Orvo doesn’t work if some particular audio enhancement apps are installed in your system. Please "
          "uninstall “Hear” as it will have a conflict with Orvo’s system wide audio functionality.",
          {"Ok, Got it."}},
         0},
        {"relaunch apps", [] { return runUnrun(OVAlerts::showRelaunchRunningAppsAlert({"A", "B"})); },
         Step::press(0),
         {"Quit and Relaunch Running Applications",
          fnd::LocalizedFormat::format(L("Please quit and re-launch Skype to enjoy Orvoing effects."), "A,B"), ok,
          dnsa},
         0},
        {"keep on dock, Hide", [] { return OVAlerts::showKeepOnDockAlert(); }, Step::press(1),
         {L("Keep Orvo 3D On Dock?"),
          L("Do you want to keep the Orvo 3D icon on your dock? You can hide this anytime from the Orvo settings."),
          {L("Keep on Dock"), "Hide"}},
         1},
        {"balance shift, no issue stored", [] { return OVAlerts::showBalanceShiftAlert(); }, Step::press(0),
         {L("Balance Shift Alert Title"), L("Balance Shift Turnn on Alert Message"), {"Turn On", "Cancel"}}, 0,
         {{"IsBalanceIssueExist", false}}},
        {"balance shift, issue stored",
         [] {
             // The alert picks its text from this stored flag, so it is set just before the call.
             // With true the first button reads Turn Off, where the row above, without an issue,
             // expects Turn On. The flag stays set after this row.
             defaults()->setBool("IsBalanceIssueExist", true);
             return OVAlerts::showBalanceShiftAlert();
         },
         Step::press(1),
         {L("Balance Shift Alert Title"), L("Balance Shift Turnn off Alert Message"), {"Turn Off", "Cancel"}}, 1},
        {"driver update", [] { return OVAlerts::showBalanceShiftDriverUpdateAlert(false); }, Step::press(0),
         {L("Balance Shift Alert Title"), L("Balance Shift Turnn on Alert For Old User Message"),
          {"Update Driver", "Cancel"}},
         0},
        {"driver update from settings", [] { return OVAlerts::showBalanceShiftDriverUpdateAlert(true); },
         Step::press(1),
         {L("Balance Shift Alert Title For Old User Message From Settings On"),
          L("Balance Shift Turnn on Alert For Old User Message From Settings On"), {"Update Driver", "Cancel"}},
         1},
        {"hide microphone indicator", [] { return runUnrun(OVAlerts::showHideMicrophoneIndicatorAlert()); },
         Step::press(0),
         {L("Hide Microphone Indicator Alert Title"), L("Hide Microphone Indicator Alert Message"),
          {"Proceed", "Cancel"}},
         0},
        {"prevent sleep", [] { return runUnrun(OVAlerts::showPreventSleepAlert()); }, Step::press(0),
         {"Prevent Sleep", L("Prevent Sleep Alert"), ok, dnsa}, 0},

        // Settings, presets, privacy and remote control.
        {"proportion, box ticked", [] { return OVAlerts::showEqualizerProportionAlert(); }, Step::press(0, true),
         {"Equalizer will lose its proportions", "Further movement will change frequency proportions",
          {"Okay, got it"}, "Do not warn me again"},
         1},
        {"proportion, closed", [] { return OVAlerts::showEqualizerProportionAlert(); }, Step::close(),
         {"Equalizer will lose its proportions", "Further movement will change frequency proportions",
          {"Okay, got it"}, "Do not warn me again"},
         0},
        {"preset exists, Cancel",
         [&] {
             // Cancel is the third of three buttons here, so the callback must receive 2; the
             // choice reaches the caller through the callback alone.
             OVAlerts::showPresetExistsAlert("Jazz", [&](int64_t answer) { followUps.push_back(answer); });
             return followUps.back();
         },
         Step::press(2),
         {"Warning!", "The preset 'Jazz' is already exist. Would you like to replace the preset or rename?",
          {"Replace", "Rename", "Cancel"}},
         2},
        {"preset modified, closed",
         [&] {
             // Closing the window must still call the callback, with -1000, so that the caller
             // learns the question ended without a choice. If the callback were skipped, the row
             // would return the 2 left by the row before and fail.
             OVAlerts::showPresetModifiedAlert("Jazz", [&](int64_t answer) { followUps.push_back(answer); });
             return followUps.back();
         },
         Step::close(),
         {"Warning!", "You have modified 'Jazz'. Would you like to replace the preset or create a new one?",
          {"Replace", "New", "Cancel"}},
         -1000},
        {"preset name taken", [] { OVAlerts::showPresetNameTakenAlert("Jazz"); return 0; }, Step::press(0),
         {"Preset already exist", "Another preset with the name 'Jazz' already exist. Please use a different name.",
          ok},
         0},
        {"presets imported", [] {
             // The entry returns a general window type, because an installed maker may supply a
             // window of another class. The cast gets back to the class that can be run modally.
             auto window = std::dynamic_pointer_cast<OVCustomAlertWindowController>(
                 OVAlerts::showPresetsImportedAlert());
             // No button position or close code equals 99, so a window of another class fails the
             // row's comparison with 0 instead of crashing on a null pointer.
             return window ? window->runModal() : int64_t{99};
         },
         Step::press(0), {"", "Your Orvo 2 presets are\nsuccessfully imported.", ok}, 0},
        {"clip", [] { OVAlerts::showClipAlert(); return 0; }, Step::press(0),
         {L("clipAlertTitle"), L("clipAlertMessage"), ok}, 0},
        {"crossfade", [] { return runUnrun(OVAlerts::showCrossfadeStereoOnlyAlert()); }, Step::press(0),
         {"Crossfade", "Please note that the crossfade will be enabled only for stereo file playback in Orvo 3D.",
          ok},
         0},
        {"hot key", [] { OVAlerts::showHotKeyInUseAlert(); return 0; }, Step::press(0),
         {"HotKey already in use",
          "The entered key combination is already in use. Please use a different key combination.", ok},
         0},
        {"opt out, Cancel", [] { return int64_t{OVAlerts::showOptOutConfirmAlert()}; }, Step::press(1),
         {L("Opt Out Sure?"), L("Opt Out Desc"), {L("Confirm OptOut"), "Cancel"}}, 1},
        {"opt out, closed", [] { return int64_t{OVAlerts::showOptOutConfirmAlert()}; }, Step::close(),
         {L("Opt Out Sure?"), L("Opt Out Desc"), {L("Confirm OptOut"), "Cancel"}}, 0},
        {"opt in, confirmed", [] { return int64_t{OVAlerts::showOptInConfirmAlert()}; }, Step::press(0),
         {L("Opt In Sure?"), L("Opt In Desc"), {L("Confirm OptIn"), "Cancel"}}, 0},
        {"request sent", [] { return OVAlerts::showRequestSentAlert(); }, Step::press(0),
         {L("Request Sent Title"), L("Request Sent Body"), {"Ok"}}, 0},
        {"push question, never", [] { return OVAlerts::OVShowPushNotificationAlert(); }, Step::press(2),
         {L("EnablePushNotificationsTitle"), L("EnablePushNotificationsDescription"),
          {L("PushesYes"), L("PushesNotNow"), L("PushesAbsoluteNo")}},
         2},
        {"remote invite, no computer name", [] { return OVAlerts::OVShowRemoteInviteAlert("Phone %@"); },
         Step::press(1),
         {fnd::LocalizedFormat::format(L("RemoteDeviceInviteTitle"), "Phone %@", ""), L("RemoteDeviceInviteMessage"),
          {L("RemoteAccept"), L("RemoteReject")}},
         1},
        {"remote app permission",
         [] { return OVAlerts::showRemoteAppEventPermissionDeniedAlertForAppType("Spotify"); }, Step::press(0),
         {"Orvo is unable to access Spotify.",
          fnd::LocalizedFormat::format(
              L("As you’ve not allowed Orvo to access %@, you will not be able to control playback. To allow the "
                "access, go to System Preferences > Security & Privacy > Privacy > Automation > Click on checkbox "
                "'%@' under Orvo 3D > Quit & Relaunch Orvo"),
              "Spotify", "Spotify"),
          {L("Open System Preferences"), "OK, got it!"}},
         0},
    };

    // Each pass clears the stored state, queues the step, runs the alert and then compares. The
    // passes share one application and one defaults store, so a row has to leave nothing behind
    // that could answer for the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& [key, value] : row.keys) {
            // The other keys are outcomes and have to start absent, or an earlier row's value
            // could pass for this one's. The balance flag is an input the alert reads, so it is
            // left as it stands and only checked afterwards.
            if (key != "IsBalanceIssueExist") {
                defaults()->removeObject(key);
            }
        }
        // Removing the date first makes sure that the one found after the call was written by this
        // row and not by an earlier alert.
        defaults()->removeObject("ModalAlertDate");
        SeenAlert seen;
        // The step has to be queued before the call below, which does not return until the alert
        // is answered; queued afterwards, it would never be reached. The alert's texts are
        // recorded in seen at the same time.
        script(row.step, &seen);
        // Taken before the alert opens, so it is a lower bound for the stored date. The check is
        // at least rather than greater, because both readings may fall on the same clock tick.
        const double before = fnd::Date::now().unixTime();
        EXPECT_EQ(row.call(), row.result);
        EXPECT_EQ(seen.title, row.shown.title);
        EXPECT_EQ(seen.message, row.shown.message);
        EXPECT_EQ(seen.buttons, row.shown.buttons);
        // Rows that name no box compare with the default, so a box appearing on an alert that
        // should have none fails here too.
        EXPECT_EQ(seen.box, row.shown.box);
        for (const auto& [key, value] : row.keys) {
            // An expected value and no value are different outcomes. A ticked box on the helper
            // alert must store false, while an unticked one must store nothing at all; reading the
            // key as a plain Boolean could not tell the two apart.
            if (value) {
                EXPECT_EQ(defaults()->object(key), fnd::Value(*value)) << key;
            } else {
                EXPECT_TRUE(defaults()->object(key).isNull()) << key;
            }
        }
        const auto date = defaults()->object("ModalAlertDate");
        // The type is asserted before the value is read, so a missing or differently typed entry
        // ends the test here. Every row passes this check, including the closed alerts and the
        // windows that are run by runUnrun.
        ASSERT_TRUE(date.isDate());
        EXPECT_GE(date.dateValue().unixTime(), before);
        settle();
        // A window still modal at this point would take the next row's step in place of that row's
        // own alert.
        EXPECT_EQ(ui::Application::shared().modalWindow(), nullptr);
    }
    // Only the restart row with the box adds to this list, so a single 1 shows both that the
    // ticked box was reported and that the callback ran exactly once.
    EXPECT_EQ(followUpBoxes, std::vector<int>({1}));
    // The update-complete and upgrade-complete rows close their window instead of pressing Quit
    // and Relaunch, and closing must not leave a relaunch waiting.
    EXPECT_FALSE(OVAppState::sharedAppState().isRelaunchPending());

    // Every key looked up has its own entry in the English table; the caller's own sentence is no key.
    looked.erase("Mail for Road failed.");
    const auto english = fnd::Bundle::withPath(fnd::Bundle::main()->bundlePath());
    ASSERT_TRUE(english);
    for (const std::string& key : looked) {
        // The second argument is the fallback expected back for an absent key. It is a string no
        // real text would equal, so a missing entry stands out even where an English text reads
        // the same as its key.
        EXPECT_NE(english->localizedString(key, "\x01missing"), "\x01missing") << key;
    }
}

// These codes are not button positions: Cancel is 2 here, while pressing a Cancel button in second
// place answers 1 in the rows above. Writing the numbers out makes any renumbering fail.
TEST_F(OVAlertsTest, ReturnCodesKeepTheirValues) {
    EXPECT_EQ(OVAlerts::OVAlertButtonReturnCodeClose, 1);
    EXPECT_EQ(OVAlerts::OVAlertButtonReturnCodeCancel, 2);
    EXPECT_EQ(OVAlerts::OVAlertButtonReturnCodeSupport, 3);
    EXPECT_EQ(OVAlerts::OVAlertButtonReturnCodeQuit, 12);
}

TEST_F(OVAlertsTest, QuitAndRelaunchQuitsAndRelaunchesOnceTheQuitIsConfirmed) {
    // Position 0 is the alert's single button, Quit and Relaunch. Pressing it must both end the
    // application and leave the relaunch pending, the counterpart of the closed rows in the table.
    script(Step::press(0));
    OVAlerts::ovShowUpdateCompleteAlert();
    EXPECT_TRUE(ui::Application::shared().hasTerminated());
    EXPECT_TRUE(OVAppState::sharedAppState().isRelaunchPending());
    // The application state is shared and outlives this test, so the pending relaunch is
    // withdrawn; left in place, it would break the check in the table test that none is pending.
    OVAppState::sharedAppState().cancelRelaunch();
}

TEST_F(OVAlertsTest, InstanceNoticesTerminateAfterTheirButton) {
    // Both notices have the same signature and the same duty, so they are taken by pointer and put
    // through one body.
    for (auto entry : {&OVAlerts::OVAlertRunningMultipleInstancesAndTerminate,
                       &OVAlerts::OVAlertRunningMultipleVersionsAndTerminate}) {
        // Each pass gets an application of its own. The first notice has already terminated the
        // one before, and on that one the termination check of the second pass would hold whatever
        // the second notice did.
        ui::Application::setShared(std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>()));
        SeenAlert seen;
        script(Step::press(0), &seen);
        entry();
        EXPECT_EQ(seen.buttons, std::vector<std::string>({"OK, got it!"}));
        EXPECT_TRUE(ui::Application::shared().hasTerminated());
    }
}

TEST_F(OVAlertsTest, TheMicrophoneIndicationUsesTheGenericWindow) {
    std::string title;
    std::string message;
    // The alert blocks its caller, so the inspection is queued on the main run loop beforehand,
    // for the modal panel mode alone. It therefore runs while the alert is up and not earlier. The
    // texts are copied out there and compared after the alert has returned.
    fnd::RunLoop::main().perform(
        [&] {
            ui::Window* window = ui::Application::shared().modalWindow();
            ASSERT_NE(window, nullptr);
            // The window's delegate is its controller, and the cast tells which class built the
            // alert. The table's script is not used here, because the test needs the fields and
            // buttons of the generic controller itself.
            auto* alert = dynamic_cast<OVAlertWindowController*>(window->delegate());
            ASSERT_NE(alert, nullptr);
            title = alert->titleField->stringValue();
            message = alert->descriptionField->stringValue();
            ASSERT_EQ(alert->defaultButtons.size(), 1u);
            EXPECT_EQ(alert->defaultButtons[0]->title(), "OK, got it!");
            // The click ends the modal run, and without it the call below would not return. The
            // button is the first and only one, so the answer is 0.
            alert->defaultButtons[0]->performClick(nullptr);
        },
        {fnd::kModalPanelRunLoopMode});
    EXPECT_EQ(OVAlerts::OVShowMontereyMicrophoneIndicationAlert(), 0);
    EXPECT_EQ(title, L("Monterey Microphone Indication Title"));
    EXPECT_EQ(message, L("Monterey Microphone Indication Message"));
}

TEST_F(OVAlertsTest, ThePresetDeletionQuestionAnswersTheChoiceAndTheLastDeletionIsTold) {
    std::set<std::string> looked;
    OVAlerts::setLocalizationObserver([&looked](const std::string& key) { looked.insert(key); });
    // No comes first, so position 0 keeps the preset and position 1 deletes it. The slash in the
    // name has to appear unchanged in the message.
    const SeenAlert question{"Delete preset", "Do you want to delete the preset 'Rock/Live' ?", {"No", "Yes"}};
    struct Case {
        const char* what;
        Step step;
        int64_t answer;
    };
    // The closed case expects kClosedAnswer, which is neither 0 nor 1, so a caller can tell a
    // dismissed question from a spoken No and must not take any nonzero answer for Yes.
    for (const Case& c : {Case{"Yes", Step::press(1), 1}, Case{"No", Step::press(0), 0},
                          Case{"closed", Step::close(), OVAlerts::kClosedAnswer}}) {
        SCOPED_TRACE(c.what);
        SeenAlert seen;
        script(c.step, &seen);
        EXPECT_EQ(OVAlerts::showDeletePresetAlert("Rock/Live"), c.answer);
        EXPECT_EQ(seen.title, question.title);
        EXPECT_EQ(seen.message, question.message);
        EXPECT_EQ(seen.buttons, question.buttons);
        settle();
    }
    SeenAlert seen;
    script(Step::press(0), &seen);
    // This notice has a single button and no answer to compare, so only its texts, its button and
    // the absence of a leftover modal window are checked.
    OVAlerts::showAllPresetsDeletedAlert();
    EXPECT_EQ(seen.title, L("All Presets Deleted Alert Title"));
    EXPECT_EQ(seen.message, L("All Presets Deleted Alert Message"));
    EXPECT_EQ(seen.buttons, std::vector<std::string>{"OK"});
    settle();
    EXPECT_EQ(ui::Application::shared().modalWindow(), nullptr);
    const auto english = fnd::Bundle::withPath(fnd::Bundle::main()->bundlePath());
    ASSERT_TRUE(english);
    for (const std::string& key : looked) {
        // Same check as for the table: the observer has gathered the keys of both alerts, and the
        // fallback marks any that the English table lacks.
        EXPECT_NE(english->localizedString(key, "\x01missing"), "\x01missing") << key;
    }
}

TEST_F(OVAlertsTest, TheInvalidPresetNoticeIsThePlatformAlert) {
    std::string text;
    // Queued for the modal panel mode, so it runs once the alert is up and before the call below
    // returns.
    fnd::RunLoop::main().perform(
        [&] {
            ui::Window* window = ui::Application::shared().modalWindow();
            ASSERT_NE(window, nullptr);
            // The delegate must not be the custom alert controller, which is how this notice
            // differs from the ones drawn by the application's own windows.
            EXPECT_EQ(dynamic_cast<OVCustomAlertWindowController*>(window->delegate()), nullptr);
            // Ends the modal run with the code of the first button, standing in for the user's
            // press; the blocked call can then return.
            ui::Application::shared().stopModalWithCode(ui::Alert::kFirstButtonReturn);
        },
        {fnd::kModalPanelRunLoopMode});
    OVAlerts::showInvalidPresetFormatAlert();
    EXPECT_EQ(ui::Application::shared().modalWindow(), nullptr);
}

TEST_F(OVAlertsTest, PresetsImportedGoesThroughTheInstalledMaker) {
    std::string given;
    auto made = std::make_shared<ui::WindowController>();
    // The maker receives the finished text and its window is handed on. It notes the text so that
    // both directions of the exchange can be checked.
    OVAlerts::setPresetsImportedAlertFactory([&](const std::string& description) {
        given = description;
        return made;
    });
    // Comparing the pointers shows that the very window the maker built comes back, neither
    // wrapped nor replaced. It is not run here; that is left to the caller, as the table row for
    // this alert does.
    EXPECT_EQ(OVAlerts::showPresetsImportedAlert(), made);
    EXPECT_EQ(given, "Your Orvo 2 presets are\nsuccessfully imported.");
}

} // namespace
