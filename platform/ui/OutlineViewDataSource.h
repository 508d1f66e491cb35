#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/DraggingInfo.h"
#include "platform/ui/Point.h"

#include <memory>

namespace ui {

class DraggingSession;
class IndexSet;
class OutlineView;
class PasteboardItem;
class TableColumn;

// Supplies an outline's tree; every method has a default. Items are the data source's own objects, shared with the
// outline so that it can hold on to the rows it shows; the root is the null item.
class OutlineViewDataSource {
public:
    using Item = std::shared_ptr<void>;
    // The child index of a drop on an item rather than between its children.
    static constexpr int kDropOnItemIndex = -1;

    virtual ~OutlineViewDataSource() = default;

    virtual int outlineViewNumberOfChildrenOfItem(OutlineView&, const Item&) { return 0; }
    virtual Item outlineViewChild(OutlineView&, int, const Item&) { return nullptr; }
    virtual bool outlineViewIsItemExpandable(OutlineView&, const Item&) { return false; }
    virtual fnd::Value outlineViewObjectValueForTableColumn(OutlineView&, TableColumn*, const Item&) { return {}; }

    // Dragging items out.
    virtual std::shared_ptr<PasteboardItem> outlineViewPasteboardWriterForItem(OutlineView&, const Item&) {
        return nullptr;
    }
    virtual void outlineViewDraggingSessionWillBeginAtPoint(OutlineView&, DraggingSession&, Point, const IndexSet&) {}
    virtual void outlineViewDraggingSessionEndedAtPoint(OutlineView&, DraggingSession&, Point, DragOperation) {}
    // Dropping: on an item (child index kDropOnItemIndex) or between the children of an item (the null item for
    // the top level).
    virtual DragOperation outlineViewValidateDrop(OutlineView&, DraggingInfo&, const Item&, int) {
        return kDragOperationNone;
    }
    virtual bool outlineViewAcceptDrop(OutlineView&, DraggingInfo&, const Item&, int) { return false; }
};

} // namespace ui
