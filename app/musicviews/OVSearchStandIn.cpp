#include "app/musicviews/OVSearchStandIn.h"

#include "platform/ui/Nib.h"
#include "platform/ui/SearchField.h"
#include "platform/ui/View.h"

#include <mutex>

namespace {

constexpr double kFieldHeight = 28;
constexpr double kMargin = 8;

bool build(ui::ActionTarget& target) {
    auto* owner = dynamic_cast<OVSearchStandIn*>(&target);
    if (!owner) {
        return false;
    }
    using Controller = OVSearchStandIn;
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, Controller::kWidth, Controller::kHeight});
    // The box is 28 + 2 * 8 = 44 high and starts at 326 - 44 = 282, so it ends at the root's top
    // edge; the flexible lower margin keeps it there when the height changes.
    owner->searchContainer = std::make_shared<ui::View>(
        ui::Rect{0, Controller::kHeight - kFieldHeight - 2 * kMargin, Controller::kWidth, kFieldHeight + 2 * kMargin});
    owner->searchContainer->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin);
    owner->searchField =
        std::make_shared<ui::SearchField>(ui::Rect{kMargin, kMargin, Controller::kWidth - 2 * kMargin, kFieldHeight});
    owner->searchField->setAutoresizingMask(ui::View::kWidthSizable);
    owner->searchContainer->addSubview(owner->searchField);
    root->addSubview(owner->searchContainer);
    owner->setView(root);
    return true;
}

} // namespace

OVSearchStandIn::OVSearchStandIn() : OVSearchPanel(kNibName) {
    registerNib();
}

void OVSearchStandIn::registerNib() {
    // Each new controller comes through here, so the flag keeps the registration to one.
    static std::once_flag once;
    std::call_once(once, [] { ui::Nib::registerNib(kNibName, build); });
}

void OVSearchStandIn::searchText(const std::string& text) {
    searches_.push_back(text);
}
