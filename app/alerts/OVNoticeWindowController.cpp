/*
 * Builds, places and closes the small card windows that notices appear in. Showing has two stages:
 * layout and opacity are settled at once, then the slide-in is queued on the main queue and
 * measures the window as it finds it. Closing sets a one-way flag before the owner's callback
 * runs, so a slide-in still queued or waiting for a closed notice does nothing. Two function-local
 * statics are shared by the notices: the source of the main window, which decides the display, and
 * the status menu's state, which holds new notices back while the menu is open.
 */
#include "app/alerts/OVNoticeWindowController.h"

#include "app/alerts/OVNoticeWindow.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVSmallStrokeButton.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// Handed out by reference so that setMainWindowSource can replace it. Until then the function is
// empty, and calling an empty std::function throws, so callers must test it first.
std::function<std::shared_ptr<ui::Window>()>& mainWindowSource() {
    static std::function<std::shared_ptr<ui::Window>()> source;
    return source;
}

// Above ordinary windows, below menus: where the notices stand while the status menu is open.
constexpr int kBeneathMenusLevel = ui::Window::kStatusLevel;

// Waiting notices are held weakly: one that its owner drops in the meantime is not kept alive, and
// its expired entry is skipped when the menu closes.
struct StatusMenuState {
    bool open = false;
    std::vector<std::weak_ptr<OVNoticeWindowController>> waiting;
};

StatusMenuState& statusMenu() {
    static StatusMenuState state;
    return state;
}

// A label draws its text a little inside its frame.
constexpr double kLabelPadding = 4.0;
// Only a provisional height for building the window; setContentHeight replaces it once the texts
// have been measured.
constexpr double kInitialHeight = 100.0;

// Rounds each number to a whole one for the log, so 1570.4 is written as 1570.
std::string describe(double x, double y, double w, double h) {
    auto number = [](double v) { return std::to_string(static_cast<long long>(std::lround(v))); };
    return "(" + number(x) + ", " + number(y) + ", " + number(w) + " x " + number(h) + ")";
}

} // namespace

// The channels are whole steps of 1/256: 25, 27 and 31. The white below is 255 in each channel,
// the blue 27, 114 and 255.
ui::Color OVNoticeWindowController::cardColor() {
    return ui::Color::rgb(0.09765625, 0.10546875, 0.12109375, 1.0);
}

ui::Color OVNoticeWindowController::noticeWhite(double alpha) {
    return ui::Color::rgb(0.99609375, 0.99609375, 0.99609375, alpha);
}

ui::Color OVNoticeWindowController::noticeBlue() {
    return ui::Color::rgb(0.10546875, 0.4453125, 0.99609375, 1.0);
}

OVNoticeWindowController::OVNoticeWindowController(std::string windowNibName)
    : ui::WindowController(std::move(windowNibName)) {}

OVNoticeWindowController::~OVNoticeWindowController() = default;

// The card must exist before buildContent adds views to it. The window is handed to the base class
// last, so buildContent should work on the card it receives and not ask for the window.
void OVNoticeWindowController::loadWindow() {
    auto window = std::make_shared<OVNoticeWindow>(ui::Rect(0, 0, kCardWidth, kInitialHeight));
    card_ = std::make_shared<OVCustomBackgroundView>(ui::Rect(0, 0, kCardWidth, kInitialHeight));
    window->setContentView(card_);
    buildContent(*card_);
    setWindow(window);
}

// Needs the card and the subclass's views from loadWindow, which is why the texts are set up here
// and not while building. The window itself is clear and not opaque, so that what lies behind it
// shows around the card's rounded corners.
void OVNoticeWindowController::windowDidLoad() {
    ui::WindowController::windowDidLoad();
    card_->setBackgroundColor(cardColor());
    card_->setNeedsDisplay(true);
    card_->setUseCorneredLayer(true);
    card_->setNeedsDisplay(true);
    const auto& shown = window();
    shown->setLevel(ui::Window::kScreenSaverLevel);
    shown->setBackgroundColor(ui::Color::clear());
    shown->setOpaque(false);
    setUpTexts();
}

void OVNoticeWindowController::prepareWindowForShowing() {
    const auto& shown = window();
    layoutNotice();
    shown->contentView()->layoutSubtreeIfNeeded();
    shown->setAlphaValue(1.0);
}

// The block holds a strong reference, so the notice lives at least until the slide-in has run,
// even if its owner lets go first. If it closes before then, slideInNotice returns early.
void OVNoticeWindowController::queueSlideIn() {
    auto self = std::static_pointer_cast<OVNoticeWindowController>(shared_from_this());
    fnd::DispatchQueue::main()->async([self] { slideInNotice(self); });
}

void OVNoticeWindowController::showNotice() {
    prepareWindowForShowing();
    queueSlideIn();
}

void OVNoticeWindowController::hideNotice() {
    if (closed_) {
        return;
    }
    // A notice can be closed before its window was ever loaded; the check keeps closing from
    // touching a window that was not built.
    if (isWindowLoaded()) {
        window()->animator().setAlphaValue(0.0);
    }
    finishClose();
}

void OVNoticeWindowController::finishClose() {
    if (closed_) {
        return;
    }
    // Set before the callback, so that an owner calling hideNotice or finishClose from inside it
    // returns at once instead of closing twice.
    closed_ = true;
    if (isWindowLoaded()) {
        window()->orderOut();
    }
    // The owner may drop its last reference to this notice in the callback.
    auto keepAlive = shared_from_this();
    // The callback is moved into a local before it is called, so it runs at most once and stays
    // intact even if the member is changed while it runs.
    if (auto didClose = std::move(noticeDidClose_)) {
        didClose();
    }
}

ui::Rect OVNoticeWindowController::noticeScreenFrame() {
    const std::vector<ui::Screen> screens = ui::Screen::screens();
    // Without any display the result is a default rectangle; the first listed display otherwise
    // serves as the primary one.
    if (screens.empty()) {
        return {};
    }
    const ui::Rect primary = screens.front().frame();
    const auto& source = mainWindowSource();
    const std::shared_ptr<ui::Window> mainWindow = source ? source() : nullptr;
    if (!mainWindow) {
        return primary;
    }
    const std::optional<ui::Screen> screen = mainWindow->screen();
    // A main window that is on no display, or on one numbered 0, counts as having no display of
    // its own.
    if (!screen || screen->screenNumber() == 0) {
        return primary;
    }
    // The frame is taken from the current list by display number; a display no longer listed falls
    // back to the primary one.
    for (const ui::Screen& listed : screens) {
        if (listed.screenNumber() == screen->screenNumber()) {
            return listed.frame();
        }
    }
    return primary;
}

void OVNoticeWindowController::setMainWindowSource(std::function<std::shared_ptr<ui::Window>()> source) {
    mainWindowSource() = std::move(source);
}

void OVNoticeWindowController::setStatusMenuOpen(bool open) {
    StatusMenuState& state = statusMenu();
    // Repeated calls with the same value change nothing, so the waiting notices are released only
    // when the menu goes from open to closed.
    if (state.open == open) {
        return;
    }
    // Must be stored before the waiting notices are released below: slideInNotice reads it and
    // would put them straight back in the queue.
    state.open = open;
    if (auto application = ui::Application::sharedPointer()) {
        for (ui::Window* window : application->windows()) {
            // The application's other windows keep their level; only notice windows are moved.
            if (dynamic_cast<OVNoticeWindow*>(window)) {
                window->setLevel(open ? kBeneathMenusLevel : ui::Window::kScreenSaverLevel);
            }
        }
    }
    if (!open) {
        // The list is emptied before the loop, so a notice added during it goes into a fresh list
        // and does not disturb the iteration.
        for (const auto& weak : std::exchange(state.waiting, {})) {
            slideInNotice(weak.lock());
        }
    }
}

bool OVNoticeWindowController::isStatusMenuOpen() {
    return statusMenu().open;
}

void OVNoticeWindowController::slideInNotice(const std::shared_ptr<OVNoticeWindowController>& notice) {
    // Covers a waiting notice that has expired, a window that was never loaded and a notice closed
    // between queueing and now.
    if (!notice || !notice->isWindowLoaded() || notice->hasClosed()) {
        return;
    }
    if (statusMenu().open) {
        statusMenu().waiting.push_back(notice);
        return;
    }
    const auto& shown = notice->window();
    const ui::Rect screen = noticeScreenFrame();
    const double w = shown->frame().width();
    const double h = shown->frame().height();
    // Screen coordinates grow upwards, so the top margin is subtracted from the top edge. On a
    // 1920 x 1080 display at the origin, a 320 x 150 notice rests at x = 1920 - 350 = 1570 and y =
    // 1080 - 190 = 890.
    const double x = screen.minX() + screen.width() - (w + kRightMargin);
    const double y = screen.minY() + screen.height() - (h + kTopMargin);
    // The start is one window width to the right of the resting place, 1890 in that example. It is
    // set without animation, so that only the move to x is animated.
    shown->setFrame({x + w, y, w, h});
    shown->makeKeyAndOrderFront();
    shown->animator().setFrame({x, y, w, h});
    // Where a notice settles is what a user without the screen at hand (or a support log) can check.
    fnd::Log::info("alerts", "notice " + std::to_string(shown->windowNumber()) + " slides in to " + describe(x, y, w, h) +
                                 " on a screen at " +
                                 describe(screen.minX(), screen.minY(), screen.width(), screen.height()));
}

void OVNoticeWindowController::styleNoticeButton(OVSmallStrokeButton& button, const std::string& titleKey) {
    ui::ParagraphStyle paragraph;
    paragraph.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    ui::TextAttributes attributes;
    attributes.foregroundColor = noticeWhite(1.0);
    attributes.font = OVFont::defaultExtraLightFontWithSize(13);
    attributes.paragraphStyle = paragraph;
    ui::AttributedString title(localized(titleKey), attributes);
    // Copied from the first style so that truncation is kept: adding the paragraph attribute over
    // the whole title replaces the earlier style rather than merging with it.
    ui::ParagraphStyle centred = paragraph;
    centred.setAlignment(ui::TextAlignment::Center);
    ui::TextAttributes alignment;
    alignment.paragraphStyle = centred;
    title.addAttributes(alignment, {0, title.length()});
    button.setAttributedTitle(title);
    button.setStrokeColor(noticeWhite(0.6));
    button.setFillColor(noticeBlue());
    button.setCornerRadius(2.0);
}

std::string OVNoticeWindowController::localized(const std::string& key) {
    return fnd::Bundle::main()->localizedString(key, "");
}

ui::AttributedString OVNoticeWindowController::labelText(const std::string& text, double whiteAlpha,
                                                         const ui::Font& font, double maximumLineHeight) {
    ui::ParagraphStyle paragraph;
    paragraph.setLineBreakMode(ui::LineBreakMode::ByWordWrapping);
    paragraph.setAlignment(ui::TextAlignment::Left);
    paragraph.setLineSpacing(0);
    paragraph.setParagraphSpacing(0);
    paragraph.setMaximumLineHeight(maximumLineHeight);
    ui::TextAttributes attributes;
    attributes.foregroundColor = noticeWhite(whiteAlpha);
    attributes.font = font;
    attributes.paragraphStyle = paragraph;
    return ui::AttributedString(text, attributes);
}

std::shared_ptr<ui::TextField> OVNoticeWindowController::makeLabel() {
    auto label = ui::TextField::wrappingLabelWithString("");
    label->setSelectable(false);
    label->setDrawsBackground(false);
    return label;
}

// Measures at the width left inside the label's padding, with a height too large to limit the
// wrapping. At width 288 the text wraps at 284, and a measured height of 27.3 gives 28 + 4 = 32.
// Empty text takes no height, not even the padding.
double OVNoticeWindowController::textHeight(const ui::AttributedString& text, double width) {
    if (text.length() == 0) {
        return 0.0;
    }
    return std::ceil(text.boundingRect({width - kLabelPadding, 1e6}, ui::AttributedString::kUsesLineFragmentOrigin)
                         .height()) +
           kLabelPadding;
}

// Changes only the height and leaves the window's origin alone. It must run before the slide-in,
// which computes the resting place from the window's size.
void OVNoticeWindowController::setContentHeight(double height) {
    const auto& shown = window();
    ui::Rect frame = shown->frame();
    shown->setFrame({frame.minX(), frame.minY(), frame.width(), height});
    card_->setFrame({0, 0, frame.width(), height});
}
