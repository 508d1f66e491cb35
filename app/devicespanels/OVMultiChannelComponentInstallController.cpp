/*
 * Builds a small question window and runs the install behind it. Proceeding creates an attempt,
 * disables both buttons and lays a progress panel over the view; the attempt's callback leads to
 * installationEnded, which undoes all of that and, on success, tells the delegate. attempt_
 * doubles as the busy flag: while it is set, both actions return at once. The outlets are weak, so
 * each use locks them first, and the texts are filled in when the view is about to appear rather
 * than when it is built.
 */
#include "app/devicespanels/OVMultiChannelComponentInstallController.h"

#include "app/controls/OVFont.h"
#include "app/controls/OVProgressController.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/devicespanels/OVComponentInstallAttempt.h"
#include "app/devicespanels/OVInstallWindowStyle.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace {

using Style = OVInstallWindowStyle;

constexpr const char* kQuestionKey = "You will be redirected to a webpage to install the Orvo 3D Multichannel Audio "
                                     "Component. This installation may also require a restart. Would you like to "
                                     "proceed?";
constexpr const char* kProgressMessageKey = "Driver Install Progress message";
constexpr ui::Color kProgressBackground = ui::Color::black().withAlphaComponent(0.9);

// Layout, top-down in the flipped content view.
constexpr double kMargin = 36;
constexpr double kQuestionTop = 36;
constexpr double kQuestionHeight = 92;
constexpr double kButtonWidth = 130;
constexpr double kButtonHeight = 34;
constexpr double kButtonGap = 20;
constexpr double kButtonBottom = 30;

// Puts the origin at the top left with y growing downwards, which the top-down layout constants
// rely on; without it the question would sit at the bottom and the buttons at the top.
class FlippedView : public ui::View {
public:
    using ui::View::View;
    bool isFlipped() const override { return true; }
};

// Centres the localized title in grey 16 point type and hands it to the shared window style, which
// applies it to the button. setupTexts calls this on each appearance, so the titles follow the
// language in force then.
void styleButton(OVSmallStrokeButton& button, const std::string& key) {
    ui::ParagraphStyle style;
    style.setLineBreakMode(ui::LineBreakMode::ByWordWrapping);
    style.setAlignment(ui::TextAlignment::Center);
    ui::TextAttributes attributes;
    attributes.foregroundColor = Style::kTextGrey;
    attributes.font = OVFont::settingsLightFontWithSize(16);
    attributes.paragraphStyle = style;
    Style::styleButton(button, ui::AttributedString(Style::localized(key), attributes));
}

} // namespace

OVMultiChannelComponentInstallController::OVMultiChannelComponentInstallController() = default;

OVMultiChannelComponentInstallController::~OVMultiChannelComponentInstallController() = default;

// ---- The scene.

void OVMultiChannelComponentInstallController::loadView() {
    auto root = std::make_shared<FlippedView>(ui::Rect{0, 0, kWidth, kHeight});

    auto question = ui::TextField::wrappingLabelWithString("");
    question->setFrame({kMargin, kQuestionTop, kWidth - 2 * kMargin, kQuestionHeight});
    question->setSelectable(false);
    root->addSubview(question);
    // Outlets are weak: the local pointer keeps the label alive during this method and the view
    // tree does so afterwards. The same holds for the buttons below.
    description1 = question;
    auto spare = ui::TextField::labelWithString("");
    spare->setHidden(true);
    root->addSubview(spare);
    description2 = spare;

    // Centres the pair of buttons: (480 - 2 * 130 - 20) / 2 = 100, so Cancel spans 100 to 230 and
    // Proceed 250 to 380, leaving 100 on either side. Their top is 220 - 30 - 34 = 156, which is
    // 28 below the question's lower edge at 36 + 92 = 128.
    const double buttonsX = (kWidth - 2 * kButtonWidth - kButtonGap) / 2;
    const double buttonsY = kHeight - kButtonBottom - kButtonHeight;
    auto cancel = std::make_shared<OVSmallStrokeButton>(ui::Rect{buttonsX, buttonsY, kButtonWidth, kButtonHeight});
    cancel->setTarget(this);
    cancel->setAction(ui::Action("cancelAction:", &OVMultiChannelComponentInstallController::cancelAction));
    root->addSubview(cancel);
    cancelButton = cancel;
    auto proceed = std::make_shared<OVSmallStrokeButton>(
        ui::Rect{buttonsX + kButtonWidth + kButtonGap, buttonsY, kButtonWidth, kButtonHeight});
    proceed->setTarget(this);
    proceed->setAction(ui::Action("proceedAction:", &OVMultiChannelComponentInstallController::proceedAction));
    root->addSubview(proceed);
    proceedButton = proceed;

    setView(root);
}

void OVMultiChannelComponentInstallController::viewWillAppear() {
    ui::ViewController::viewWillAppear();
    // A view that is not in a window yet skips the window set-up but still gets its texts.
    if (ui::Window* window = view()->window()) {
        window->center();
        window->setLevel(ui::Window::kFloatingLevel);
        applyInstallWindowStyle(*window);
    }
    setupTexts();
}

void OVMultiChannelComponentInstallController::setupTexts() {
    if (auto question = description1.lock()) {
        ui::ParagraphStyle style;
        style.setAlignment(ui::TextAlignment::Center);
        style.setLineSpacing(0);
        style.setLineBreakMode(ui::LineBreakMode::ByWordWrapping);
        ui::TextAttributes attributes;
        attributes.foregroundColor = Style::kTextGrey;
        attributes.font = OVFont::settingsLightFontWithSize(17);
        attributes.paragraphStyle = style;
        attributes.backgroundColor = ui::Color::clear();
        question->setAttributedStringValue(ui::AttributedString(Style::localized(kQuestionKey), attributes));
    }
    if (auto cancel = cancelButton.lock()) {
        styleButton(*cancel, "Cancel");
    }
    if (auto proceed = proceedButton.lock()) {
        styleButton(*proceed, "Proceed");
    }
}

// ---- Actions.

void OVMultiChannelComponentInstallController::proceedAction(ui::ActionTarget*) {
    // A second press must not replace the running attempt: attempt_ holds the only reference this
    // controller keeps to it, and the panel and buttons belong to that one run.
    if (attempt_) {
        return;
    }
    // The controller owns the attempt and the attempt holds the callback, so a strong capture
    // would keep both alive for good. shared_from_this also means that the controller must be
    // owned by a shared_ptr before this action can run.
    std::weak_ptr<OVMultiChannelComponentInstallController> weak =
        std::static_pointer_cast<OVMultiChannelComponentInstallController>(shared_from_this());
    attempt_ = std::make_shared<OVComponentInstallAttempt>(
        OVComponentInstallAttempt::Component::MultiChannel, [weak](OVComponentInstallAttempt::Ending ending) {
            if (auto self = weak.lock()) {
                self->installationEnded(ending == OVComponentInstallAttempt::Ending::Installed);
            }
        });
    setButtonsEnabled(false);
    progressController_ = std::make_shared<OVProgressController>();
    progressController_->backgroundColor = kProgressBackground;
    progressController_->message = Style::localized(kProgressMessageKey);
    progressController_->loadCustomNib();
    // The panel becomes a subview, so it takes the view's bounds (origin 0, 0) and not its frame;
    // added last, it lies over the question and the buttons.
    progressController_->view()->setFrame(view()->bounds());
    view()->addSubview(progressController_->view());
    // Starts only after the buttons and the panel are set up, since installationEnded undoes both.
    // If they were set up after the attempt had ended, the panel would stay over the window with
    // the buttons disabled.
    attempt_->start();
}

void OVMultiChannelComponentInstallController::cancelAction(ui::ActionTarget*) {
    // Telling the owner now would close the window while the installation is still under way.
    if (attempt_) {
        return;
    }
    if (auto owner = delegate_.lock()) {
        owner->multiChannelInstallerDidFinish();
    }
}

// Brings the window back to its idle state for either ending. Clearing attempt_ makes
// isInstalling() false before the owner is called and, after a failure, lets Proceed start a fresh
// attempt.
void OVMultiChannelComponentInstallController::installationEnded(bool installed) {
    attempt_.reset();
    if (progressController_) {
        progressController_->view()->removeFromSuperview();
        progressController_.reset();
    }
    setButtonsEnabled(true);
    if (!installed) {
        return;
    }
    // Comes last because the owner may let go of this controller in the call; the strong reference
    // taken in the attempt's callback keeps it alive until this method returns.
    if (auto owner = delegate_.lock()) {
        owner->multiChannelInstallerDidFinish();
    }
}

void OVMultiChannelComponentInstallController::setButtonsEnabled(bool enabled) {
    // Both weak outlets are locked up front, and a button that no longer exists is skipped, so
    // this may also run when the view is gone.
    for (const auto& button : {proceedButton.lock(), cancelButton.lock()}) {
        if (button) {
            button->setEnabled(enabled);
        }
    }
}
