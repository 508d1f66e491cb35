/*
 * Runs the question about the capture way, from the launch checks to the closing of the prompt.
 * The launch step either calls its completion at once or keeps it in completion_; the prompt is
 * then filled, measured, laid out and placed over the main window, in that order. A click on the
 * box writes two stored flags, and the button reads one of them to choose between closing and
 * relaunching. The button's closing path and the window's own closing both end in dismissPrompt,
 * which hands back the kept completion and gives up the service's hold on itself.
 */
#include "app/alerts/OVMicrophoneIndicatorSwitchService.h"

#include "app/alerts/OVNoticeWindowController.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/controls/OVThemeColor.h"
#include "app/core/OVAppState.h"
#include "app/core/OVRouterBase.h"
#include "app/devices/OVTapStateUpdateService.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/mainwindow/OVRouter.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/PlatformVersion.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {

constexpr const char* kLogComponent = "alerts";
// The text column is 500 wide: 560 less the padding of 30 on both sides. kTitlebar is part of the
// height because the content view reaches under the title bar.
constexpr double kWidth = 560.0;
constexpr double kPadding = 30.0;
constexpr double kTitlebar = 28.0;
constexpr double kGap = 12.0;
constexpr double kCheckboxSize = 18.0;
constexpr double kCheckboxGap = 8.0;
constexpr double kButtonWidth = 160.0;
constexpr double kButtonHeight = 32.0;
constexpr double kOverlayCornerRadius = 5.0;

// The divisor is 256, not 255, so 255 gives 0.99609375 and not a full 1. Alpha is passed through
// unscaled.
ui::Color of256(double red, double green, double blue, double alpha) {
    return ui::Color::rgb(red / 256.0, green / 256.0, blue / 256.0, alpha);
}

std::string L(const char* key) {
    return OVNoticeWindowController::localized(key);
}

std::shared_ptr<ui::TextField> makeLabel() {
    auto label = ui::TextField::wrappingLabelWithString("");
    label->setSelectable(false);
    label->setDrawsBackground(false);
    return label;
}

ui::AttributedString styled(const std::string& text, const ui::Font& font, ui::Color color) {
    ui::ParagraphStyle paragraph;
    paragraph.setLineBreakMode(ui::LineBreakMode::ByWordWrapping);
    paragraph.setAlignment(ui::TextAlignment::Left);
    ui::TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = color;
    attributes.paragraphStyle = paragraph;
    return ui::AttributedString(text, attributes);
}

// The height a label needs for its text at `width`. Measuring 4 points narrower and adding 4 to
// the rounded height leaves room around the text: a 500 wide label is measured at 496. Empty text
// takes no height, though layoutPrompt still adds the gap beside it.
double heightOf(const ui::AttributedString& text, double width) {
    if (text.length() == 0) {
        return 0.0;
    }
    return std::ceil(text.boundingRect({width - 4, 1e6}, ui::AttributedString::kUsesLineFragmentOrigin).height()) + 4;
}

// A flag that was never stored reads as false.
bool readBool(const char* key) {
    return OVDefaults::sharedDefaults()->boolForKey(key, false);
}

void storeBool(const char* key, bool value) {
    fnd::UserDefaults::standardUserDefaults()->setBool(key, value);
}

} // namespace

ui::Color OVMicrophoneIndicatorSwitchService::titleColor() {
    return of256(255, 255, 255, 1);
}
ui::Color OVMicrophoneIndicatorSwitchService::textColor() {
    return of256(195, 201, 211, 0.87);
}
ui::Color OVMicrophoneIndicatorSwitchService::highlightOrange() {
    return of256(204, 135, 49, 1);
}
ui::Color OVMicrophoneIndicatorSwitchService::highlightRed() {
    // Pure red reads at 4.1:1 on the prompt; this red keeps the warning and reads at 5.4:1.
    return of256(255, 90, 90, 1);
}
ui::Color OVMicrophoneIndicatorSwitchService::checkboxTextColor() {
    return of256(195, 202, 212, 1);
}
ui::Color OVMicrophoneIndicatorSwitchService::relaunchFillColor() {
    return of256(39, 103, 209, 1);
}
ui::Color OVMicrophoneIndicatorSwitchService::promptBackgroundColor() {
    return of256(29, 31, 36, 1);
}

OVMicrophoneIndicatorSwitchService::OVMicrophoneIndicatorSwitchService(Environment environment)
    : ui::WindowController(std::string(kNibName)), environment_(std::move(environment)) {}

OVMicrophoneIndicatorSwitchService::~OVMicrophoneIndicatorSwitchService() {
    // Stops a pending half-hour question, so that it cannot fire once the service is gone.
    if (firstLaunchTimer_) {
        firstLaunchTimer_->invalidate();
    }
    // The overlay sits in the main window's content view, so it has to be taken out here or the
    // main window would stay dimmed after the service.
    if (backgroundView_) {
        backgroundView_->removeFromSuperview();
    }
}

// Builds the whole text in the base style first, then lays only the new colour over the matched
// range, so font and paragraph style stay the same across the highlight.
ui::AttributedString OVMicrophoneIndicatorSwitchService::highlightedText(const std::string& text,
                                                                         const std::string& highlight,
                                                                         ui::Color highlightColor) {
    ui::AttributedString shown = styled(text, OVFont::SFUITextRegularFontWithSize(14), textColor());
    // An empty highlight is ruled out before the search, because find("") would report a match at
    // 0.
    const size_t at = highlight.empty() ? std::string::npos : text.find(highlight);
    if (at == std::string::npos) {
        return shown;
    }
    // find counts UTF-8 bytes while attribute ranges count UTF-16 units. After a four-byte
    // character and a space, a match at byte 5 starts at unit 3. Converting both ends, rather than
    // reusing the byte length, keeps the range right when the highlight itself holds such
    // characters.
    const size_t start = ui::AttributedString::utf16Index(text, at);
    const size_t end = ui::AttributedString::utf16Index(text, at + highlight.size());
    ui::TextAttributes colour;
    colour.foregroundColor = highlightColor;
    shown.addAttributes(colour, {start, end - start});
    return shown;
}

// The environment's entry goes first. Without a device manager the answer is driverUnavailable,
// which the launch step treats like any other state than enabled: no prompt.
OVDeviceAccessState OVMicrophoneIndicatorSwitchService::systemwideState() const {
    if (environment_.systemwideState) {
        return environment_.systemwideState();
    }
    auto manager = OrvoDeviceManager::shared();
    return manager ? manager->isSystemwideEnabled() : OVDeviceAccessState::driverUnavailable;
}

bool OVMicrophoneIndicatorSwitchService::hasFirstLaunchTimer() const {
    return firstLaunchTimer_ && firstLaunchTimer_->isValid();
}

// Each check that fails calls the completion and returns, so the launch chain is never left
// waiting by a prompt that was not offered. Of the remaining two paths, the first launch also
// completes at once, and the other hands the completion over to the prompt.
void OVMicrophoneIndicatorSwitchService::applicationDidFinishLaunching(
    const ApplicationService::Notification& /*notification*/, Completion completion) {
    fnd::Log::info(kLogComponent, kBeginLogLine);
    const auto defaults = OVDefaults::sharedDefaults();
    // The launch right after an installation of the virtual device asks nothing; the one after it may.
    if (!defaults->enableHideMicrophoneIndicatorService()) {
        // Stored before going on, so the next launch passes this check.
        defaults->setEnabledHideMicrophoneIndicatorServiceWithState(true);
        completion();
        return;
    }
    if (defaults->isHideMicrophoneIndicatorServiceShown()) {
        completion();
        return;
    }
    // Nothing to offer when the tap is already in use, or when the platform's major version is
    // below 15: 14.6 stops here, 15.0 goes on.
    if (readBool(kShouldUseTapPlaythroughKey) || sys::PlatformVersion::current().major < kFirstTapMajorVersion) {
        completion();
        return;
    }
    // The question needs working system-wide access; a denied, undecided or unavailable state
    // skips it without marking it as shown, so a later launch can still ask.
    if (systemwideState() != OVDeviceAccessState::enabled) {
        completion();
        return;
    }
    const int64_t launchType =
        environment_.launchType ? environment_.launchType() : OVAppState::sharedAppState().launchType();
    if (launchType == OVAppState::kFirstLaunch) {
        // A first launch has enough to show; the question comes half an hour later. The timer holds the service.
        auto self = std::static_pointer_cast<OVMicrophoneIndicatorSwitchService>(shared_from_this());
        // The service owns the timer and the timer's closure owns the service, so the service
        // outlives its caller until the question is asked.
        firstLaunchTimer_ = fnd::Timer::scheduled(kFirstLaunchDelay, false, [self](fnd::Timer&) {
            // A copy on the stack keeps the service alive through the call even if the timer drops
            // its closure meanwhile.
            const auto keep = self;
            keep->showMicrophoneIndicatorPrompt();
        });
        // completion_ stays empty on this path, so closing the later prompt has no chain to
        // continue.
        completion();
        return;
    }
    // Kept before the prompt is shown, because showing it calls and clears completion_ itself when
    // there is no main window.
    completion_ = std::move(completion);
    showMicrophoneIndicatorPrompt();
}

// Builds the views without texts or useful frames. The height of 400 is provisional: setTexts
// fills the labels and layoutPrompt then sizes the window to them.
void OVMicrophoneIndicatorSwitchService::loadWindow() {
    auto shown = std::make_shared<ui::Window>(ui::Rect(0, 0, kWidth, 400), ui::Window::kTitled | ui::Window::kClosable |
                                                                               ui::Window::kFullSizeContentView);
    shown->setTitlebarAppearsTransparent(true);
    shown->setTitleVisibility(ui::Window::TitleVisibility::Hidden);
    title_ = makeLabel();
    description_ = makeLabel();
    impactDescription_ = makeLabel();
    impactList_ = makeLabel();
    settingPath_ = makeLabel();
    // Both the box and the text beside it are buttons with the same action, so a click on either
    // one switches the setting. The handler therefore cannot rely on the sender's own state.
    checkbox_ =
        ui::Button::checkboxWithTitle("", this,
                                      ui::Action("handleMicrophoneIndicatorState:",
                                                 &OVMicrophoneIndicatorSwitchService::handleMicrophoneIndicatorState));
    checkboxText_ =
        ui::Button::buttonWithTitle("", this,
                                    ui::Action("handleMicrophoneIndicatorState:",
                                               &OVMicrophoneIndicatorSwitchService::handleMicrophoneIndicatorState));
    checkboxText_->setBordered(false);
    relaunchButton_ = std::make_shared<OVSmallStrokeButton>();
    relaunchButton_->setTarget(this);
    relaunchButton_->setAction(ui::Action("handleRelaunch:", &OVMicrophoneIndicatorSwitchService::handleRelaunch));
    for (const auto& field : {title_, description_, impactDescription_, impactList_, settingPath_}) {
        shown->contentView()->addSubview(field);
    }
    shown->contentView()->addSubview(checkbox_);
    shown->contentView()->addSubview(checkboxText_);
    shown->contentView()->addSubview(relaunchButton_);
    setWindow(shown);
}

// Must run before layoutPrompt, which measures the strings set here.
void OVMicrophoneIndicatorSwitchService::setTexts() {
    ui::ParagraphStyle truncating;
    truncating.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    truncating.setAlignment(ui::TextAlignment::Left);
    ui::TextAttributes boxText;
    boxText.font = OVFont::defaultExtraLightFontWithSize(15);
    boxText.foregroundColor = checkboxTextColor();
    boxText.paragraphStyle = truncating;
    checkboxText_->setAttributedTitle(ui::AttributedString(L(kCheckboxTextKey), boxText));

    // The box starts from the stored flag as it is when the prompt appears, which after a first
    // launch is half an hour later than the launch checks.
    checkbox_->setState(0);
    if (readBool(kShouldUseTapPlaythroughKey)) {
        checkbox_->setState(1);
    }

    title_->setAttributedStringValue(styled(L(kTitleKey), OVFont::SFUITextBoldFontWithSize(17), titleColor()));
    description_->setAttributedStringValue(highlightedText(L(kMessageKey), L(kMessageHighlightKey), highlightOrange()));
    impactDescription_->setAttributedStringValue(
        highlightedText(L(kImpactMessageKey), L(kImpactMessageHighlightKey), highlightRed()));
    impactList_->setAttributedStringValue(
        styled(L(kImpactListKey), OVFont::SFUITextRegularFontWithSize(14), textColor()));
    settingPath_->setAttributedStringValue(
        styled(L(kSettingPathKey), OVFont::SFUITextRegularFontWithSize(14), textColor()));

    // The title starts as "Close"; a click on the box changes it afterwards.
    setRelaunchButtonTitle(L(kCloseKey));
    relaunchButton_->setCornerRadius(2);
    relaunchButton_->setFillColor(relaunchFillColor());
    relaunchButton_->setTextFillColor(titleColor());
    relaunchButton_->setTextNormalColor(titleColor());
}

// Measures the texts at the column width, sizes the window to their sum, then places the views
// from the bottom up, since y grows upwards. The terms in `height` and the steps of `y` must
// match: a row added to one has to be added to the other.
void OVMicrophoneIndicatorSwitchService::layoutPrompt() {
    const double width = kWidth - 2 * kPadding;
    // 500 less 18 for the box and 8 for the gap leaves 474 for its text.
    const double boxTextWidth = width - kCheckboxSize - kCheckboxGap;
    const double titleHeight = heightOf(title_->attributedStringValue(), width);
    const double descriptionHeight = heightOf(description_->attributedStringValue(), width);
    const double impactHeight = heightOf(impactDescription_->attributedStringValue(), width);
    const double listHeight = heightOf(impactList_->attributedStringValue(), width);
    const double pathHeight = heightOf(settingPath_->attributedStringValue(), width);
    // The practically unlimited width measures the text as a single line, in keeping with its
    // truncating style. The row is never lower than the box itself.
    const double boxHeight = std::max(kCheckboxSize, heightOf(checkboxText_->attributedTitle(), 1e6));
    // The parts that do not depend on text come to 174: the title bar's 28, seven gaps of 12, the
    // button's 32 and the bottom padding of 30.
    const double height = kTitlebar + titleHeight + kGap + descriptionHeight + kGap + impactHeight + kGap + listHeight +
                          kGap + pathHeight + kGap + boxHeight + kGap * 2 + kButtonHeight + kPadding;
    const auto& shown = window();
    shown->setFrame({shown->frame().minX(), shown->frame().minY(), kWidth, height});
    double y = kPadding;
    // Right-aligned: x is 560 - 30 - 160 = 370.
    relaunchButton_->setFrame({kWidth - kPadding - kButtonWidth, y, kButtonWidth, kButtonHeight});
    y += kButtonHeight + kGap * 2;
    // Centres the box in its row: in a row 24 high it sits 3 above the row's bottom.
    checkbox_->setFrame({kPadding, y + (boxHeight - kCheckboxSize) / 2, kCheckboxSize, kCheckboxSize});
    checkboxText_->setFrame({kPadding + kCheckboxSize + kCheckboxGap, y, boxTextWidth, boxHeight});
    y += boxHeight + kGap;
    settingPath_->setFrame({kPadding, y, width, pathHeight});
    y += pathHeight + kGap;
    impactList_->setFrame({kPadding, y, width, listHeight});
    y += listHeight + kGap;
    impactDescription_->setFrame({kPadding, y, width, impactHeight});
    y += impactHeight + kGap;
    description_->setFrame({kPadding, y, width, descriptionHeight});
    y += descriptionHeight + kGap;
    // The title's top edge ends up 28 below the window's top, which is the strip kept for the
    // title bar.
    title_->setFrame({kPadding, y, width, titleHeight});
}

// Fills and measures first, then places, since placing centres the prompt by its final size.
void OVMicrophoneIndicatorSwitchService::showMicrophoneIndicatorPrompt() {
    const auto& prompt = window();
    setTexts();
    layoutPrompt();
    // Registered once per service, so showing the prompt again does not make one closing count
    // twice.
    if (!willClose_) {
        willClose_ = fnd::NotificationCenter::defaultCenter().addObserver(
            ui::Window::kWillCloseNotification, prompt.get(), nullptr, [this](const auto&) { windowWillClose(); });
    }
    const bool placed = placeOverMainWindow();
    // Stored even when the prompt could not be placed, so the next launch does not ask again.
    storeBool(OVDefaults::kHideMicrohoneIndicatorPromptShown, true);
    if (placed) {
        // The prompt's buttons act on the service: it stays while the prompt is up, whoever let it go.
        keepWhileShown_ = std::static_pointer_cast<OVMicrophoneIndicatorSwitchService>(weak_from_this().lock());
    }
    // A prompt that could not be put on screen can never be closed by the user: the launch chain does not wait.
    if (!placed && completion_) {
        fnd::Log::info(kLogComponent, "the microphone indicator prompt has no main window to open over");
        // Moved out and cleared before the call: a callback that comes back into the service then
        // finds nothing left to call. The explicit null is needed because a moved-from
        // std::function has no specified content.
        Completion completion = std::move(completion_);
        completion_ = nullptr;
        completion();
    }
}

// Returns false before touching any window when there is no main window, content view or prompt.
// With no environment entry the router is asked, and it opens the main window if none exists yet.
bool OVMicrophoneIndicatorSwitchService::placeOverMainWindow() {
    std::shared_ptr<ui::Window> main;
    if (environment_.mainWindow) {
        main = environment_.mainWindow();
    } else if (auto* router = dynamic_cast<OVRouter*>(&OVRouterBase::shared())) {
        main = router->getAppWindow();
        if (!main) {
            router->showMainWindow();
            main = router->getAppWindow();
        }
    }
    const auto& prompt = window();
    if (!main || !main->contentView() || !prompt) {
        return false;
    }
    // Held weakly, so an open prompt does not keep the main window alive.
    mainWindow_ = main;
    const std::shared_ptr<ui::View>& content = main->contentView();
    backgroundView_ = std::make_shared<OVCustomBackgroundView>();
    backgroundView_->setFrame(content->bounds());
    backgroundView_->setBackgroundColor(OVThemeColor::noticeOverlay());
    backgroundView_->setCornerRadius(kOverlayCornerRadius);
    content->addSubview(backgroundView_);
    // Turned off so that the constraints below alone decide the frame; pinned to the four edges,
    // the overlay follows the content view when the main window is resized.
    backgroundView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    const std::map<std::string, ui::View*> views = {{"conView", backgroundView_.get()}};
    ui::LayoutConstraint::activateConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat("H:|-0-[conView]-0-|", 0, {}, views));
    ui::LayoutConstraint::activateConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat("V:|-0-[conView]-0-|", 0, {}, views));

    main->addChildWindow(prompt, ui::OrderingMode::Above);
    prompt->makeKeyAndOrderFront();
    prompt->setBackgroundColor(promptBackgroundColor());

    // The overlay's frame is in the content view's coordinates; converted to the window's, it can
    // be added to the window's screen origin.
    const ui::Rect r = content->convertRectToView(backgroundView_->frame(), nullptr);
    const ui::Rect m = main->frame();
    const ui::Rect p = prompt->frame();
    // Centres over the overlay. With a main window at x 100, an overlay 900 wide from its left
    // edge and the prompt 560 wide, x is 100 + 0 + 340 / 2 = 270.
    prompt->setFrameOrigin(
        {m.minX() + r.minX() + (r.width() - p.width()) * 0.5, m.minY() + r.minY() + (r.height() - p.height()) * 0.5});
    prompt->setMovable(false);
    return true;
}

// Sets the normal and the alternate title together, so the button never shows a stale text in its
// other state.
void OVMicrophoneIndicatorSwitchService::setRelaunchButtonTitle(const std::string& title) {
    ui::ParagraphStyle centred;
    centred.setAlignment(ui::TextAlignment::Center);
    centred.setLineSpacing(0);
    ui::TextAttributes attributes;
    attributes.font = OVFont::SFUITextRegularFontWithSize(16);
    attributes.foregroundColor = titleColor();
    attributes.paragraphStyle = centred;
    const ui::AttributedString text(title, attributes);
    relaunchButton_->setAttributedTitle(text);
    relaunchButton_->setAttributedAlternateTitle(text);
}

// Flips the stored flag rather than reading the sender, then brings the button, the close box and
// the check box into line with the result.
void OVMicrophoneIndicatorSwitchService::handleMicrophoneIndicatorState(ActionTarget* /*sender*/) {
    const bool wasOn = readBool(kShouldUseTapPlaythroughKey);
    const bool on = !wasOn;
    // Both flags are written before any notification goes out, so an observer that reads them sees
    // the new way. handleRelaunch decides by the first of them.
    storeBool(kUserActionStateUseTapPlaythroughKey, on);
    storeBool(kShouldUseTapPlaythroughKey, on);
    ui::View* closeButton = window()->standardWindowButton(ui::Window::ButtonKind::Close);
    if (on) {
        // A switched capture way takes a relaunch; the prompt stays until the user has it.
        if (closeButton) {
            closeButton->setHidden(true);
        }
        setRelaunchButtonTitle(L(kQuitAndRelaunchKey));
        fnd::NotificationCenter::defaultCenter().post(
            OVTapStateUpdateService::kPlaythroughApproachDidChangeNotification);
    } else {
        // Back to the virtual device's input: nothing to relaunch for, so the button only closes and says so, whatever
        // the access state. Only a running processing hears of the change.
        if (closeButton) {
            closeButton->setHidden(false);
        }
        setRelaunchButtonTitle(L(kCloseKey));
        if (systemwideState() == OVDeviceAccessState::enabled) {
            fnd::NotificationCenter::defaultCenter().post(
                OVTapStateUpdateService::kPlaythroughApproachDidChangeNotification);
        }
    }
    // Set from the flag: a click on the text leaves the box's own state behind.
    checkbox_->setState(on ? 1 : 0);
    storeBool(kShouldUseTapPlaythroughKey, on);
}

// Decides by the stored user action, not by the button's title. Unless the box has switched the
// tap on, the button just closes the prompt.
void OVMicrophoneIndicatorSwitchService::handleRelaunch(ActionTarget* /*sender*/) {
    if (!readBool(kUserActionStateUseTapPlaythroughKey)) {
        dismissPrompt();
        return;
    }
    OVAppState::sharedAppState().relaunchApp();
}

// The closing of the window by its close box arrives here, so it cleans up just as the button
// does.
void OVMicrophoneIndicatorSwitchService::windowWillClose() {
    dismissPrompt();
}

// May run more than once: a second call finds the self-hold and the completion already taken, and
// calls nothing again.
void OVMicrophoneIndicatorSwitchService::dismissPrompt() {
    // Released when this returns, which may end the service.
    const std::shared_ptr<OVMicrophoneIndicatorSwitchService> keep = std::move(keepWhileShown_);
    // Asking for window() would load the prompt, so a service that never showed one is left alone.
    if (isWindowLoaded()) {
        const auto& prompt = window();
        prompt->orderOut();
        // The main window may have gone while the prompt was open; then there is no parent to
        // detach from.
        if (auto main = mainWindow_.lock()) {
            main->removeChildWindow(prompt.get());
        }
    }
    if (backgroundView_) {
        backgroundView_->removeFromSuperview();
    }
    fnd::Log::info(kLogComponent, kEndLogLine);
    if (completion_) {
        // Comes last, when prompt and overlay are already away, so the next launch step starts
        // with a clear main window. Cleared before the call so that it runs once.
        Completion completion = std::move(completion_);
        completion_ = nullptr;
        completion();
    }
}
