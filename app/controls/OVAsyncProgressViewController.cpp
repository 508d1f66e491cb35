/*
 * Shows a progress window whose message ends in moving dots, and takes it down again. The window
 * is built in code under a nib name, and loading that name fills the controller's public view
 * members, which the styling steps then use without further checks. Each show restarts the dots
 * and the timer, loads and styles a new window, and finally brings it up, either modal or as a key
 * window. A non-null progressTimer_ marks a running show: closeProgressUI relies on it, while
 * hideProgressUI copes with any state. The cancel and title bar setters act at once on a window
 * that exists, and their stored flags are applied again to the next one.
 */
#include "app/controls/OVAsyncProgressViewController.h"

#include "app/controls/OVColorPalette.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Application.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace {

// The value is not read; the variable exists so that the lambda runs during static initialisation
// and the name is registered before a show asks for it. The builder refuses an owner of another
// class by returning false.
bool registered = [] {
    ui::Nib::registerNib(OVAsyncProgressViewController::kNibName, [](ui::ActionTarget& owner) {
        auto* controller = dynamic_cast<OVAsyncProgressViewController*>(&owner);
        if (!controller) {
            return false;
        }
        auto window =
            std::make_shared<ui::Window>(ui::Rect(0, 0, 360, 150), ui::Window::kTitled | ui::Window::kClosable);
        auto content = window->contentView();
        auto background = std::make_shared<OVCustomBackgroundView>(content->bounds());
        background->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
        content->addSubview(background);
        // The strip fills the top of the window, 122 + 28 = 150. Its flexible lower margin keeps
        // it there when the height changes.
        auto titleBar = std::make_shared<OVCustomBackgroundView>(ui::Rect(0, 122, 360, 28));
        titleBar->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin);
        content->addSubview(titleBar);
        auto field = ui::TextField::labelWithString("");
        field->setFrame({20, 70, 320, 26});
        content->addSubview(field);
        auto cancel = std::make_shared<OVSmallStrokeButton>(ui::Rect(250, 16, 90, 28));
        cancel->setTarget(controller);
        cancel->setAction(ui::Action("cancelAsynAction:", &OVAsyncProgressViewController::cancelAsynAction));
        content->addSubview(cancel);
        auto ok = std::make_shared<OVSmallStrokeButton>(ui::Rect(150, 16, 90, 28));
        ok->setTarget(controller);
        ok->setAction(ui::Action("OKAction:", &OVAsyncProgressViewController::OKAction));
        content->addSubview(ok);
        // Handing the views over keeps them reachable after the builder returns. On a later show
        // the same assignments replace the previous set.
        controller->progressWindow = window;
        controller->backgroundView = background;
        controller->titleBarView = titleBar;
        controller->messageField = field;
        controller->cancelButton = cancel;
        controller->OKButton = ok;
        controller->setView(content);
        // The window calls back to the controller through this pointer, so it has to be cleared
        // before the controller dies or moves on to another window.
        window->setDelegate(controller);
        return true;
    });
    return true;
}();

// "%@.", "%@..", "%@..." by dots state.
const char* const kDots[] = {".", "..", "..."};

std::string localized(const char* key) {
    auto bundle = fnd::Bundle::main();
    // Without a main bundle the key itself is shown, which is readable text for the keys used
    // here, "OK" and "Cancel".
    return bundle ? bundle->localizedString(key, "") : std::string(key);
}

ui::TextAttributes buttonAttributes(ui::Color colour) {
    ui::TextAttributes attributes;
    attributes.font = OVFont::alertButtonFont();
    ui::ParagraphStyle centred;
    centred.setAlignment(ui::TextAlignment::Center);
    attributes.paragraphStyle = centred;
    attributes.foregroundColor = colour;
    return attributes;
}

} // namespace

OVAsyncProgressViewController::OVAsyncProgressViewController() = default;

// The run loop and other holders of progressWindow can outlive the controller, so the timer is
// stopped and the delegate pointer cleared here.
OVAsyncProgressViewController::~OVAsyncProgressViewController() {
    if (progressTimer_) {
        progressTimer_->invalidate();
    }
    if (progressWindow) {
        progressWindow->setDelegate(nullptr);
    }
}

void OVAsyncProgressViewController::setShouldEnableCancel(bool enable) {
    shouldEnableCancel_ = enable;
    if (cancelButton) {
        cancelButton->setEnabled(enable);
    }
}

void OVAsyncProgressViewController::setShouldHideCancel(bool hide) {
    shouldHideCancel_ = hide;
    if (cancelButton) {
        cancelButton->setHidden(hide);
    }
}

void OVAsyncProgressViewController::setShowTitleBarPrimaryButtons(bool show) {
    showTitleBarPrimaryButtons_ = show;
    applyTitleBarButtons();
}

void OVAsyncProgressViewController::applyTitleBarButtons() {
    if (!progressWindow) {
        return;
    }
    // Zoom and miniaturize stay hidden whatever the flag says; only the close button follows it.
    for (auto kind : {ui::Window::ButtonKind::Zoom, ui::Window::ButtonKind::Miniaturize}) {
        if (auto* button = progressWindow->standardWindowButton(kind)) {
            button->setHidden(true);
        }
    }
    if (auto* close = progressWindow->standardWindowButton(ui::Window::ButtonKind::Close)) {
        close->setHidden(!showTitleBarPrimaryButtons_);
    }
}

std::string OVAsyncProgressViewController::dottedMessage() const {
    // progressIndex_ stays within 0 to 2, the bounds of kDots. Without a message the dots stand
    // alone.
    return message.value_or("") + kDots[progressIndex_];
}

void OVAsyncProgressViewController::openProgressUIWithCancelHandler(std::function<void()> handler) {
    // Stored before the show because a modal show returns only after its session has ended. The
    // handler stays in place for later shows until another one replaces it.
    cancelCompletionHandler_ = std::move(handler);
    showProgressUI();
}

void OVAsyncProgressViewController::showProgressUI() {
    progressIndex_ = 0;
    // A show that follows another without a close would otherwise leave two timers running and the
    // dots moving at double pace.
    if (progressTimer_) {
        progressTimer_->invalidate();
    }
    // The dots keep moving during menus, drags and the modal session.
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    // The weak pointer guards the captured this: a tick after the controller's end does nothing.
    // It also means the controller must be owned by a shared_ptr, or the lock fails every time and
    // the dots stand still.
    progressTimer_ = fnd::Timer::make(kDotsInterval, true, [this, weakSelf](fnd::Timer&) {
        if (weakSelf.lock()) {
            didTriggerProgressTimer();
        }
    });
    for (const char* mode : {fnd::kRunLoopCommonModes, fnd::kDefaultRunLoopMode, fnd::kEventTrackingRunLoopMode}) {
        fnd::RunLoop::current().addTimer(progressTimer_, mode);
    }
    // Loading replaces progressWindow, so the old window is detached first and can no longer call
    // back here.
    if (progressWindow) {
        progressWindow->setDelegate(nullptr);
    }
    ui::Nib::loadNibNamed(kNibName, *this);
    // Has to follow the load, since it styles the views that the load has just assigned.
    awakeFromNib();
    messageField->setStringValue(dottedMessage());
    OKButton->setHidden(!shouldShowOK);
    cancelButton->setEnabled(shouldEnableCancel_);
    cancelButton->setHidden(shouldHideCancel_);
    // Must come after awakeFromNib, which hides all three title bar buttons; in the other order a
    // close button that was asked for would vanish again.
    applyTitleBarButtons();
    progressWindow->center();
    if (isModal) {
        if (auto application = ui::Application::sharedPointer()) {
            // Blocks until stopModal, so the text, buttons and position have to be set before this
            // call.
            application->runModalForWindow(*progressWindow);
        }
    } else {
        progressWindow->makeKeyAndOrderFront();
    }
}

void OVAsyncProgressViewController::didTriggerProgressTimer() {
    // Runs 0, 1, 2, 0, so one dot follows three.
    progressIndex_ = (progressIndex_ + 1) % 3;
    if (messageField) {
        messageField->setStringValue(dottedMessage());
    }
}

void OVAsyncProgressViewController::closeProgressUI() {
    // The timer is set on each show and dropped on each close or hide, so a second call, or one
    // before the first show, returns here without touching the window or a modal session.
    if (!progressTimer_) {
        return;
    }
    progressTimer_->invalidate();
    progressTimer_.reset();
    if (isModal) {
        if (auto application = ui::Application::sharedPointer()) {
            application->stopModal();
        }
    }
    progressWindow->orderOut();
}

// May be called at any time, also before the first show or twice in a row. Giving up the delegate
// costs nothing, because the next show builds a new window and sets it again.
void OVAsyncProgressViewController::hideProgressUI() {
    if (progressTimer_) {
        progressTimer_->invalidate();
        progressTimer_.reset();
    }
    if (!progressWindow) {
        return;
    }
    progressWindow->setDelegate(nullptr);
    if (isModal) {
        // isModal is only a setting and stays true after the session is over, so a session must
        // actually be running before it is stopped.
        if (auto application = ui::Application::sharedPointer(); application && application->modalWindow()) {
            application->stopModal();
        }
    }
    progressWindow->orderOut();
}

void OVAsyncProgressViewController::cancelAsynAction(ui::ActionTarget*) {
    if (cancelCompletionHandler_) {
        cancelCompletionHandler_();
    }
}

void OVAsyncProgressViewController::OKAction(ui::ActionTarget*) {
    hideProgressUI();
}

bool OVAsyncProgressViewController::windowShouldClose(ui::Window&) {
    hideProgressUI();
    // Refuses the window's own close, since hideProgressUI has already taken it off the screen.
    // The object stays in progressWindow until the next show replaces it.
    return false;
}

ui::TextAttributes OVAsyncProgressViewController::defaultTextButtonAttributes() {
    return buttonAttributes(colorC3CAD4_2());
}

ui::TextAttributes OVAsyncProgressViewController::alternateTextButtonAttributes() {
    return buttonAttributes(colorFFFFFF());
}

void OVAsyncProgressViewController::awakeFromNib() {
    setUpWindow();
    setupButtons();
    progressWindow->setAppearance(ui::Appearance::kVibrantDark);
    backgroundView->setBackgroundColor(ui::Color::rgb(37 / 255.0, 37 / 255.0, 37 / 255.0));
    titleBarView->setBackgroundColor(color393D42());
    messageField->setTextColor(ui::Color::rgb(237 / 255.0, 237 / 255.0, 237 / 255.0));
    messageField->setFont(OVFont::defaultRegularFontWithSize(18));
}

void OVAsyncProgressViewController::setUpWindow() {
    progressWindow->setTitlebarAppearsTransparent(true);
    progressWindow->center();
    for (auto kind :
         {ui::Window::ButtonKind::Close, ui::Window::ButtonKind::Miniaturize, ui::Window::ButtonKind::Zoom}) {
        if (auto* button = progressWindow->standardWindowButton(kind)) {
            button->setHidden(true);
        }
    }
    progressWindow->setTitleVisibility(ui::Window::TitleVisibility::Hidden);
    // Adds to the existing mask so that the titled and closable bits survive. With full-size
    // content, titleBarView reaches up behind the transparent title bar and gives it its colour.
    progressWindow->setStyleMask(progressWindow->styleMask() | ui::Window::kFullSizeContentView |
                                 ui::Window::kMiniaturizable);
    progressWindow->setBackgroundColor(color393D42_2());
}

void OVAsyncProgressViewController::setupButtons() {
    OKButton->setHidden(!shouldShowOK);
    cancelButton->setEnabled(shouldEnableCancel_);
    // The plain titles come first because the loop below reads them back to build the attributed
    // ones.
    OKButton->setTitle(localized("OK"));
    cancelButton->setTitle(localized("Cancel"));
    for (const auto& button : {OKButton, cancelButton}) {
        std::string title = button->title();
        std::string alternate = button->alternateTitle();
        button->setAttributedTitle(ui::AttributedString(title, defaultTextButtonAttributes()));
        // A button without an alternate title reuses its normal one, so the alternate state
        // changes the colour and not the words.
        button->setAttributedAlternateTitle(
            ui::AttributedString(alternate.empty() ? title : alternate, alternateTextButtonAttributes()));
        button->setStrokeColor(color8596B3());
        button->setFillColor(color0C5CE1());
        button->setTextFillColor(colorFFFFFF());
        button->setTextNormalColor(colorC3CAD4_2());
        button->setCornerRadius(5);
    }
}
