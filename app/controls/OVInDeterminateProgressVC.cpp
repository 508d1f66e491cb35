/*
 * Builds the controller's small view in code and takes the spin off its picture on request. The
 * builder is registered under the same nib name that the constructor passes to the base class.
 */
#include "app/controls/OVInDeterminateProgressVC.h"

#include "app/controls/OVInDeterminateCircularProgress.h"
#include "app/controls/OVProgressPanelParts.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Nib.h"

namespace {

// Registration happens as a side effect of initialising this variable. The builder refuses an
// owner of another type by returning false, before it touches anything.
bool registered = [] {
    ui::Nib::registerNib(OVInDeterminateProgressVC::kNibName, [](ui::ActionTarget& owner) {
        auto* controller = dynamic_cast<OVInDeterminateProgressVC*>(&owner);
        if (!controller) {
            return false;
        }
        auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 40, 40));
        controller->progressIndicator = progresspanel::addSpinner(*root, 0);
        controller->setView(root);
        return true;
    });
    return true;
}();

} // namespace

OVInDeterminateProgressVC::OVInDeterminateProgressVC() : ui::ViewController(kNibName) {}

void OVInDeterminateProgressVC::stopProgressAnimation() {
    auto picture = progressIndicator ? progressIndicator->progressImageView() : nullptr;
    if (picture && picture->layer()) {
        // The key is shared with the indicator's startAnimation, so this removes the spin added
        // there.
        picture->layer()->removeAnimationForKey(OVInDeterminateCircularProgress::kAnimationKey);
    }
}
