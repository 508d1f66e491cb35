/*
 * Puts the application's alerts together from localisation keys and either runs them or hands back
 * a window for the caller to run. Simple questions go through runCustomAlert and return its
 * answer, where 0 stands for the first button; questions with a box or a special picture start
 * from customWindow. The microphone and account alerts use the simpler window, which has to be
 * shown before it is filled. Texts are looked up through localized, which also reports every key
 * to an optional observer. That observer and two other replaceable hooks live in one shared
 * Sources object, while "do not show again" choices go to the user defaults.
 */
#include "app/alerts/OVAlerts.h"

#include "app/alerts/OVAlertWindowController.h"
#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/alerts/OVExperienceMoreAlertWindowController.h"
#include "app/alerts/OVOrvoUpgradeWindowController.h"
#include "app/controls/OVFont.h"
#include "app/core/OVAppState.h"
#include "app/devices/AudioDeviceList.h"
#include "app/devices/OVDeviceDetecter.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <mutex>

namespace {

// These are localisation keys and not finished texts, even where they read like English. Each goes
// through localized before it is shown, so changing one also changes which translation is looked
// up.
constexpr const char* kOK = "OK";
constexpr const char* kCancel = "Cancel";
constexpr const char* kUnknownError = "Unknown Error";
constexpr const char* kDoNotShowAgain = "Do not show this again.";
constexpr const char* kStartAtLogin = "Start Orvo 3D at login";
constexpr const char* kOKGotIt = "OK, got it!";
constexpr const char* kQuitAndRelaunch = "Quit and Relaunch";

// The replaceable hooks of this code. An empty function means the built-in behaviour, so a
// default-constructed Sources is the normal state.
struct Sources {
    std::function<std::string()> computerName;
    std::function<void(const std::string&)> observer;
    OVAlerts::PresetsImportedAlertFactory presetsImported;
};

// A function-local static is built on first use, so the hooks can be set or read during start-up
// without depending on the order in which other globals are initialised.
Sources& sources() {
    static Sources shared;
    return shared;
}

// Domain and code are wrapped separately because the error texts take them as two arguments, the
// domain as text for %@ and the code as a number for %d. Callers must pass them in that order.
fnd::Value errorDomain(const fnd::Error& error) {
    return fnd::Value(error.domain());
}

fnd::Value errorCode(const fnd::Error& error) {
    return fnd::Value(error.code());
}

ui::TextAttributes textAttributes(const ui::Font& font, const ui::Color& colour, bool centred) {
    ui::TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = colour;
    if (centred) {
        ui::ParagraphStyle paragraph;
        paragraph.setAlignment(ui::TextAlignment::Center);
        attributes.paragraphStyle = paragraph;
    }
    return attributes;
}

void setBool(const char* key, bool value) {
    fnd::UserDefaults::standardUserDefaults()->setBool(key, value);
}

} // namespace

// ---- Shared operations.

std::string OVAlerts::localized(const std::string& key) {
    if (sources().observer) {
        sources().observer(key);
    }
    return fnd::Bundle::main()->localizedString(key);
}

void OVAlerts::setComputerNameSource(std::function<std::string()> source) {
    sources().computerName = std::move(source);
}

void OVAlerts::setLocalizationObserver(std::function<void(const std::string& key)> observer) {
    sources().observer = std::move(observer);
}

void OVAlerts::setPresetsImportedAlertFactory(PresetsImportedAlertFactory factory) {
    sources().presetsImported = std::move(factory);
}

// Replaces the whole object, so all three hooks are dropped together and a hook added to Sources
// later is covered too.
void OVAlerts::reset() {
    sources() = Sources{};
}

// Takes finished texts, so callers localise and format first. It blocks until the user answers;
// the local pointer keeps the window alive for that time.
int64_t OVAlerts::runCustomAlert(const std::string& title, const std::string& description,
                                 const std::vector<std::string>& buttonTitles) {
    auto window = std::make_shared<OVCustomAlertWindowController>();
    window->setAlertTitle(title);
    window->setAlertDescription(description);
    window->setAlertButtonTitles(buttonTitles);
    return window->runModal();
}

// Uses the platform's own alert instead of the application's window. A missing title or message is
// not set at all, which leaves the alert's default in place, and the platform's return code is
// passed on unchanged.
int OVAlerts::runSystemAlert(const std::optional<std::string>& title, const std::optional<std::string>& message,
                             const std::vector<std::string>& buttonTitles) {
    auto alert = std::make_shared<ui::Alert>();
    if (title) {
        alert->setMessageText(*title);
    }
    if (message) {
        alert->setInformativeText(*message);
    }
    for (const auto& button : buttonTitles) {
        alert->addButtonWithTitle(button);
    }
    return alert->runModal();
}

// Prepares a window without running it, so the caller can still add a picture or a level and can
// read the box afterwards. The title, buttons and box are keys that are localised here, but the
// description must arrive finished, since it often has values formatted into it. Passing a key as
// the description would show the key itself.
std::shared_ptr<OVCustomAlertWindowController>
OVAlerts::customWindow(const std::string& titleKey, const std::string& description,
                       const std::vector<std::string>& buttonKeys, const std::optional<std::string>& boxKey) {
    const std::string title = localized(titleKey);
    std::vector<std::string> buttons;
    for (const auto& key : buttonKeys) {
        buttons.push_back(localized(key));
    }
    auto window = std::make_shared<OVCustomAlertWindowController>();
    window->setAlertTitle(title);
    window->setAlertDescription(description);
    window->setAlertButtonTitles(buttons);
    if (boxKey) {
        window->showSuppressButtonWithTitle(localized(*boxKey), 0);
    }
    return window;
}

// Asks on every call: it writes storedKey but does not look at it, so the caller has to check the
// key before asking. The affirmative button must be first in buttonKeys, because answer 0 is taken
// as the confirmation. With the box ticked, OK stores true, whereas Cancel stores nothing and is
// just returned.
int64_t OVAlerts::confirmation(const std::string& titleKey, const std::string& message,
                               const std::vector<std::string>& buttonKeys, const char* storedKey) {
    auto window = customWindow(titleKey, message, buttonKeys, std::string(kDoNotShowAgain));
    const int64_t answer = window->runModal();
    // Only a confirmed deletion stops the later questions: a ticked box with Cancel must not let the next
    // deletion go ahead unasked.
    if (window->suppressButtonState() == 1 && answer == 0) {
        setBool(storedKey, true);
    }
    return answer;
}

// ---- General and application lifecycle.

int64_t OVAlerts::OVShowLocalizedAlertWithKeysWithTitle(const std::string& title, const std::string& description,
                                                        const std::vector<std::string>& buttonCaptions) {
    std::vector<std::string> captions;
    for (const auto& caption : buttonCaptions) {
        captions.push_back(localized(caption));
    }
    return runCustomAlert(localized(title), localized(description), captions);
}

// An error shows its own description, which is not looked up again. Without one a general text is
// used, so the alert is never left without a message for want of an error.
void OVAlerts::ovShowAlertWithError(const std::optional<fnd::Error>& error) {
    const std::string message = error ? error->localizedDescription()
                                      : fnd::LocalizedFormat::format(localized("An Unknown error occurred"),
                                                                     std::vector<fnd::Value>{});
    runCustomAlert(localized(kUnknownError), message, {localized(kOK)});
}

void OVAlerts::ovShowNetworkAlert() {
    runCustomAlert(localized("Internet seems to be offline!"),
                   localized("Could not connect to the server. Please check your Internet connection."),
                   {localized(kOK)});
}

void OVAlerts::ovShowAlertUnableToOpenURL(const std::string& url) {
    // The address is appended to the translated text and does not pass through the formatter, so
    // percent escapes in it are shown as they are and not taken for placeholders.
    runCustomAlert(localized("Unable to open URL"), localized("Orvo 3D was unable to open URL") + url,
                   {localized(kOK)});
}

void OVAlerts::showUpToDateAlert() {
    runCustomAlert(localized("Orvo 3D is up to date!"),
                   localized("You are orvoing with the latest version of Orvo 3D."), {localized(kOK)});
}

// Shared by the update and upgrade messages, which differ only in their keys. It takes keys, not
// finished texts. Relaunching depends on answer 0, the single button, so any other way of ending
// the alert leaves the application running.
void OVAlerts::showCompleteAlertAndRelaunch(const std::string& titleKey, const std::string& messageKey) {
    const int64_t answer = runCustomAlert(localized(titleKey), localized(messageKey), {localized(kQuitAndRelaunch)});
    // The button says what it does: quit, and start again once the quit is confirmed.
    if (answer == 0) {
        OVAppState::sharedAppState().relaunchApp();
    }
}

void OVAlerts::ovShowUpdateCompleteAlert() {
    showCompleteAlertAndRelaunch("Update Download Complete Title", "Update Download Complete Message");
}

void OVAlerts::ovShowUpgradeCompleteAlert() {
    showCompleteAlertAndRelaunch("Upgrade Download Complete Title", "Upgrade Download Complete Message");
}

void OVAlerts::ovShowUpdateFailedAlert() {
    runCustomAlert(localized("Update Download Failed Title"), localized("Update Download Failed Message"),
                   {localized(kOK)});
}

void OVAlerts::ovShowUpgradeFailedAlert() {
    runCustomAlert(localized("Upgrade Download Failed Title"), localized("Upgrade Download Failed Message"),
                   {localized(kOK)});
}

// Carrying on with the update is the first button, so 0 means do not quit. The caller acts on the
// answer; nothing is stopped here.
int64_t OVAlerts::showUpdateInProgressAlert() {
    return runCustomAlert(
        localized("Update in progress"),
        localized("Orvo 3D is being updated. Quitting the app will stop the update. Are you sure you want to quit?"),
        {localized("Complete Update"), localized("Quit")});
}

// As in the update question, the harmless choice is first: 0 is NO, which means staying in the
// application.
int64_t OVAlerts::showUnsavedPresetQuitAlert() {
    return runCustomAlert(localized("Warning!"),
                          localized("Your Preset changes are not yet saved. Do you still want to quit?"),
                          {localized("NO"), localized("YES")});
}

// Returns the box state along with the answer, for callers that need both. The state is read after
// the run, because the user can change the box for as long as the window is up.
OVAlerts::AnswerWithBox OVAlerts::showKeepHelperRunningAlertWithBox() {
    auto window = customWindow("HelperWarningTitle", localized("HelperWarningMessage"), {"KeepHelperOk", "Quit"},
                               std::string(kDoNotShowAgain));
    AnswerWithBox result;
    result.answer = window->runModal();
    result.boxState = window->suppressButtonState();
    if (result.boxState == 1) {
        // This key works the other way round from the deletion questions: false is what the ticked
        // box stores. It is also written whichever button was pressed, since the box concerns the
        // warning and not the choice made in it.
        setBool(kKeepHelperRunningAlertStateKey, false);
    }
    return result;
}

int64_t OVAlerts::showKeepHelperRunningAlert() {
    return showKeepHelperRunningAlertWithBox().answer;
}

void OVAlerts::showRunningMultipleInstancesAlert() {
    runCustomAlert(localized("Orvo 3D is already running"), localized("Quit the running Orvo 3D app to continue."),
                   {localized(kOKGotIt)});
}

void OVAlerts::showRunningMultipleVersionsAlert() {
    runCustomAlert(localized("Quit Older version of Orvo"), localized("Orvo and Orvo 3D cannot run simultaneously."),
                   {localized(kOKGotIt)});
}

// The reason is shown exactly as given, so the caller has to localise it.
void OVAlerts::showCannotStartAlert(const std::string& reason) {
    runCustomAlert(localized("Orvo 3D cannot start"), reason, {localized(kOK)});
}

// The alert blocks, so the application terminates only after the user has dealt with the
// explanation.
void OVAlerts::OVAlertRunningMultipleInstancesAndTerminate() {
    showRunningMultipleInstancesAlert();
    ui::Application::shared().terminate();
}

void OVAlerts::OVAlertRunningMultipleVersionsAndTerminate() {
    showRunningMultipleVersionsAlert();
    ui::Application::shared().terminate();
}

// ---- Music library, player and radio.

int64_t OVAlerts::OVShowPlaylistCreationEmptyNameError() {
    return runCustomAlert(localized("Playlist name is not entered"), localized("Please enter name for the playlist"),
                          {localized(kOK)});
}

int64_t OVAlerts::OVShowPlaylistCreationDuplicateNameError() {
    return runCustomAlert(localized("Name already exists"), localized("PlayList Rename Duplicate Messege"),
                          {localized(kOK)});
}

// Creating and renaming share the same message, so a change to the creation alert shows up here as
// well.
int64_t OVAlerts::OVShowPlaylistRenameDuplicateNameError() {
    return OVShowPlaylistCreationDuplicateNameError();
}

// The format has two placeholders, filled in order with domain and code: a domain of "Library" and
// a code of 7 would read "(Library: 7)" in a translation that keeps the key's wording.
int64_t OVAlerts::OVShowPlaylistCreationError(const fnd::Error& error) {
    return runCustomAlert(localized(kUnknownError),
                          fnd::LocalizedFormat::format(localized("An Unknown error occurred (%@: %d)"),
                                                       {errorDomain(error), errorCode(error)}),
                          {localized(kOK)});
}

int64_t OVAlerts::OVShowPlaylistRenameError(const fnd::Error& error) {
    return runCustomAlert(
        localized(kUnknownError),
        fnd::LocalizedFormat::format(localized("Unable to rename playlist due to an unknown error.(%@: %d)"),
                                     {errorDomain(error), errorCode(error)}),
        {localized(kOK)});
}

// Without an error a separate key with no placeholders is used, rather than formatting the longer
// text with nothing to fill in.
int64_t OVAlerts::OVShowPlaylistDeletionError(const std::optional<fnd::Error>& error) {
    const std::string message =
        error ? fnd::LocalizedFormat::format(localized("Unable to delete playlist due to an unknown error.(%@: %d)"),
                                             {errorDomain(*error), errorCode(*error)})
              : localized("Unable to delete playlist due to an unknown error.");
    return runCustomAlert(localized(kUnknownError), message, {localized(kOK)});
}

int64_t OVAlerts::OVShowPlaylistDeleteConfirmationAlert(const std::optional<std::string>& name, bool several) {
    const char* title = name && several ? "Delete Playlists?" : "Delete Playlist?";
    const std::string message = several ? localized("Are you sure you want to delete selected playlists?")
                                        : localized("Do you want to delete this playlist?");
    return confirmation(title, message, {kOK, kCancel}, kShownPlayListDeleteAlertKey);
}

int64_t OVAlerts::OVShowMusicItemDeleteConfirmationAlert(const std::optional<std::string>&, bool several) {
    const char* title = several ? "Delete songs?" : "Delete song?";
    const std::string message =
        several ? localized("Deleting songs from here will delete them from the library. Do you want to continue?")
                : localized("Deleting song from here will delete it from the library. Do you want to continue?");
    return confirmation(title, message, {kOK, kCancel}, kShownMusicDeleteAlertKey);
}

// The count selects the wording and the playlist name selects between a text that names the
// playlist and one that does not. For one song and the name "Jazz", a translation that keeps the
// key's wording reads "Do you want to delete this song from Jazz?". The first button is Remove, so
// ticking the box is stored only together with Remove.
int64_t OVAlerts::OVShowMusicItemRemoveConfirmationAlert(const std::optional<std::string>& playlistName,
                                                         bool several) {
    const char* title = several ? "Remove these songs?" : "Remove this song?";
    std::string message;
    if (playlistName) {
        message = fnd::LocalizedFormat::format(
            localized(several ? "Do you want to delete these songs from %@?" : "Do you want to delete this song from %@?"),
            {fnd::Value(*playlistName)});
    } else {
        message = localized(several ? "Do you want to delete these songs from the playlist?"
                                    : "Do you want to delete this song from the playlist?");
    }
    return confirmation(title, message, {"Remove", kCancel}, kShownMusicRemoveAlertKey);
}

int64_t OVAlerts::OVShowMediaItemAddError(const std::string& playlistName,
                                          const std::optional<std::string>& titleArgument,
                                          const std::optional<fnd::Error>&) {
    // Without its argument the title shows the bare localised text.
    std::vector<fnd::Value> titleArguments;
    if (titleArgument) {
        titleArguments.emplace_back(*titleArgument);
    }
    return runCustomAlert(
        fnd::LocalizedFormat::format(localized(kUnknownError), titleArguments),
        fnd::LocalizedFormat::format(localized("Unable to add this song to %@"), {fnd::Value(playlistName)}),
        {localized(kOK)});
}

int64_t OVAlerts::OVShowMediaItemsAddError(const std::string& playlistName, const std::optional<fnd::Error>&) {
    return runCustomAlert(
        localized(kUnknownError),
        fnd::LocalizedFormat::format(localized("Unable to add songs to %@"), {fnd::Value(playlistName)}),
        {localized(kOK)});
}

int64_t OVAlerts::OVShowMediaItemDeleteError(const std::string& name, const std::optional<fnd::Error>&) {
    return runCustomAlert(
        localized(kUnknownError),
        fnd::LocalizedFormat::format(localized("Unable to delete this song from (%@)."), {fnd::Value(name)}),
        {localized(kOK)});
}

int64_t OVAlerts::OVShowMediaItemsDeleteError(const std::string& name, const std::optional<fnd::Error>&) {
    return runCustomAlert(
        localized(kUnknownError),
        fnd::LocalizedFormat::format(localized("Unable to delete songs from (%@)."), {fnd::Value(name)}),
        {localized(kOK)});
}

// All types travel as one array value, so the format receives a single argument however many types
// there are. Passing them one by one would make the argument count depend on the list.
void OVAlerts::OVShowUnSupportedMediaTypeAlertWithTypes(const std::vector<std::string>& types) {
    fnd::Array list;
    for (const auto& type : types) {
        list.emplace_back(type);
    }
    runCustomAlert(localized("Unsupported media file"),
                   fnd::LocalizedFormat::format(localized("Sorry, the player doesn't support this file format"),
                                                {fnd::Value(std::move(list))}),
                   {localized(kOK)});
}

// Shows the error's readable description, whereas the radio alert below shows just its numeric
// code.
void OVAlerts::OVPlayBackErrorTypeAlert(const fnd::Error& error) {
    runCustomAlert(localized("Playback error!!!"),
                   fnd::LocalizedFormat::format(localized("Couldn't play the selected music.(%@)"),
                                                {fnd::Value(error.localizedDescription())}),
                   {localized(kOK)});
}

void OVAlerts::OVRadioPlayBackErrorTypeAlert(const fnd::Error& error) {
    runCustomAlert(
        localized("Streaming error!!!"),
        fnd::LocalizedFormat::format(localized("Couldn't play the selected Radio Station.(%d)"), {errorCode(error)}),
        {localized(kOK)});
}

int64_t OVAlerts::showFileDeletedAlert() {
    return runCustomAlert(localized("Error"), localized("Unable to play music as this file has been deleted."),
                          {localized(kOK)});
}

// The text takes no values, so the argument list is empty. Accepting is the first button and
// asking to be reminded the second, and the answer is returned for the caller to act on.
int64_t OVAlerts::OVRadioStationError() {
    return runCustomAlert(
        localized("We’re Working"),
        fnd::LocalizedFormat::format(
            localized("There might be few stations that may not play. We’re working with our Radio partner to "
                      "resolve this and to provide the best experience. We look forward to your support."),
            std::vector<fnd::Value>{}),
        {localized("Ok, Got it."), localized("Remind Me Later")});
}

// ---- Audio setup and the system.

std::string OVAlerts::startAtLoginTitle() {
    return localized(kStartAtLogin) + " ";
}

// Returns the window without running it; the caller has to keep the pointer and run it. Cancel
// comes first and OK second here, the reverse of the deletion questions, so their rule that the
// first button confirms must not be carried over.
std::shared_ptr<OVExperienceMoreAlertWindowController> OVAlerts::showSystemWideEnhancementAlert() {
    auto window = std::make_shared<OVExperienceMoreAlertWindowController>();
    window->setAlertImage("SystemWide");
    window->setAlertTitle(localized("System-wide Audio Enhancement"));
    window->setAlertDescription(
        localized("Orvo needs an audio component to be installed\nto enable 3D sound system wide."));
    window->setAlertButtonTitles({localized(kCancel), localized(kOK)});
    return window;
}

// Picks one of three windows from the state of the audio devices and returns it for the caller to
// run. An Orvo device with a different version or an unavailable driver leads to the component
// upgrade. Otherwise a device of the earlier edition leads to that edition's upgrade, and if
// neither applies the installation is offered. The order matters: with both an outdated Orvo
// device and an earlier edition present, the component upgrade wins.
std::shared_ptr<OVCustomAlertWindowController>
OVAlerts::showSystemWideEnhancementPrompt(bool offerStartAtLogin, std::shared_ptr<OrvoDeviceManager> deviceManager) {
    // A null manager stands for the shared one. It is settled here because the manager is
    // dereferenced below and then handed to the upgrade windows.
    if (!deviceManager) {
        deviceManager = OrvoDeviceManager::shared();
    }
    AudioDeviceList inputs(true);
    // The list must be loaded before its devices are read in the loop below.
    inputs.loadDevices();
    bool earlierEdition = false;
    for (const auto& device : inputs.devices()) {
        if (OrvoDeviceManager::namesMatch(device.name(), kEarlierEditionDeviceName)) {
            earlierEdition = true;
            break;
        }
    }
    // A present Orvo device ends the search only if it needs an upgrade. With a matching version
    // and an available driver the code goes on to the checks below.
    if (deviceManager->hasOrvoDevice()) {
        if (!deviceManager->doesDeviceVersionMatches() ||
            deviceManager->isSystemwideEnabled() == OVDeviceAccessState::driverUnavailable) {
            // This path does not pass on offerStartAtLogin: the component upgrade window is made
            // without the box.
            return showAudioComponentUpgradeAlert(deviceManager);
        }
    }
    if (earlierEdition) {
        return showEarlierEditionUpgradeAlert(offerStartAtLogin, deviceManager);
    }
    auto window = std::make_shared<OVExperienceMoreAlertWindowController>();
    window->setAlertImage("SystemWide");
    window->setAlertTitle(localized("System-wide Audio Enhancement"));
    window->setAlertDescription(
        localized("Orvo needs an audio component to be installed\nto enable 3D sound system wide."));
    if (offerStartAtLogin) {
        window->showSuppressButtonWithTitle(startAtLoginTitle(), 0);
    }
    window->setAlertButtonTitles({localized(kCancel), localized(kOK)});
    return window;
}

// Builds the window shared by both upgrades: one centred description in which certain phrases
// stand out in another weight and colour. The description and the highlights are keys that are
// translated separately, so a highlight appears only where its translation occurs word for word in
// the translated description. Only the first occurrence of each is styled.
std::shared_ptr<OVOrvoUpgradeWindowController>
OVAlerts::upgradeWindow(const std::string& descriptionKey, const std::vector<std::string>& highlightKeys,
                        bool offerBox, std::shared_ptr<OrvoDeviceManager> deviceManager) {
    const std::string title = localized("Upgrade Orvo Audio Component");
    const std::string description = localized(descriptionKey);
    auto window = std::make_shared<OVOrvoUpgradeWindowController>(std::move(deviceManager));
    ui::AttributedString styled(
        description, textAttributes(OVFont::defaultExtraLightFontWithSize(17),
                                    ui::Color::rgb(0.5234375, 0.546875, 0.58984375, 1), true));
    for (const auto& key : highlightKeys) {
        const std::string word = localized(key);
        // An empty word is treated as not found, because find would report it at position 0 and
        // lead to a highlight of no length.
        const size_t at = word.empty() ? std::string::npos : description.find(word);
        // A translation without the word simply has no highlight there.
        if (at == std::string::npos) {
            continue;
        }
        ui::TextAttributes attributes;
        attributes.font = OVFont::defaultRegularFontWithSize(17);
        attributes.foregroundColor = ui::Color::rgb(0.1953125, 0.49609375, 0.99609375, 1);
        // find counts bytes, while the attributed string counts UTF-16 units, so both ends are
        // converted. In "é Orvo" the word starts at byte 3, as é takes two bytes in UTF-8, but at
        // unit 2; the end moves from byte 7 to unit 6. The range is given as start and length,
        // here 2 and 4. Using byte offsets would shift the highlight after any accented letter.
        const size_t start = ui::AttributedString::utf16Index(description, at);
        const size_t end = ui::AttributedString::utf16Index(description, at + word.size());
        styled.addAttributes(attributes, {start, end - start});
    }
    window->setDescriptionColor(ui::Color::rgb(0.84375, 0.84375, 0.84375, 1));
    window->setAlertTitle(title);
    window->setAttributedDescString(styled);
    if (offerBox) {
        window->showSuppressButtonWithTitle(startAtLoginTitle(), 0);
    }
    window->setAlertButtonTitles({localized(kCancel), localized(kOK)});
    return window;
}

// Never offers the start-at-login box, hence the fixed false. The window is returned without being
// run.
std::shared_ptr<OVOrvoUpgradeWindowController>
OVAlerts::showAudioComponentUpgradeAlert(std::shared_ptr<OrvoDeviceManager> deviceManager) {
    return upgradeWindow("Orvo Audio Component Upgrade Message", {"Orvo audio component", "upgraded"}, false,
                         std::move(deviceManager));
}

// The line breaks belong to the key, and so does the comma in the last highlight, which is
// coloured along with the name. Changing the wording means changing the highlights too, or they
// will no longer be found.
std::shared_ptr<OVOrvoUpgradeWindowController>
OVAlerts::showEarlierEditionUpgradeAlert(bool offerStartAtLogin, std::shared_ptr<OrvoDeviceManager> deviceManager) {
    return upgradeWindow("The older version, Orvo 2 audio component will be\nupgraded to Orvo 3D, and Orvo 2 will be "
                         "uninstalled\nto make smooth transition.",
                         {"Orvo 2 audio component", "upgraded", "Orvo 3D,"}, offerStartAtLogin,
                         std::move(deviceManager));
}

std::shared_ptr<OVExperienceMoreAlertWindowController> OVAlerts::showHighResComponentAlert() {
    const std::string description =
        localized("Orvo requires an audio component to be installed for High Resolution Audio playback");
    auto window = std::make_shared<OVExperienceMoreAlertWindowController>();
    window->setAlertImage("Image_SystemwideUI_High_Res_Audio");
    // The colour components are fractions from 0 to 1, so the 8-bit values are divided by 255.
    window->setWindowColor(ui::Color::rgb(11.0 / 255.0, 12.0 / 255.0, 14.0 / 255.0, 1));
    window->setAlertTitle("");
    window->setAlertDescription(description);
    // Carries the same text as the plain description, now centred and with its own font and
    // colour. Both are made from one lookup, so they cannot differ.
    window->setAttributedDescString(ui::AttributedString(
        description,
        textAttributes(OVFont::defaultLightFontWithSize(17), ui::Color::rgb(0.84375, 0.84375, 0.84375, 1), true)));
    window->setShouldHideTitle(true);
    window->setAlertButtonTitles({localized(kCancel), localized(kOK)});
    return window;
}

// Asks the question and reports the outcome; the restart itself is left to followUp. The callback
// runs after the window has been answered and before this method returns, and it is called for
// every answer, so it has to check for the confirming one itself. An empty callback is skipped.
void OVAlerts::showRestartAlert(bool offerStartAtLogin,
                                const std::function<void(int64_t answer, int boxState)>& followUp) {
    auto window = customWindow("Restart your computer", localized("Are you sure you want to restart your computer now?"),
                               {"Restart", kCancel});
    if (offerStartAtLogin) {
        window->showSuppressButtonWithTitle(startAtLoginTitle(), 0);
    }
    const int64_t answer = window->runModal();
    if (followUp) {
        // The box state is passed even when no box was offered, so the receiver should use it only
        // if it asked for the box.
        followUp(answer, window->suppressButtonState());
    }
}

void OVAlerts::showPlainRestartAlert(const std::function<void(int64_t answer)>& followUp) {
    // Capturing followUp by reference works because showRestartAlert calls the function before it
    // returns and does not keep it. The wrapper itself is never empty, so the check for an empty
    // callback has to be repeated inside it.
    showRestartAlert(false, [&followUp](int64_t answer, int) {
        if (followUp) {
            followUp(answer);
        }
    });
}

// True only for answer 0, the Confirm button. Any other answer counts as a refusal, so nothing is
// installed without a clear yes.
bool OVAlerts::showConfirmInstallationAlertWithAppName(const std::string& combinedName) {
    const std::string message = fnd::LocalizedFormat::format(
        localized("Install Confirm Alert Message for Group Apps"), {fnd::Value(combinedName)});
    return runCustomAlert(localized("Install Confirm Alert Title"), message,
                          {localized("Confirm"), localized(kCancel)}) == 0;
}

// The combined name is inserted into both texts, so both translations can mention the
// applications.
void OVAlerts::showQuitOwnerAppsAlertWithCombinedOwnerAppName(const std::string& combinedName) {
    runCustomAlert(fnd::LocalizedFormat::format(localized("Install Interrupt title"), {fnd::Value(combinedName)}),
                   fnd::LocalizedFormat::format(localized("Install Interrupt message"), {fnd::Value(combinedName)}),
                   {localized(kOK)});
}

// The title key ends with a space and the message key contains curly quotes. Both are part of the
// key, and tidying them up would make the lookup ask for a different entry.
int64_t OVAlerts::showIncompatibleAudioAppsAlert() {
    auto window = customWindow(
        "Oops! Orvo needs your attention! ",
        localized("Orvo doesn’t work if some particular audio enhancement apps are installed in your system. Please "
                  "uninstall “Hear” as it will have a conflict with Orvo’s system wide audio functionality."),
        {"Ok, Got it."});
    window->setAlertIconImage(ui::Image::named("Hear_Alert"));
    return window->runModal();
}

// Returns the window for the caller to run, together with the box; a ticked box is not stored
// here, so that is the caller's task too.
std::shared_ptr<OVCustomAlertWindowController>
OVAlerts::showRelaunchRunningAppsAlert(const std::vector<std::string>& applicationNames) {
    std::string joined;
    for (size_t i = 0; i < applicationNames.size(); ++i) {
        // Joins the names with a comma and no space: "Music" and "Chat" become "Music,Chat". One
        // name stands alone, and an empty list gives an empty text.
        joined += (i == 0 ? "" : ",") + applicationNames[i];
    }
    const std::string message = fnd::LocalizedFormat::format(
        localized("Please quit and re-launch Skype to enjoy Orvoing effects."), {fnd::Value(joined)});
    return customWindow("Quit and Relaunch Running Applications", message, {kOK}, std::string(kDoNotShowAgain));
}

int64_t OVAlerts::showKeepOnDockAlert() {
    return runCustomAlert(localized("Keep Orvo 3D On Dock?"),
                          localized("Do you want to keep the Orvo 3D icon on your dock? You can hide this anytime "
                                    "from the Orvo settings."),
                          {localized("Keep on Dock"), localized("Hide")});
}

// One alert serves both directions. The stored flag, false when it was never set, decides whether
// turning the correction off or on is offered, and message and button must follow the same flag.
// The flag is only read here; changing it is up to the caller. The keys are looked up exactly as
// spelled, "Turnn" included, so they have to match the translation entries letter for letter.
int64_t OVAlerts::showBalanceShiftAlert() {
    const bool issueExists = OVDefaults::sharedDefaults()->boolForKey(kIsBalanceIssueExistKey, false);
    return runCustomAlert(localized("Balance Shift Alert Title"),
                          localized(issueExists ? "Balance Shift Turnn off Alert Message"
                                                : "Balance Shift Turnn on Alert Message"),
                          {localized(issueExists ? "Turn Off" : "Turn On"), localized(kCancel)});
}

// fromSettings swaps the title and message together, but the buttons stay the same, so callers can
// treat the answer alike in both cases.
int64_t OVAlerts::showBalanceShiftDriverUpdateAlert(bool fromSettings) {
    return runCustomAlert(
        localized(fromSettings ? "Balance Shift Alert Title For Old User Message From Settings On"
                               : "Balance Shift Alert Title"),
        localized(fromSettings ? "Balance Shift Turnn on Alert For Old User Message From Settings On"
                               : "Balance Shift Turnn on Alert For Old User Message"),
        {localized("Update Driver"), localized(kCancel)});
}

// Does not run a modal loop: the answer arrives through the callback, which is moved into the
// window. The returned pointer gives the caller access to the question while it is open.
std::shared_ptr<OVCustomAlertWindowController>
OVAlerts::showCapturePermissionQuestion(std::function<void(int64_t answer)> answered) {
    auto window = customWindow("Capture Permission Question Title", localized("Capture Permission Question Message"),
                               {"Allow", "Not Now"});
    window->setAlertIconImage(ui::Image::named("SystemWide"));
    // Its own name in the desktop's window list: a question that waits beside the main window must be findable.
    window->window()->setTitle(window->alertTitle());
    window->showWithAnswer(std::move(answered));
    return window;
}

// Like the capture question it answers through the callback. The device name is formatted into the
// message here, because customWindow expects a finished description.
std::shared_ptr<OVCustomAlertWindowController>
OVAlerts::showVirtualOutputSwitchQuestion(const std::string& deviceName, std::function<void(int64_t answer)> answered) {
    auto window = customWindow("Virtual Output Switch Question Title",
                               fnd::LocalizedFormat::format(localized("Virtual Output Switch Question Message"),
                                                            fnd::Value(deviceName)),
                               {"Allow Switching", "Not Now"});
    window->setAlertIconImage(ui::Image::named("SystemWide"));
    window->window()->setTitle(window->alertTitle());
    // It comes up while the program starts, before the main window shows: at the normal level the window manager
    // stacks the main window over it, and the user sees the switch on and no reason why nothing is processed.
    window->window()->setLevel(ui::Window::kFloatingLevel);
    window->showWithAnswer(std::move(answered));
    return window;
}

// The window is returned without being run, so the caller runs it and reads the answer.
std::shared_ptr<OVCustomAlertWindowController> OVAlerts::showHideMicrophoneIndicatorAlert() {
    return customWindow("Hide Microphone Indicator Alert Title", localized("Hide Microphone Indicator Alert Message"),
                        {"Proceed", kCancel});
}

// The box is offered but its state is not stored here; the caller has to read it from the returned
// window.
std::shared_ptr<OVCustomAlertWindowController> OVAlerts::showPreventSleepAlert() {
    return customWindow("Prevent Sleep", localized("Prevent Sleep Alert"), {kOK}, std::string(kDoNotShowAgain));
}

// Fills the simpler window, where the order of the steps matters: show it first, then the title,
// description and picture, and the buttons last.
int64_t OVAlerts::OVShowMontereyMicrophoneIndicationAlert() {
    const std::string title = localized("Monterey Microphone Indication Title");
    const std::string message = localized("Monterey Microphone Indication Message");
    const std::string button = localized(kOKGotIt);
    auto window = std::make_shared<OVAlertWindowController>();
    // Showing the window loads it and creates the title field, description field and icon view
    // that the next lines use.
    window->showWindow(nullptr);
    if (!title.empty()) {
        // The colour has to be in place before setAlertTitle, which reads it while building the
        // title text.
        window->titleColor = ui::Color::rgb(0.86328125, 0.359375, 0.4765625, 1);
        window->setAlertTitle(title);
    }
    window->descriptionField->setStringValue(message);
    window->alertIconView->setImage(ui::Image::named("Error"));
    // Comes after the description on purpose: writing to descriptionField does not redo the
    // layout, but setting the buttons does, and the window then gets the height the message needs.
    window->setAlertButtons({OVAlertWindowController::Item(button)}, {});
    return window->runModal();
}

// ---- Accounts.

int64_t OVAlerts::runAccountAlert(const std::string& titleKey, const std::string& messageKey, bool offersHelp) {
    const std::string title = localized(titleKey);
    const std::string message = localized(messageKey);
    const std::string button = localized("Got it");
    auto window = std::make_shared<OVAlertWindowController>();
    window->showWindow(nullptr);
    if (!title.empty()) {
        window->titleColor = ui::Color::rgb(0.86328125, 0.359375, 0.4765625, 1);
        window->setAlertTitle(title);
    }
    window->descriptionField->setStringValue(message);
    window->alertIconView->setImage(ui::Image::named("Error"));
    std::vector<OVAlertWindowController::Item> alternates;
    if (offersHelp) {
        // Without its picture the help button still has to say what it does.
        if (auto help = ui::Image::named("Help icon")) {
            alternates.emplace_back(help);
        } else {
            alternates.emplace_back(localized("Help"));
        }
    }
    // The help button sits in the alternate row, so its tag follows the single default button and
    // is 1. An empty list leaves that row without buttons.
    window->setAlertButtons({OVAlertWindowController::Item(button)}, alternates);
    return window->runModal();
}

// Maps the tag to a return code: 0 and the closed answer both mean close, and what remains is the
// help button with tag 1, which means support.
int64_t OVAlerts::OVUserBlockedErrorNotification() {
    const int64_t tag = runAccountAlert("User Blocked Error Title", "User Blocked Error Message", true);
    // Closing the window is no request for help.
    return tag == 0 || tag == kClosedAnswer ? OVAlertButtonReturnCodeClose : OVAlertButtonReturnCodeSupport;
}

// Without a help button every way out of the alert means the same, so the tag is ignored and the
// close code is returned.
int64_t OVAlerts::OVInvalidLoginSessionErrorNotification() {
    runAccountAlert("Invalid Login Session Error Title", "Invalid Login Session Error Message", false);
    return OVAlertButtonReturnCodeClose;
}

int64_t OVAlerts::OVShowInvalidLoginSessionOnDeviceRemoval() {
    runAccountAlert("Current Device logged out Title", "Current Device logged out Message", false);
    return OVAlertButtonReturnCodeClose;
}

// ---- Settings, presets, privacy and remote control.

int64_t OVAlerts::showEqualizerProportionAlert() {
    auto window = customWindow("Equalizer will lose its proportions",
                               localized("Further movement will change frequency proportions"), {"Okay, got it"},
                               std::string("Do not warn me again"));
    window->runModal();
    return window->suppressButtonState();
}

// The callback gets the position of the button, with Replace as 0, and runs before this method
// returns. It is called for Cancel as well, so it has to tell the answers apart. Nothing is
// replaced or renamed here.
void OVAlerts::showPresetExistsAlert(const std::string& presetName, const std::function<void(int64_t)>& followUp) {
    const int64_t answer = runCustomAlert(
        localized("Warning!"),
        fnd::LocalizedFormat::format(
            localized("The preset '%@' is already exist. Would you like to replace the preset or rename?"),
            {fnd::Value(presetName)}),
        {localized("Replace"), localized("Rename"), localized(kCancel)});
    if (followUp) {
        followUp(answer);
    }
}

// Has the same shape as the question above, but the second button creates a new preset instead of
// renaming. A callback written for one should therefore not be reused for the other without
// checking that answer.
void OVAlerts::showPresetModifiedAlert(const std::string& presetName, const std::function<void(int64_t)>& followUp) {
    const int64_t answer = runCustomAlert(
        localized("Warning!"),
        fnd::LocalizedFormat::format(
            localized("You have modified '%@'. Would you like to replace the preset or create a new one?"),
            {fnd::Value(presetName)}),
        {localized("Replace"), localized("New"), localized(kCancel)});
    if (followUp) {
        followUp(answer);
    }
}

void OVAlerts::showPresetNameTakenAlert(const std::string& presetName) {
    runCustomAlert(localized("Preset already exist"),
                   fnd::LocalizedFormat::format(
                       localized("Another preset with the name '%@' already exist. Please use a different name."),
                       {fnd::Value(presetName)}),
                   {localized(kOK)});
}

// Goes through the platform's alert rather than the application's own window, and ignores the
// return code because there is just one button.
void OVAlerts::showInvalidPresetFormatAlert() {
    runSystemAlert(localized("Invalid EQ Preset Format"),
                   localized("The selected json file is not in the right EQ preset format. Please select a proper "
                             "json file of EQ preset."),
                   {localized(kOK)});
}

// No is the first button here, so 0 means keep the preset. That is the opposite of the playlist
// and song deletions, where 0 confirms.
int64_t OVAlerts::showDeletePresetAlert(const std::string& presetName) {
    return runCustomAlert(
        localized("Delete preset"),
        fnd::LocalizedFormat::format(localized("Do you want to delete the preset '%@' ?"), {fnd::Value(presetName)}),
        {localized("No"), localized("Yes")});
}

void OVAlerts::showAllPresetsDeletedAlert() {
    runCustomAlert(localized("All Presets Deleted Alert Title"), localized("All Presets Deleted Alert Message"),
                   {localized(kOK)});
}

// A factory set through setPresetsImportedAlertFactory takes over completely: it receives the
// localised description, and whatever window it makes is returned. Otherwise a plain window with
// the description and one button is built. The caller has to run or show the window in both cases.
std::shared_ptr<ui::WindowController> OVAlerts::showPresetsImportedAlert() {
    const std::string description = localized("Your Orvo 2 presets are\nsuccessfully imported.");
    if (sources().presetsImported) {
        return sources().presetsImported(description);
    }
    auto window = std::make_shared<OVCustomAlertWindowController>();
    window->setAlertDescription(description);
    window->setAlertButtonTitles({localized(kOK)});
    return window;
}

void OVAlerts::showClipAlert() {
    runCustomAlert(localized("clipAlertTitle"), localized("clipAlertMessage"), {localized(kOK)});
}

// Returned without being run, and without a box, so there is nothing to read from it besides the
// answer.
std::shared_ptr<OVCustomAlertWindowController> OVAlerts::showCrossfadeStereoOnlyAlert() {
    return customWindow(
        "Crossfade",
        localized("Please note that the crossfade will be enabled only for stereo file playback in Orvo 3D."), {kOK});
}

void OVAlerts::showHotKeyInUseAlert() {
    runCustomAlert(localized("HotKey already in use"),
                   localized("The entered key combination is already in use. Please use a different key combination."),
                   {localized(kOK)});
}

bool OVAlerts::showOptOutConfirmAlert() {
    return runCustomAlert(localized("Opt Out Sure?"), localized("Opt Out Desc"),
                          {localized("Confirm OptOut"), localized(kCancel)}) == 1;
}

bool OVAlerts::showOptInConfirmAlert() {
    return runCustomAlert(localized("Opt In Sure?"), localized("Opt In Desc"),
                          {localized("Confirm OptIn"), localized(kCancel)}) == 1;
}

int64_t OVAlerts::showRequestSentAlert() {
    return runCustomAlert(localized("Request Sent Title"), localized("Request Sent Body"), {localized("Ok")});
}

// Offers three choices in a fixed order: yes, not now and a definite no. The caller tells them
// apart by position, so reordering the buttons would change what its answers mean.
int64_t OVAlerts::OVShowPushNotificationAlert() {
    return runCustomAlert(localized("EnablePushNotificationsTitle"), localized("EnablePushNotificationsDescription"),
                          {localized("PushesYes"), localized("PushesNotNow"), localized("PushesAbsoluteNo")});
}

// The name of this computer comes from the source set through setComputerNameSource, if there is
// one, and otherwise from the detected device. A set source is final: even an empty name from it
// does not lead to the detection. If no device is found either, the name stays empty and the alert
// is still shown.
int64_t OVAlerts::OVShowRemoteInviteAlert(const std::string& invitingDeviceName) {
    std::string computer;
    if (sources().computerName) {
        computer = sources().computerName();
    } else if (auto device = OVDeviceDetecter().currentDevice()) {
        computer = device->deviceName();
    }
    // The title takes the inviting device first and this computer second, so the order of the
    // arguments has to match the placeholders of the text.
    return runCustomAlert(fnd::LocalizedFormat::format(localized("RemoteDeviceInviteTitle"),
                                                       {fnd::Value(invitingDeviceName), fnd::Value(computer)}),
                          localized("RemoteDeviceInviteMessage"),
                          {localized("RemoteAccept"), localized("RemoteReject")});
}

int64_t OVAlerts::showRemoteAppEventPermissionDeniedAlertForAppType(const std::string& applicationName) {
    const fnd::Value name(applicationName);
    return runCustomAlert(
        fnd::LocalizedFormat::format(localized("Orvo is unable to access %@."), {name}),
        fnd::LocalizedFormat::format(
            localized("As you’ve not allowed Orvo to access %@, you will not be able to control playback. To allow "
                      "the access, go to System Preferences > Security & Privacy > Privacy > Automation > Click on "
                      "checkbox '%@' under Orvo 3D > Quit & Relaunch Orvo"),
            {name, name}),
        {localized("Open System Preferences"), localized(kOKGotIt)});
}
