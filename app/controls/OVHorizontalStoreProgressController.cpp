#include "app/controls/OVHorizontalStoreProgressController.h"

#include "app/controls/OVColorPalette.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVInDeterminateCircularProgress.h"
#include "app/controls/OVProgressMessage.h"
#include "app/controls/OVProgressPanelParts.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextField.h"

namespace {

bool registered = [] {
    ui::Nib::registerNib(OVHorizontalStoreProgressController::kNibName, [](ui::ActionTarget& owner) {
        auto* controller = dynamic_cast<OVHorizontalStoreProgressController*>(&owner);
        if (!controller) {
            return false;
        }
        auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 480, 320));
        auto background = std::make_shared<OVCustomBackgroundView>(root->bounds());
        background->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
        root->addSubview(background);
        controller->customBackgroundView = background;
        controller->progressViewWithMessage = progresspanel::addCentredBlock(*root, {320, 100});
        controller->progressIndicatorWithMessage = progresspanel::addSpinner(*controller->progressViewWithMessage, 50);
        controller->progressMessage = progresspanel::addMessageField(*controller->progressViewWithMessage, 15);
        controller->setView(root);
        return true;
    });
    return true;
}();

} // namespace

OVHorizontalStoreProgressController::OVHorizontalStoreProgressController(std::string nibName)
    : ui::ViewController(std::move(nibName)), backgroundColor(progressOverlayColor()) {}

void OVHorizontalStoreProgressController::loadCustomNib() {
    ui::Nib::loadNibNamed(kNibName, *this);
    applyLayout();
}

void OVHorizontalStoreProgressController::viewDidLoad() {
    ViewController::viewDidLoad();
    applyLayout();
}

void OVHorizontalStoreProgressController::applyLayout() {
    // A view made without the interface file has none of the panel's parts.
    if (!customBackgroundView) {
        return;
    }
    progressViewWithMessage->setHidden(true);
    if (message && !message->empty()) {
        progressMessage->setAttributedStringValue(progressPanelMessage(*message));
        progressViewWithMessage->setHidden(false);
    }
    customBackgroundView->setBackgroundColor(backgroundColor);
}

void OVHorizontalStoreProgressController::viewDidAppear() {
    ViewController::viewDidAppear();
    if (auto* indicator = getActiveProgressIndicator()) {
        indicator->startAnimation();
    }
}

void OVHorizontalStoreProgressController::viewDidDisappear() {
    ViewController::viewDidDisappear();
    if (auto* indicator = getActiveProgressIndicator()) {
        indicator->stopAnimation();
    }
}
