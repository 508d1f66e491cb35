/*
 * Runs the list of equalizer presets as data source, delegate and action target of one outline
 * view. buildNib makes the views, viewDidLoad connects them, and setMode then picks the click
 * actions for the current mode, rebuilds the node tree and selects the active preset's row. In
 * select mode a selection change applies the row's preset and puts the previously selected row
 * back to its resting look, with lastSelectedRow linking the two. While the view is on screen, an
 * observer on its window's first responder ends a rename that has lost its typing focus.
 */
#include "app/eqpanels/OVOutlineViewController.h"

#include "app/eqpanels/OVPresetNode.h"

#include "app/controls/OVCustomTableCellView.h"
#include "app/effects/OVEQPresetChangeAction.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Font.h"
#include "platform/ui/IndexSet.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

using PresetList = OVEqualizerVM::PresetList;

namespace {

// The design size of the root view. The scroll view and the column both take the width less two
// margins, 300 - 2 * 18 = 264.
constexpr double kOutlineWidth = 300.0;
constexpr double kSideMargin = 18.0;
constexpr double kOutlineHeight = 269.0;

// The name a row shows again once it is no longer the selected one.
ui::AttributedString restingTitle(const std::string& name) {
    ui::TextAttributes attributes;
    attributes.font = ui::Font::systemFont(13);
    attributes.foregroundColor = ui::Color::rgb(0.76171875, 0.78515625, 0.82421875);
    ui::ParagraphStyle paragraph;
    paragraph.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    attributes.paragraphStyle = paragraph;
    return ui::AttributedString(OVPresetOutlineDataSource::localized(name), attributes);
}

// The outline of the interface file: one click on a window of an inactive program both brings it forward and picks
// the row under the pointer, the row's selection change arriving before the click's own handling.
class OVClickThroughOutlineView : public ui::OutlineView {
public:
    using ui::OutlineView::OutlineView;

    void mouseDown(const ui::Event& event) override {
        if (!ui::Application::shared().isActive()) {
            // The event's point is in window coordinates, and a null source view asks for the
            // conversion from those into the outline's own. A click below the last row gives a
            // negative row and changes no selection.
            const int row = rowAtPoint(convertPointFromView(event.locationInWindow(), nullptr));
            if (row >= 0) {
                if (selectedRowIndexes() == ui::IndexSet::withIndex(static_cast<size_t>(row))) {
                    postSelectionDidChange(); // selecting it again would post nothing
                } else {
                    selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(row)), false);
                }
            }
        }
        // The normal handling runs in every case, so the click action still fires for the click
        // that brought the program forward, by then with the row already selected.
        ui::OutlineView::mouseDown(event);
    }
};

// Builds the view tree for the controller that loads the interface file and fails for an owner of
// another type. The controller gets the outline as a weak reference, so the outline lives as long
// as the root view's tree holds it.
bool buildNib(ui::ActionTarget& owner) {
    auto* controller = dynamic_cast<OVOutlineViewController*>(&owner);
    if (!controller) {
        return false;
    }
    const ui::Rect frame(0, 0, kOutlineWidth, kOutlineHeight);
    auto root = std::make_shared<ui::View>(frame);
    // The list's side margins are the scroll view's own place: content insets would let a table, which is never
    // narrower than its clip view, run past the right edge.
    auto scrollView = std::make_shared<ui::ScrollView>(frame.insetBy(kSideMargin, 0));
    scrollView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    scrollView->setHasVerticalScroller(true);
    scrollView->setAutohidesScrollers(true);
    scrollView->setDrawsBackground(false);
    auto outline = std::make_shared<OVClickThroughOutlineView>(frame);
    auto column = std::make_shared<ui::TableColumn>(OVOutlineViewController::kColumnIdentifier);
    column->setWidth(kOutlineWidth - 2 * kSideMargin);
    outline->addTableColumn(column);
    // The outline column is passed as a plain pointer, so the column is added first and the
    // outline already holds it.
    outline->setOutlineTableColumn(column.get());
    OVPresetOutlineDataSource::registerCellFactories(*outline);
    scrollView->setDocumentView(outline);
    root->addSubview(scrollView);
    controller->setOvOutlineView(outline);
    controller->setView(root);
    return true;
}

} // namespace

void OVOutlineViewController::registerNib() {
    if (!ui::Nib::isRegistered(kNibName)) {
        ui::Nib::registerNib(kNibName, buildNib);
    }
}

// Sets up what does not need a view: the interface file, the stored filter and the buttons'
// actions. The delegate handles have to wait for setMode, because shared_from_this does not work
// inside a constructor.
OVOutlineViewController::OVOutlineViewController(OVEffectsPanelsServices services)
    : ui::ViewController(kNibName), OVPresetOutlineDataSource(std::move(services)) {
    registerNib();
    // The tab is stored at the first read so that the hosts' segmented control and the list agree from the start.
    presetListFilter =
        presetListFilterFromRawValue(OVDefaults::sharedDefaults()->integerForKey(kActiveEQPresetTabKey, 0));
    // The edit rows' buttons send these four actions to this controller, which finds the row from
    // the sending button.
    editCellActions.applyAction = ui::Action("applyAction:", &OVOutlineViewController::applyAction);
    editCellActions.cancelAction = ui::Action("cancelAction:", &OVOutlineViewController::cancelAction);
    editCellActions.resetAction = ui::Action("resetPreset:", &OVOutlineViewController::resetPreset);
    editCellActions.deleteAction = ui::Action("deletePreset:", &OVOutlineViewController::deletePreset);
    editCellActions.target = this;
}

// The outline is held weakly here and may outlive the controller, so its pointers back are
// cleared. The delayed reveal and the focus observer both captured this and have to be stopped as
// well.
OVOutlineViewController::~OVOutlineViewController() {
    if (revealPerform_) {
        fnd::RunLoop::main().cancelPerform(revealPerform_);
    }
    firstResponderObservation_.reset();
    if (auto outline = ovOutlineView()) {
        outline->setDataSource(nullptr);
        outline->setDelegate(nullptr);
        outline->setTarget(nullptr);
    }
}

void OVOutlineViewController::wireDelegates() {
    std::shared_ptr<ui::ViewController> self;
    try {
        // shared_from_this throws when no shared_ptr owns the controller. The handles below share
        // ownership with self but point at the matching base class part, so a weak copy of one
        // expires together with the controller.
        self = shared_from_this();
    } catch (const std::bad_weak_ptr&) {
        return; // made on the stack by a test: the cells then report to no one
    }
    exportCellDelegate = std::shared_ptr<OVExportCellDelegate>(self, static_cast<OVExportCellDelegate*>(this));
    presetExportCellDelegate =
        std::shared_ptr<OVPresetExportCellDelegate>(self, static_cast<OVPresetExportCellDelegate*>(this));
    importPresetsDelegate = std::shared_ptr<OVImportPresetsDelegate>(self, static_cast<OVImportPresetsDelegate*>(this));
}

std::shared_ptr<OVEQPreset> OVOutlineViewController::currentActivePreset() const {
    // The store is asked again at each call instead of being kept, so a switch of the current
    // settings store is followed. A missing store or preset store counts as no active preset.
    auto store = OVEffectsPanelsServices{}.currentSettingsStore();
    auto presets = store ? store->presetStore() : nullptr;
    return presets ? presets->activePreset(*store) : nullptr;
}

// ---- Modes.

void OVOutlineViewController::setMode() {
    // Marks belong to one stay in a mode, so each call starts with none, even when the mode has
    // not changed.
    presetIdentifiersForExport.clear();
    wireDelegates();
    auto outline = ovOutlineView();
    if (outline) {
        // Edit mode gives both clicks the same action, so a double click also lands in the rename.
        // Export mode clears both, because rows are marked through their cells there.
        outline->setTarget(this);
        if (isEditMode) {
            outline->setAction(ui::Action("editPreset:", &OVOutlineViewController::editPreset));
            outline->setDoubleAction(ui::Action("editPreset:", &OVOutlineViewController::editPreset));
        } else if (isExportMode) {
            outline->setAction({});
            outline->setDoubleAction({});
        } else {
            outline->setAction(ui::Action("outlineViewSingleClick:", &OVOutlineViewController::outlineViewSingleClick));
            outline->setDoubleAction(ui::Action("collapseOutlineView:", &OVOutlineViewController::collapseOutlineView));
        }
    }
    // Hosts may call this before the view is loaded: the tree is then built without a reload, and
    // viewDidLoad calls setMode again once the outline exists. Without a view model the old tree
    // stays as it is.
    if (equalizerVM) {
        rebuildPresetNodes();
        if (outline) {
            reloadAndExpand(*outline);
        }
    }
    // Comes last because the row can be found only after the new tree is loaded and expanded.
    selectActivePresetRow();
}

std::shared_ptr<OVPresetNode> OVOutlineViewController::nodeAtRow(int row) const {
    auto outline = ovOutlineView();
    // Row numbers kept from an earlier tree or taken from a sender may no longer fit, so a row
    // outside the list gives null instead of reaching the outline.
    if (!outline || row < 0 || row >= outline->numberOfRows()) {
        return nullptr;
    }
    return OVPresetOutlineDataSource::nodeAtRow(*outline, row);
}

// ---- The active row.

std::shared_ptr<OVPresetNode> OVOutlineViewController::activePresetNode() const {
    // Finds the node by position: first the active preset's index in the view model's list, then
    // the same index among the children of the matching top-level group. This holds only while
    // rebuildPresetNodes adds groups and children in the order assumed here.
    if (isEditingOrExporting() || !equalizerVM || !parentNodes) {
        return nullptr;
    }
    const auto active = currentActivePreset();
    if (!active) {
        return nullptr;
    }
    const std::string identifier = active->presetIdentifier();
    const auto& top = *parentNodes;
    const OVEqualizerVM& model = *equalizerVM;
    const bool favourites = presetListFilter == OVPresetListFilter::favorites;
    auto findIn = [&](PresetList list, auto element) -> std::optional<int64_t> {
        // The two imported lists have a count call of their own; the other lists share
        // presetCount.
        const int64_t count = list == PresetList::imported || list == PresetList::importedFavourite
                                  ? model.importedPresetCount(list)
                                  : model.presetCount(list);
        for (int64_t index = 0; index < count; ++index) {
            if (auto preset = element(index); preset && preset->presetIdentifier() == identifier) {
                return index;
            }
        }
        return std::nullopt;
    };
    auto child = [&](size_t group, std::optional<int64_t> index) -> std::shared_ptr<OVPresetNode> {
        if (!index || group >= top.size()) {
            return nullptr;
        }
        const auto& children = top[group]->presetNodes;
        // The view model may have grown since the tree was built, so an index past the children
        // gives null rather than a wrong row.
        return *index < static_cast<int64_t>(children.size()) ? children[static_cast<size_t>(*index)] : nullptr;
    };
    // Empty favourite groups take no place in the tree, so this 0 or 1 is the number of top-level
    // nodes ahead of the user favourites.
    const size_t factoryFavourites = model.presetCount(PresetList::factoryFavourite) > 0 ? 1 : 0;
    switch (active->presetType()) {
    case OVEQPresetType::user: {
        const auto index = findIn(favourites ? PresetList::userFavourite : PresetList::user, [&](int64_t i) {
            return favourites ? model.userFavouritePresets(i) : model.userPresets(i);
        });
        // Under the user filter the user presets are the last top-level node, whatever stands
        // before them.
        if (presetListFilter == OVPresetListFilter::user) {
            return top.empty() ? nullptr : child(top.size() - 1, index);
        }
        return child(favourites ? factoryFavourites : 1, index);
    }
    case OVEQPresetType::imported: {
        if (presetListFilter == OVPresetListFilter::user) {
            return nullptr;
        }
        const auto index = findIn(favourites ? PresetList::importedFavourite : PresetList::imported, [&](int64_t i) {
            return favourites ? model.importedFavouritePresets(i) : model.importedPresets(i);
        });
        // Counts the groups ahead of the imported one. With factory favourites but no user
        // favourites it is 1 + 0 = 1, and with both it is 2. Under the full list the factory group
        // always counts, so the result is 2 with user presets and 1 without.
        const size_t group = favourites ? factoryFavourites + (model.presetCount(PresetList::userFavourite) > 0 ? 1 : 0)
                                        : (model.presetCount(PresetList::user) > 0 ? 2 : 1);
        return child(group, index);
    }
    case OVEQPresetType::factory:
    case OVEQPresetType::systemSpecific: {
        if (presetListFilter == OVPresetListFilter::user) {
            return nullptr;
        }
        auto index = findIn(favourites ? PresetList::factoryFavourite : PresetList::factory, [&](int64_t i) {
            return favourites ? model.factoryFavouritePresets(i) : model.factoryPresets(i);
        });
        // The view model's list does not know the import row, so the index moves by one: factory
        // preset 4 is child 5 when that row is shown.
        if (index && presetListFilter == OVPresetListFilter::all && showsImportRow()) {
            *index += 1; // the import row comes first in the factory group
        }
        return child(0, index);
    }
    default:
        return nullptr;
    }
}

void OVOutlineViewController::selectActivePresetRow() {
    auto outline = ovOutlineView();
    if (!outline) {
        return;
    }
    // Export mode has no active row to show, so the list just goes back to its top.
    if (isExportMode) {
        outline->scrollRowToVisible(0);
        return;
    }
    const auto node = activePresetNode();
    if (!node) {
        return;
    }
    const int row = outline->rowForItem(node);
    if (row < 0) {
        return;
    }
    outline->scrollRowToVisible(row);
    outline->selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(row)), false);
    // Set after the selection, not before: if the change is reported during the call,
    // updateLastSelectedRow still needs the old number to reset the old row. If the row was
    // already selected, no change is reported and this line alone records it.
    lastSelectedRow = row;
}

// ---- Select mode.

void OVOutlineViewController::outlineViewSelectionDidChange(const Notification&) {
    if (isEditingOrExporting()) {
        return;
    }
    auto outline = ovOutlineView();
    if (!outline) {
        return;
    }
    // An emptied selection leaves both the active preset and lastSelectedRow as they were.
    const int row = outline->selectedRow();
    if (row < 0) {
        return;
    }
    // A row may have no cell view at this moment. The cast then gives null and the preset is still
    // applied below.
    if (auto* cell = dynamic_cast<OVCustomTableCellView*>(outline->viewAtColumn(0, row, false))) {
        cell->setState(OVRowViewState::ovRowViewStateActive);
        cell->setNeedsDisplay(true);
    }
    if (const auto node = nodeAtRow(row); node && equalizerVM) {
        if (const auto preset = presetForNode(*node, false)) {
            // This lookup decides whether a change runs. When it returns nothing, the selection
            // only alters the look of the rows, which lets selectActivePresetRow select a row
            // without necessarily starting a change.
            if (auto change = equalizerVM->presetForIdentifierIfNotActive(preset->presetIdentifier())) {
                OVEQPresetChangeAction action(change);
                action.setWithExecutor(this);
                action.setWithShouldUpdateRemote(true);
                action.execute();
            }
        }
    }
    updateLastSelectedRow(row);
}

void OVOutlineViewController::updateLastSelectedRow(int row) {
    // Going from row 4 to row 7 resets the cell of row 4 and stores 7. After a filter change the
    // hosts' -1 skips the reset, since the old number would name some other row of the new list.
    if (row != lastSelectedRow && lastSelectedRow != -1) {
        if (auto outline = ovOutlineView()) {
            if (auto* cell = dynamic_cast<OVCustomTableCellView*>(outline->viewAtColumn(0, lastSelectedRow, false))) {
                cell->setState(OVRowViewState::ovRowViewStateNormal);
                const auto node = nodeAtRow(lastSelectedRow);
                const auto preset = node ? presetForNode(*node, false) : nullptr;
                // Group rows and the import row have no preset to name, so their text is left
                // alone.
                if (preset && cell->textField()) {
                    cell->textField()->setAttributedStringValue(restingTitle(preset->presetName()));
                }
                cell->setNeedsDisplay(true);
            }
        }
    }
    lastSelectedRow = row;
}

void OVOutlineViewController::outlineViewSingleClick(ui::ActionTarget*) {
    if (auto host = delegate()) {
        host->outlineViewSingleClick();
    }
}

void OVOutlineViewController::collapseOutlineView(ui::ActionTarget*) {
    if (auto host = delegate()) {
        host->collapseEqualizerView();
    }
}

// ---- Life cycle.

void OVOutlineViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    if (auto outline = ovOutlineView()) {
        // Connected before setMode below, whose reload asks the data source for the rows.
        outline->setDataSource(this);
        outline->setDelegate(this);
        outline->setIndentationPerLevel(0);
        outline->setBackgroundColor(ui::Color::rgb(0.21484375, 0.25, 0.2734375));
        if (auto* scroll = ui::ScrollView::enclosingScrollView(*outline)) {
            scroll->setAutomaticallyAdjustsContentInsets(false);
            scroll->setContentInsets({});
            scroll->setScrollerInsets({0, 0, 0, -10});
        }
    }
    setMode();
}

void OVOutlineViewController::viewDidAppear() {
    ui::ViewController::viewDidAppear();
    if (auto outline = ovOutlineView()) {
        // Reloading must be able to leave the list without a selection, so that no row is picked
        // in place of the active one. The outline's own setting returns before the active row is
        // selected.
        const bool allowed = outline->allowsEmptySelection();
        outline->setAllowsEmptySelection(true);
        outline->reloadData();
        outline->setAllowsEmptySelection(allowed);
        selectActivePresetRow();
        if (auto* window = outline->window()) {
            window->makeFirstResponder(outline.get());
        }
    }
    // The window is known only now that the view is in it. Observing starts after the outline has
    // taken focus, so that first change is not reported.
    addWindowObserver();
    if (auto root = view()) {
        root->setNeedsLayout(true);
    }
}

void OVOutlineViewController::viewWillDisappear() {
    ui::ViewController::viewWillDisappear();
    // Dropping the observation also lets addWindowObserver start afresh at the next appearance,
    // possibly in another window.
    firstResponderObservation_.reset();
    parentWindow_.reset();
}

void OVOutlineViewController::addWindowObserver() {
    ui::Window* window = view()->window();
    // An existing observation is kept, so repeated calls do not report one focus change twice.
    if (!window || firstResponderObservation_) {
        return;
    }
    parentWindow_ = window->weak_from_this();
    firstResponderObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::Window::kFirstResponderDidChangeNotification, window, nullptr,
        [this](const fnd::NotificationCenter::Notification& note) { firstResponderChanged(note); });
}

void OVOutlineViewController::removeObservers() {
    firstResponderObservation_.reset();
    parentWindow_.reset();
    // With both gone, activePresetNode gives null and setMode rebuilds nothing until a host sets a
    // view model again.
    parentNodes.reset();
    equalizerVM.reset();
}

void OVOutlineViewController::firstResponderChanged(const fnd::NotificationCenter::Notification& note) {
    // A field editor that still works for a text field is a hand-over inside editing; one that no longer does has
    // ended the rename's typing, so the row leaves rename state.
    auto* editor = dynamic_cast<ui::TextView*>(ui::Window::oldFirstResponder(note));
    if (!editor || dynamic_cast<ui::TextField*>(editor->delegate())) {
        return;
    }
    // endRenamingRow sets the index to -1 before it moves the focus itself, so the focus change it
    // causes finds nothing left to end here.
    if (previousSelectedPresetIndex != -1) {
        endRenamingRow(previousSelectedPresetIndex);
    }
}
