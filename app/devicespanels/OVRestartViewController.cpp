/*
 * Builds and runs the screen shown after an installation, in its restart or its caution form. Both
 * scenes make the same controller: instantiate sets the type, loadView builds one set of views for
 * both forms, and viewWillAppear fills them in by type, so the type must be set before the screen
 * appears. Cancel and Continue report to the delegate, Restart asks for confirmation and then for
 * a system restart, and closing the window asks whether to quit. The delegate may be null; its
 * calls are then skipped.
 */
#include "app/devicespanels/OVRestartViewController.h"

#include "app/alerts/OVAlerts.h"
#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/controls/OVHoverTitleButton.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/core/OVServiceFinder.h"
#include "app/core/OVServiceLocator.h"
#include "app/devicespanels/OVInstallWindowStyle.h"
#include "app/devicespanels/OVRestartViewControllerDelegate.h"
#include "app/devicespanels/OVSystemRestartAction.h"
#include "app/director/OVOrvoHelperCommunicator.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/PlatformVersion.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <utility>
#include <vector>

namespace {

using Style = OVInstallWindowStyle;

constexpr const char* kRestartIconName = "OrvoIcon";
constexpr const char* kCautionIconName = "Error";
constexpr const char* kInstallationComplete = "Installation Complete";
constexpr const char* kInstalledLine = "You have successfully installed Orvo 3D!";
constexpr const char* kNoteFirstLine = "Note: If Orvo 3D does not enhance your audio or you experience";
constexpr const char* kNoteSecondLine = "audio issues after continuing from this screen, try restarting your Mac.";
constexpr const char* kRestartFirstLine = "Before you experience the Orvoin’ effect, you need to";
constexpr const char* kRestartSecondLine = "restart your Mac.  Please make sure to first save";
constexpr const char* kRestartThirdLine = "all unsaved works, then restart and get Orvoin’!";
constexpr const char* kCaution = "Caution!";
// One entry for each message label: setUpCautionForm uses one index for this array and for its
// list of four labels, so the two must keep the same length and order.
constexpr const char* kCautionLines[] = {
    "This installer may have caused certain apps to stop working",
    "appropriately. Restarting your mac will solve these issues;.",
    "if you don’t want to do that however, you’ll need to restart",
    "any apps that are not working correctly.",
};
constexpr const char* kContinue = "Continue";
constexpr const char* kCancel = "Cancel";
constexpr const char* kRestart = "Restart";
constexpr const char* kQuitTitle = "Quit Orvo 3D";
constexpr const char* kQuitMessage = "Are you sure you want to quit the application?";
constexpr const char* kQuit = "Quit";

// The restart confirmation's "Restart" and the quit question's "Cancel".
constexpr int64_t kRestartAnswer = 0;
constexpr int64_t kQuitCancelAnswer = 1;

constexpr double kTextWidth = 500;
constexpr double kIconSize = 72;
constexpr double kButtonWidth = 128;
constexpr double kButtonHeight = 32;
constexpr double kButtonBottom = 28;
constexpr double kButtonGap = 16;
// Both are distances from the bottom of secondLabel to the line below it. 50 leaves room for the
// separator, which sits at 24 and is 1 high; -5 asks for an overlap that a second constraint in
// loadView limits to 0.
constexpr double kNoteLineTop = 50;
constexpr double kRequestLineTop = -5;
constexpr double kLineSize = 17;
constexpr double kNoteSize = 12;

// Makes an empty centred label. Its width and position come from the constraints in loadView, so
// the autoresizing mask must not add constraints of its own.
std::shared_ptr<ui::TextField> makeLabel() {
    auto label = ui::TextField::labelWithString("");
    label->setAlignment(ui::TextAlignment::Center);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    return label;
}

} // namespace

OVRestartViewController::OVRestartViewController() = default;

// The window holds a plain pointer to this controller. It is cleared only if it still points here,
// so a delegate that someone else has set since then is left alone.
OVRestartViewController::~OVRestartViewController() {
    if (auto window = delegatedWindow_.lock(); window && window->delegate() == this) {
        window->setDelegate(nullptr);
    }
}

std::shared_ptr<OVRestartViewController> OVRestartViewController::instantiate(OVScreenType type) {
    auto storyboard = ui::Storyboard::storyboardWithName(kStoryboardName);
    if (!storyboard) {
        return nullptr;
    }
    // The cast gives null if the scene yields another kind of controller, so callers must be ready
    // for null here as well.
    auto controller =
        std::dynamic_pointer_cast<OVRestartViewController>(storyboard->instantiateControllerWithIdentifier(
            type == OVScreenType::eAlert ? kErrorSceneIdentifier : kRestartSceneIdentifier));
    if (controller) {
        controller->setScreenType(type);
    }
    return controller;
}

// Both identifiers make a default controller, whose type is eRestart. The caution scene differs
// only through the setScreenType call in instantiate, so a controller taken straight from the
// storyboard shows the restart form.
void OVRestartViewController::addScenes(ui::Storyboard& storyboard) {
    for (const char* scene : {kRestartSceneIdentifier, kErrorSceneIdentifier}) {
        storyboard.addScene(scene, [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
            return std::make_shared<OVRestartViewController>();
        });
    }
}

// Only the major number counts: 12.6 gives false, while 13.0 and 26.0 give true.
bool OVRestartViewController::offersContinue() {
    return sys::PlatformVersion::current().major >= kContinueMajorVersion;
}

// Creates every view that either form needs. The forms differ only in texts, fonts, images, hidden
// flags, button frames and the constant of one constraint, all set later by the two setUp methods.
void OVRestartViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, kWidth, kHeight});
    topIcon = std::make_shared<ui::ImageView>();
    topIcon->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    topIcon->setTranslatesAutoresizingMaskIntoConstraints(false);
    firstLabel = makeLabel();
    secondLabel = makeLabel();
    secondLabelSeconLine = makeLabel();
    secondLableThirdLine = makeLabel();
    secondLabelFourthLabel = makeLabel();
    restartMessageHorizontalLine = std::make_shared<OVHorizontalOnePixelLine>();
    restartMessageHorizontalLine->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The buttons get no constraints here: the setUp methods place them by frame, since their
    // positions depend on which of them are shown.
    continueButton = std::make_shared<OVSmallStrokeButton>();
    cancelButton = std::make_shared<OVSmallStrokeButton>();
    restartOnErrorButton = std::make_shared<OVSmallStrokeButton>();
    restartSecondaryButton = std::make_shared<OVHoverTitleButton>();
    restartSecondaryButton->setBordered(false);
    for (ui::View* view : std::initializer_list<ui::View*>{
             topIcon.get(), firstLabel.get(), secondLabel.get(), secondLabelSeconLine.get(), secondLableThirdLine.get(),
             secondLabelFourthLabel.get(), restartMessageHorizontalLine.get(), continueButton.get(), cancelButton.get(),
             restartOnErrorButton.get(), restartSecondaryButton.get()}) {
        // The list holds plain pointers so that views of different classes fit in one loop;
        // shared_from_this gets back the owning pointer, which works because each view was made
        // with make_shared.
        root->addSubview(view->shared_from_this());
    }
    continueButton->setTarget(this);
    continueButton->setAction(ui::Action("continueAction:", &OVRestartViewController::continueAction));
    cancelButton->setTarget(this);
    cancelButton->setAction(ui::Action("cancelAction:", &OVRestartViewController::cancelAction));
    for (ui::Button* restart :
         std::initializer_list<ui::Button*>{restartOnErrorButton.get(), restartSecondaryButton.get()}) {
        restart->setTarget(this);
        restart->setAction(ui::Action("restartAction:", &OVRestartViewController::restartAction));
    }

    // The views hang in a chain from the top edge: the icon runs from 30 to 102, firstLabel starts
    // 14 lower at 116, and each later view follows the bottom of the one above. A taller label
    // therefore pushes down everything under it.
    std::vector<std::shared_ptr<ui::LayoutConstraint>> constraints{
        topIcon->topAnchor().constraintEqualToAnchor(root->topAnchor(), 30),
        topIcon->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor()),
        topIcon->widthAnchor().constraintEqualToConstant(kIconSize),
        topIcon->heightAnchor().constraintEqualToConstant(kIconSize),
        firstLabel->topAnchor().constraintEqualToAnchor(topIcon->bottomAnchor(), 14),
        secondLabel->topAnchor().constraintEqualToAnchor(firstLabel->bottomAnchor(), 6),
        restartMessageHorizontalLine->topAnchor().constraintEqualToAnchor(secondLabel->bottomAnchor(), 24),
        restartMessageHorizontalLine->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor()),
        restartMessageHorizontalLine->widthAnchor().constraintEqualToConstant(kTextWidth - 80),
        restartMessageHorizontalLine->heightAnchor().constraintEqualToConstant(1),
        secondLableThirdLine->topAnchor().constraintEqualToAnchor(secondLabelSeconLine->bottomAnchor()),
        secondLabelFourthLabel->topAnchor().constraintEqualToAnchor(secondLableThirdLine->bottomAnchor()),
    };
    // Kept in a member because the setUp methods change its constant for the form they show.
    secondLabelSeconLineTop =
        secondLabelSeconLine->topAnchor().constraintEqualToAnchor(secondLabel->bottomAnchor(), kRequestLineTop);
    // The negative distance of the running-on forms counts on labels with leading under the text to take back;
    // ours end at the text, so the second line comes up only as far as the first line's bottom.
    secondLabelSeconLineTop->setPriority(ui::kLayoutPriorityDefaultHigh);
    constraints.push_back(secondLabelSeconLineTop);
    // This one keeps the default priority and so wins over the weaker constraint above. With a
    // constant of -5 the line ends up at 0; with 50 both constraints hold.
    constraints.push_back(
        secondLabelSeconLine->topAnchor().constraintGreaterThanOrEqualToAnchor(secondLabel->bottomAnchor()));
    for (ui::TextField* label : {firstLabel.get(), secondLabel.get(), secondLabelSeconLine.get(),
                                 secondLableThirdLine.get(), secondLabelFourthLabel.get()}) {
        constraints.push_back(label->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor()));
        constraints.push_back(label->widthAnchor().constraintEqualToConstant(kTextWidth));
    }
    ui::LayoutConstraint::activateConstraints(constraints);
    setView(root);
}

void OVRestartViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setWantsLayer(true);
    // The layer is asked for only after setWantsLayer, and the colour is skipped if there is none.
    if (ui::Layer* layer = view()->layer()) {
        layer->setBackgroundColor(Style::kWindowBackground);
    }
    // Sent once, when the view loads. A delegate set after that misses the call, so the presenter
    // must set itself before it puts the screen in a window.
    if (delegate_) {
        delegate_->restartScreenDidLoad();
    }
}

void OVRestartViewController::viewWillAppear() {
    ui::ViewController::viewWillAppear();
    // The window exists only once the screen is presented, so it learns of its delegate here.
    if (ui::Window* window = view()->window()) {
        window->setDelegate(this);
        // Remembered for the destructor, which takes the delegate back from this window.
        delegatedWindow_ = window->weak_from_this();
        applyInstallWindowStyle(*window, Style::kRestartBackground);
    }
    restartMessageHorizontalLine->setLineColor(ui::Color::darkGray());
    // Hidden again on each appearance, because setUpRestartForm only ever shows the line and
    // setUpCautionForm does not touch it.
    restartMessageHorizontalLine->setHidden(true);
    restartSecondaryButton->setHidden(true);
    if (screenType_ == OVScreenType::eAlert) {
        setUpCautionForm();
    } else {
        setUpRestartForm();
    }
    // Lays the views out now, so that the new texts and the changed constant are in place before
    // the screen is seen.
    view()->layoutSubtreeIfNeeded();
}

// Fills in the restart form. The platform version decides between a note with a single Continue
// button and a request to restart with Cancel and Restart.
void OVRestartViewController::setUpRestartForm() {
    const ui::Font base = OVFont::settingsLightFontWithSize(16);
    // All three buttons are styled whichever form is shown; the hidden flags set further down
    // decide which of them the user sees.
    for (auto [button, title] : {std::pair{continueButton.get(), kContinue}, std::pair{cancelButton.get(), kCancel},
                                 std::pair{restartOnErrorButton.get(), kRestart}}) {
        Style::styleButton(*button, Style::centredTitle(Style::localized(title), Style::kTextGrey, base));
    }
    const ui::Font small = OVFont::settingsLightFontWithSize(12);
    restartSecondaryButton->setAttributedTitle(
        Style::centredTitle(Style::localized(kRestart), Style::kTextGrey, small, Style::kTextGrey));
    // Read back from the title that was just set, so this has to come after setAttributedTitle.
    // Index 0 needs a title that is not empty.
    restartSecondaryButton->attributes = restartSecondaryButton->attributedTitle().attributesAtIndex(0);

    topIcon->setImage(ui::Image::named(kRestartIconName));
    Style::setLine(*firstLabel, kInstallationComplete, OVFont::defaultExtraLightFontWithSize(25));
    Style::setLine(*secondLabel, kInstalledLine, OVFont::defaultExtraLightFontWithSize(kLineSize));
    // Asked once, so that texts, line distance, hidden flags and button frames all follow the same
    // answer.
    const bool continues = offersContinue();
    if (continues) {
        const ui::Font note = OVFont::defaultExtraLightFontWithSize(kNoteSize);
        Style::setLine(*secondLabelSeconLine, kNoteFirstLine, note);
        Style::setLine(*secondLableThirdLine, kNoteSecondLine, note);
        // The note takes only two lines, so the last label is emptied, which also removes any text
        // left from an earlier appearance.
        secondLabelFourthLabel->setFont(note);
        secondLabelFourthLabel->setStringValue("");
        secondLabelSeconLineTop->setConstant(kNoteLineTop);
        restartMessageHorizontalLine->setHidden(false);
    } else {
        const ui::Font line = OVFont::defaultExtraLightFontWithSize(kLineSize);
        Style::setLine(*secondLabelSeconLine, kRestartFirstLine, line);
        Style::setLine(*secondLableThirdLine, kRestartSecondLine, line);
        Style::setLine(*secondLabelFourthLabel, kRestartThirdLine, line);
        secondLabelSeconLineTop->setConstant(kRequestLineTop);
    }
    continueButton->setHidden(!continues);
    restartOnErrorButton->setHidden(continues);
    // Declining the restart leads to the caution form; where "Continue" is offered nobody is asked to restart.
    cancelButton->setHidden(continues);
    const double y = kButtonBottom;
    if (continues) {
        // A single button is centred: (560 - 128) / 2 puts its left edge at 216.
        continueButton->setFrame({(kWidth - kButtonWidth) / 2, y, kButtonWidth, kButtonHeight});
    } else {
        // The pair is centred around the middle at 280 with a gap of 16: Cancel runs from 144 to
        // 272 and Restart from 288 to 416.
        cancelButton->setFrame({kWidth / 2 - kButtonGap / 2 - kButtonWidth, y, kButtonWidth, kButtonHeight});
        restartOnErrorButton->setFrame({kWidth / 2 + kButtonGap / 2, y, kButtonWidth, kButtonHeight});
    }
}

// Fills in the caution form, which is the same on every platform version: a warning of four lines
// with Restart and Continue below it.
void OVRestartViewController::setUpCautionForm() {
    const ui::Font base = OVFont::settingsLightFontWithSize(16);
    Style::styleButton(*continueButton, Style::centredTitle(Style::localized(kContinue), Style::kTextGrey, base),
                       false);
    Style::styleButton(*restartOnErrorButton, Style::centredTitle(Style::localized(kRestart), Style::kTextGrey, base));
    topIcon->setImage(ui::Image::named(kCautionIconName));
    Style::setLine(*firstLabel, kCaution, OVFont::defaultExtraLightFontWithSize(25));
    const ui::Font line = OVFont::defaultExtraLightFontWithSize(kLineSize);
    // The labels from top to bottom. This order matches kCautionLines, as both are read with the
    // same index.
    ui::TextField* lines[] = {secondLabel.get(), secondLabelSeconLine.get(), secondLableThirdLine.get(),
                              secondLabelFourthLabel.get()};
    for (size_t index = 0; index < std::size(lines); ++index) {
        Style::setLine(*lines[index], kCautionLines[index], line);
    }
    secondLabelSeconLineTop->setConstant(kRequestLineTop);
    continueButton->setHidden(false);
    restartOnErrorButton->setHidden(false);
    // Cancel asks the presenter for this very form, so it has no use here.
    cancelButton->setHidden(true);
    const double y = kButtonBottom;
    // Restart takes the left place here, at 144, and Continue the right one, at 288; in the
    // restart form Restart stands on the right.
    restartOnErrorButton->setFrame({kWidth / 2 - kButtonGap / 2 - kButtonWidth, y, kButtonWidth, kButtonHeight});
    continueButton->setFrame({kWidth / 2 + kButtonGap / 2, y, kButtonWidth, kButtonHeight});
}

// Goes on only after the answer "Restart". Both restart buttons are wired to this method.
void OVRestartViewController::restartAction(ui::ActionTarget* /*sender*/) {
    int64_t answer = OVAlerts::kClosedAnswer;
    // The callback writes to a local variable by reference and the result is read on the next
    // line, so this relies on the alert being answered before the call returns.
    OVAlerts::showPlainRestartAlert([&answer](int64_t pressed) { answer = pressed; });
    if (answer != kRestartAnswer) {
        return;
    }
    // Done before the restart is requested, since the program may quit as soon as the request is
    // sent. A refused restart does not undo it, and without a helper the restart is still
    // requested.
    if (auto helper = OVServiceLocator::sharedServiceLocator().serviceFinder().helperCommunicator()) {
        helper->setlaunchAtlogin(true);
    }
    // The program quits only once the request has been sent; otherwise the screen stays and the
    // user can choose again.
    OVSystemRestartAction().executeAction([](bool sent) {
        if (sent) {
            ui::Application::shared().terminate();
        }
    });
}

// Changes nothing on this screen itself: switching to the caution form is left to the presenter.
void OVRestartViewController::cancelAction(ui::ActionTarget* /*sender*/) {
    if (delegate_) {
        delegate_->restartScreenDidCancel();
    }
}

// The order matters: observers are told and the flag is stored before the presenter is called, so
// the presenter already finds the flag set. The presenter may dismiss the screen, so its call
// comes last and no member is used after it.
void OVRestartViewController::continueAction(ui::ActionTarget* /*sender*/) {
    fnd::NotificationCenter::defaultCenter().post(kRestartSkippedNotification, this);
    fnd::UserDefaults::standardUserDefaults()->setBool(kInstallationSuccessScreenShownKey, true);
    if (delegate_) {
        delegate_->restartScreenDidContinue();
    }
}

// Returning false keeps the window open, so "Cancel" in the quit question stops the close.
bool OVRestartViewController::windowShouldClose(ui::Window& /*window*/) {
    return confirmQuit();
}

// Runs the question modally and returns only when it has been answered.
bool OVRestartViewController::confirmQuit() {
    auto alert = std::make_shared<OVCustomAlertWindowController>();
    alert->setAlertTitle(Style::localized(kQuitTitle));
    alert->setAlertDescription(Style::localized(kQuitMessage));
    // The order of the titles sets the answers: "Quit" is 0 and gives true, "Cancel" is 1, which
    // is kQuitCancelAnswer, and gives false. Reordering them means changing that constant too.
    alert->setAlertButtonTitles({Style::localized(kQuit), Style::localized(kCancel)});
    return alert->runModal() != kQuitCancelAnswer;
}

// Asks nothing, as the question belongs to windowShouldClose. Closing a window that still has this
// screen as its delegate ends the program.
void OVRestartViewController::windowWillClose(const Notification& /*notification*/) {
    ui::Application::shared().terminate();
}
