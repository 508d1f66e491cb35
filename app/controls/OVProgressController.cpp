/*
 * Builds the progress panel in code under a registered layout name and fits it to the controller's
 * message and colour. Loading runs the registered builder, which stores the parts in the
 * controller's fields; applyLayout then shows either the plain block or the message block. The
 * appearance callbacks start and stop the spinner of the block that was chosen.
 */
#include "app/controls/OVProgressController.h"

#include "app/controls/OVColorPalette.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVInDeterminateCircularProgress.h"
#include "app/controls/OVProgressMessage.h"
#include "app/controls/OVProgressPanelParts.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextField.h"

namespace {

// The interface file's gap under each spinner block.
constexpr double kFileBottomSpacing = 20;

// Runs at static initialization, so the layout can be found by name once a controller loads it.
bool registered = OVProgressController::registerLayout(OVProgressController::kNibName, true);

} // namespace

bool OVProgressController::registerLayout(const char* name, bool withPlainBlock) {
    // The builder runs at each load with the loading controller as owner, and returns false for an
    // owner of another class. It overwrites the controller's fields, so a second load replaces the
    // earlier parts.
    ui::Nib::registerNib(name, [withPlainBlock](ui::ActionTarget& owner) {
        auto* controller = dynamic_cast<OVProgressController*>(&owner);
        if (!controller) {
            return false;
        }
        auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 480, 320));
        auto background = std::make_shared<OVCustomBackgroundView>(root->bounds());
        background->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
        root->addSubview(background);
        controller->customBackgroundView = background;

        if (withPlainBlock) {
            controller->progressView = progresspanel::addCentredBlock(*root, {80, 80});
            controller->progressIndicator = progresspanel::addSpinner(*controller->progressView, 20);
            controller->defaultVersionBottomSpacing = controller->progressView->bottomAnchor().constraintEqualToAnchor(
                controller->progressIndicator->bottomAnchor(), kFileBottomSpacing);
        }

        controller->progressViewWithMessage = progresspanel::addCentredBlock(*root, {320, 100});
        controller->progressIndicatorWithMessage = progresspanel::addSpinner(*controller->progressViewWithMessage, 50);
        controller->progressMessage = progresspanel::addMessageField(*controller->progressViewWithMessage, 15);
        if (withPlainBlock) {
            controller->messageVersionBottomSpacing =
                controller->progressViewWithMessage->bottomAnchor().constraintEqualToAnchor(
                    controller->progressMessage->bottomAnchor(), kFileBottomSpacing);
        }
        controller->setView(root);
        return true;
    });
    return true;
}

OVProgressController::OVProgressController(std::string nibName) : OVProgressController(std::move(nibName), kNibName) {}

// The layout name is kept as a bare pointer, so it must outlive the controller, as a string
// literal does.
OVProgressController::OVProgressController(std::string nibName, const char* layoutName)
    : ui::ViewController(std::move(nibName)), backgroundColor(progressOverlayColor()), layoutName_(layoutName) {}

void OVProgressController::loadCustomNib() {
    ui::Nib::loadNibNamed(layoutName_, *this);
    for (const auto& gap : {messageVersionBottomSpacing, defaultVersionBottomSpacing}) {
        // A layout without the plain block has neither gap. Where they exist, the owner's value, 0
        // unless set, replaces the file's 20.
        if (gap) {
            gap->setConstant(bottomSpacing);
        }
    }
    applyLayout();
}

void OVProgressController::viewDidLoad() {
    ViewController::viewDidLoad();
    applyLayout();
}

// Both ways of loading come through here. It only derives state from the message and the colour,
// so running it twice gives the same result.
void OVProgressController::applyLayout() {
    // A view made without the interface file has none of the panel's parts.
    if (!customBackgroundView) {
        return;
    }
    // A missing message and an empty one count alike.
    const bool withMessage = message && !message->empty();
    if (withMessage) {
        progressMessage->setAttributedStringValue(progressPanelMessage(*message));
    }
    // In a layout without the plain block, no message means that only the background shows.
    if (progressView) {
        progressView->setHidden(withMessage);
    }
    progressViewWithMessage->setHidden(!withMessage);
    customBackgroundView->setBackgroundColor(backgroundColor);
}

// Goes by the hidden flags that applyLayout set. Without a plain block it gives the message
// spinner even while that block is hidden, and null when no layout has been loaded.
OVInDeterminateCircularProgress* OVProgressController::getActiveProgressIndicator() const {
    if (progressView && !progressView->isHidden()) {
        return progressIndicator.get();
    }
    return progressIndicatorWithMessage.get();
}

void OVProgressController::viewDidAppear() {
    ViewController::viewDidAppear();
    if (auto* indicator = getActiveProgressIndicator()) {
        indicator->startAnimation();
    }
}

void OVProgressController::viewDidDisappear() {
    ViewController::viewDidDisappear();
    // Chosen afresh, not remembered: as long as no load comes in between, this is the spinner
    // viewDidAppear started.
    if (auto* indicator = getActiveProgressIndicator()) {
        indicator->stopAnimation();
    }
}
