/*
 * Builds an alert's window from its texts, icon, check box and buttons, and shows it either in a
 * modal loop or as a sheet. Both ways first make sure there is a button, lay the window out and
 * install a key monitor. Both also end in buttonPressed(), where the button's tag becomes the
 * result: the modal way hands it to the application's loop, the sheet way to the stored completion
 * handler. The modal_ flag and the sheet_ pointer tell the two apart.
 */
#include "platform/ui/Alert.h"

#include "platform/ui/Application.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ModalPresentation.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {
namespace {

constexpr double kWidth = 420.0;
constexpr double kMargin = 20.0;
constexpr double kIconSize = 64.0;
// The icon ends at 20 + 64 = 84, which leaves 20 before the text; a different icon size or margin
// needs a new value here.
constexpr double kTextX = 104.0;
constexpr double kGap = 8.0;
constexpr double kButtonHeight = 32.0;
constexpr double kButtonMinimumWidth = 82.0;
constexpr double kButtonSpacing = 12.0;
constexpr double kBottomMargin = 16.0;
constexpr double kCheckBoxHeight = 18.0;
constexpr const char* kOKTitle = "OK";
// This title and the next are compared exactly, including case, to choose a button's key.
constexpr const char* kCancelTitle = "Cancel";
constexpr const char* kDontSaveTitle = "Don't Save";

double textHeight(const std::string& text, const Font& font, double width) {
    if (text.empty()) {
        return 0.0;
    }
    TextAttributes attributes;
    attributes.font = font;
    // The huge height leaves only the width to limit the text, so the result is the full wrapped
    // height.
    return AttributedString(text, attributes)
        .boundingRect({width, 1e6}, AttributedString::kUsesLineFragmentOrigin)
        .height();
}

} // namespace

Alert::Alert() = default;

Alert::~Alert() {
    // The monitor's callback holds a plain pointer to this alert and must not outlive it.
    removeKeyMonitor();
}

std::shared_ptr<Button> Alert::addButtonWithTitle(std::string title) {
    if (buttons_.size() >= kMaxButtons) {
        return nullptr;
    }
    auto button = Button::buttonWithTitle(title, this, Action("alertButtonPressed:", &Alert::buttonPressed));
    // The tag follows from the position, so it is set before the button joins the list: the third
    // button gets kFirstButtonReturn + 2.
    button->setTag(kFirstButtonReturn + static_cast<int>(buttons_.size()));
    // Position comes before title: a first button named "Cancel" answers to Return, not Escape.
    if (buttons_.empty()) {
        button->setKeyEquivalent("\r");
        button->setKeyEquivalentModifierMask(0);
    } else if (title == kCancelTitle) {
        button->setKeyEquivalent("\x1b");
        button->setKeyEquivalentModifierMask(0);
    } else if (title == kDontSaveTitle) {
        button->setKeyEquivalent("d");
        button->setKeyEquivalentModifierMask(Event::kCommandFlag);
    }
    buttons_.push_back(button);
    return button;
}

Button* Alert::suppressionButton() {
    if (!suppression_) {
        // Made on first request and without a target, so clicking it does not end the alert.
        // Asking for it does not show it; layout() adds it only when showsSuppression_ is set.
        suppression_ = Button::checkboxWithTitle(kSuppressionTitle, nullptr, {});
    }
    return suppression_.get();
}

Window& Alert::window() {
    // Laid out again on each call, so the window reflects the texts and buttons set since the last
    // one.
    layout();
    return *window_;
}

void Alert::layout() {
    // Without an icon the text takes the icon's column instead of leaving it blank.
    const double textX = icon_ ? kTextX : kMargin;
    // This gives 296 with an icon and 380 without.
    const double textWidth = kWidth - textX - kMargin;
    Font messageFont = Font::boldSystemFont(13);
    Font informativeFont = Font::systemFont(11);
    double messageHeight = textHeight(messageText_, messageFont, textWidth);
    double informativeHeight = textHeight(informativeText_, informativeFont, textWidth);
    double textBlock = messageHeight + (informativeHeight > 0 ? kGap + informativeHeight : 0.0) +
                       (showsSuppression_ ? 12.0 + kCheckBoxHeight : 0.0);
    // The taller of icon and text decides: with an icon and a text block of 52, the height is 20 +
    // 64 + 20 + 32 + 16 = 152. Positions below are measured down from top, here 132, as y grows
    // upward.
    double height = kMargin + std::max(icon_ ? kIconSize : 0.0, textBlock) + kMargin + kButtonHeight + kBottomMargin;
    double top = height - kMargin;

    if (!window_) {
        // The window is made once and afterwards only resized, so the pointer kept by the key
        // monitor stays valid across layouts. The content view is built anew each time.
        window_ = std::make_shared<Window>(Rect(0, 0, kWidth, height), Window::kTitled);
    }
    window_->setContentSize({kWidth, height});
    auto content = std::make_shared<View>(Rect(0, 0, kWidth, height));
    if (icon_) {
        auto iconView = ImageView::imageViewWithImage(icon_);
        iconView->setFrame({kMargin, top - kIconSize, kIconSize, kIconSize});
        content->addSubview(iconView);
    }
    auto message = TextField::wrappingLabelWithString(messageText_);
    message->setFont(messageFont);
    message->setFrame({textX, top - messageHeight, textWidth, messageHeight});
    content->addSubview(message);
    if (informativeHeight > 0) {
        auto informative = TextField::wrappingLabelWithString(informativeText_);
        informative->setFont(informativeFont);
        informative->setFrame({textX, top - messageHeight - kGap - informativeHeight, textWidth, informativeHeight});
        content->addSubview(informative);
    }
    if (showsSuppression_) {
        Button* check = suppressionButton();
        // The text block includes the check box, so its lower edge is also the check box's.
        check->setFrame({textX, top - textBlock, textWidth, kCheckBoxHeight});
        content->addSubview(suppression_);
    }
    // The first button on the right, the others leftward.
    double x = kWidth - kMargin;
    for (auto& button : buttons_) {
        TextAttributes attributes;
        attributes.font = Font::systemFont(Font::systemFontSize());
        // A title 60 wide gives 88; shorter titles fall back to the minimum of 82. A first button
        // of that minimum starts at 400 - 82 = 318, and the next one ends at 306.
        double width = std::max(kButtonMinimumWidth, AttributedString(button->title(), attributes).size().width + 28.0);
        x -= width;
        button->setFrame({x, kBottomMargin, width, kButtonHeight});
        content->addSubview(button);
        x -= kButtonSpacing;
    }
    window_->setContentView(content);
    // The keyboard starts on the default button, so its ring shows what Space would press.
    if (!buttons_.empty() && window_->firstResponder() == window_.get()) {
        // Done only while the window itself is first responder, so a repeated layout leaves a
        // focus set elsewhere in place.
        window_->makeFirstResponder(buttons_.front().get());
    }
}

void Alert::installKeyMonitor() {
    // Return, Escape and Command-D reach the buttons while the alert has the keyboard.
    Window* window = window_.get();
    // Needs the window from layout(), whose pointer is captured here.
    keyMonitor_ = Application::shared().addLocalMonitor(Event::maskFor(Event::Type::KeyDown),
                                                        [this, window](const Event& event) -> std::optional<Event> {
                                                            if (Application::shared().keyWindow() != window) {
                                                                return event;
                                                            }
                                                            // Buttons are asked in the order they were added and
                                                            // the first to take the key wins; the event is then
                                                            // swallowed rather than passed on.
                                                            for (auto& button : buttons_) {
                                                                if (button->performKeyEquivalent(event)) {
                                                                    return std::nullopt;
                                                                }
                                                            }
                                                            return event;
                                                        });
}

void Alert::removeKeyMonitor() {
    if (keyMonitor_) {
        if (auto application = Application::sharedPointer()) {
            application->removeMonitor(keyMonitor_);
        }
        // Zero means no monitor is installed, so the destructor can call this again after a normal
        // dismissal.
        keyMonitor_ = 0;
    }
}

int Alert::runModal() {
    if (buttons_.empty()) {
        addButtonWithTitle(kOKTitle);
    }
    layout();
    window_->center();
    auto& application = Application::shared();
    installKeyMonitor();
    modal_ = true;
    // Holds the alert through the nested loop, where a handler could drop the last outside
    // reference, since members are still used afterwards. The alert must therefore be owned by a
    // shared_ptr.
    auto keep = shared_from_this();
    int code = application.runModalForWindow(*window_);
    modal_ = false;
    removeKeyMonitor();
    window_->orderOut();
    return code;
}

void Alert::beginSheetModalForWindow(Window& parent, std::function<void(int)> completionHandler) {
    if (buttons_.empty()) {
        addButtonWithTitle(kOKTitle);
    }
    layout();
    sheetCompletion_ = std::move(completionHandler);
    // The alert owns itself while the sheet is up, so the caller need not keep it; buttonPressed()
    // ends this.
    keepAlive_ = shared_from_this();
    installKeyMonitor();
    sheet_ = std::make_unique<ModalPresentation>(window_, ModalPresentation::Style::Sheet, &parent);
}

void Alert::buttonPressed(Button* sender) {
    // Without a sender the press counts as the first button's.
    int code = sender ? sender->tag() : kFirstButtonReturn;
    if (modal_) {
        // Only stops the loop; runModal() then removes the monitor and hides the window.
        Application::shared().stopModalWithCode(code);
        return;
    }
    if (sheet_) {
        removeKeyMonitor();
        sheet_.reset();
        // Handler and self-reference move into locals first, so the handler may start a new sheet
        // on this alert without overwriting the function being run, and the alert lives until it
        // returns.
        auto completion = std::move(sheetCompletion_);
        auto keep = std::move(keepAlive_);
        if (completion) {
            completion(code);
        }
    }
}

} // namespace ui
