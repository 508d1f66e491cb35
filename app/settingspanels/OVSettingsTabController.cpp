/*
 * Builds and feeds the horizontal strip of settings tabs. The registered nib builder creates the
 * views in code and stores them in the controller's outlets; viewDidLoad then styles them and
 * makes the controller the strip's data source and delegate. From there the strip asks back for an
 * item and a size per index, both answered from one list of localized titles. The active tab
 * decides how strongly a title is drawn, not how wide its tab is.
 */
#include "app/settingspanels/OVSettingsTabController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/controls/OVTextButton.h"
#include "app/settingspanels/OVSettingsTabDelegate.h"
#include "app/settingspanels/OVSettingsTabItem.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Scroller.h"

#include <array>

namespace {

constexpr double kWidth = 800;
constexpr double kHeight = 60;
constexpr double kStripInset = 20;
constexpr double kStripHeight = 44;
// A key's position is its tab index, so "General" is 0 and "Audio" is 3. Raising kTabCount without
// adding a key still compiles but leaves a null pointer here, which localized cannot turn into a
// string.
constexpr std::array<const char*, OVSettingsTabController::kTabCount> kTitleKeys{"General", "Remote", "Hotkey",
                                                                                 "Audio"};

// Returns false before creating anything when the owner is not this controller, because the
// outlets filled below exist only on that type.
bool buildNib(ui::ActionTarget& owner) {
    auto* bar = dynamic_cast<OVSettingsTabController*>(&owner);
    if (!bar) {
        return false;
    }
    auto background = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, 0, kWidth, kHeight});
    // With the constants above, the strip starts at x 20 and y (60 - 44) / 2 + 1 = 9, and is 800 -
    // 40 = 760 wide. The width then follows the background's.
    auto scroll = std::make_shared<ui::ScrollView>(
        ui::Rect{kStripInset, (kHeight - kStripHeight) / 2 + 1, kWidth - 2 * kStripInset, kStripHeight});
    scroll->setAutoresizingMask(ui::View::kWidthSizable);
    scroll->setHasHorizontalScroller(true);
    scroll->setHasVerticalScroller(false);
    scroll->setAutohidesScrollers(true);
    auto strip = std::make_shared<ui::CollectionView>(scroll->bounds());
    strip->collectionViewLayout().setScrollDirection(ui::CollectionViewFlowLayout::ScrollDirection::Horizontal);
    strip->collectionViewLayout().setMinimumInteritemSpacing(0);
    // In a horizontal flow the line spacing is the gap between neighbouring columns. With it at
    // zero, the room between titles comes from the padding that itemSize adds.
    strip->collectionViewLayout().setMinimumLineSpacing(0);
    scroll->setDocumentView(strip);
    background->addSubview(scroll);
    auto separator = std::make_shared<OVHorizontalOnePixelLine>(ui::Rect{0, 0, kWidth, 1});
    // The flexible margin lies on the max-Y side, so the line stays at y 0 when the height
    // changes.
    separator->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMaxYMargin);
    background->addSubview(separator);

    bar->backgroundView = background;
    bar->scrollView = scroll;
    bar->horizontalSeparator = separator;
    bar->tabsViewOutlet = strip;
    bar->setView(background);
    return true;
}

std::string localized(const char* key) {
    auto bundle = fnd::Bundle::main();
    // Without a main bundle the key itself serves as the title.
    return bundle ? bundle->localizedString(key, key) : key;
}

} // namespace

OVSettingsTabController::OVSettingsTabController() : ui::ViewController(kNibName) {
    // The base class receives only the nib's name, so the builder must be registered before the
    // view is first loaded.
    registerNib();
}

OVSettingsTabController::~OVSettingsTabController() {
    // The strip was given a plain pointer to this controller and may be kept alive by another
    // owner, so both links are cut before the pointer dangles.
    if (tabsViewOutlet) {
        tabsViewOutlet->setDataSource(nullptr);
        tabsViewOutlet->setDelegate(nullptr);
    }
}

void OVSettingsTabController::registerNib() {
    // Each constructor call comes through here, so the check keeps the builder from being
    // registered again.
    if (!ui::Nib::isRegistered(kNibName)) {
        ui::Nib::registerNib(kNibName, buildNib);
    }
    OVSettingsTabItem::registerNib();
}

const std::vector<std::string>& OVSettingsTabController::tabTitles() {
    // The titles are localized once, on the first call, and kept for the life of the process; a
    // later language change does not reach them.
    static const std::vector<std::string> titles = [] {
        std::vector<std::string> list;
        for (const char* key : kTitleKeys) {
            list.push_back(localized(key));
        }
        return list;
    }();
    return titles;
}

ui::AttributedString OVSettingsTabController::attributedTitle(int index, std::optional<int64_t> activeTab) {
    const auto& titles = tabTitles();
    const std::string title = index >= 0 && index < kTabCount ? titles[static_cast<size_t>(index)] : std::string();
    ui::TextAttributes attributes;
    attributes.font = OVFont::SFUITextLightFontWithSize(kTitleFontSize);
    // With no active tab given, the general tab is drawn as the active one. An index outside the
    // range gets an empty title instead of reading past the list.
    const bool active = index == activeTab.value_or(kGeneralTab);
    attributes.foregroundColor = kTitleColor.withAlphaComponent(active ? 1.0 : kInactiveAlpha);
    return ui::AttributedString(title, attributes);
}

ui::Size OVSettingsTabController::itemSize(int index) {
    const auto& titles = tabTitles();
    const std::string title = index >= 0 && index < kTabCount ? titles[static_cast<size_t>(index)] : std::string();
    ui::TextAttributes attributes;
    // Width is measured at kMeasureFontSize, not at the kTitleFontSize used for drawing, so
    // changing the drawn size alone leaves the tab widths as they were. A title measuring 50 gives
    // a tab 50 + kItemPadding wide.
    attributes.font = OVFont::SFUITextLightFontWithSize(kMeasureFontSize);
    return {ui::AttributedString(title, attributes).size().width + kItemPadding, kItemHeight};
}

void OVSettingsTabController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    if (horizontalSeparator) {
        horizontalSeparator->setLineColor(kSeparatorColor);
    }
    if (backgroundView) {
        backgroundView->setBackgroundColor(kBackgroundColor);
        backgroundView->setNeedsDisplay(true);
    }
    if (tabsViewOutlet) {
        // The factory is registered before the data source is set, so the strip can already make
        // items when it first asks for them.
        tabsViewOutlet->registerItemFactory(OVSettingsTabItem::kIdentifier,
                                            [] { return std::make_shared<OVSettingsTabItem>(); });
        tabsViewOutlet->setDataSource(this);
        tabsViewOutlet->setDelegate(this);
        tabsViewOutlet->setBackgroundColors({kBackgroundColor});
    }
    if (scrollView) {
        // The strip never shows a scroller nor bounces past its ends.
        for (const auto& scroller : {scrollView->horizontalScroller(), scrollView->verticalScroller()}) {
            if (scroller) {
                scroller->setAlphaValue(0);
            }
        }
        scrollView->setHorizontalScrollElasticity(ui::ScrollElasticity::None);
        scrollView->setVerticalScrollElasticity(ui::ScrollElasticity::None);
        scrollView->setDrawsBackground(false);
    }
    activeTab_ = kGeneralTab;
}

std::shared_ptr<ui::CollectionViewItem>
OVSettingsTabController::collectionViewItemForRepresentedObjectAtIndexPath(ui::CollectionView& collectionView,
                                                                           const ui::IndexPath& path) {
    auto item = std::dynamic_pointer_cast<OVSettingsTabItem>(
        collectionView.makeItemWithIdentifier(OVSettingsTabItem::kIdentifier, path));
    if (!item) {
        return nullptr;
    }
    // shared_from_this requires the controller to be owned by a shared_ptr by the time the strip
    // asks for items.
    item->delegate = std::static_pointer_cast<OVSettingsTabController>(shared_from_this());
    item->loadViewIfNeeded();
    if (const auto label = item->tabLabel()) {
        const int index = path.item;
        label->setTag(index);
        // The highlight is fixed when the item is made, so a later change of activeTab_ shows only
        // once the label is given a new title. Using the same text as the alternate title keeps
        // the label's look unchanged while pressed.
        const ui::AttributedString title = attributedTitle(index, activeTab_);
        label->setAttributedTitle(title);
        label->setAttributedAlternateTitle(title);
    }
    return item;
}

std::optional<ui::Size>
OVSettingsTabController::collectionViewLayoutSizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewFlowLayout&,
                                                                    const ui::IndexPath& path) {
    // Only the item part of the path is used, because the tabs form a single run.
    return itemSize(path.item);
}
