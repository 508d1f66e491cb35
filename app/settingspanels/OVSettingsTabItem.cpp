/*
 * Builds a tab item's view tree in code, registered as a nib under the same identifier the
 * constructor gives its base class, and turns a click on the label into a tab switch. The item
 * owns the background, which holds the label, while the item keeps just a weak reference to the
 * label. A click goes through the weak `delegate` to the tab bar, and from there to the page and
 * the strip.
 */
#include "app/settingspanels/OVSettingsTabItem.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVTextButton.h"
#include "app/settingspanels/OVSettingsTabDelegate.h"
#include "app/settingspanels/OVSettingsTabSelectionDelegate.h"

#include "platform/ui/CollectionView.h"
#include "platform/ui/Nib.h"

namespace {

constexpr double kWidth = 120;
constexpr double kHeight = 40;

bool buildNib(ui::ActionTarget& owner) {
    auto* item = dynamic_cast<OVSettingsTabItem*>(&owner);
    if (!item) {
        return false;
    }
    auto background = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, 0, kWidth, kHeight});
    auto label = std::make_shared<OVTextButton>(ui::Rect{0, 0, kWidth, kHeight});
    label->setBordered(false);
    label->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    label->setTarget(item);
    label->setAction(ui::Action("tabSelected:", &OVSettingsTabItem::tabSelected));
    background->addSubview(label);
    item->setBackgroundView(background);
    item->setTabLabel(label);
    item->setView(background);
    return true;
}

} // namespace

OVSettingsTabItem::OVSettingsTabItem() : ui::CollectionViewItem(kIdentifier) {
    registerNib();
}

OVSettingsTabItem::~OVSettingsTabItem() {
    // The label's target is a plain pointer to this item, so a label that outlives the item must
    // not keep it. A target set to something else meanwhile is left alone.
    if (auto label = tabLabel(); label && label->target() == this) {
        label->setTarget(nullptr);
    }
}

void OVSettingsTabItem::registerNib() {
    if (!ui::Nib::isRegistered(kIdentifier)) {
        ui::Nib::registerNib(kIdentifier, buildNib);
    }
}

void OVSettingsTabItem::viewDidLoad() {
    ui::CollectionViewItem::viewDidLoad();
    backgroundView_->setBackgroundColor(kBackgroundColor);
    backgroundView_->setNeedsDisplayInRect(backgroundView_->bounds());
}

void OVSettingsTabItem::tabSelected(ui::ActionTarget* sender) {
    const auto bar = delegate.lock();
    if (!bar) {
        return;
    }
    const auto* control = dynamic_cast<const ui::View*>(sender);
    // The new tab is stored before either reload, because both rebuild from the bar's active tab.
    // A sender that is not a view counts as tag 0, General.
    bar->setActiveTab(control ? control->tag() : 0);
    if (const auto page = bar->tabDelegate()) {
        page->reloadSections();
    }
    if (ui::CollectionView* strip = bar->tabsView()) {
        strip->reloadData();
    }
}
