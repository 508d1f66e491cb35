/*
 * Registers a builder for the controller's interface name while static objects are initialised, so
 * that the name is known before a controller is made with it. The builder creates the dark
 * visual-effect view and hands it to the controller that owns the interface.
 */
#include "app/controls/OVBlurBackgroundViewController.h"

#include "platform/ui/Nib.h"
#include "platform/ui/VisualEffectView.h"

namespace {

// The variable exists so that its initialiser runs the registration.
bool registered = [] {
    ui::Nib::registerNib(OVBlurBackgroundViewController::kNibName, [](ui::ActionTarget& owner) {
        auto* controller = dynamic_cast<OVBlurBackgroundViewController*>(&owner);
        // An owner of another type gets no view, and false reports that the build failed.
        if (!controller) {
            return false;
        }
        auto backdrop = std::make_shared<ui::VisualEffectView>(ui::Rect(0, 0, 480, 320));
        backdrop->setMaterial(ui::VisualEffectView::Material::Dark);
        backdrop->setBlendingMode(ui::VisualEffectView::BlendingMode::WithinWindow);
        controller->setView(backdrop);
        return true;
    });
    return true;
}();

} // namespace

OVBlurBackgroundViewController::OVBlurBackgroundViewController() : ui::ViewController(kNibName) {}
