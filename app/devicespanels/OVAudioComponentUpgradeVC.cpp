/*
 * Builds the upgrade screen in code, fills it with localised texts and runs one installation
 * attempt at a time. The views are laid out first, then filled at load, and the Install Later
 * button is shown or hidden at each appearance. The installer pointer doubles as the attempt's
 * state: it is set by the Install tap and emptied by the first report, and both buttons ignore
 * taps in between. Success stores the result and presents the restart screen; cancelling that
 * leads to the caution screen, and continuing closes the install window through the delegate.
 */
#include "app/devicespanels/OVAudioComponentUpgradeVC.h"

#include "app/controls/OVFont.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/controls/OVSmoothColorBorderView.h"
#include "app/core/OVAppInfo.h"
#include "app/core/OVServiceLocator.h"
#include "app/devices/OVDeviceInstallationManager.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devicespanels/OVConfiguredPage.h"
#include "app/devicespanels/OVInstallWindowStyle.h"
#include "app/devicespanels/OVRestartViewController.h"
#include "app/director/OVOrvoHelperCommunicator.h"
#include "app/mainwindow/OVAnalyticsManager.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/PlatformVersion.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TextViewDelegate.h"
#include "platform/ui/Window.h"

namespace {

using Style = OVInstallWindowStyle;

constexpr const char* kTitleKey = "Upgrade Orvo Audio Component";
constexpr const char* kMessageKey = "Orvo Audio Component Upgrade Message";
// Keys, not the phrases themselves: their localised values are searched for in the localised
// message, so each language has to use its own phrase word for word in its sentence.
constexpr const char* kHighlightKeys[] = {"Orvo audio component", "upgraded"};
constexpr const char* kRestartMessageKey = "This installation requires restarting your Mac";
constexpr const char* kHelpKey = "Upgrade Screen Help String";
constexpr const char* kHelpLinkKey = "article.";
constexpr const char* kInstallKey = "Install";
constexpr const char* kInstallLaterKey = "Install Later";
// This and the next are names of stored settings; changing the text would leave values that were
// already saved unread.
constexpr const char* kInstallationCompleted = "InstallationCompleted";
constexpr const char* kInstallationSuccessScreenShown = "InstallationSuccessScreenShown";
constexpr const char* kVendorNameProperty = "Vendor Name";
constexpr const char* kAppVersionProperty = "App Version";
// From this platform version on the restart notice is not shown.
constexpr int64_t kNoRestartNoticeMajorVersion = 13;

constexpr ui::Color kMessageGrey = Style::rgb256(134, 140, 151);
constexpr ui::Color kHighlightBlue = Style::rgb256(50, 127, 255);

// Layout, top-down in the flipped content view.
constexpr double kMargin = 50;
// Each block has to start below the end of the one before: the title covers 40 to 70, the message
// 88 to 178, the restart notice 186 to 208, Install 222 to 260, Install Later 268 to 292 and the
// help box 318 to 380. The tops are fixed, so a hidden block leaves its gap.
constexpr double kTitleTop = 40;
constexpr double kTitleHeight = 30;
constexpr double kMessageTop = 88;
constexpr double kMessageHeight = 90;
constexpr double kRestartTop = 186;
constexpr double kRestartHeight = 22;
constexpr double kInstallWidth = 160;
constexpr double kInstallHeight = 38;
constexpr double kInstallTop = 222;
constexpr double kLaterWidth = 120;
constexpr double kLaterHeight = 24;
constexpr double kLaterTop = 268;
constexpr double kHelpTop = 318;
constexpr double kHelpHeight = 62;
constexpr double kHelpInset = 10;

// Puts the origin at the top left with y growing downwards. In an unflipped view the constants
// above would place the title near the bottom.
class FlippedView : public ui::View {
public:
    using ui::View::View;
    bool isFlipped() const override { return true; }
};

// The UTF-16 range of the first occurrence of `phrase` in `text`, or nothing.
std::optional<ui::AttributedString::Range> firstOccurrence(const std::string& text, const std::string& phrase) {
    // find() reports an empty phrase at position 0, so it is turned away first and no range of
    // zero length is returned.
    const size_t at = phrase.empty() ? std::string::npos : text.find(phrase);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    // find() counts UTF-8 bytes, while attributed strings count UTF-16 units. In "you’re upgraded"
    // the curly apostrophe takes three bytes but one unit, so "upgraded" is found at byte 9 and
    // its range starts at 7. The length is the difference of two converted ends, which keeps it
    // right for phrases that are not plain ASCII.
    const size_t location = ui::AttributedString::utf16Index(text, at);
    return ui::AttributedString::Range{location, ui::AttributedString::utf16Index(text, at + phrase.size()) - location};
}

ui::ParagraphStyle centred() {
    ui::ParagraphStyle style;
    style.setAlignment(ui::TextAlignment::Center);
    return style;
}

} // namespace

// Every link of the hint goes through the configured-page check, never straight to the desktop.
class OVAudioComponentUpgradeVC::LinkDelegate : public ui::TextViewDelegate {
public:
    bool textViewClickedOnLink(ui::TextView&, const std::string& link, size_t) override {
        OVConfiguredPage::open(link);
        return true;
    }
};

void OVAudioComponentUpgradeVC::addToStoryboard(ui::Storyboard& storyboard) {
    // Only registers a factory: no controller exists until the scene is asked for. It must be made
    // by make_shared, because starting an installation calls shared_from_this().
    storyboard.addScene(kSceneIdentifier, [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
        return std::make_shared<OVAudioComponentUpgradeVC>();
    });
}

OVAudioComponentUpgradeVC::OVAudioComponentUpgradeVC() : linkDelegate_(std::make_unique<LinkDelegate>()) {}

OVAudioComponentUpgradeVC::~OVAudioComponentUpgradeVC() {
    // The text view has only a plain pointer to the link delegate, which dies with this
    // controller. Should the view hierarchy keep the text view longer, a click must not reach a
    // destroyed object.
    if (helpTextView) {
        helpTextView->setDelegate(nullptr);
    }
}

// ---- The scene.

void OVAudioComponentUpgradeVC::loadView() {
    auto root = std::make_shared<FlippedView>(ui::Rect{0, 0, kWidth, kHeight});
    const double textWidth = kWidth - 2 * kMargin;

    // The labels start empty and get their text at load. Members such as this title are locked
    // before use, so it is the root view that keeps them alive, not the controller.
    auto title = ui::TextField::labelWithString("");
    title->setFrame({kMargin, kTitleTop, textWidth, kTitleHeight});
    root->addSubview(title);
    titleMessage = title;

    auto message = std::make_shared<ui::TextView>(ui::Rect{kMargin, kMessageTop, textWidth, kMessageHeight});
    message->setEditable(false);
    message->setSelectable(false);
    message->setDrawsBackground(false);
    root->addSubview(message);
    descriptionTextView = message;

    auto restart = ui::TextField::labelWithString("");
    restart->setFrame({kMargin, kRestartTop, textWidth, kRestartHeight});
    restart->setAlignment(ui::TextAlignment::Center);
    root->addSubview(restart);
    restartMessageLabel = restart;

    auto install = std::make_shared<OVSmallStrokeButton>(
        ui::Rect{(kWidth - kInstallWidth) / 2, kInstallTop, kInstallWidth, kInstallHeight});
    install->setTarget(this);
    install->setAction(ui::Action("installButtonTapped:", &OVAudioComponentUpgradeVC::installButtonTapped));
    root->addSubview(install);
    installButton = install;

    auto later = std::make_shared<OVSmallStrokeButton>(
        ui::Rect{(kWidth - kLaterWidth) / 2, kLaterTop, kLaterWidth, kLaterHeight});
    later->setTarget(this);
    later->setAction(ui::Action("installLaterButtonTapped:", &OVAudioComponentUpgradeVC::installLaterButtonTapped));
    root->addSubview(later);
    installLaterButton = later;

    // Added before the help text, so that the border view lies behind it.
    auto frame = std::make_shared<OVSmoothColorBorderView>(ui::Rect{kMargin, kHelpTop, textWidth, kHelpHeight});
    root->addSubview(frame);
    helpBackgroundView = frame;
    // The text sits 10 inside the border view on every side, which leaves 42 of its height of 62.
    auto help = std::make_shared<ui::TextView>(ui::Rect{kMargin + kHelpInset, kHelpTop + kHelpInset,
                                                        textWidth - 2 * kHelpInset, kHelpHeight - 2 * kHelpInset});
    help->setEditable(false);
    help->setSelectable(false);
    help->setDrawsBackground(false);
    help->setDelegate(linkDelegate_.get());
    root->addSubview(help);
    helpTextView = help;

    setView(root);
}

void OVAudioComponentUpgradeVC::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // The view may not be in a window yet when it loads; centring is then skipped.
    if (ui::Window* window = view()->window()) {
        window->center();
    }
    setupTitleAndMessage();
    setupHelpText();
    setupButtons();
}

void OVAudioComponentUpgradeVC::viewWillAppear() {
    ui::ViewController::viewWillAppear();
    if (ui::Window* window = view()->window()) {
        applyInstallWindowStyle(*window);
    }
    // The flag is read at each appearance, not at load, so a change made before the screen is
    // shown again still takes effect.
    if (auto later = installLaterButton.lock()) {
        later->setHidden(isUpgradeMandatory_);
    }
}

void OVAudioComponentUpgradeVC::setupTitleAndMessage() {
    if (auto title = titleMessage.lock()) {
        ui::TextAttributes attributes;
        attributes.font = OVFont::defaultExtraLightFontWithSize(20);
        attributes.foregroundColor = Style::kTextWhite;
        attributes.paragraphStyle = centred();
        title->setAttributedStringValue(ui::AttributedString(Style::localized(kTitleKey), attributes));
    }
    if (descriptionTextView) {
        ui::ParagraphStyle style = centred();
        style.setMaximumLineHeight(22);
        style.setLineSpacing(8);
        ui::TextAttributes base;
        base.font = OVFont::defaultExtraLightFontWithSize(16);
        base.foregroundColor = kMessageGrey;
        base.paragraphStyle = style;
        const std::string message = Style::localized(kMessageKey);
        ui::AttributedString text(message, base);
        // Carries only a font and a colour, as centring and line spacing come from the base
        // attributes. The ranges are searched in the same string that the text was built from, so
        // they fit it.
        ui::TextAttributes highlight;
        highlight.font = OVFont::defaultRegularFontWithSize(16);
        highlight.foregroundColor = kHighlightBlue;
        for (const char* key : kHighlightKeys) {
            if (const auto range = firstOccurrence(message, Style::localized(key))) {
                text.addAttributes(highlight, *range);
            }
        }
        descriptionTextView->setAttributedString(text);
    }
    if (auto restart = restartMessageLabel.lock()) {
        restart->setStringValue(Style::localized(kRestartMessageKey));
        restart->setFont(OVFont::defaultExtraLightFontWithSize(16));
        restart->setTextColor(Style::kTextWhite);
        restart->setHidden(sys::PlatformVersion::current().major >= kNoRestartNoticeMajorVersion);
    }
}

void OVAudioComponentUpgradeVC::setupHelpText() {
    if (helpTextView) {
        ui::ParagraphStyle style = centred();
        style.setMaximumLineHeight(16);
        style.setLineSpacing(4);
        style.setLineBreakMode(ui::LineBreakMode::ByWordWrapping);
        ui::TextAttributes attributes;
        attributes.foregroundColor = Style::kTextWhite;
        attributes.font = OVFont::defaultRegularFontWithSize(13);
        attributes.paragraphStyle = style;
        attributes.backgroundColor = ui::Color::clear();
        const std::string help = Style::localized(kHelpKey);
        ui::AttributedString text(help, attributes);
        // If the localised help does not contain the link word, the help is still shown, just
        // without a link.
        if (const auto range = firstOccurrence(help, Style::localized(kHelpLinkKey))) {
            ui::TextAttributes link;
            // A click on this address arrives at the link delegate above, which hands it to the
            // configured-page check.
            link.link = OVConfiguredPage::audioComponentTroubleshootingArticle();
            link.font = OVFont::defaultItalicFontWithSize(13);
            text.addAttributes(link, *range);
        }
        // The look of links is set on the view, apart from the text's own attributes; here it is
        // white with a white underline, so a link matches the words around it.
        ui::TextAttributes linkLook;
        linkLook.foregroundColor = Style::kTextWhite;
        linkLook.underlineStyle = ui::TextAttributes::kUnderlineStyleSingle;
        linkLook.underlineColor = Style::kTextWhite;
        helpTextView->setLinkTextAttributes(linkLook);
        helpTextView->setAttributedString(text);
        // The text is filled in even when it stays hidden. The flag is read when this method runs,
        // at load, and the border view follows it so that no empty box remains.
        helpTextView->setHidden(!shouldShowBlogLink_);
    }
    if (auto frame = helpBackgroundView.lock()) {
        frame->setHidden(!shouldShowBlogLink_);
    }
}

void OVAudioComponentUpgradeVC::setupButtons() {
    if (auto install = installButton.lock()) {
        Style::styleButton(*install, Style::centredTitle(Style::localized(kInstallKey), Style::kTextWhite,
                                                         OVFont::defaultRegularFontWithSize(16)));
    }
    if (auto later = installLaterButton.lock()) {
        later->setAttributedTitle(Style::centredTitle(Style::localized(kInstallLaterKey), Style::kTextWhite,
                                                      OVFont::defaultRegularFontWithSize(12), Style::kTextWhite));
        // With stroke and fill both clear, nothing but the title of this button is visible.
        later->setStrokeColor(ui::Color::clear());
        later->setFillColor(ui::Color::clear());
        later->setHighlighted(false);
    }
}

// ---- Actions.

void OVAudioComponentUpgradeVC::installButtonTapped(ui::ActionTarget*) {
    // A second tap would replace the manager while its installation is still under way.
    if (deviceInstaller_) {
        return;
    }
    // Registers the multi-channel default when the key is absent; the installer reads the choice itself.
    OVDefaults::sharedDefaults()->boolForKey(OrvoDeviceManager::kIsMultiChannelDriver, true);
    // Sent for each accepted tap, before anything is known of the result, so it counts attempts
    // and not finished installations.
    OVAnalyticsManager::sharedManager()->trackWithEvent(
        kInstallEvent, fnd::Dictionary{{kVendorNameProperty, fnd::Value(OVConfig::resellerName())},
                                       {kAppVersionProperty, fnd::Value(OVAppInfo::applicationVersionString())}});
    // Set before the installation starts because the success report is ignored while this is
    // empty; a report that came from inside performInstallation() would otherwise be lost.
    deviceInstaller_ = std::make_shared<OVDeviceInstallationManager>(OVDeviceInstallationType::inApp);
    // shared_from_this() throws if no shared_ptr owns the controller.
    deviceInstaller_->setDelegate(std::static_pointer_cast<OVAudioComponentUpgradeVC>(shared_from_this()));
    OrvoDeviceManager::shared()->setInstalledDriverVersion();
    // Comes before the start on purpose: a report during the call below turns the buttons on
    // again, and disabling them afterwards would leave them dead with no attempt running.
    setButtonsEnabled(false);
    deviceInstaller_->performInstallation();
}

void OVAudioComponentUpgradeVC::installLaterButtonTapped(ui::ActionTarget*) {
    // The window stays open while an installation is running, so that its report still finds this
    // screen.
    if (deviceInstaller_) {
        return;
    }
    if (auto owner = delegate_.lock()) {
        owner->closeInstallWindow();
    }
}

// ---- The installation manager's reports.

bool OVAudioComponentUpgradeVC::endAttempt() {
    // With no attempt running there is nothing to end; the false result lets a caller drop a late
    // or repeated report.
    if (!deviceInstaller_) {
        return false;
    }
    // The report comes from inside the manager: it is released on the next turn of the main queue, after its own
    // call has returned.
    fnd::DispatchQueue::main()->async([manager = std::move(deviceInstaller_)] {});
    // The move has already emptied the pointer. The assignment spells out the state that the taps
    // and reports test for.
    deviceInstaller_ = nullptr;
    // Enabled after every kind of outcome, so the user can start another attempt.
    setButtonsEnabled(true);
    return true;
}

void OVAudioComponentUpgradeVC::deviceInstallationDidSucceeded() {
    if (!deviceInstaller_) {
        return;
    }
    // Has to be read first, because endAttempt() gives the manager away and leaves the pointer
    // empty.
    const OVDeviceInstallerState state = deviceInstaller_->installerState();
    // endAttempt() stands first in the condition so that it runs whatever the state is. A report
    // with any other state thus still frees the buttons, but stores nothing and shows no restart
    // screen.
    if (!endAttempt() ||
        (state != OVDeviceInstallerState::succeeded && state != OVDeviceInstallerState::succeededWithError)) {
        return;
    }
    const auto& manager = OrvoDeviceManager::shared();
    OVServiceLocator::sharedServiceLocator().orvoDefaults()->setPreviousInstalledDriverVersion(
        manager->existingDriverVersion());
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    defaults->setBool(kInstallationCompleted, true);
    // The helper communicator may be absent; launching at login is then left as it is and the rest
    // goes on.
    if (auto helper = OVServiceLocator::sharedServiceLocator().serviceFinder().helperCommunicator()) {
        helper->setlaunchAtlogin(true);
    }
    // Overwrites a true that an earlier installation may have left. All these settings are written
    // before the restart screen appears, so they hold whatever the user chooses there.
    defaults->setBool(kInstallationSuccessScreenShown, false);
    presentRestartScreen();
}

// Shows no message of its own: the window stays, with its buttons enabled for another try. A
// cancelled attempt ends the same way.
void OVAudioComponentUpgradeVC::deviceInstallationDidFailed() {
    endAttempt();
}

void OVAudioComponentUpgradeVC::deviceInstallationDidCancelled() {
    endAttempt();
}

void OVAudioComponentUpgradeVC::setButtonsEnabled(bool enabled) {
    // Locking both buttons up front keeps them alive through the loop; one that is already gone
    // comes out null and is skipped.
    for (const auto& button : {installButton.lock(), installLaterButton.lock()}) {
        if (button) {
            button->setEnabled(enabled);
        }
    }
}

// ---- The restart and caution screens.

void OVAudioComponentUpgradeVC::presentRestartScreen() {
    auto restart = OVRestartViewController::instantiate(OVScreenType::eRestart);
    // Without the screen the method just returns; the installation remains recorded as completed.
    if (!restart) {
        return;
    }
    // Kept because dismissing the screen and moving on to the caution screen both work on this
    // pointer.
    restartController_ = restart;
    restart->setDelegate(this);
    presentViewControllerAsModalWindow(restart);
}

void OVAudioComponentUpgradeVC::presentCautionScreen() {
    // The caution screen only ever follows a screen that was presented before it.
    if (!restartController_) {
        return;
    }
    // The screen on show is taken down before its successor is made, so the two are not presented
    // together.
    dismissShownScreen();
    auto caution = OVRestartViewController::instantiate(OVScreenType::eAlert);
    if (!caution) {
        return;
    }
    // Lets go of the previous screen while its cancel action may still be running; the copy queued
    // by dismissShownScreen() keeps it alive until then.
    restartController_ = caution;
    caution->setDelegate(this);
    presentViewControllerAsModalWindow(caution);
}

void OVAudioComponentUpgradeVC::dismissShownScreen() {
    if (restartController_) {
        // The screen asked from inside its own action: it stays alive until that has returned.
        fnd::DispatchQueue::main()->async([shown = restartController_] {});
        // Detached before it is dismissed, so that nothing it does while closing can call back
        // into this controller.
        restartController_->setDelegate(nullptr);
        dismissViewController(restartController_);
    }
}

// Cancelling does not close anything for good: the user is first told what skipping the restart
// can mean.
void OVAudioComponentUpgradeVC::restartScreenDidCancel() {
    presentCautionScreen();
}

void OVAudioComponentUpgradeVC::restartScreenDidLoad() {
    // The install window is only ordered out once a restart or caution screen has loaded; it is
    // closed when the user continues.
    if (auto owner = delegate_.lock()) {
        owner->orderOutInstallWindow();
    }
}

void OVAudioComponentUpgradeVC::restartScreenDidContinue() {
    // Both screens report here, as they share this delegate. The modal screen goes first and the
    // install window that it came from after it. The locked owner stays alive across both calls,
    // even if closing the window drops other references to it.
    dismissShownScreen();
    if (auto owner = delegate_.lock()) {
        owner->fadeOutInstallWindow();
        owner->closeInstallWindow();
    }
}
