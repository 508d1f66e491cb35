/*
 * Serves one outline from several sections. Each outline question arrives with a type-erased item,
 * which is turned back into a node; the node's source type finds its section in rootColumnHash,
 * and that section answers. Questions about the top level instead walk rootColumns in order and
 * join the sections' root nodes into one list, so both containers must describe the same sections.
 * Selection changes go through here too, so that the section left behind is cleared before the new
 * one is told. make() fixes the set-up order: register, load the outlets, configure, wake.
 */
#include "app/browser/OVBrowserSourceColumn.h"

#include "app/browser/OVBrowserRootRowView.h"
#include "app/browser/OVMusicLibraryColumnDelegate.h"
#include "app/controls/OVColumnTableCellView.h"
#include "app/controls/OVResponderChainView.h"
#include "app/mainwindow/OVRouter.h"

#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/Window.h"

namespace {

// The cast is unchecked: it relies on the outline's items being the nodes that outlineViewChild
// handed out. A null item stays a null node.
OVBrowserRootNodeRef nodeOf(const std::shared_ptr<void>& item) {
    return std::static_pointer_cast<OVBrowserRootNode>(item);
}

// Both sides must be zero or less; a rectangle with only one such side still counts as an area.
bool isEmpty(const ui::Rect& rect) { return rect.size.width <= 0 && rect.size.height <= 0; }

} // namespace

std::shared_ptr<OVBrowserSourceColumn> OVBrowserSourceColumn::make() {
    registerNib();
    // The object must belong to a shared_ptr before awakeFromNib runs, since weak_from_this would
    // otherwise yield an empty pointer. Loading has to come before configureOutline, which returns
    // early while the outline outlet is unset.
    auto column = std::make_shared<OVBrowserSourceColumn>();
    ui::Nib::loadNibNamed(kNibName, *column);
    column->configureOutline();
    column->awakeFromNib();
    return column;
}

OVBrowserSourceColumn::~OVBrowserSourceColumn() {
    // The outline was given plain pointers to this object and may live on in a view tree held
    // elsewhere, so both are taken back. If it is already gone, the weak outlet locks to null and
    // nothing is left to undo.
    if (auto shown = outline()) {
        shown->setDataSource(nullptr);
        shown->setDelegate(nullptr);
    }
}

void OVBrowserSourceColumn::configureOutline() {
    auto shown = outline();
    if (!shown) {
        return;
    }
    shown->setDataSource(this);
    shown->setDelegate(this);
    shown->setStyle(ui::TableView::Style::Plain);
    shown->setBackgroundColor(OVColumnTableCellView::kBackgroundColor);
    shown->setGridColor(OVColumnTableCellView::kBackgroundColor);
    shown->setAppearance("NSAppearanceNameVibrantDark");
    if (ui::ScrollView* scroll = ui::ScrollView::enclosingScrollView(*shown)) {
        scroll->setAppearance("NSAppearanceNameVibrantDark");
    }
    shown->registerForDraggedTypes({kFilenamesType, kCustomType, kITunesCustomType});
}

void OVBrowserSourceColumn::awakeFromNib() {
    if (topView) {
        topView->delegate = weak_from_this();
    }
    auto shown = outline();
    if (!shown) {
        return;
    }
    // An outline that is not in a window yet has no first responder to set, so this step is
    // skipped; a click on the top view can still give it the keyboard later.
    if (ui::Window* window = shown->window()) {
        window->makeFirstResponder(shown.get());
    }
    if (ui::ScrollView* scroll = ui::ScrollView::enclosingScrollView(*shown)) {
        // Starts from the current insets so that only the bottom one changes. Automatic adjustment
        // is switched off first, so that it does not compete with the values set here.
        ui::EdgeInsets insets = scroll->contentInsets();
        insets.bottom = kBottomInset;
        scroll->setAutomaticallyAdjustsContentInsets(false);
        scroll->setContentInsets(insets);
    }
}

void OVBrowserSourceColumn::clearSelection() {
    for (const auto& column : rootColumns) {
        column->deselectAll();
        column->selectedIndices.removeAll();
        // The browser is held weakly by its section; when it has gone, the section's own selection
        // is still cleared.
        if (auto browser = column->delegate.lock()) {
            browser->closeColumnsAfterRoot();
        }
    }
}

std::optional<OVMusicDataStoreType> OVBrowserSourceColumn::selectedSourceType() const {
    auto shown = outline();
    // A negative row means no selection, and must be caught before itemAtRow is asked for it.
    if (!shown || shown->selectedRow() < 0) {
        return std::nullopt;
    }
    OVBrowserRootNodeRef node = nodeOf(shown->itemAtRow(shown->selectedRow()));
    return node ? node->sourceType : std::nullopt;
}

void OVBrowserSourceColumn::closeLibrary(ui::Button* /*sender*/) { OVRouter::sharedRouter().toggleBrowser(true); }

std::shared_ptr<OVBrowserRootColumn> OVBrowserSourceColumn::rootColumnFor(const OVBrowserRootNodeRef& node) const {
    if (!node || !node->sourceType) {
        return nullptr;
    }
    // Uses find, as a node may carry a source type with no section; callers get nullptr and fall
    // back to their own default.
    auto found = rootColumnHash.find(*node->sourceType);
    return found == rootColumnHash.end() ? nullptr : found->second;
}

ui::View* OVBrowserSourceColumn::focusView() { return outline().get(); }

void OVBrowserSourceColumn::unload() {
    // Both containers hold the sections strongly, so both must be emptied to let go of them.
    // Afterwards the top level counts 0 children and every node lookup gives nullptr.
    rootColumns.clear();
    rootColumnHash.clear();
}

void OVBrowserSourceColumn::responderChainViewClicked(bool /*clicked*/) {
    auto shown = outline();
    if (shown && shown->window()) {
        shown->window()->makeFirstResponder(shown.get());
    }
}

// Every section is asked, from the last up: the first whose rows hold the point, or end above it, gives the menu.
// A section without rows holds no point.
std::shared_ptr<ui::Menu> OVBrowserSourceColumn::menuForEvent(const ui::Event& event) {
    auto shown = outline();
    if (!shown) {
        return nullptr;
    }
    // The event's point is in window coordinates, while the section areas compared below come from
    // the outline's rows.
    const ui::Point point = shown->convertPointFromView(event.locationInWindow(), nullptr);
    // Going upwards makes "at or below the end" pick the nearest section. With 30-high unspaced
    // rows and sections of 2, 3 and 2 rows, the areas end at 60, 150 and 210: a point at y = 100
    // misses the last section and lies in the middle one, while y = 250 goes to the last at once.
    // From the top down, the first section would claim both.
    for (auto it = rootColumns.rbegin(); it != rootColumns.rend(); ++it) {
        const auto& column = *it;
        ui::Rect area;
        bool any = false;
        for (const auto& node : column->rootNodes) {
            const ui::Rect rect = column->rectOfNode(node);
            if (isEmpty(rect)) {
                continue;
            }
            // The first usable rectangle starts the area; a union with the default rectangle could
            // stretch it to the origin.
            area = any ? area.unionWith(rect) : rect;
            any = true;
        }
        if (!any) {
            continue;
        }
        if (area.contains(point) || point.y >= area.maxY()) {
            return column->menuForEvent(event);
        }
    }
    return nullptr;
}

bool OVBrowserSourceColumn::keyDown(const ui::Event& event) {
    for (const auto& column : rootColumns) {
        // The first section to return true ends the round, so later sections see a key only while
        // the earlier ones decline it.
        if (column->keyDown(event)) {
            return true;
        }
    }
    return false;
}

int OVBrowserSourceColumn::outlineViewNumberOfChildrenOfItem(ui::OutlineView& /*outline*/, const Item& item) {
    // A null item stands for the invisible top level, whose children are the root nodes of all
    // sections taken together.
    if (item) {
        return static_cast<int>(nodeOf(item)->childNodes.size());
    }
    size_t total = 0;
    for (const auto& column : rootColumns) {
        total += column->rootNodes.size();
    }
    return static_cast<int>(total);
}

OVBrowserSourceColumn::Item OVBrowserSourceColumn::outlineViewChild(ui::OutlineView& /*outline*/, int index,
                                                                    const Item& item) {
    if (item) {
        const auto& children = nodeOf(item)->childNodes;
        return index >= 0 && static_cast<size_t>(index) < children.size() ? children[static_cast<size_t>(index)]
                                                                           : nullptr;
    }
    // Must precede the cast to size_t, which would turn -1 into a huge number.
    if (index < 0) {
        return nullptr;
    }
    size_t before = 0;
    for (const auto& column : rootColumns) {
        const size_t count = column->rootNodes.size();
        // Finds the section whose range holds the index. With 2, 1 and 3 root nodes, index 3 fails
        // 3 < 2 and 3 < 3, then passes 3 < 6 with before = 3, giving the third section's node 0.
        // Sections without root nodes are passed over, and an index past the total ends in
        // nullptr.
        if (static_cast<size_t>(index) < before + count) {
            return column->rootNodes[static_cast<size_t>(index) - before];
        }
        before += count;
    }
    return nullptr;
}

bool OVBrowserSourceColumn::outlineViewIsItemExpandable(ui::OutlineView& /*outline*/, const Item& item) {
    return item && !nodeOf(item)->childNodes.empty();
}

ui::DragOperation OVBrowserSourceColumn::outlineViewValidateDrop(ui::OutlineView& shown, ui::DraggingInfo& info,
                                                                 const Item& item, int childIndex) {
    OVBrowserRootNodeRef node = nodeOf(item);
    // Only a leaf takes a drop. A null item, meaning a drop on the top level, and a node with
    // children are refused before the section hears of it.
    if (!node || !node->childNodes.empty()) {
        return ui::kDragOperationNone;
    }
    auto column = rootColumnFor(node);
    return column ? column->validateDrop(info, shown, node, childIndex) : ui::kDragOperationNone;
}

bool OVBrowserSourceColumn::outlineViewAcceptDrop(ui::OutlineView& shown, ui::DraggingInfo& info, const Item& item,
                                                  int /*childIndex*/) {
    OVBrowserRootNodeRef node = nodeOf(item);
    auto column = rootColumnFor(node);
    if (!column) {
        return false;
    }
    // Turns the outline row into the number passed to the section: row 3 with one root node in the
    // sections before gives 3 - 1 - 1 = 1. The outline's own child index is not used.
    const int64_t index = static_cast<int64_t>(shown.rowForItem(item)) - 1 - rootNodesBefore(*column);
    return column->acceptDrop(info, shown, node, static_cast<int>(index));
}

std::shared_ptr<ui::View> OVBrowserSourceColumn::outlineViewViewForTableColumn(ui::OutlineView& /*outline*/,
                                                                               ui::TableColumn* column,
                                                                               const Item& item) {
    OVBrowserRootNodeRef node = nodeOf(item);
    auto section = rootColumnFor(node);
    return section ? section->viewForItem(column, node) : nullptr;
}

std::shared_ptr<ui::TableRowView> OVBrowserSourceColumn::outlineViewRowViewForItem(ui::OutlineView& /*outline*/,
                                                                                   const Item& /*item*/) {
    return std::make_shared<OVBrowserRootRowView>();
}

std::optional<double> OVBrowserSourceColumn::outlineViewHeightOfRowByItem(ui::OutlineView& /*outline*/,
                                                                          const Item& item) {
    OVBrowserRootNodeRef node = nodeOf(item);
    auto section = rootColumnFor(node);
    // A node without a section still needs a height, so the shared default steps in.
    return section ? section->heightOfRow(node) : OVBrowserRootColumn::kRowHeight;
}

bool OVBrowserSourceColumn::outlineViewIsGroupItem(ui::OutlineView& /*outline*/, const Item& item) {
    // Same test as for expandable items, so a section header without children is shown as an
    // ordinary row.
    return item && !nodeOf(item)->childNodes.empty();
}

bool OVBrowserSourceColumn::outlineViewShouldSelectItem(ui::OutlineView& /*outline*/, const Item& item) {
    auto shown = outline();
    if (!shown || !shown->isSelectable()) {
        return false;
    }
    OVBrowserRootNodeRef node = nodeOf(item);
    auto section = rootColumnFor(node);
    return section && section->shouldSelectItem(node);
}

void OVBrowserSourceColumn::outlineViewSelectionDidChange(const Notification& notification) {
    // The section left behind is recognised by its remembered rows, not by the outline, which
    // already shows the new selection. It must be looked up before the new section is told, as
    // that section may remember rows of its own then.
    std::shared_ptr<OVBrowserRootColumn> previous;
    for (const auto& column : rootColumns) {
        if (!column->selectedIndices.isEmpty()) {
            previous = column;
            break;
        }
    }
    auto shown = outline();
    // Losing the selection altogether returns here, so the previous section keeps its remembered
    // rows and its open columns.
    if (!shown || !shown->isSelectable() || shown->selectedRow() < 0) {
        return;
    }
    OVBrowserRootNodeRef node = nodeOf(shown->itemAtRow(shown->selectedRow()));
    auto section = rootColumnFor(node);
    if (!section) {
        return;
    }
    // A move within one section clears nothing. Only when another section takes over does the old
    // one lose its rows and have its browser close the columns after the root.
    if (previous && previous != section) {
        previous->deselectAll();
        previous->selectedIndices.removeAll();
        if (auto browser = previous->delegate.lock()) {
            browser->closeColumnsAfterRoot();
        }
    }
    section->selectionDidChange(notification);
}

int64_t OVBrowserSourceColumn::rootNodesBefore(const OVBrowserRootColumn& column) const {
    int64_t before = 0;
    for (const auto& each : rootColumns) {
        // Sections are compared by address; one that is not in rootColumns gets the total of all
        // root nodes.
        if (each.get() == &column) {
            break;
        }
        before += static_cast<int64_t>(each->rootNodes.size());
    }
    return before;
}
