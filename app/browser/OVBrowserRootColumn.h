#pragma once

#include "app/browser/OVBrowserRootCellActionDelegate.h"
#include "app/browser/OVBrowserRootNode.h"
#include "app/browser/OVCustomOutlineDelegate.h"
#include "app/browser/OVMusicLibraryColumn.h"
#include "app/browser/OVOutlineView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/DraggingInfo.h"
#include "platform/ui/IndexSet.h"
#include "platform/ui/Rect.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace ui {
class Event;
class Menu;
class TableColumn;
class View;
} // namespace ui

// The base of a source's section in the shared source outline: the section's tree of nodes, the outline questions
// the source column passes on for the section's rows, tree expansion, row arithmetic and row removal. Subclasses
// (one per source) supply cells, selection handling, drops and menus. Selected rows are remembered as rows of the
// shared outline, so they move when sections above grow or shrink. Main thread only.
class OVBrowserRootColumn : public OVMusicLibraryColumn,
                            public OVCustomOutlineDelegate,
                            public OVBrowserRootCellActionDelegate {
public:
    static constexpr double kRowHeight = 30.0;

    // The shared outline; set when the controller attaches the section.
    std::shared_ptr<OVOutlineView> outlineView;
    // The client of the browser that made the column (the owner of the cells it makes).
    std::weak_ptr<void> owner;
    std::vector<OVBrowserRootNodeRef> rootNodes;
    ui::IndexSet selectedIndices;

    // ---- Overrides of the column: forget the outline and the nodes; the outline is the list.
    void unload() override;
    ui::View* focusView() override;

    // ---- The section's operations, in their slot order.
    // 1. Reset the look of the selected rows.
    virtual void deselectAll() {}
    // 2. The section's rows at these outline rows went.
    virtual void didRemoveRows(const ui::IndexSet& /*rows*/) {}
    // 3. Expands the node and, by source, its children (see the .cpp).
    virtual void expandNode(const OVBrowserRootNodeRef& node);
    // 4. The rows of the node's fully expanded subtree; with a target, the rows from the node down to the target.
    virtual int64_t rowCount(const OVBrowserRootNodeRef& node, const OVBrowserRootNodeRef& target);
    // 5. With a node: its child at the index (nullptr outside); without: the root node at the index.
    virtual OVBrowserRootNodeRef child(int64_t index, const OVBrowserRootNodeRef& item);
    // 6-9.
    virtual double heightOfRow(const OVBrowserRootNodeRef& /*item*/) { return kRowHeight; }
    virtual bool shouldSelectItem(const OVBrowserRootNodeRef& item);
    virtual std::shared_ptr<ui::View> viewForItem(ui::TableColumn* /*column*/, const OVBrowserRootNodeRef& /*item*/) {
        return nullptr;
    }
    virtual void selectionDidChange(const fnd::NotificationCenter::Notification& /*notification*/) {}
    // 10, 11. Drops on a leaf of the section.
    virtual ui::DragOperation validateDrop(ui::DraggingInfo& /*info*/, ui::OutlineView& /*outline*/,
                                           const OVBrowserRootNodeRef& /*item*/, int /*childIndex*/) {
        return ui::kDragOperationNone;
    }
    virtual bool acceptDrop(ui::DraggingInfo& /*info*/, ui::OutlineView& /*outline*/,
                            const OVBrowserRootNodeRef& /*item*/, int /*childIndex*/) {
        return false;
    }
    // 12, 13 (the outline's own delegate calls).
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& /*event*/) override { return nullptr; }
    bool keyDown(const ui::Event& /*event*/) override { return false; }
    // 14. The node's row united with its shown descendants' rows; zero without an outline or when not shown.
    virtual ui::Rect rectOfNode(const OVBrowserRootNodeRef& node);
    // 15. Removes the parent's children at the indexes (a parent among rootNodes), fades their rows out and selects
    // the neighbouring row (see the .cpp). Without a parent only the rows are worked out and removed.
    virtual void removeChildNodes(const ui::IndexSet& indexes, const OVBrowserRootNodeRef& parent);
    // 16, 17 (the root cells' calls).
    void expandItem(const OVBrowserRootNodeRef& /*node*/) override {}
    void textDidEndEditing(const fnd::NotificationCenter::Notification& /*notification*/) override {}

protected:
    // Whether expandNode opens a child along with its parent: every child of the local library; of the Music
    // library only those that hold no others; none of the radio's, whose section overrides this with its rule.
    virtual bool expandsWithParent(const OVBrowserRootNode& child);
    // Every remembered row moves by `delta` (rows that would fall above the first row go); for the sections that
    // remember rows (local and Music library) to call from shiftSelectionDown/Up.
    void shiftSelectedIndices(int64_t delta);
    // The first row of the parent's section in the outline (see removeChildNodes).
    int64_t firstRowOfSection(const OVBrowserRootNodeRef& parent);
};
