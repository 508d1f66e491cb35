// The interface "OVBrowserView": the container the router lays under the player, with the source column's container
// on the left and the scrolled browser view (the contents columns) filling the rest.

#include "app/browser/OVMusicBrowserController.h"
#include "app/controls/OVCustomBackgroundView.h"

#include "platform/ui/Nib.h"
#include "platform/ui/ScrollView.h"

#include <mutex>

namespace {

constexpr double kWidth = 1000;
constexpr double kHeight = 577;

bool build(ui::ActionTarget& target) {
    auto* owner = dynamic_cast<OVMusicBrowserController*>(&target);
    if (!owner) {
        return false;
    }
    const double rootWidth = OVMusicBrowserController::kRootColumnWidth;
    auto container = std::make_shared<ui::View>(ui::Rect{0, 0, kWidth, kHeight});
    auto root = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, 0, rootWidth, kHeight});
    root->setAutoresizingMask(ui::View::kHeightSizable);
    container->addSubview(root);
    auto scroll = std::make_shared<ui::ScrollView>(ui::Rect{rootWidth, 0, kWidth - rootWidth, kHeight});
    scroll->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    scroll->setHasHorizontalScroller(true);
    container->addSubview(scroll);
    auto browser = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, 0, kWidth - rootWidth, kHeight});

    owner->setBrowserContainerView(container);
    owner->setRootContainerView(root);
    owner->setBrowserScrollView(scroll);
    owner->setBrowserView(browser);
    return true;
}

} // namespace

void OVMusicBrowserController::registerNib() {
    static std::once_flag once;
    std::call_once(once, [] { ui::Nib::registerNib(kNibName, build); });
}
