#pragma once

#include "platform/ui/OutlineViewDataSource.h"
#include "platform/ui/OutlineViewDelegate.h"
#include "platform/ui/TableView.h"

#include <map>
#include <unordered_map>
#include <vector>

namespace ui {

class Button;

// A table whose rows are the visible items of a tree: the top-level items, and below each expanded item its
// children, one level further in. Cells come from the delegate as in a table (same reuse); in the outline column a
// cell is indented by indentationPerLevel per level (0 is allowed), after a kDisclosureWidth disclosure button when
// the item is expandable and the delegate shows its outline cell. The button is made with makeViewWithIdentifier(
// kDisclosureButtonKey) (a subclass answering nullptr shows none; the space stays) and toggles the item. Expanding
// and collapsing insert and remove rows, so the other rows keep their views and the selection follows its items.
// Left and right arrows collapse and expand the selected item.
class OutlineView : public TableView {
public:
    using Item = std::shared_ptr<void>;

    static constexpr const char* kSelectionDidChangeNotification = "NSOutlineViewSelectionDidChangeNotification";
    static constexpr const char* kItemDidExpandNotification = "NSOutlineViewItemDidExpandNotification";
    static constexpr const char* kItemDidCollapseNotification = "NSOutlineViewItemDidCollapseNotification";
    static constexpr const char* kDisclosureButtonKey = "NSOutlineViewDisclosureButtonKey";
    static constexpr double kDefaultIndentation = 16.0;
    static constexpr double kDisclosureWidth = 16.0;

    explicit OutlineView(Rect frame = {});
    ~OutlineView() override;

    // Not owned; clear them before they go away. (The table's own data source and delegate stay unused.)
    OutlineViewDataSource* outlineDataSource() const { return dataSource_; }
    void setDataSource(OutlineViewDataSource* dataSource);
    OutlineViewDelegate* outlineDelegate() const { return delegate_; }
    void setDelegate(OutlineViewDelegate* delegate);

    // The column that shows the tree (the first column unless set).
    TableColumn* outlineTableColumn() const;
    void setOutlineTableColumn(TableColumn* column) { outlineColumn_ = column; }
    double indentationPerLevel() const { return indentation_; }
    void setIndentationPerLevel(double indentation);

    // Rows and items.
    Item itemAtRow(int row) const;
    int rowForItem(const Item& item) const;
    // Top-level items are at level 0; kNoRow for items not shown.
    int levelForRow(int row) const;
    int levelForItem(const Item& item) const;
    // The parent of a shown item (nullptr at the top level).
    Item parentForItem(const Item& item) const;
    bool isExpandable(const Item& item);
    bool isItemExpanded(const Item& item) const;
    // The null item means every top-level item.
    void expandItem(const Item& item, bool expandChildren = false);
    void collapseItem(const Item& item, bool collapseChildren = false);
    // Asks again for the item's children (all items for the null item).
    void reloadItem(const Item& item, bool reloadChildren = false);
    // The data source gained (or lost) the children of `parent` (nullptr: the top level) at these indexes, counted
    // in its children after (before) the change. Only their rows (with those of their expanded children) come and
    // go: the other rows keep their views and the selection follows its items. Nothing shows for a parent that is
    // collapsed or not shown. kAnimationEffectFade fades the new rows in from transparent over the current
    // animation context's duration (rows that go leave at once). Inside beginUpdates/endUpdates the table is laid
    // out once, at the end, and the fade starts then.
    void insertItemsAtIndexes(const IndexSet& indexes, const Item& parent, uint32_t animation = kAnimationEffectNone);
    void removeItemsAtIndexes(const IndexSet& indexes, const Item& parent, uint32_t animation = kAnimationEffectNone);
    // From validate: retarget the drop.
    void setDropItem(const Item& item, int childIndex);

    Rect frameOfCellAtColumn(int column, int row) override;
    void keyDown(const Event& event) override;

    // The disclosure buttons' action.
    void disclosureClicked(Button* sender);

protected:
    int sourceNumberOfRows() override;
    std::shared_ptr<View> sourceViewFor(TableColumn* column, int row) override;
    std::shared_ptr<TableRowView> sourceRowView(int row) override;
    std::optional<double> sourceHeightOfRow(int row) override;
    bool sourceIsGroupRow(int row) override;
    bool sourceSelectionShouldChange() override;
    bool sourceShouldSelectRow(int row) override;
    IndexSet sourceSelectionForProposed(const IndexSet& proposed) override;
    fnd::Value sourceObjectValue(TableColumn* column, int row) override;
    std::shared_ptr<PasteboardItem> sourcePasteboardWriter(int row) override;
    void sourceDragWillBegin(DraggingSession& session, Point screenPoint, const IndexSet& rows) override;
    void sourceDragEnded(DraggingSession& session, Point screenPoint, DragOperation operation) override;
    DragOperation sourceValidateDrop(DraggingInfo& info, int row, TableViewDropOperation operation) override;
    bool sourceAcceptDrop(DraggingInfo& info, int row, TableViewDropOperation operation) override;
    void postSelectionDidChange() override;
    void didAddRowView(TableRowView& rowView, int row) override;
    void didRemoveRowView(TableRowView& rowView, int row) override;
    void didEndUpdates() override;

private:
    struct Row {
        Item item;
        Item parent;
        int level = 0;
    };
    void rebuild();
    void appendChildren(const Item& parent, int level, std::vector<Row>& rows);
    // Rebuilds the rows and tells the table: rows after `row` appeared or went.
    void updateRowsBelow(int row, int before);
    bool showsOutlineCell(int row);
    int columnIndexOf(const TableColumn* column) const;
    void placeDisclosureButton(TableRowView& rowView, int row);
    void reloadKeepingSelectedItems();
    // The rows of the children of `parent` at `indexes` (each with its shown descendants) in rows_ as it stands;
    // empty when the parent's children are not shown.
    IndexSet rowsOfChildren(const Item& parent, const IndexSet& indexes) const;

    OutlineViewDataSource* dataSource_ = nullptr;
    OutlineViewDelegate* delegate_ = nullptr;
    TableColumn* outlineColumn_ = nullptr;
    double indentation_ = kDefaultIndentation;
    std::vector<Row> rows_;
    std::unordered_map<const void*, int> rowIndex_;
    std::map<const void*, std::weak_ptr<void>> expanded_;
    std::map<const TableRowView*, std::shared_ptr<Button>> disclosures_;
    Item dropItem_;
    int dropChildIndex_ = OutlineViewDataSource::kDropOnItemIndex;
    bool dropRetargeted_ = false;
    // Items inserted with the fade whose rows have no view yet: they fade in when their row view comes (at the end
    // of the update block); those still waiting then are off screen and show plainly later.
    std::vector<std::weak_ptr<void>> fadingItems_;
};

} // namespace ui
