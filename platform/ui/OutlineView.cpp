/*
 * Keeps a flat list of the tree's visible items in display order and answers the table's questions
 * about rows from it. rebuild walks the data source from the root, going below expanded items
 * only, and refills rows_ and the item-to-row index together. Expanding and collapsing first
 * change the marks in expanded_, then rebuild, and only then tell the table which rows came or
 * went, so the row numbers it asks about match the new list. Row views get their disclosure
 * buttons as they are added and give them back when removed. A drop's target is worked out during
 * validation and kept for acceptance.
 */
#include "platform/ui/OutlineView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/TableRowView.h"
#include "platform/ui/ViewAnimator.h"

#include <algorithm>

namespace ui {
namespace {

// Trees deeper than this are cut off rather than followed (a data source that loops).
constexpr int kMaximumDepth = 128;

} // namespace

OutlineView::OutlineView(Rect frame) : TableView(frame) {
    // placeDisclosureButton asks for a view under this key, so the factory has to be in place
    // before any row view is added.
    registerViewFactory(kDisclosureButtonKey, [] {
        auto button = std::make_shared<Button>(Rect(0, 0, kDisclosureWidth, kDisclosureWidth));
        button->setButtonType(ButtonType::PushOnPushOff);
        button->setBezelStyle(BezelStyle::Disclosure);
        return button;
    });
}

OutlineView::~OutlineView() = default;

void OutlineView::setDataSource(OutlineViewDataSource* dataSource) {
    dataSource_ = dataSource;
    reloadData();
}

void OutlineView::setDelegate(OutlineViewDelegate* delegate) {
    delegate_ = delegate;
    reloadData();
}

// The stored column is returned only while it is still among the table's columns; otherwise the
// first column stands in, or nullptr when there are none.
TableColumn* OutlineView::outlineTableColumn() const {
    if (outlineColumn_ && columnIndexOf(outlineColumn_) != kNoRow) {
        return outlineColumn_;
    }
    return tableColumns().empty() ? nullptr : tableColumns().front().get();
}

// Compares addresses without dereferencing the argument, so a column that has left the table can
// still be looked up. kNoRow doubles as the answer for "not found".
int OutlineView::columnIndexOf(const TableColumn* column) const {
    for (int c = 0; c < numberOfColumns(); ++c) {
        if (tableColumns()[static_cast<size_t>(c)].get() == column) {
            return c;
        }
    }
    return kNoRow;
}

void OutlineView::setIndentationPerLevel(double indentation) {
    // A negative indentation becomes 0, so cells never shift left of their column.
    indentation_ = std::max(0.0, indentation);
    reloadData();
}

// The tree.

void OutlineView::appendChildren(const Item& parent, int level, std::vector<Row>& rows) {
    if (!dataSource_ || level >= kMaximumDepth) {
        return;
    }
    int count = dataSource_->outlineViewNumberOfChildrenOfItem(*this, parent);
    for (int i = 0; i < count; ++i) {
        Item child = dataSource_->outlineViewChild(*this, i, parent);
        rows.push_back({child, parent, level});
        // The recursion gets the local copy of the child, not the element in rows, because a
        // push_back further down may reallocate the vector.
        if (child && isItemExpanded(child)) {
            appendChildren(child, level + 1, rows);
        }
    }
}

void OutlineView::rebuild() {
    // The marks are weak references, so they don't keep items alive; those whose item is gone are
    // dropped here. Marks of living items stay even when the items are hidden, so reopening a
    // parent shows its children expanded as they were.
    for (auto it = expanded_.begin(); it != expanded_.end();) {
        it = it->second.expired() ? expanded_.erase(it) : std::next(it);
    }
    rows_.clear();
    appendChildren(nullptr, 0, rows_);
    rowIndex_.clear();
    for (size_t i = 0; i < rows_.size(); ++i) {
        // emplace keeps the first entry, so an item that appears twice is found at its upper row.
        rowIndex_.emplace(rows_[i].item.get(), static_cast<int>(i));
    }
}

// Any row out of range, kNoRow included, gives nullptr, so callers can pass on the result of a
// lookup unchecked.
OutlineView::Item OutlineView::itemAtRow(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)].item : nullptr;
}

int OutlineView::rowForItem(const Item& item) const {
    auto it = rowIndex_.find(item.get());
    return item && it != rowIndex_.end() ? it->second : kNoRow;
}

int OutlineView::levelForRow(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)].level : kNoRow;
}

int OutlineView::levelForItem(const Item& item) const {
    return levelForRow(rowForItem(item));
}

// nullptr means either a top-level item or one that isn't shown; use rowForItem to tell them
// apart.
OutlineView::Item OutlineView::parentForItem(const Item& item) const {
    int row = rowForItem(item);
    return row == kNoRow ? nullptr : rows_[static_cast<size_t>(row)].parent;
}

bool OutlineView::isExpandable(const Item& item) {
    return item && dataSource_ && dataSource_->outlineViewIsItemExpandable(*this, item);
}

bool OutlineView::isItemExpanded(const Item& item) const {
    auto it = expanded_.find(item.get());
    // The key is only an address, which a new object may reuse after the old one dies. Comparing
    // the locked pointer with the item makes sure the mark belongs to this very object.
    return item && it != expanded_.end() && it->second.lock() == item;
}

// Both arguments describe the rows before the change. The item's own row stays put because only
// rows below it change, so the difference in count gives the range: with the item at row 2 and the
// count going from 5 to 8, three rows are inserted from row 3.
void OutlineView::updateRowsBelow(int row, int before) {
    rebuild();
    int after = static_cast<int>(rows_.size());
    if (row == kNoRow) {
        // Nothing shown changed place, or the change is hidden: the count is all there is to follow.
        noteNumberOfRowsChanged();
        return;
    }
    if (after > before) {
        insertRowsAtIndexes(IndexSet::withRange(static_cast<size_t>(row) + 1, static_cast<size_t>(after - before)));
    } else if (after < before) {
        removeRowsAtIndexes(IndexSet::withRange(static_cast<size_t>(row) + 1, static_cast<size_t>(before - after)));
    }
    // The item's own row view is kept, so didAddRowView doesn't run for it and its button has to
    // be updated here.
    if (TableRowView* rowView = rowViewAtRow(row, false)) {
        if (auto it = disclosures_.find(rowView); it != disclosures_.end()) {
            it->second->setState(isItemExpanded(itemAtRow(row)) ? kControlStateValueOn : kControlStateValueOff);
        }
    }
}

void OutlineView::expandItem(const Item& item, bool expandChildren) {
    if (!item) {
        // The top-level items are copied first because each call below rebuilds rows_, which would
        // invalidate a loop over it.
        std::vector<Item> top;
        for (const Row& row : rows_) {
            if (row.level == 0) {
                top.push_back(row.item);
            }
        }
        for (const Item& each : top) {
            expandItem(each, expandChildren);
        }
        return;
    }
    if (!isExpandable(item) || (delegate_ && !delegate_->outlineViewShouldExpandItem(*this, item))) {
        return;
    }
    // An item that is already expanded still goes through, so that expandChildren can open its
    // descendants, but it isn't announced a second time.
    bool was = isItemExpanded(item);
    expanded_[item.get()] = item;
    if (expandChildren && dataSource_) {
        // Walks the descendants with an explicit stack, including those not shown yet. They are
        // marked without asking the delegate, and all their rows arrive in the single update
        // below. The depth limit ends the walk when the data source loops.
        std::vector<std::pair<Item, int>> stack{{item, 0}};
        while (!stack.empty()) {
            auto [parent, depth] = stack.back();
            stack.pop_back();
            int count = dataSource_->outlineViewNumberOfChildrenOfItem(*this, parent);
            for (int i = 0; i < count && depth < kMaximumDepth; ++i) {
                Item child = dataSource_->outlineViewChild(*this, i, parent);
                if (isExpandable(child)) {
                    expanded_[child.get()] = child;
                    stack.emplace_back(child, depth + 1);
                }
            }
        }
    }
    // The row and the old count are read before updateRowsBelow rebuilds the list.
    updateRowsBelow(rowForItem(item), static_cast<int>(rows_.size()));
    if (!was) {
        if (delegate_) {
            delegate_->outlineViewItemDidExpand(*this, item);
        }
        fnd::NotificationCenter::defaultCenter().post(kItemDidExpandNotification, this);
    }
}

void OutlineView::collapseItem(const Item& item, bool collapseChildren) {
    if (!item) {
        std::vector<Item> top;
        for (const Row& row : rows_) {
            if (row.level == 0) {
                top.push_back(row.item);
            }
        }
        for (const Item& each : top) {
            collapseItem(each, collapseChildren);
        }
        return;
    }
    if (!isItemExpanded(item) || (delegate_ && !delegate_->outlineViewShouldCollapseItem(*this, item))) {
        return;
    }
    // Taken before the marks change; the loop below also needs the old rows to find the
    // descendants.
    int row = rowForItem(item);
    if (collapseChildren && row != kNoRow) {
        int level = levelForRow(row);
        // The descendants end at the first row that is no deeper than the item: for levels 0, 1,
        // 2, 0 and the item at row 0, rows 1 and 2 are cleared.
        for (int r = row + 1; r < static_cast<int>(rows_.size()) && rows_[static_cast<size_t>(r)].level > level; ++r) {
            expanded_.erase(rows_[static_cast<size_t>(r)].item.get());
        }
    }
    expanded_.erase(item.get());
    updateRowsBelow(row, static_cast<int>(rows_.size()));
    if (delegate_) {
        delegate_->outlineViewItemDidCollapse(*this, item);
    }
    fnd::NotificationCenter::defaultCenter().post(kItemDidCollapseNotification, this);
}

// Remembers the selection as items because row numbers may differ after the reload. The strong
// references also keep the old addresses from being reused, so the lookup by address can't hit a
// different item. Items no longer shown drop out of the selection.
void OutlineView::reloadKeepingSelectedItems() {
    std::vector<Item> selected;
    for (size_t row : selectedRowIndexes()) {
        selected.push_back(itemAtRow(static_cast<int>(row)));
    }
    reloadData();
    IndexSet rows;
    for (const Item& item : selected) {
        if (int row = rowForItem(item); row != kNoRow) {
            rows.add(static_cast<size_t>(row));
        }
    }
    selectRowIndexes(rows, false);
}

void OutlineView::reloadItem(const Item&, bool) {
    reloadKeepingSelectedItems();
}

// Counts only rows exactly one level below the parent. With levels 0, 1, 2, 1, 0 and the parent at
// row 0, child 0 gives rows 1 and 2, child 1 gives row 3, and the scan stops at row 4. For the
// null parent the scan must start at row 0, which relies on kNoRow being -1.
IndexSet OutlineView::rowsOfChildren(const Item& parent, const IndexSet& indexes) const {
    IndexSet rows;
    int parentRow = kNoRow;
    int childLevel = 0;
    if (parent) {
        parentRow = rowForItem(parent);
        if (parentRow == kNoRow || !isItemExpanded(parent)) {
            return rows;
        }
        childLevel = levelForRow(parentRow) + 1;
    }
    const int count = static_cast<int>(rows_.size());
    size_t child = 0;
    for (int r = parentRow + 1; r < count; ++r) {
        const int level = rows_[static_cast<size_t>(r)].level;
        if (level < childLevel) {
            break;
        }
        // A deeper row belongs to a child already counted, which added it below if it was wanted.
        if (level > childLevel) {
            continue;
        }
        if (indexes.contains(child)) {
            rows.add(static_cast<size_t>(r));
            for (int d = r + 1; d < count && rows_[static_cast<size_t>(d)].level > childLevel; ++d) {
                rows.add(static_cast<size_t>(d));
            }
        }
        ++child;
    }
    return rows;
}

void OutlineView::insertItemsAtIndexes(const IndexSet& indexes, const Item& parent, uint32_t animation) {
    // The indexes count the children after the change, so the new tree has to be read before they
    // are turned into rows.
    rebuild();
    const IndexSet rows = rowsOfChildren(parent, indexes);
    if (rows.isEmpty()) {
        return;
    }
    if (animation & kAnimationEffectFade) {
        // Noted before the table hears of the rows, since didAddRowView looks the items up when
        // their views arrive.
        for (size_t row : rows) {
            fadingItems_.push_back(rows_[row].item);
        }
    }
    insertRowsAtIndexes(rows, animation);
    // With no update block open there is no later end to wait for, so fades that found no row view
    // are dropped now.
    if (!isUpdating()) {
        didEndUpdates();
    }
}

void OutlineView::removeItemsAtIndexes(const IndexSet& indexes, const Item& parent, uint32_t animation) {
    // Counted in the tree as shown, before the data source's change reaches the rows.
    const IndexSet rows = rowsOfChildren(parent, indexes);
    // Runs even when no row goes, so that rows_ follows the data source.
    rebuild();
    if (!rows.isEmpty()) {
        removeRowsAtIndexes(rows, animation);
    }
}

void OutlineView::didEndUpdates() {
    fadingItems_.clear();
}

// The table's questions, answered from the items.

int OutlineView::sourceNumberOfRows() {
    rebuild();
    return static_cast<int>(rows_.size());
}

std::shared_ptr<View> OutlineView::sourceViewFor(TableColumn* column, int row) {
    return delegate_ ? delegate_->outlineViewViewForTableColumn(*this, column, itemAtRow(row)) : nullptr;
}

std::shared_ptr<TableRowView> OutlineView::sourceRowView(int row) {
    return delegate_ ? delegate_->outlineViewRowViewForItem(*this, itemAtRow(row)) : nullptr;
}

std::optional<double> OutlineView::sourceHeightOfRow(int row) {
    return delegate_ ? delegate_->outlineViewHeightOfRowByItem(*this, itemAtRow(row)) : std::nullopt;
}

bool OutlineView::sourceIsGroupRow(int row) {
    return delegate_ && delegate_->outlineViewIsGroupItem(*this, itemAtRow(row));
}

// Without a delegate, selection is unrestricted.
bool OutlineView::sourceSelectionShouldChange() {
    return !delegate_ || delegate_->selectionShouldChangeInOutlineView(*this);
}

bool OutlineView::sourceShouldSelectRow(int row) {
    return !delegate_ || delegate_->outlineViewShouldSelectItem(*this, itemAtRow(row));
}

IndexSet OutlineView::sourceSelectionForProposed(const IndexSet& proposed) {
    return delegate_ ? delegate_->outlineViewSelectionIndexesForProposedSelection(*this, proposed) : proposed;
}

fnd::Value OutlineView::sourceObjectValue(TableColumn* column, int row) {
    return dataSource_ ? dataSource_->outlineViewObjectValueForTableColumn(*this, column, itemAtRow(row))
                       : fnd::Value();
}

std::shared_ptr<PasteboardItem> OutlineView::sourcePasteboardWriter(int row) {
    return dataSource_ ? dataSource_->outlineViewPasteboardWriterForItem(*this, itemAtRow(row)) : nullptr;
}

void OutlineView::sourceDragWillBegin(DraggingSession& session, Point screenPoint, const IndexSet& rows) {
    if (dataSource_) {
        dataSource_->outlineViewDraggingSessionWillBeginAtPoint(*this, session, screenPoint, rows);
    }
}

void OutlineView::sourceDragEnded(DraggingSession& session, Point screenPoint, DragOperation operation) {
    if (dataSource_) {
        dataSource_->outlineViewDraggingSessionEndedAtPoint(*this, session, screenPoint, operation);
    }
}

// Meant to be called from within the data source's validation: it overwrites the target
// sourceValidateDrop has just stored, and acceptance then uses the new one.
void OutlineView::setDropItem(const Item& item, int childIndex) {
    dropItem_ = item;
    dropChildIndex_ = childIndex;
    dropRetargeted_ = true;
    if (childIndex == OutlineViewDataSource::kDropOnItemIndex) {
        setDropRow(rowForItem(item), TableViewDropOperation::On);
        return;
    }
    // Between children: above the child at the index, or after the parent's last shown descendant.
    int parentRow = rowForItem(item);
    int level = item ? levelForRow(parentRow) + 1 : 0;
    int seen = 0;
    int row = parentRow + 1;
    // With levels 0, 1, 2, 1 and the parent at row 0, index 1 stops at row 3 and index 2 runs on
    // to row 4, past the last descendant. A collapsed parent gives the row right below it.
    for (; row < static_cast<int>(rows_.size()) && rows_[static_cast<size_t>(row)].level >= level; ++row) {
        if (rows_[static_cast<size_t>(row)].level == level && seen++ == childIndex) {
            break;
        }
    }
    setDropRow(row, TableViewDropOperation::Above);
}

DragOperation OutlineView::sourceValidateDrop(DraggingInfo& info, int row, TableViewDropOperation operation) {
    if (!dataSource_) {
        return kDragOperationNone;
    }
    dropRetargeted_ = false;
    int count = static_cast<int>(rows_.size());
    // A drop on a row targets its item. A drop past the last row goes to the end of the top level.
    // A drop above a row goes among that row's siblings.
    if (operation == TableViewDropOperation::On && row < count) {
        dropItem_ = itemAtRow(row);
        dropChildIndex_ = OutlineViewDataSource::kDropOnItemIndex;
    } else if (row >= count) {
        dropItem_ = nullptr;
        dropChildIndex_ = dataSource_->outlineViewNumberOfChildrenOfItem(*this, nullptr);
    } else {
        const Row& at = rows_[static_cast<size_t>(row)];
        dropItem_ = at.parent;
        int index = 0;
        // Counts the siblings above the row to get the child index, skipping their descendants.
        // With levels 0, 1, 2, 1, a drop above row 3 gets index 1 under the item at row 0. The
        // slot below an item's last child therefore belongs to the level of the next row, not to
        // that item.
        for (int r = rowForItem(at.parent) + 1; r < row; ++r) {
            index += rows_[static_cast<size_t>(r)].level == at.level ? 1 : 0;
        }
        dropChildIndex_ = index;
    }
    return dataSource_->outlineViewValidateDrop(*this, info, dropItem_, dropChildIndex_);
}

// Ignores the row and operation and uses the target left by the last validation, including any
// change made through setDropItem.
bool OutlineView::sourceAcceptDrop(DraggingInfo& info, int, TableViewDropOperation) {
    return dataSource_ && dataSource_->outlineViewAcceptDrop(*this, info, dropItem_, dropChildIndex_);
}

// The delegate hears directly and before the observers of the notification center.
void OutlineView::postSelectionDidChange() {
    fnd::NotificationCenter::Notification note{kSelectionDidChangeNotification, this, {}};
    if (delegate_) {
        delegate_->outlineViewSelectionDidChange(note);
    }
    fnd::NotificationCenter::defaultCenter().post(kSelectionDidChangeNotification, this);
}

// Indentation and disclosure buttons.

bool OutlineView::showsOutlineCell(int row) {
    Item item = itemAtRow(row);
    // The delegate is asked only about expandable items.
    return isExpandable(item) && (!delegate_ || delegate_->outlineViewShouldShowOutlineCellForItem(*this, item));
}

Rect OutlineView::frameOfCellAtColumn(int column, int row) {
    Rect frame = TableView::frameOfCellAtColumn(column, row);
    if (frame.isEmpty() || column != columnIndexOf(outlineTableColumn()) || isGroupRow(row)) {
        return frame;
    }
    // At level 2 with an indentation of 16, an expandable item's cell starts 48 in (32 plus the
    // button) and a leaf's 32 in.
    double offset = levelForRow(row) * indentation_ + (showsOutlineCell(row) ? kDisclosureWidth : 0.0);
    // Keeps the width from going negative when the column is narrower than the indentation; the
    // cell then has no width.
    offset = std::min(offset, frame.width());
    return {frame.minX() + offset, frame.minY(), frame.width() - offset, frame.height()};
}

void OutlineView::placeDisclosureButton(TableRowView& rowView, int row) {
    auto view = makeViewWithIdentifier(kDisclosureButtonKey, this);
    auto button = std::dynamic_pointer_cast<Button>(view);
    if (!button) {
        return;
    }
    Rect column = rectOfColumn(columnIndexOf(outlineTableColumn()));
    double height = rowView.bounds().height();
    // Centered vertically: in a row 24 high the button sits at 4.
    button->setFrame({column.minX() + levelForRow(row) * indentation_, (height - kDisclosureWidth) / 2,
                      kDisclosureWidth, kDisclosureWidth});
    // A reused button may still carry the state of another item, so the state is set on every
    // placement.
    button->setState(isItemExpanded(itemAtRow(row)) ? kControlStateValueOn : kControlStateValueOff);
    button->setTarget(this);
    button->setAction(Action("_outlineControlClicked:", &OutlineView::disclosureClicked));
    rowView.addSubview(button);
    disclosures_[&rowView] = button;
}

void OutlineView::didAddRowView(TableRowView& rowView, int row) {
    TableView::didAddRowView(rowView, row);
    if (!isGroupRow(row) && outlineTableColumn() && showsOutlineCell(row)) {
        placeDisclosureButton(rowView, row);
    }
    const Item item = itemAtRow(row);
    auto fading = std::find_if(fadingItems_.begin(), fadingItems_.end(),
                               [&](const std::weak_ptr<void>& each) { return each.lock() == item; });
    // A dead entry locks to null and would match a row without an item, hence the test of the
    // item. Erasing the entry makes the fade run only once.
    if (item && fading != fadingItems_.end()) {
        fadingItems_.erase(fading);
        rowView.setAlphaValue(0.0);
        rowView.animator().setAlphaValue(1.0);
    }
}

// The entry is removed together with the row view because the map is keyed by its address, which a
// later row view could reuse. The button goes back for reuse.
void OutlineView::didRemoveRowView(TableRowView& rowView, int row) {
    if (auto it = disclosures_.find(&rowView); it != disclosures_.end()) {
        auto button = std::move(it->second);
        disclosures_.erase(it);
        recycleCell(button);
    }
    TableView::didRemoveRowView(rowView, row);
}

void OutlineView::disclosureClicked(Button* sender) {
    // The row is looked up at the time of the click, since rows above may have come or gone after
    // the button was placed.
    int row = rowForView(sender);
    Item item = itemAtRow(row);
    if (!item) {
        return;
    }
    // Delegate and observers run during the toggle and could release the last reference to this
    // view; when it is held by a shared_ptr, this keeps it alive until the method returns.
    auto keep = weak_from_this().lock();
    if (isItemExpanded(item)) {
        collapseItem(item);
    } else {
        expandItem(item);
    }
    if (sender) {
        // A push-on-push-off button flips its own state when clicked. If the delegate refuses the
        // change, updateRowsBelow never runs, so the state is set back to match the item here.
        sender->setState(isItemExpanded(item) ? kControlStateValueOn : kControlStateValueOff);
    }
}

void OutlineView::keyDown(const Event& event) {
    uint16_t key = event.keyCode();
    int row = selectedRow();
    if ((key != KeyCodes::kLeftArrow && key != KeyCodes::kRightArrow) || row == kNoRow) {
        TableView::keyDown(event);
        return;
    }
    // A copy, because rows_ is rebuilt while the item is still in use.
    Item item = itemAtRow(row);
    if (key == KeyCodes::kRightArrow) {
        expandItem(item);
        return;
    }
    if (isItemExpanded(item)) {
        // On an item that isn't expanded, the left arrow moves the selection to its parent. A
        // top-level item has no parent row, so nothing happens.
        collapseItem(item);
    } else if (int parent = rowForItem(parentForItem(item)); parent != kNoRow) {
        userSelectRows(IndexSet::withIndex(static_cast<size_t>(parent)), false);
        scrollRowToVisible(parent);
    }
}

} // namespace ui
