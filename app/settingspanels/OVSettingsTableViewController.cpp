/*
 * Builds the settings page in code and keeps its single table row in step with the tab bar's
 * active tab. The page stores no tab index of its own: the row's height and its content are both
 * derived from `activeTab()` whenever the table reloads. A tab change therefore sets the bar's
 * active tab first and then calls `reloadSections`, which empties the row and makes the table ask
 * again. Panels are created on demand into one member per tab and outlive their time in the row.
 */
#include "app/settingspanels/OVSettingsTableViewController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomSettingCellView.h"
#include "app/mainwindow/OVPanelStandIn.h"
#include "app/settingspanels/OVAudioSettingsViewController.h"
#include "app/settingspanels/OVSettingsTabController.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace {

constexpr const char* kColumnIdentifier = "SettingsColumn";
// The page is built at the size General needs: 60 for the tab container plus 740 for the row gives
// 800.
constexpr double kHeight =
    OVSettingsTableViewController::kTabContainerHeight + OVSettingsTableViewController::kGeneralRowHeight;

// Makes an empty cell whose container fills it. The container is what
// `tableViewViewForTableColumn` later puts the active panel's view into; a cell without one would
// stay blank.
std::shared_ptr<ui::View> makeSettingCell() {
    const ui::Rect frame{0, 0, OVSettingsTableViewController::kWidth, OVSettingsTableViewController::kGeneralRowHeight};
    auto cell = std::make_shared<OVCustomSettingCellView>(frame);
    cell->setIdentifier(OVCustomSettingCellView::kIdentifier);
    auto container = std::make_shared<ui::View>(frame);
    container->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    cell->addSubview(container);
    cell->setContainerView(container);
    return cell;
}

bool buildNib(ui::ActionTarget& owner) {
    auto* page = dynamic_cast<OVSettingsTableViewController*>(&owner);
    if (!page) {
        return false;
    }
    using Page = OVSettingsTableViewController;
    auto root = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, 0, Page::kWidth, kHeight});
    // The container starts at y = 800 - 60 = 740, directly above the table's 0 to 740. Its
    // flexible lower margin keeps it at the top when the page grows, while the scroll view below
    // takes up the extra height.
    auto container = std::make_shared<OVCustomBackgroundView>(
        ui::Rect{0, kHeight - Page::kTabContainerHeight, Page::kWidth, Page::kTabContainerHeight});
    container->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin);
    root->addSubview(container);

    const ui::Rect tableFrame{0, 0, Page::kWidth, kHeight - Page::kTabContainerHeight};
    auto scrollView = std::make_shared<ui::ScrollView>(tableFrame);
    scrollView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    scrollView->setHasVerticalScroller(true);
    scrollView->setHasHorizontalScroller(false);
    scrollView->setAutohidesScrollers(true);
    scrollView->setDrawsBackground(false);
    auto table = std::make_shared<ui::TableView>(tableFrame);
    auto column = std::make_shared<ui::TableColumn>(kColumnIdentifier);
    column->setWidth(Page::kWidth);
    table->addTableColumn(column);
    // With no spacing between cells the row takes exactly the height the delegate answers, for
    // example 210 for Remote.
    table->setIntercellSpacing({0, 0});
    table->setBackgroundColor(ui::Color::clear());
    // The identifier must be the one `tableViewViewForTableColumn` asks for, as this factory
    // supplies the row's cell.
    table->registerViewFactory(OVCustomSettingCellView::kIdentifier, makeSettingCell);
    scrollView->setDocumentView(table);
    root->addSubview(scrollView);

    // `viewDidLoad` works through these two outlets, so they are filled in before the root view is
    // handed over.
    page->tabContainer = container;
    page->tableView = table;
    page->setView(root);
    return true;
}

// Makes `view` fill `container` and follow its size. The view must already be inside the
// container, since constraints between the two need a common ancestor; both callers add it first.
// Translation of the autoresizing mask is switched off because the constraints it generates could
// conflict with these four.
void pinToEdges(ui::View& view, ui::View& container) {
    view.setTranslatesAutoresizingMaskIntoConstraints(false);
    ui::LayoutConstraint::activateConstraints({
        view.trailingAnchor().constraintEqualToAnchor(container.trailingAnchor()),
        view.leadingAnchor().constraintEqualToAnchor(container.leadingAnchor()),
        view.topAnchor().constraintEqualToAnchor(container.topAnchor()),
        view.bottomAnchor().constraintEqualToAnchor(container.bottomAnchor()),
    });
}

// The cases must pair up with those of `panelSlot`, or a panel would be made under one tab's name
// and stored in another tab's member.
const char* panelName(int64_t tab) {
    switch (tab) {
    case OVSettingsTabController::kRemoteTab:
        return OVSettingsTableViewController::kRemotePanelName;
    case OVSettingsTabController::kHotkeyTab:
        return OVSettingsTableViewController::kHotkeyPanelName;
    case OVSettingsTabController::kAudioTab:
        return OVSettingsTableViewController::kAudioPanelName;
    default:
        return OVSettingsTableViewController::kGeneralPanelName;
    }
}

} // namespace

OVSettingsTableViewController::OVSettingsTableViewController() : OVPagePanel(kNibName) {
    if (!ui::Nib::isRegistered(kNibName)) {
        ui::Nib::registerNib(kNibName, buildNib);
    }
}

OVSettingsTableViewController::~OVSettingsTableViewController() {
    // The table holds this page as data source and delegate by plain pointer, and shared ownership
    // lets it outlive the page, so both links are cut here.
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
}

void OVSettingsTableViewController::registerStoryboard() {
    ui::Storyboard::registerStoryboard(kStoryboardName, [](ui::Storyboard& board) {
        board.addScene(kStoryboardName, [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
            // The page has to be owned by a shared pointer, because `setUpTabBar` and `openScreen`
            // take shared and weak references to it from itself.
            return std::make_shared<OVSettingsTableViewController>();
        });
        board.setInitialScene(kStoryboardName);
    });
    if (!ui::Nib::isRegistered(kNibName)) {
        ui::Nib::registerNib(kNibName, buildNib);
    }
    OVSettingsTabController::registerNib();
}

double OVSettingsTableViewController::rowHeightForTab(std::optional<int64_t> tab) {
    // An empty tab is read as General and gives 740, whereas an index that is present but unknown,
    // such as 4 or -1, falls through to 450.
    switch (tab.value_or(OVSettingsTabController::kGeneralTab)) {
    case OVSettingsTabController::kGeneralTab:
        return kGeneralRowHeight;
    case OVSettingsTabController::kRemoteTab:
        return kRemoteRowHeight;
    case OVSettingsTabController::kHotkeyTab:
        return kHotkeyRowHeight;
    case OVSettingsTabController::kAudioTab:
        return kAudioRowHeight;
    default:
        return kOtherRowHeight;
    }
}

std::optional<int64_t> OVSettingsTableViewController::activeTab() const {
    return settingsTabVC_ ? settingsTabVC_->activeTab() : std::nullopt;
}

std::shared_ptr<ui::ViewController> OVSettingsTableViewController::shownPanel() const {
    for (const auto* panel : {&preferencesVC_, &remoteSettingsVC_, &hotkeyVC_, &audioSettingsVC_}) {
        // A panel counts as shown when its view has a superview, which relies on `reloadSections`
        // detaching the views of the other tabs. Testing `isViewLoaded` first keeps this query
        // from loading a view that was never shown.
        if (*panel && (*panel)->isViewLoaded() && (*panel)->view()->superview()) {
            return *panel;
        }
    }
    return nullptr;
}

void OVSettingsTableViewController::viewDidLoad() {
    OVPagePanel::viewDidLoad();
    if (tableView) {
        tableView->setStyle(ui::TableView::Style::Plain);
        tableView->setDataSource(this);
        tableView->setDelegate(this);
    }
    if (auto* background = dynamic_cast<OVCustomBackgroundView*>(view().get())) {
        background->setBackgroundColor(kBackgroundColor);
        background->setNeedsDisplay(true);
    }
    // The bar is set up before the reload so that the row is built from the bar's active tab
    // rather than from the fallback for a missing bar.
    setUpTabBar();
    if (tableView) {
        tableView->reloadData();
    }
}

void OVSettingsTableViewController::setUpTabBar() {
    if (!tabContainer) {
        return;
    }
    tabContainer->setBackgroundColor(kBackgroundColor);
    tabContainer->setNeedsDisplay(true);
    if (!settingsTabVC_) {
        settingsTabVC_ = std::make_shared<OVSettingsTabController>();
    }
    // The page owns the bar and the bar refers back weakly, so the two do not keep each other
    // alive. The link is made before `view()` is first called, so it is already there while the
    // bar loads.
    settingsTabVC_->delegate = std::static_pointer_cast<OVSettingsTableViewController>(shared_from_this());
    const std::shared_ptr<ui::View>& bar = settingsTabVC_->view();
    tabContainer->addSubview(bar);
    bar->setFrameOrigin(tabContainer->frame().origin);
    tabContainer->setFrameSize(bar->frame().size);
    pinToEdges(*bar, *tabContainer);
}

void OVSettingsTableViewController::viewDidAppear() {
    OVPagePanel::viewDidAppear();
    if (ui::Window* window = view()->window()) {
        // Before the hotkey panel exists nothing of the window keeps the focus.
        window->makeFirstResponder(hotkeyVC_ ? hotkeyVC_->view().get() : nullptr);
    }
}

void OVSettingsTableViewController::openScreen(const std::string& identifier) {
    if (identifier != kAudioTabUpgradeComponent) {
        return;
    }
    if (settingsTabVC_) {
        // These are the same three steps, in the same order, as a click on a tab label: store the
        // tab, rebuild the row, then redraw the titles.
        settingsTabVC_->setActiveTab(OVSettingsTabController::kAudioTab);
        if (const auto page = settingsTabVC_->tabDelegate()) {
            page->reloadSections();
        }
        if (ui::CollectionView* strip = settingsTabVC_->tabsView()) {
            strip->reloadData();
        }
    }
    // Queued, so that the reload above has made the Audio panel before it is asked.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The block holds the page weakly, so a page closed before the queue gets to it is not kept
    // alive and the request is dropped.
    fnd::DispatchQueue::main()->async([weak] {
        if (auto page = std::static_pointer_cast<OVSettingsTableViewController>(weak.lock())) {
            page->askAudioPanelToUpgrade();
        }
    });
}

void OVSettingsTableViewController::askAudioPanelToUpgrade() {
    if (auto* panel = dynamic_cast<OVAudioSettingsViewController*>(audioSettingsVC_.get())) {
        panel->upgradeToPreferredAudioComonentVersion(nullptr);
    }
}

// Takes the panels' views out of the row but keeps their controllers, then has the table ask for
// height and cell again. Without the removal a reused cell could show two panels at once, since
// filling the cell adds a view and removes none. After a switch from General to Audio, for
// instance, the General view has no superview and the row goes from 740 to 500.
void OVSettingsTableViewController::reloadSections() {
    for (const auto* panel : {&hotkeyVC_, &preferencesVC_, &remoteSettingsVC_, &audioSettingsVC_}) {
        if (*panel && (*panel)->isViewLoaded()) {
            (*panel)->view()->removeFromSuperview();
        }
    }
    if (tableView) {
        tableView->reloadData();
    }
}

std::optional<double> OVSettingsTableViewController::tableViewHeightOfRow(ui::TableView&, int) {
    return rowHeightForTab(activeTab());
}

// Returns a reference to the member itself, so that `panelForTab` can store a new panel straight
// into it. Any index other than Remote, Hotkey or Audio leads to the General member, so callers
// must rule out invalid indexes beforehand.
std::shared_ptr<ui::ViewController>& OVSettingsTableViewController::panelSlot(int64_t tab) {
    switch (tab) {
    case OVSettingsTabController::kRemoteTab:
        return remoteSettingsVC_;
    case OVSettingsTabController::kHotkeyTab:
        return hotkeyVC_;
    case OVSettingsTabController::kAudioTab:
        return audioSettingsVC_;
    default:
        return preferencesVC_;
    }
}

std::shared_ptr<ui::ViewController> OVSettingsTableViewController::panelForTab(int64_t tab) {
    std::shared_ptr<ui::ViewController>& slot = panelSlot(tab);
    if (!slot) {
        const char* name = panelName(tab);
        slot = ui::ClassRegistry::make<ui::ViewController>(name);
        if (!slot) {
            // The panel's own folder has not registered it: its place shows its name.
            slot = std::make_shared<OVPanelStandIn<ui::ViewController>>(name);
        }
    }
    return slot;
}

std::shared_ptr<ui::View> OVSettingsTableViewController::tableViewViewForTableColumn(ui::TableView& table,
                                                                                     ui::TableColumn*, int) {
    // The table may hand back a cell used before, so nothing here assumes that its container is
    // new. A view that is not a settings cell, or has no container, is returned as it is.
    std::shared_ptr<ui::View> view = table.makeViewWithIdentifier(OVCustomSettingCellView::kIdentifier, this);
    auto* cell = dynamic_cast<OVCustomSettingCellView*>(view.get());
    if (!cell || !cell->containerView()) {
        return view;
    }
    const std::optional<int64_t> tab = activeTab();
    const int64_t shown = tab.value_or(OVSettingsTabController::kGeneralTab);
    // An index outside the four tabs has no panel.
    if (shown < OVSettingsTabController::kGeneralTab || shown > OVSettingsTabController::kAudioTab) {
        // The cell goes back without a panel, which leaves an empty row of the height
        // `rowHeightForTab` gives other indexes. Passing the index on would have shown General
        // instead.
        return view;
    }
    const std::shared_ptr<ui::ViewController> panel = panelForTab(shown);
    const std::shared_ptr<ui::View>& panelView = panel->view();
    ui::View& container = *cell->containerView();
    // The panel's view gets the container's frame as a starting size, then joins the container,
    // and is pinned last because the constraints need it to be in the hierarchy.
    panelView->setFrame(container.frame());
    container.addSubview(panelView);
    pinToEdges(*panelView, container);
    return view;
}
