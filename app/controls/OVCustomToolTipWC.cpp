/*
 * Builds a borderless window at pop-up menu level and places it below a given point. Each call of
 * showToolTip installs a new content controller whose label starts empty, so the text has to be
 * set through customToolTipVC after the call, not before.
 */
#include "app/controls/OVCustomToolTipWC.h"

#include "platform/ui/Nib.h"
#include "platform/ui/Window.h"

namespace {

constexpr double kGapBelowPointer = 20.0;

bool registered = [] {
    ui::Nib::registerNib(OVCustomToolTipWC::kNibName, [](ui::ActionTarget& owner) {
        auto* controller = dynamic_cast<OVCustomToolTipWC*>(&owner);
        if (!controller) {
            return false;
        }
        auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 220, 36), ui::Window::kBorderless);
        window->setLevel(ui::Window::kPopUpMenuLevel);
        controller->setWindow(window);
        return true;
    });
    return true;
}();

} // namespace

OVCustomToolTipWC::OVCustomToolTipWC() : ui::WindowController(std::string(kNibName)) {}

void OVCustomToolTipWC::showToolTip(ui::Point point) {
    customToolTipVC = std::make_shared<OVCustomToolTipVC>();
    setContentViewController(customToolTipVC);
    const auto& shown = window();
    // Read after the content is set, so that a resize it causes counts. With y at 500 and a height
    // of 36, the origin is 444 and the top edge 480.
    double height = shown ? shown->frame().height() : 0.0;
    if (shown) {
        shown->setFrameOrigin({point.x, point.y - height - kGapBelowPointer});
        shown->makeKeyAndOrderFront();
    }
}
