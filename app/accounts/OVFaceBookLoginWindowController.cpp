/*
 * Builds the browser sign-in sheet in code, puts it up and takes it down. The views exist only
 * after loadWindow has run, so beginSheet and showProgress ask for window() first, while endSheet
 * and hideProgress do nothing if it was never loaded. Closing is split: the button only tells the
 * delegate, and endSheet does the closing.
 */
#include "app/accounts/OVFaceBookLoginWindowController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace {

// Taken off the height of the main area: 260 - 40 leaves 220.
constexpr double kStripHeight = 40;
constexpr double kSpinnerSize = 32;

std::string L(std::string_view key) {
    return fnd::Bundle::main()->localizedString(key);
}

} // namespace

OVFaceBookLoginWindowController::OVFaceBookLoginWindowController() : ui::WindowController(std::string(kNibName)) {}

OVFaceBookLoginWindowController::~OVFaceBookLoginWindowController() {
    // A controller released while its sheet is up must not leave the window on the parent.
    endSheet();
}

void OVFaceBookLoginWindowController::loadWindow() {
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, kWidth, kHeight}, ui::Window::kBorderless);
    auto content = std::make_shared<ui::View>(ui::Rect{0, 0, kWidth, kHeight});

    webViewHolder_ = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, 0, kWidth, kHeight - kStripHeight});
    webViewHolder_->setBackgroundColor(ui::Color::whiteColor());
    messageField_ = ui::TextField::labelWithString(L("Continue in your browser"));
    // With a main area 220 high the label starts at y 120 and the spinner covers 70 to 102, so 18
    // points lie between them.
    messageField_->setFrame({20, (kHeight - kStripHeight) / 2 + 10, kWidth - 40, 24});
    messageField_->setAlignment(ui::TextAlignment::Center);
    // Falls back to the system font where Helvetica Neue cannot be had.
    messageField_->setFont(ui::Font::withName("Helvetica Neue", 16).value_or(ui::Font::systemFont(16)));
    messageField_->setTextColor(ui::Color::white(0.2));
    webViewHolder_->addSubview(messageField_);

    profileProgressIndicator_ = std::make_shared<ui::ProgressIndicator>(
        ui::Rect{(kWidth - kSpinnerSize) / 2, (kHeight - kStripHeight) / 2 - 40, kSpinnerSize, kSpinnerSize});
    profileProgressIndicator_->setStyle(ui::ProgressIndicator::Style::Spinning);
    profileProgressIndicator_->setDisplayedWhenStopped(false);
    profileProgressIndicator_->setHidden(true);
    webViewHolder_->addSubview(profileProgressIndicator_);

    closeButtonHolder_ = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, kHeight - kStripHeight, kWidth, kStripHeight});
    closeButtonHolder_->setBackgroundColor(ui::Color::white(0.9609375));
    closeButton_ = ui::Button::buttonWithTitle(L("Close"), this,
                                               ui::Action("closeButtonAction:",
                                                          &OVFaceBookLoginWindowController::closeButtonAction));
    // Ends 10 points from the right edge (330 + 80 of 420) and leaves 6 above and below in the
    // 40-point strip.
    closeButton_->setFrame({kWidth - 90, 6, 80, 28});
    closeButtonHolder_->addSubview(closeButton_);

    content->addSubview(webViewHolder_);
    content->addSubview(closeButtonHolder_);
    window->setContentView(content);
    setWindow(window);
}

void OVFaceBookLoginWindowController::beginSheet(ui::Window* parent, const ui::Rect& frame) {
    const std::shared_ptr<ui::Window>& sheet = window();
    if (!sheet) {
        return;
    }
    // Without a parent the sheet is shown as a window of its own.
    if (parent) {
        parent->addChildWindow(sheet, ui::OrderingMode::Above);
    }
    sheet->setFrame(frame, true);
    sheet->setMovable(false);
    sheet->makeKeyAndOrderFront();
}

void OVFaceBookLoginWindowController::endSheet() {
    // Checked first, since asking for window() could load a window just to close it.
    if (!isWindowLoaded()) {
        return;
    }
    hideProgress();
    // Closing also takes the sheet off its parent.
    if (const std::shared_ptr<ui::Window>& sheet = window(); sheet->isVisible() || sheet->parentWindow()) {
        sheet->close();
    }
}

void OVFaceBookLoginWindowController::showProgress() {
    // Called for its effect: loading the window creates the indicator used below.
    window();
    hasAnimationMode_ = true;
    profileProgressIndicator_->setHidden(false);
    profileProgressIndicator_->startAnimation(this);
}

void OVFaceBookLoginWindowController::hideProgress() {
    if (!profileProgressIndicator_) {
        return;
    }
    // The animation is stopped only if showProgress started it; the indicator is hidden in either
    // case.
    if (hasAnimationMode_) {
        profileProgressIndicator_->stopAnimation(this);
    }
    hasAnimationMode_ = false;
    profileProgressIndicator_->setHidden(true);
}

void OVFaceBookLoginWindowController::closeButtonAction(ui::ActionTarget*) {
    // The delegate is optional; without one a click does nothing.
    if (delegate_) {
        delegate_->loginWindowDidClose();
    }
}
