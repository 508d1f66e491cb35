// The table's drawing and user input: focus, mouse, context menu, keys, drags out and drops in.
#include "platform/ui/TableView.h"

#include "platform/ui/ClipView.h"
#include "platform/ui/DraggingSession.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ui {
namespace {

// Holds the one process-wide hook for context menus. It is returned by reference so that
// ScopedContextMenuPresenter can swap it and rightMouseDown can read it; while it is empty, menus
// pop up normally.
TableView::ContextMenuPresenter& menuPresenter() {
    static TableView::ContextMenuPresenter presenter;
    return presenter;
}

} // namespace

// The exchange installs the replacement and keeps the former hook in one step. Nested scopes must
// therefore end in reverse order, or an outer hook would be put back too late.
TableView::ScopedContextMenuPresenter::ScopedContextMenuPresenter(ContextMenuPresenter replacement)
    : previous_(std::exchange(menuPresenter(), std::move(replacement))) {}

TableView::ScopedContextMenuPresenter::~ScopedContextMenuPresenter() {
    menuPresenter() = std::move(previous_);
}

// Drawing.

void TableView::drawRect(const Rect& dirtyRect) {
    // Pending layout is done even when there is no graphics context, and before rowsInRect and
    // rectOfRow are asked for the grid.
    if (rowsNeedLayout()) {
        layoutVisibleRows();
    }
    auto* context = GraphicsContext::current();
    if (!context) {
        return;
    }
    if (backgroundColor_) {
        context->setFillColor(*backgroundColor_);
        context->fillRect(dirtyRect, CompositingOperation::SourceOver);
    }
    if (gridStyleMask_ == kGridNone) {
        return;
    }
    context->setFillColor(gridColor_);
    if (gridStyleMask_ & (kGridSolidHorizontal | kGridDashedHorizontal)) {
        auto [first, count] = rowsInRect(dirtyRect);
        for (int row = first; row < first + count; ++row) {
            Rect r = rectOfRow(row);
            // The line takes the last point inside the row: a row from y 19 to 38 gets its line at
            // 37. It spans the dirty rectangle, not only the columns.
            context->fillRect({dirtyRect.minX(), r.maxY() - 1, dirtyRect.width(), 1}, CompositingOperation::SourceOver);
        }
    }
    if (gridStyleMask_ & kGridSolidVertical) {
        for (int c = 0; c < numberOfColumns(); ++c) {
            Rect r = rectOfColumn(c);
            // A column without width would otherwise draw its line one point left of its own edge,
            // over its neighbour.
            if (r.width() > 0) {
                context->fillRect({r.maxX() - 1, dirtyRect.minY(), 1, dirtyRect.height()},
                                  CompositingOperation::SourceOver);
            }
        }
    }
}

// Focus.

bool TableView::becomeFirstResponder() {
    // The window records the new first responder only after this returns; states follow on the next layout.
    layoutDirty_ = true;
    // The redraw matters as much as the flag, because drawRect is where a pending layout gets
    // carried out.
    setNeedsDisplay(true);
    return true;
}

bool TableView::resignFirstResponder() {
    // Emphasis goes off at once on the rows laid out now, while gaining the focus leaves it to the
    // next layout.
    for (auto& [row, entry] : rows_) {
        entry.rowView->setEmphasized(false);
    }
    layoutDirty_ = true;
    return true;
}

// Mouse.

void TableView::mouseDown(const Event& event) {
    // Returning before mouseIsDown_ is set makes mouseDragged and mouseUp ignore the rest of this
    // click as well.
    if (!isEnabled()) {
        return;
    }
    // Clicks on a row's cells that do not take the focus themselves give it to the table.
    if (Window* w = window(); w && w->firstResponder() != this && acceptsFirstResponder()) {
        w->makeFirstResponder(this);
    }
    if (rowsNeedLayout()) {
        layoutVisibleRows();
    }
    // The window has finished its change of first responder by now, so the row states can reflect
    // the new focus before the selection changes.
    updateRowStates();
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    int row = rowAtPoint(p);
    clickedRow_ = row;
    clickedColumn_ = row == kNoRow ? kNoRow : columnAtPoint(p);
    mouseDownRow_ = row;
    mouseDownPoint_ = p;
    mouseIsDown_ = true;
    pendingSelectRow_ = kNoRow;
    uint64_t flags = event.modifierFlags();
    // A click outside the rows clears the selection if the delegate agrees. mouseDownRow_ stays
    // kNoRow, so no drag or sweep can start from here, but mouseUp still sends the action.
    if (row == kNoRow) {
        if (sourceSelectionShouldChange()) {
            deselectAll();
        }
        return;
    }
    size_t index = static_cast<size_t>(row);
    if (allowsMultipleSelection_ && (flags & Event::kCommandFlag)) {
        if (isRowSelected(row)) {
            // Toggling a row off calls setSelection directly rather than userSelectRows, so the
            // delegate's questions have to be asked here.
            IndexSet next = selection_;
            next.remove(index);
            if (sourceSelectionShouldChange()) {
                setSelection(sourceSelectionForProposed(next));
            }
        } else {
            userSelectRows(IndexSet::withIndex(index), true);
        }
        // The anchor moves here even when the row was just toggled off; a later shift-click
        // extends from it.
        anchor_ = index;
    } else if (allowsMultipleSelection_ && (flags & Event::kShiftFlag) && anchor_ != IndexSet::kNotFound) {
        // The range includes both ends: with the anchor at 7, a click on row 4 selects 4 rows from
        // 4, that is 4 to 7. The anchor stays, so further shift-clicks pivot around the same row.
        size_t from = std::min(anchor_, index);
        userSelectRows(IndexSet::withRange(from, std::max(anchor_, index) - from + 1), false);
    } else if (isRowSelected(row) && selection_.count() > 1) {
        // Maybe the start of a drag of all selected rows: the selection narrows on release instead.
        pendingSelectRow_ = row;
    } else {
        userSelectRows(IndexSet::withIndex(index), false);
        anchor_ = index;
    }
}

// Starts a drag session, or leaves session_ null when the data source offers nothing; mouseDragged
// reads that to decide whether to sweep instead.
void TableView::beginDrag(Point locationInWindow) {
    Window* w = window();
    if (!w || mouseDownRow_ == kNoRow) {
        return;
    }
    // Pressing a selected row drags the whole selection; pressing an unselected one drags that row
    // alone and leaves the selection as it is.
    IndexSet rows = isRowSelected(mouseDownRow_) ? selection_ : IndexSet::withIndex(static_cast<size_t>(mouseDownRow_));
    std::vector<std::shared_ptr<PasteboardItem>> items;
    for (size_t r : rows) {
        if (auto item = sourcePasteboardWriter(static_cast<int>(r))) {
            items.push_back(std::move(item));
        }
    }
    auto pasteboard = Pasteboard::pasteboardWithName(Pasteboard::kDragName);
    pasteboard->clearContents();
    if (!items.empty()) {
        pasteboard->writeObjects(items);
    } else if (!sourceWriteRows(rows, *pasteboard)) {
        return;
    }
    draggedRows_ = rows;
    pendingSelectRow_ = kNoRow;
    session_ = std::make_unique<DraggingSession>(*w, this, pasteboard, localDragMask_);
    // session_ is set before this call, so draggingSession() already answers while the data source
    // is being told.
    sourceDragWillBegin(*session_, w->convertPointToScreen(locationInWindow), rows);
    session_->moveTo(locationInWindow);
}

void TableView::mouseDragged(const Event& event) {
    if (!mouseIsDown_) {
        return;
    }
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    if (session_) {
        session_->moveTo(event.locationInWindow());
        return;
    }
    double dx = p.x - mouseDownPoint_.x;
    double dy = p.y - mouseDownPoint_.y;
    // The distance is measured in a straight line: 2 across and 2 down is about 2.8 and still a
    // click, while exactly 3 starts a drag.
    if (std::hypot(dx, dy) < kDragThreshold) {
        return;
    }
    // When the data source refuses, session_ stays null and it is asked again on each later move
    // beyond the threshold.
    beginDrag(event.locationInWindow());
    if (session_ || !allowsMultipleSelection_ || mouseDownRow_ == kNoRow) {
        return;
    }
    // No drag: sweeping over rows selects them.
    int row = rowAtPoint({std::clamp(p.x, 0.0, std::max(0.0, bounds().width() - 1)), p.y});
    if (row != kNoRow) {
        // The range always runs from the pressed row and replaces the selection, so sweeping back
        // shrinks it again.
        int from = std::min(row, mouseDownRow_);
        int to = std::max(row, mouseDownRow_);
        userSelectRows(IndexSet::withRange(static_cast<size_t>(from), static_cast<size_t>(to - from + 1)), false);
    }
}

void TableView::mouseUp(const Event& event) {
    if (!mouseIsDown_) {
        return;
    }
    mouseIsDown_ = false;
    if (session_) {
        // The session moves to a local first, so the table no longer reports one while endAt and
        // sourceDragEnded run. A finished drag sends no action.
        auto session = std::move(session_);
        DragOperation performed = session->endAt(event.locationInWindow());
        Window* w = window();
        Point screen = w ? w->convertPointToScreen(event.locationInWindow()) : event.locationInWindow();
        sourceDragEnded(*session, screen, performed);
        draggedRows_.removeAll();
        return;
    }
    // No drag came of the press on a multiple selection, so it narrows to the pressed row now,
    // before the action goes out.
    if (pendingSelectRow_ != kNoRow) {
        userSelectRows(IndexSet::withIndex(static_cast<size_t>(pendingSelectRow_)), false);
        anchor_ = static_cast<size_t>(pendingSelectRow_);
        pendingSelectRow_ = kNoRow;
    }
    // The double action replaces the plain action on the second and later clicks; without one,
    // each release sends the plain action.
    if (event.clickCount() >= 2 && !doubleAction_.isEmpty()) {
        sendAction(doubleAction_, target());
    } else {
        sendAction();
    }
}

std::shared_ptr<Menu> TableView::menuForEvent(const Event&) {
    return menu_;
}

void TableView::rightMouseDown(const Event& event) {
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    // The clicked cell is recorded before menuForEvent runs, so an override can build its menu
    // from clickedRow(). The selection is not touched.
    clickedRow_ = rowAtPoint(p);
    clickedColumn_ = clickedRow_ == kNoRow ? kNoRow : columnAtPoint(p);
    auto menu = menuForEvent(event);
    if (!menu) {
        Control::rightMouseDown(event);
        return;
    }
    // Calling a copy keeps the function alive even if the hook is replaced while it runs.
    if (ContextMenuPresenter run = menuPresenter()) {
        run(menu, event, *this);
        return;
    }
    menu->popUpMenuPositioningItem(nullptr, p, this);
}

void TableView::keyDown(const Event& event) {
    uint16_t key = event.keyCode();
    bool arrow = key == KeyCodes::kUpArrow || key == KeyCodes::kDownArrow;
    bool page = key == KeyCodes::kPageUp || key == KeyCodes::kPageDown;
    bool end = key == KeyCodes::kHome || key == KeyCodes::kEnd;
    if (!arrow && !page && !end) {
        Control::keyDown(event);
        return;
    }
    // An empty table swallows the navigation keys instead of passing them on.
    if (count_ == 0) {
        return;
    }
    bool down = key == KeyCodes::kDownArrow || key == KeyCodes::kPageDown || key == KeyCodes::kEnd;
    int step = down ? 1 : -1;
    int current = selectedRow();
    // Without a selection the start lies just outside the rows, so Down tries row 0 first and Up
    // tries the last row.
    int from = current == kNoRow ? (down ? -1 : count_) : current;
    // The first row from `start` on, in the direction of `by`, that the delegate lets the user select.
    auto selectable = [&](int start, int by) {
        for (int r = start; r >= 0 && r < count_; r += by) {
            if (!isGroupRow(r) && sourceShouldSelectRow(r)) {
                return r;
            }
        }
        return static_cast<int>(kNoRow);
    };
    int row = kNoRow;
    double pageShift = 0.0;
    if (arrow) {
        row = selectable(from + step, step);
    } else if (end) {
        // Home and End, with or without Ctrl, go to the first and the last row.
        row = down ? selectable(count_ - 1, -1) : selectable(0, 1);
    } else {
        // A page is the rows in view less one, which stays in view as the context of the move.
        Rect visible = visibleRect();
        // With a view 190 high, rows of 17 and a spacing of 2, 190 / 19 gives 10 rows and a page
        // of 9. The outer max keeps a very low view moving by at least one row.
        int perPage = std::max(1, static_cast<int>(std::floor(visible.height() / (rowHeight_ + intercellSpacing_.height))) - 1);
        int target = std::clamp(from + step * perPage, 0, count_ - 1);
        row = selectable(target, step);
        // Nothing selectable lies at or beyond the target, so the search turns back from the row
        // just before it.
        if (row == kNoRow) {
            row = selectable(target - step, -step);
        }
        if (row != kNoRow && current != kNoRow) {
            // The shift comes from the real row tops, so it stays right when heights differ,
            // although the page size assumes the uniform height.
            pageShift = rowTop(row) - rowTop(current);
        }
    }
    if (row == kNoRow || (row == current && !page)) {
        return;
    }
    bool extend = allowsMultipleSelection_ && (event.modifierFlags() & Event::kShiftFlag);
    // The anchor stays while the other end moves: anchor 5 and row 3 select 3 to 5. lastSelected_
    // is set to the moving end, since that is not always the highest row of the range.
    if (extend && anchor_ != IndexSet::kNotFound) {
        size_t low = std::min(anchor_, static_cast<size_t>(row));
        userSelectRows(IndexSet::withRange(low, std::max(anchor_, static_cast<size_t>(row)) - low + 1), false);
        lastSelected_ = row;
    } else {
        userSelectRows(IndexSet::withIndex(static_cast<size_t>(row)), false);
        anchor_ = static_cast<size_t>(row);
    }
    // A page moves the view with the selection, so the selected row keeps its place on screen.
    if (pageShift != 0.0) {
        if (ClipView* clip = ClipView::enclosingClipView(*this)) {
            Point origin = clip->bounds().origin;
            // Rows lie further down as y grows in the table, so the sign of the shift depends on
            // whether the clip view is flipped too.
            clip->scrollToPoint({origin.x, clip->isFlipped() ? origin.y + pageShift : origin.y - pageShift});
        }
    }
    scrollRowToVisible(row);
}

// Dropping.

void TableView::setDraggingSourceOperationMask(DragOperation mask, bool forLocal) {
    (forLocal ? localDragMask_ : externalDragMask_) = mask;
}

// Only stores the place. A data source may call it while validating, and updateDrop shows the
// feedback afterwards.
void TableView::setDropRow(int row, TableViewDropOperation operation) {
    dropRow_ = row;
    dropOperation_ = operation;
}

void TableView::showDropFeedback(bool show) {
    // Clearing every laid-out row first leaves at most one row marked, whatever the previous
    // target was.
    for (auto& [row, entry] : rows_) {
        entry.rowView->setTargetForDropOperation(false);
        entry.rowView->setDropLine(TableRowView::DropLine::None);
    }
    if (!show || draggingDestinationFeedbackStyle() == DraggingDestinationFeedbackStyle::None) {
        return;
    }
    if (dropOperation_ == TableViewDropOperation::On) {
        if (auto it = rows_.find(dropRow_); it != rows_.end()) {
            it->second.rowView->setTargetForDropOperation(true);
        }
        return;
    }
    // A drop above a row that is not laid out uses the bottom edge of the row before it. With 10
    // rows, a drop at the end has dropRow_ 10, which has no view, so row 9 draws the line.
    if (auto it = rows_.find(dropRow_); it != rows_.end()) {
        it->second.rowView->setDropLine(TableRowView::DropLine::Top);
    } else if (auto last = rows_.find(dropRow_ - 1); last != rows_.end()) {
        last->second.rowView->setDropLine(TableRowView::DropLine::Bottom);
    }
}

DragOperation TableView::updateDrop(DraggingInfo& info) {
    Point p = convertPointFromView(info.draggingLocation(), nullptr);
    int row = rowAtPoint({std::clamp(p.x, 0.0, std::max(0.0, bounds().width() - 1)), p.y});
    TableViewDropOperation operation = TableViewDropOperation::Above;
    if (row == kNoRow) {
        // Above the rows the drop goes before the first one, and below them after the last.
        row = p.y < 0 ? 0 : count_;
    } else {
        Rect r = rectOfRow(row);
        // For a row from y 80 to 100, a pointer at 82 (0.1) means above row 4 if that is its
        // index, 90 (0.5) means on it, and 97 (0.85) means above row 5. A row without height
        // counts as its middle.
        double along = r.height() > 0 ? (p.y - r.minY()) / r.height() : 0.5;
        if (along > 0.75) {
            ++row;
        } else if (along >= 0.25) {
            operation = TableViewDropOperation::On;
        }
    }
    // The proposal must be stored before validation, because the data source may overwrite it
    // through setDropRow; the feedback then shows the final place.
    setDropRow(row, operation);
    DragOperation result = sourceValidateDrop(info, row, operation);
    showDropFeedback(result != kDragOperationNone);
    return result;
}

DragOperation TableView::draggingEntered(DraggingInfo& info) {
    return updateDrop(info);
}

DragOperation TableView::draggingUpdated(DraggingInfo& info) {
    return updateDrop(info);
}

void TableView::draggingExited(DraggingInfo*) {
    showDropFeedback(false);
}

bool TableView::performDragOperation(DraggingInfo& info) {
    showDropFeedback(false);
    // The place passed on is the one left by the last validation, including any retargeting, not
    // one worked out anew from the pointer.
    return sourceAcceptDrop(info, dropRow_, dropOperation_);
}

void TableView::draggingEnded(DraggingInfo&) {
    showDropFeedback(false);
    // The target is forgotten only here; draggingExited just hides the marks.
    dropRow_ = kNoRow;
}

} // namespace ui
