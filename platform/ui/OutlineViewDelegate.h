#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/IndexSet.h"

#include <memory>
#include <optional>

namespace ui {

class OutlineView;
class TableColumn;
class TableRowView;
class View;

// Shapes an outline's rows and follows its selection and expansion; every method has a default.
class OutlineViewDelegate {
public:
    using Item = std::shared_ptr<void>;
    using Notification = fnd::NotificationCenter::Notification;

    virtual ~OutlineViewDelegate() = default;

    virtual std::shared_ptr<View> outlineViewViewForTableColumn(OutlineView&, TableColumn*, const Item&) {
        return nullptr;
    }
    virtual std::shared_ptr<TableRowView> outlineViewRowViewForItem(OutlineView&, const Item&) { return nullptr; }
    // A height for every row; nullopt (for the first row) keeps the row height for all.
    virtual std::optional<double> outlineViewHeightOfRowByItem(OutlineView&, const Item&) { return std::nullopt; }
    virtual bool outlineViewIsGroupItem(OutlineView&, const Item&) { return false; }
    virtual bool selectionShouldChangeInOutlineView(OutlineView&) { return true; }
    virtual bool outlineViewShouldSelectItem(OutlineView&, const Item&) { return true; }
    virtual IndexSet outlineViewSelectionIndexesForProposedSelection(OutlineView&, const IndexSet& proposed) {
        return proposed;
    }
    virtual bool outlineViewShouldExpandItem(OutlineView&, const Item&) { return true; }
    virtual bool outlineViewShouldCollapseItem(OutlineView&, const Item&) { return true; }
    // Whether an expandable item gets a disclosure button.
    virtual bool outlineViewShouldShowOutlineCellForItem(OutlineView&, const Item&) { return true; }
    virtual void outlineViewSelectionDidChange(const Notification&) {}
    virtual void outlineViewItemDidExpand(OutlineView&, const Item&) {}
    virtual void outlineViewItemDidCollapse(OutlineView&, const Item&) {}
};

} // namespace ui
