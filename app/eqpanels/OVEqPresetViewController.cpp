/*
 * Builds and runs the drop-down preset list of the equalizer: a see-through header strip, a band
 * with three filter tabs, the outline of presets, and a footer with the edit button. buildScene
 * makes the views, viewDidLoad dresses them, and viewWillAppear loads the outline and folds the
 * save strip away. A tab click passes the filter to the outline, stores its number in the defaults
 * and repaints the tabs from their button states. Closing goes through the delegate, which may
 * release this object during the call, so methods that carry on afterwards first take a strong
 * reference to themselves.
 */
#include "app/eqpanels/OVEqPresetViewController.h"

#include "app/controls/OVColorBorderView.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVFont.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/effectsui/OVEffectsUIServices.h"
#include "app/eqpanels/OVCustomPresetButton.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <utility>

namespace {

using Filter = OVEqPresetViewController::Filter;

// Heights are measured from the bottom edge: the body fills 0 to kBodyHeight and the header strip
// sits above it.
constexpr double kBodyHeight = OVEqPresetViewController::kHeight - OVEqPresetViewController::kHeaderHeight;

// The channels of these colours are steps of 1/256, not 1/255: 0.1796875 is 46/256, and the
// near-white 0.99609375 is 255/256.
const ui::Color kPanelColour = ui::Color::rgb(0.1796875, 0.19140625, 0.21875, 1);
const ui::Color kTabOnColour = ui::Color::rgb(0.18359375, 0.36328125, 0.72265625, 1);
const ui::Color kTabTitleOn = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375, 1);
const ui::Color kTabTitleOff = ui::Color::rgb(0.57421875, 0.59765625, 0.6328125, 1);
const ui::Color kEditTitleColour = ui::Color::rgb(0.76171875, 0.78515625, 0.82421875, 1);

// Falls back to the key itself, both when there is no main bundle and, through the second
// argument, as the bundle's default, so the English word doubles as the key.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

ui::ParagraphStyle centred() {
    ui::ParagraphStyle style;
    style.setAlignment(ui::TextAlignment::Center);
    return style;
}

// The list's top strip stands over the preset header: clicks there reach the header's own buttons.
class SeeThroughView : public ui::View {
public:
    using ui::View::View;
    // A hit on a subview is kept; a hit on the bare view becomes none. Both the header strip and
    // the root behind it have to give way like this, otherwise the root would catch the click that
    // the strip let through.
    ui::View* hitTest(ui::Point point) override {
        ui::View* hit = ui::View::hitTest(point);
        return hit == this ? nullptr : hit;
    }
};

// The panel's root takes the keys while it is the first responder and hands them to its controller.
class KeyedRootView : public SeeThroughView {
public:
    using SeeThroughView::SeeThroughView;
    // Without this the root could not become first responder, and Return and Escape would not
    // reach keyDown by way of it.
    bool acceptsFirstResponder() const override { return true; }
};

// Hands back the view with its own type. Several members hold their view weakly, so it is the
// parent that keeps such a view alive once buildScene returns.
template <typename V> std::shared_ptr<V> add(ui::View& parent, std::shared_ptr<V> view) {
    parent.addSubview(view);
    return view;
}

// The button type flips its own state on a click, so a second click on a lit tab would turn it
// off. The filter actions therefore set all three states again instead of trusting the button.
std::shared_ptr<ui::Button> tabButton(ui::View& parent, ui::Rect frame) {
    auto button = add(parent, std::make_shared<ui::Button>(frame));
    button->setBordered(false);
    button->setTitle("");
    button->setButtonType(ui::ButtonType::PushOnPushOff);
    button->setImagePosition(ui::CellImagePosition::ImageOnly);
    return button;
}

bool typingBandValue() {
    return OVDefaults::sharedDefaults()->hasEQValueEditMode();
}

} // namespace

// This view model answers the list's own questions about counts and the active preset; the outline
// gets a separate one in loadPresetOutline.
OVEqPresetViewController::OVEqPresetViewController()
    : counts_(std::make_unique<OVEqualizerVM>(OVEffectsUIServices::shared().viewModels)) {}

// If something else still holds the outline, it is left without a delegate rather than with one
// that is being destroyed.
OVEqPresetViewController::~OVEqPresetViewController() {
    if (presetOutlineVC_) {
        presetOutlineVC_->setDelegate({});
    }
}

// The scene is a maker, so each load of it builds a fresh controller. It is made as a shared
// pointer, which shared_from_this in the methods below depends on.
void OVEqPresetViewController::registerStoryboard() {
    ui::Storyboard::registerStoryboard(kStoryboardName, [](ui::Storyboard& storyboard) {
        storyboard.addScene(kSceneIdentifier, [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
            return std::make_shared<OVEqPresetViewController>();
        });
        // Loading the storyboard without naming a scene gives the same list.
        storyboard.setInitialScene(kSceneIdentifier);
    });
}

// ---- The scene.

void OVEqPresetViewController::loadView() {
    auto root = std::make_shared<KeyedRootView>(ui::Rect{0, 0, kWidth, kHeight});
    buildScene(*root);
    setView(root);
}

void OVEqPresetViewController::buildScene(ui::View& root) {
    // The flexible bottom margin keeps the strip against the top edge when the root grows, while
    // the body below takes up the extra height.
    presetView = add(root, std::make_shared<SeeThroughView>(ui::Rect{0, kBodyHeight, kWidth, kHeaderHeight}));
    presetView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin);
    customView = add(root, std::make_shared<OVCustomBackgroundView>(ui::Rect{0, 0, kWidth, kBodyHeight}));
    customView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    auto container = add(*customView, std::make_shared<OVCustomBackgroundView>(customView->bounds()));
    container->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    presetContainerView = container;

    auto band = add(*container, std::make_shared<OVCustomBackgroundView>(
                                    ui::Rect{0, kBodyHeight - kTabBandHeight, kWidth, kTabBandHeight}));
    band->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin);
    presetFilterContainerView = band;
    // The three tabs are centred as one block. With a list 400 wide and tabs 60 wide, for example,
    // the block would be 180 wide and start at 110.
    const double tabsWidth = 3 * kTabWidth;
    const double tabsX = (kWidth - tabsWidth) / 2;
    const double tabsY = (kTabBandHeight - kTabHeight) / 2;
    auto tabs = add(*band, std::make_shared<OVColorBorderView>(ui::Rect{tabsX, tabsY, tabsWidth, kTabHeight}));
    tabs->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMaxXMargin);
    presetFiltersTabContainer = tabs;
    // The tabs are added to the band, not to the border view, so they share its coordinates; being
    // added after it, they lie over it.
    auto all = tabButton(*band, {tabsX, tabsY, kTabWidth, kTabHeight});
    // This tab shows a word instead of an icon, so it undoes the image-only setting from
    // tabButton.
    all->setImagePosition(ui::CellImagePosition::NoImage);
    auto user = tabButton(*band, {tabsX + kTabWidth, tabsY, kTabWidth, kTabHeight});
    auto favourite = tabButton(*band, {tabsX + 2 * kTabWidth, tabsY, kTabWidth, kTabHeight});
    for (const auto& tab : {all, user, favourite}) {
        tab->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMaxXMargin);
        tab->setTarget(this);
    }
    using Self = OVEqPresetViewController;
    all->setAction(ui::Action("selectPresetFilterShowAll:", &Self::selectPresetFilterShowAll));
    user->setAction(ui::Action("selectPresetFilterUserPresets:", &Self::selectPresetFilterUserPresets));
    favourite->setAction(ui::Action("selectPresetFilterFavoritePresets:", &Self::selectPresetFilterFavoritePresets));
    presetFilterAll = all;
    presetFilterUser = user;
    presetFilterFavorite = favourite;
    importButton = tabButton(*band, {12, tabsY, kTabHeight, kTabHeight});
    // Mirrors the import button: a square as high as the tabs, 12 from the right edge, held there
    // by the flexible left margin.
    exportButton = tabButton(*band, {kWidth - 12 - kTabHeight, tabsY, kTabHeight, kTabHeight});
    exportButton->setAutoresizingMask(ui::View::kMinXMargin);

    auto strip = add(*container, std::make_shared<ui::View>(ui::Rect{0, kBodyHeight - kTabBandHeight - kSaveStripHeight,
                                                                     kWidth, kSaveStripHeight}));
    strip->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin);
    saveView = strip;
    auto info = add(*strip, ui::TextField::labelWithString(""));
    info->setFrame({16, 9, 400, 18});
    saveInfoText = info;
    // Starting 80 from the right edge and 64 wide, the button leaves 16 free, the same inset as
    // the text on the left.
    auto save = add(*strip, std::make_shared<OVCustomButton>(ui::Rect{kWidth - 80, 6, 64, 24}));
    save->setAutoresizingMask(ui::View::kMinXMargin);
    saveButton = save;

    // From here on constraints place the views, so the translation of autoresizing masks is
    // switched off for each of them; left on, it would add constraints that clash with these.
    auto footer = std::make_shared<OVCustomBackgroundView>();
    footer->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(footer);
    footerView = footer;
    editButton = std::make_shared<OVCustomPresetButton>();
    editButton->setBordered(false);
    editButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    editButton->setTarget(this);
    editButton->setAction(ui::Action("editButtonClick:", &Self::editButtonClick));
    footer->addSubview(editButton);

    auto list = std::make_shared<OVCustomBackgroundView>();
    list->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(list);
    presetListContainerView = list;

    // Kept in a member because updateEditButton changes its constant later to fold the footer
    // away.
    footerHeight_ = footer->heightAnchor().constraintEqualToConstant(kFooterHeight);
    footerHeightConstraint = footerHeight_;
    listTopToSaveStrip_ = list->topAnchor().constraintEqualToAnchor(strip->bottomAnchor());
    presetListTopConstraint = listTopToSaveStrip_;
    // Takes over when the save strip's constraint goes.
    auto listTopToBand = list->topAnchor().constraintEqualToAnchor(band->bottomAnchor());
    // The strip's bottom and the band's bottom lie at different heights, so two required
    // constraints on the list's top could not both hold. At low priority this one gives way while
    // the other is active.
    listTopToBand->setPriority(ui::kLayoutPriorityDefaultLow);
    // The list ends where the footer begins, so a footer of height 0 hands its space to the list
    // without any other change.
    ui::LayoutConstraint::activateConstraints({
        footer->leadingAnchor().constraintEqualToAnchor(container->leadingAnchor()),
        footer->trailingAnchor().constraintEqualToAnchor(container->trailingAnchor()),
        footer->bottomAnchor().constraintEqualToAnchor(container->bottomAnchor()),
        footerHeight_,
        editButton->centerXAnchor().constraintEqualToAnchor(footer->centerXAnchor()),
        editButton->centerYAnchor().constraintEqualToAnchor(footer->centerYAnchor()),
        editButton->widthAnchor().constraintEqualToConstant(80),
        editButton->heightAnchor().constraintEqualToConstant(28),
        list->leadingAnchor().constraintEqualToAnchor(container->leadingAnchor()),
        list->trailingAnchor().constraintEqualToAnchor(container->trailingAnchor()),
        list->bottomAnchor().constraintEqualToAnchor(footer->topAnchor()),
        listTopToSaveStrip_,
        listTopToBand,
    });
}

// ---- Life cycle.

void OVEqPresetViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Set before the tabs are prepared, because their counts depend on the mode.
    hasEditMode_ = false;
    customView->setUseCorneredLayer(true);
    customView->setNeedsDisplay(true);
    customView->setBackgroundColor(ui::Color::clear());
    customView->setNeedsDisplay(true);
    for (const auto& weak : {presetFilterContainerView, presetContainerView}) {
        if (auto background = weak.lock()) {
            background->setUseCorneredLayer(true);
            background->setCornerRadius(6);
            background->setBackgroundColor(kPanelColour);
            background->setNeedsDisplay(true);
        }
    }
    // Needs the views from buildScene, and lights the remembered tab before the outline exists.
    setupFilterTabs();
    setEditButtonTitle(localized("Edit"));
    importButton->setHidden(true);
    exportButton->setHidden(true);
}

// Runs on every appearance. The outline is made once, while the save strip is simply dressed and
// hidden again with the same result.
void OVEqPresetViewController::viewWillAppear() {
    ui::ViewController::viewWillAppear();
    loadPresetOutline();
    setupSaveView();
}

// ---- Tabs.

int64_t OVEqPresetViewController::storedTab() {
    // The number is 0 for all, 1 for the user's presets and 2 for favourites; a missing value
    // reads as 0. The Filter values are cast to and from it, so their numbering has to stay in
    // step.
    return OVDefaults::sharedDefaults()->integerForKey(kActiveEQPresetTabKey, 0);
}

void OVEqPresetViewController::storeTab(int64_t tab) {
    fnd::UserDefaults::standardUserDefaults()->setInteger(kActiveEQPresetTabKey, tab);
}

void OVEqPresetViewController::setTabState(const std::weak_ptr<ui::Button>& tab, bool on) {
    if (auto button = tab.lock()) {
        button->setState(on ? ui::kControlStateValueOn : ui::kControlStateValueOff);
    }
}

void OVEqPresetViewController::setupFilterTabs() {
    if (auto frame = presetFiltersTabContainer.lock()) {
        frame->setBackgroundColor(ui::Color::clear());
        frame->setNeedsDisplay(true);
        frame->setStrokeLineColor(ui::Color::rgb(0.4375, 0.4375, 0.4375, 0.72));
        frame->setNeedsDisplay(true);
        frame->setStrokeWidth(2);
        frame->setNeedsDisplay(true);
        frame->setCornerRadius(kTabCornerRadius);
        frame->setNeedsDisplay(true);
    }
    // The states must be set before updateFilterTabs at the end, which derives colours, images and
    // titles from them.
    showFilterTab(rememberedFilterTab());
    // One segmented control: the outer tabs round their outer corners only.
    const std::pair<std::weak_ptr<ui::Button>, uint32_t> corners[] = {
        {presetFilterAll, ui::Layer::kMinXMinYCorner | ui::Layer::kMinXMaxYCorner},
        {presetFilterUser, 0},
        {presetFilterFavorite, ui::Layer::kMaxXMinYCorner | ui::Layer::kMaxXMaxYCorner},
    };
    for (const auto& [weak, mask] : corners) {
        if (auto tab = weak.lock()) {
            // The layer is asked for first, since a view may have none until then. A mask of 0
            // leaves the middle tab square.
            tab->setWantsLayer(true);
            if (ui::Layer* layer = tab->layer(); layer && mask != 0) {
                layer->setCornerRadius(kTabCornerRadius);
                layer->setMaskedCorners(mask);
            }
        }
    }
    updateFilterTabs();
}

// Gives the tab to light, not simply the stored one. A stored 2 counts only if there are
// favourites and the active preset is one of them; otherwise the answer is 0. Callers pass the
// answer to showFilterTab, which stores it, so that fallback replaces the old choice.
int64_t OVEqPresetViewController::rememberedFilterTab() {
    int64_t tab = storedTab();
    // Never written by the list itself: an older or hand-edited value is mended rather than shown as nothing.
    if (tab < 0 || tab > 2) {
        // A stored 7, for example, becomes 0 here and is written back at once.
        tab = 0;
        storeTab(tab);
    }
    if (presetCount(static_cast<Filter>(tab), hasEditMode_) <= 0) {
        return 0;
    }
    switch (tab) {
    case 1:
        return counts_->isActivePresetCustom() ? 1 : 0;
    case 2:
        return counts_->isActivePresetFavorite() ? 2 : 0;
    default:
        return 0;
    }
}

// Changes the stored number and the button states, but neither the outline's filter nor the look
// of the tabs; updateFilterTabs does the painting.
void OVEqPresetViewController::showFilterTab(int64_t tab) {
    storeTab(tab);
    if (tab < 0 || tab > 2) {
        return;
    }
    setTabState(presetFilterAll, tab == 0);
    setTabState(presetFilterUser, tab == 1);
    setTabState(presetFilterFavorite, tab == 2);
}

// Serves the all and user filters; allTabOn says whether the first tab lights up. With no outline
// yet, just the stored number and the tabs change.
void OVEqPresetViewController::selectFilter(Filter filter, bool allTabOn) {
    if (presetOutlineVC_) {
        presetOutlineVC_->presetListFilter = filter;
        // The nodes and the selected row belong to the previous filter, so they are cleared before
        // setMode is called with the new one in place.
        presetOutlineVC_->parentNodes.reset();
        presetOutlineVC_->lastSelectedRow = -1;
        presetOutlineVC_->setMode();
    }
    storeTab(static_cast<int64_t>(filter));
    setTabState(presetFilterAll, allTabOn);
    setTabState(presetFilterUser, filter == Filter::user);
    setTabState(presetFilterFavorite, false);
    updateFilterTabs();
}

// Follows the same steps as selectFilter, which cannot be used here because it turns the
// favourites button off whatever the filter.
void OVEqPresetViewController::selectFavoritesFilter() {
    if (presetOutlineVC_) {
        presetOutlineVC_->presetListFilter = Filter::favorites;
        presetOutlineVC_->parentNodes.reset();
        presetOutlineVC_->lastSelectedRow = -1;
        presetOutlineVC_->setMode();
    }
    storeTab(static_cast<int64_t>(Filter::favorites));
    setTabState(presetFilterUser, false);
    setTabState(presetFilterAll, false);
    setTabState(presetFilterFavorite, true);
    updateFilterTabs();
}

// Paints each tab from its current state, so callers set the states first. It also enables or
// disables the tabs, so it has to run again when the mode or the counts change.
void OVEqPresetViewController::updateFilterTabs() {
    const std::pair<std::weak_ptr<ui::Button>, Filter> tabs[] = {
        {presetFilterAll, Filter::all}, {presetFilterUser, Filter::user}, {presetFilterFavorite, Filter::favorites}};
    for (const auto& [weak, filter] : tabs) {
        auto tab = weak.lock();
        if (!tab) {
            continue;
        }
        const bool on = tab->state() == ui::kControlStateValueOn;
        tab->setWantsLayer(true);
        if (ui::Layer* layer = tab->layer()) {
            layer->setBackgroundColor(on ? kTabOnColour : ui::Color::clear());
        }
        switch (filter) {
        case Filter::user:
            tab->setImage(ui::Image::named(on ? "user_preset_selected" : "user_preset"));
            break;
        case Filter::favorites:
            tab->setImage(ui::Image::named(on ? "favorite_selected" : "favorite"));
            break;
        default: {
            ui::TextAttributes attributes;
            attributes.font = OVFont::defaultRegularFontWithSize(12);
            attributes.foregroundColor = on ? kTabTitleOn : kTabTitleOff;
            attributes.paragraphStyle = centred();
            tab->setAttributedTitle(ui::AttributedString(localized("All"), attributes));
            break;
        }
        }
        // A tab with nothing to show cannot be clicked, even if it is the lit one.
        tab->setEnabled(presetCount(filter, hasEditMode_) > 0);
        tab->setNeedsDisplay(true);
    }
}

// Counts what a tab would list, and gives 0 while there are no settings or no preset store, which
// disables the tabs. The user count is the same in both modes; the other two take their factory
// part from the view model's display counts while editing.
int64_t OVEqPresetViewController::presetCount(Filter filter, bool editMode) const {
    using List = OVEqualizerVM::PresetList;
    std::shared_ptr<OVSettingsStore> settings = OVEffectsUIServices::shared().viewModels.currentSettingsStore();
    std::shared_ptr<OVPresetStore> store = settings ? settings->presetStore() : nullptr;
    if (!store) {
        return 0;
    }
    const auto size = [](const OVPresetStore::PresetList& list) { return static_cast<int64_t>(list.size()); };
    switch (filter) {
    case Filter::user:
        return size(store->customPresets());
    case Filter::favorites: {
        // With 4 factory favourites, 2 custom ones and 1 imported, the tab counts 7. Imported
        // favourites are added in both modes.
        const int64_t factory =
            editMode ? counts_->factoryFavouriteDisplayList() : size(store->favoriteFactoryPresets());
        return factory + size(store->favoriteCustomPresets()) + counts_->importedPresetCount(List::importedFavourite);
    }
    default:
        if (!editMode) {
            return size(store->allPresets());
        }
        // While editing, 20 displayed factory presets, 3 custom and 2 imported make 25; outside
        // editing the size of the store's full list is used as it is.
        return counts_->factoryPresetDisplayList() + size(store->customPresets()) +
               counts_->importedPresetCount(List::imported);
    }
}

void OVEqPresetViewController::selectPresetFilterShowAll(ui::ActionTarget*) {
    selectFilter(Filter::all, true);
}

void OVEqPresetViewController::selectPresetFilterUserPresets(ui::ActionTarget*) {
    selectFilter(Filter::user, false);
}

void OVEqPresetViewController::selectPresetFilterFavoritePresets(ui::ActionTarget*) {
    selectFavoritesFilter();
}

// ---- The edit button.

void OVEqPresetViewController::setEditButtonTitle(const std::string& title) {
    ui::TextAttributes attributes;
    attributes.font = OVFont::presetEditButton();
    attributes.foregroundColor = kEditTitleColour;
    attributes.paragraphStyle = centred();
    editButton->setAttributedTitle(ui::AttributedString(title, attributes));
    editButton->setBackgroundColor(ui::Color::clear());
    // Each change of title also rechecks whether the button should be there at all.
    updateEditButton();
}

// With nothing to edit, the button is hidden and the footer shrinks to 0, which lets the list
// reach the bottom. The height constraint is tested because it does not exist until buildScene has
// run.
void OVEqPresetViewController::updateEditButton() {
    const bool editable = counts_->hasEditablePresets();
    editButton->setHidden(!editable);
    if (footerHeight_) {
        footerHeight_->setConstant(editable ? kFooterHeight : 0);
    }
    editButton->setNeedsDisplay(true);
}

void OVEqPresetViewController::editButtonClick(ui::ActionTarget*) {
    // Closing drops this list from its owner: it stays alive to finish.
    auto keep = shared_from_this();
    if (!hasEditMode_) {
        // Set before any filter change, because updateFilterTabs counts by this flag.
        hasEditMode_ = true;
        if (storedTab() == 2) {
            std::shared_ptr<OVSettingsStore> settings = OVEffectsUIServices::shared().viewModels.currentSettingsStore();
            std::shared_ptr<OVPresetStore> store = settings ? settings->presetStore() : nullptr;
            // Only an existing store with no custom favourites leads to the fallback; without a
            // store the tab stays as it is.
            if (store && store->favoriteCustomPresets().empty()) {
                // Favourites fall back to the user's presets while editing; the remembered tab stays favourites.
                selectFilter(Filter::user, false);
                // selectFilter has just stored 1, so this has to come after it.
                storeTab(2);
            }
        }
        setEditButtonTitle(localized("Done"));
        if (presetOutlineVC_) {
            presetOutlineVC_->isEditMode = true;
            presetOutlineVC_->setMode();
            presetOutlineVC_->isExportMode = false;
            presetOutlineVC_->setMode();
        }
        return;
    }
    // Cleared before collapse, so the owner finds the list already out of edit mode when it is
    // called.
    hasEditMode_ = false;
    collapse();
    // These lines run after the owner may have let go of the list; the strong reference taken at
    // the top keeps the members valid. The tabs go back to their normal-mode counts, with the
    // first one enabled regardless.
    if (auto all = presetFilterAll.lock()) {
        all->setEnabled(true);
    }
    if (auto user = presetFilterUser.lock()) {
        user->setEnabled(presetCount(Filter::user, false) > 0);
    }
    if (auto favourite = presetFilterFavorite.lock()) {
        favourite->setEnabled(presetCount(Filter::favorites, false) > 0);
    }
}

// ---- The outline.

void OVEqPresetViewController::loadPresetOutline() {
    // One outline per list: a second appearance keeps the first rather than stacking another over it.
    if (presetOutlineVC_) {
        return;
    }
    const OVEffectsPanelsServices& services = OVEffectsUIServices::shared().viewModels;
    auto outline = std::make_shared<OVOutlineViewController>(services);
    presetOutlineVC_ = outline;
    outline->equalizerVM = std::make_shared<OVEqualizerVM>(services);
    // The outline is owned by this controller, so it gets a weak reference back; a strong one
    // would keep both alive for good.
    outline->setDelegate(std::weak_ptr<OVPresetOutlineViewDelegate>(
        std::static_pointer_cast<OVEqPresetViewController>(shared_from_this())));
    // A missing key reads as 1, so importing is offered until another value is stored.
    if (OVDefaults::sharedDefaults()->integerForKey(kDidShowImportPresetsKey, 1) == 1) {
        outline->allowOrvoPresetImport = true;
    }
    const std::shared_ptr<ui::View>& outlineView = outline->view();
    // The outline's root may itself be the scroll view. If it is not, the one around the table is
    // looked up and given the same settings.
    std::shared_ptr<ui::ScrollView> scroll = std::dynamic_pointer_cast<ui::ScrollView>(outlineView);
    if (!scroll) {
        if (auto table = outline->ovOutlineView()) {
            if (ui::ScrollView* enclosing = ui::ScrollView::enclosingScrollView(*table)) {
                enclosing->setScrollerStyle(ui::ScrollerStyle::Overlay);
                enclosing->setHasHorizontalScroller(false);
                enclosing->setDrawsBackground(false);
            }
        }
    } else {
        scroll->setScrollerStyle(ui::ScrollerStyle::Overlay);
        scroll->setHasHorizontalScroller(false);
        scroll->setDrawsBackground(false);
    }
    auto container = presetListContainerView.lock();
    if (!container) {
        return;
    }
    // The four edge constraints below define the frame alone; constraints made from the
    // autoresizing mask would conflict with them.
    outlineView->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(outlineView);
    ui::LayoutConstraint::activateConstraints({
        outlineView->trailingAnchor().constraintEqualToAnchor(container->trailingAnchor()),
        outlineView->leadingAnchor().constraintEqualToAnchor(container->leadingAnchor()),
        outlineView->topAnchor().constraintEqualToAnchor(container->topAnchor()),
        outlineView->bottomAnchor().constraintEqualToAnchor(container->bottomAnchor()),
    });
}

void OVEqPresetViewController::setupSaveView() {
    if (auto info = saveInfoText.lock()) {
        ui::TextAttributes attributes;
        attributes.font = OVFont::defaultRegularFontWithSize(11);
        attributes.foregroundColor = ui::Color::rgb(0.76171875, 0.78515625, 0.82421875, 0.5);
        info->setAttributedStringValue(ui::AttributedString("Save above custom Equaliser", attributes));
    }
    if (auto save = saveButton.lock()) {
        ui::TextAttributes attributes;
        attributes.font = OVFont::defaultRegularFontWithSize(12);
        attributes.foregroundColor = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375, 0.8);
        attributes.paragraphStyle = OVFont::defaultParaStyleWithFont(std::nullopt, ui::TextAlignment::Center);
        save->setAttributedTitle(ui::AttributedString("Save", attributes));
        save->setBackgroundColor(ui::Color::rgb(0.1171875, 0.12109375, 0.140625, 1));
        save->setCornerRadius(4);
        save->setStrokeColor(ui::Color::rgb(0.1796875, 0.19140625, 0.21875, 1));
    }
    // Hiding the strip does not free its space, because the list's top is still tied to the
    // strip's bottom edge.
    if (auto strip = saveView.lock()) {
        strip->setHidden(true);
    }
    if (listTopToSaveStrip_) {
        // With this constraint off, the low-priority one from buildScene takes hold and the list
        // moves up to the band by the height of the strip.
        listTopToSaveStrip_->setActive(false);
    }
}

// ---- Closing.

void OVEqPresetViewController::collapse() {
    // Does nothing once the owner is gone. The owner may drop its last reference to this list
    // inside the call, so a caller that uses members afterwards must hold one of its own.
    if (auto owner = delegate_.lock()) {
        owner->collapsePresetList();
    }
}

void OVEqPresetViewController::collapsePresetListUI(ui::ActionTarget*) {
    collapse();
}

void OVEqPresetViewController::exitPresetEditMode() {
    // Both owner calls can happen while this list is being replaced, and the line after them still
    // uses its members.
    auto keep = shared_from_this();
    if (auto owner = delegate_.lock()) {
        owner->collapsePresetList();
        // The list was just closed: this opens a fresh one in normal mode.
        owner->togglePresetList();
    }
    // This is still the old list: its buttons no longer matter much, but the tab number it stores
    // is shared through the defaults.
    showFilterTab(rememberedFilterTab());
}

// Return and Escape close the list; other keys end here and are not passed on.
void OVEqPresetViewController::keyDown(const ui::Event& event) {
    if (event.keyCode() != kReturnKeyCode && event.keyCode() != kEscapeKeyCode) {
        return;
    }
    // While a band value is being typed, Return and Escape belong to that entry, so the list stays
    // open.
    if (typingBandValue()) {
        return;
    }
    auto keep = shared_from_this();
    collapse();
}
