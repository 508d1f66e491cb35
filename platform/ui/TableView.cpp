// The table's model side: columns, looks, data-source questions, cell and row views, geometry, layout, selection
// and data changes. Drawing and user input are in TableViewEvents.cpp.
#include "platform/ui/TableView.h"

#include "platform/ui/ClipView.h"
#include "platform/ui/DraggingSession.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ui {
namespace {

// Spare cell views kept per identifier beyond what a screenful of rows needs.
constexpr size_t kMinimumPoolSize = 16;
// Bound on the standard row views kept for reuse. Row views that the delegate supplies do not
// enter this pool.
constexpr size_t kRowViewPoolSize = 64;

} // namespace

TableView::TableView(Rect frame) : Control(frame) {}

// The scroll observer's block captures this, so the observation ends first. Columns are shared and
// can outlive the table; their back pointer is cleared only where it still names this table, so
// that a column since added to another one keeps its new owner.
TableView::~TableView() {
    scrollObservation_.reset();
    for (auto& column : columns_) {
        if (column->tableView() == this) {
            column->setTableView(nullptr);
        }
    }
}

// Reloads at once, so the source must be ready to answer questions before it is set. Setting null
// leaves a table of zero rows.
void TableView::setDataSource(TableViewDataSource* dataSource) {
    dataSource_ = dataSource;
    reloadData();
}

// Cell views, row views, heights and group rows come from the delegate, so a new one calls for the
// same full reload as a new data source.
void TableView::setDelegate(TableViewDelegate* delegate) {
    delegate_ = delegate;
    reloadData();
}

// Columns.

void TableView::addTableColumn(std::shared_ptr<TableColumn> column) {
    if (!column) {
        return;
    }
    column->setTableView(this);
    columns_.push_back(std::move(column));
    reloadData();
}

void TableView::removeTableColumn(TableColumn* column) {
    auto it = std::find_if(columns_.begin(), columns_.end(), [&](const auto& c) { return c.get() == column; });
    if (it == columns_.end()) {
        return;
    }
    (*it)->setTableView(nullptr);
    columns_.erase(it);
    reloadData();
}

// kNoRow serves as the "not found" result for columns as well as for rows.
TableColumn* TableView::tableColumnWithIdentifier(const std::string& identifier) const {
    int index = columnWithIdentifier(identifier);
    return index == kNoRow ? nullptr : columns_[static_cast<size_t>(index)].get();
}

// With duplicate identifiers the first column wins.
int TableView::columnWithIdentifier(const std::string& identifier) const {
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i]->identifier() == identifier) {
            return static_cast<int>(i);
        }
    }
    return kNoRow;
}

// The flag is set while updateDocumentSize widens the last column, which reframes the cells
// itself, so a change reported from there is ignored. For other changes the table's size comes
// first, since it can alter the last column's width, then the cells that exist, then the rows.
void TableView::columnDidChange() {
    if (adjustingColumns_) {
        return;
    }
    updateDocumentSize();
    reframeCells();
    layoutVisibleRows();
}

void TableView::reframeCells() {
    // Cell frames follow the columns.
    for (auto& [row, entry] : rows_) {
        auto& cells = entry.rowView->cells();
        // A group row's single cell spans the row and follows no column.
        if (isGroupRow(row)) {
            continue;
        }
        // Cell frames are relative to the row view, so the row's top is taken off. With rows 20
        // high and a spacing of 2, row 3 starts at 66 and its cell at 67, which becomes 1 inside
        // the row.
        double top = rowTop(row);
        // Both bounds are needed: a row kept in place across a reload can hold a different number
        // of cells than there are columns now. A hidden column has a null entry.
        for (size_t c = 0; c < cells.size() && c < columns_.size(); ++c) {
            if (cells[c]) {
                cells[c]->setFrame(frameOfCellAtColumn(static_cast<int>(c), row).offsetBy(0, -top));
            }
        }
    }
}

// Looks.

void TableView::setRowHeight(double height) {
    // At least 1, because rowAtPoint and rowsInRect divide by this height plus the spacing.
    rowHeight_ = std::max(1.0, height);
    updateLineScroll();
    noteHeightOfRowsWithIndexesChanged({});
}

void TableView::setIntercellSpacing(Size spacing) {
    intercellSpacing_ = spacing;
    updateLineScroll();
    noteHeightOfRowsWithIndexesChanged({});
}

void TableView::updateLineScroll() {
    // A line of the scroll wheel is a row, so that a notch moves whole rows.
    if (auto* scrollView = ScrollView::enclosingScrollView(*this)) {
        scrollView->setLineScroll(rowHeight_ + intercellSpacing_.height);
    }
}

void TableView::setBackgroundColor(std::optional<Color> color) {
    backgroundColor_ = color;
    setNeedsDisplay(true);
}

void TableView::setGridStyleMask(uint32_t mask) {
    gridStyleMask_ = mask;
    setNeedsDisplay(true);
}

void TableView::setGridColor(Color color) {
    gridColor_ = color;
    setNeedsDisplay(true);
}

// Each row view holds its own copy of the style, which updateRowStates hands to those that exist;
// later ones get it at the end of their layout.
void TableView::setSelectionHighlightStyle(TableViewSelectionHighlightStyle style) {
    highlightStyle_ = style;
    updateRowStates();
}

void TableView::setFloatsGroupRows(bool floats) {
    floatsGroupRows_ = floats;
    layoutVisibleRows();
}

void TableView::setColumnAutoresizingStyle(ColumnAutoresizingStyle style) {
    autoresizingStyle_ = style;
    updateDocumentSize();
}

void TableView::setDraggingDestinationFeedbackStyle(DraggingDestinationFeedbackStyle style) {
    feedbackStyle_ = style;
}

// Data source questions.

int TableView::sourceNumberOfRows() {
    // A negative answer counts as zero, since the result is used as a size and as an upper bound.
    return dataSource_ ? std::max(0, dataSource_->numberOfRowsInTableView(*this)) : 0;
}

std::shared_ptr<View> TableView::sourceViewFor(TableColumn* column, int row) {
    return delegate_ ? delegate_->tableViewViewForTableColumn(*this, column, row) : nullptr;
}

std::shared_ptr<TableRowView> TableView::sourceRowView(int row) {
    return delegate_ ? delegate_->tableViewRowViewForRow(*this, row) : nullptr;
}

std::optional<double> TableView::sourceHeightOfRow(int row) {
    return delegate_ ? delegate_->tableViewHeightOfRow(*this, row) : std::nullopt;
}

bool TableView::sourceIsGroupRow(int row) {
    return delegate_ && delegate_->tableViewIsGroupRow(*this, row);
}

// Without a delegate the answer is yes, here and for the single row below, whereas
// sourceIsGroupRow then answers no.
bool TableView::sourceSelectionShouldChange() {
    return !delegate_ || delegate_->selectionShouldChangeInTableView(*this);
}

bool TableView::sourceShouldSelectRow(int row) {
    return !delegate_ || delegate_->tableViewShouldSelectRow(*this, row);
}

IndexSet TableView::sourceSelectionForProposed(const IndexSet& proposed) {
    return delegate_ ? delegate_->tableViewSelectionIndexesForProposedSelection(*this, proposed) : proposed;
}

fnd::Value TableView::sourceObjectValue(TableColumn* column, int row) {
    return dataSource_ ? dataSource_->tableViewObjectValueForTableColumn(*this, column, row) : fnd::Value();
}

std::shared_ptr<PasteboardItem> TableView::sourcePasteboardWriter(int row) {
    return dataSource_ ? dataSource_->tableViewPasteboardWriterForRow(*this, row) : nullptr;
}

bool TableView::sourceWriteRows(const IndexSet& rows, Pasteboard& pasteboard) {
    return dataSource_ && dataSource_->tableViewWriteRowsWithIndexes(*this, rows, pasteboard);
}

void TableView::sourceDragWillBegin(DraggingSession& session, Point screenPoint, const IndexSet& rows) {
    if (dataSource_) {
        dataSource_->tableViewDraggingSessionWillBeginAtPoint(*this, session, screenPoint, rows);
    }
}

void TableView::sourceDragEnded(DraggingSession& session, Point screenPoint, DragOperation operation) {
    if (dataSource_) {
        dataSource_->tableViewDraggingSessionEndedAtPoint(*this, session, screenPoint, operation);
    }
}

DragOperation TableView::sourceValidateDrop(DraggingInfo& info, int row, TableViewDropOperation operation) {
    return dataSource_ ? dataSource_->tableViewValidateDrop(*this, info, row, operation) : kDragOperationNone;
}

bool TableView::sourceAcceptDrop(DraggingInfo& info, int row, TableViewDropOperation operation) {
    return dataSource_ && dataSource_->tableViewAcceptDrop(*this, info, row, operation);
}

// The delegate hears first, by a direct call, then the notification center's observers. Callers
// store the new selection before they come here, so a handler that reads it sees the new rows.
void TableView::postSelectionDidChange() {
    fnd::NotificationCenter::Notification note{kSelectionDidChangeNotification, this, {}};
    if (delegate_) {
        delegate_->tableViewSelectionDidChange(note);
    }
    fnd::NotificationCenter::defaultCenter().post(kSelectionDidChangeNotification, this);
}

void TableView::didAddRowView(TableRowView& rowView, int row) {
    if (delegate_) {
        delegate_->tableViewDidAddRowView(*this, rowView, row);
    }
}

void TableView::didRemoveRowView(TableRowView& rowView, int row) {
    if (delegate_) {
        delegate_->tableViewDidRemoveRowView(*this, rowView, row);
    }
}

// Cell views.

void TableView::registerViewFactory(const std::string& identifier, ViewFactory factory) {
    factories_[identifier] = std::move(factory);
}

// Takes the view pooled last before it asks the factory for a new one; reloadDataForRowIndexes
// relies on that order to get a cell back in its own place. The view leaves the pool here, so two
// rows cannot be given the same one. The result is nullptr when the pool is empty and no factory
// is registered.
std::shared_ptr<View> TableView::makeViewWithIdentifier(const std::string& identifier, const void*) {
    auto pool = reusePool_.find(identifier);
    if (pool != reusePool_.end() && !pool->second.empty()) {
        auto view = std::move(pool->second.back());
        pool->second.pop_back();
        // Views of other classes are handed back as they were left, so the delegate has to set all
        // of their content again.
        if (auto* cell = dynamic_cast<TableCellView*>(view.get())) {
            cell->prepareForReuse();
        }
        return view;
    }
    auto factory = factories_.find(identifier);
    if (factory == factories_.end() || !factory->second) {
        return nullptr;
    }
    auto view = factory->second();
    if (view) {
        // The identifier is the pool key that recycleCell reads later; a view without one is not
        // kept for reuse.
        view->setIdentifier(identifier);
    }
    return view;
}

size_t TableView::reusableViewCount() const {
    size_t n = 0;
    for (const auto& [identifier, views] : reusePool_) {
        n += views.size();
    }
    return n;
}

void TableView::recycleCell(const std::shared_ptr<View>& cell) {
    if (!cell) {
        return;
    }
    cell->removeFromSuperview();
    if (cell->identifier().empty()) {
        return;
    }
    auto& pool = reusePool_[cell->identifier()];
    // The limit grows with the largest screenful laid out so far: 30 rows and 4 columns allow (30
    // + 1) * 4 = 124 spare views per identifier, while a small table still gets 16.
    size_t limit = std::max(kMinimumPoolSize, (maxRowsInView_ + 1) * std::max<size_t>(1, columns_.size()));
    if (pool.size() < limit) {
        pool.push_back(cell);
    }
}

View* TableView::viewAtColumn(int column, int row, bool makeIfNecessary) {
    TableRowView* rowView = rowViewAtRow(row, makeIfNecessary);
    return rowView ? rowView->viewAtColumn(column) : nullptr;
}

TableRowView* TableView::rowViewAtRow(int row, bool makeIfNecessary) {
    auto it = rows_.find(row);
    if (it != rows_.end()) {
        return it->second.rowView.get();
    }
    if (!makeIfNecessary || row < 0 || row >= count_) {
        return nullptr;
    }
    // A row made here outside the visible rows lasts until the next layoutVisibleRows, which
    // recycles it unless it floats, so the pointer should not be kept beyond that.
    return ensureRow(row);
}

// Climbs from the view through its superviews, so a control deep inside a cell finds its row too.
// Only rows that have a view at the moment can be found.
int TableView::rowForView(const View* view) const {
    for (const View* v = view; v; v = v->superview()) {
        for (const auto& [row, entry] : rows_) {
            if (entry.rowView.get() == v) {
                return row;
            }
        }
    }
    return kNoRow;
}

int TableView::columnForView(const View* view) const {
    for (const View* v = view; v; v = v->superview()) {
        // A view counts as a cell only when its parent is a row view and it stands in that row's
        // cell list; otherwise the climb goes on and can end in kNoRow.
        if (auto* rowView = dynamic_cast<const TableRowView*>(v->superview())) {
            for (int c = 0; c < rowView->numberOfColumns(); ++c) {
                if (rowView->viewAtColumn(c) == v) {
                    return c;
                }
            }
        }
    }
    return kNoRow;
}

void TableView::enumerateAvailableRowViews(const std::function<void(TableRowView&, int)>& block) const {
    // Works on a copy, so the block may cause rows to be made or recycled without breaking the
    // loop. The shared pointers keep the row views alive, but a row recycled meanwhile is still
    // visited.
    auto rows = rows_;
    for (auto& [row, entry] : rows) {
        block(*entry.rowView, row);
    }
}

// Geometry.

void TableView::ensureHeights() {
    if (!heightsDirty_) {
        return;
    }
    // Cleared before the delegate is asked, so that a geometry question it puts to the table while
    // answering does not start this build again.
    heightsDirty_ = false;
    double step = intercellSpacing_.height;
    // Row 0 decides for the whole table: if it has no height of its own, no other row is asked and
    // all take rowHeight_. Once it has one, a later row without an answer falls back to rowHeight_
    // by itself.
    std::optional<double> first = count_ > 0 ? sourceHeightOfRow(0) : std::nullopt;
    uniformHeights_ = !first.has_value();
    tops_.clear();
    if (uniformHeights_) {
        return;
    }
    tops_.resize(static_cast<size_t>(count_) + 1);
    tops_[0] = 0.0;
    for (int r = 0; r < count_; ++r) {
        double h = r == 0 ? *first : sourceHeightOfRow(r).value_or(rowHeight_);
        tops_[static_cast<size_t>(r) + 1] = tops_[static_cast<size_t>(r)] + std::max(0.0, h) + step;
    }
}

// The row may equal count_, which gives the total height. With varying heights other rows out of
// range are clamped; with uniform ones the product is returned as it is.
double TableView::rowTop(int row) {
    ensureHeights();
    if (uniformHeights_) {
        return row * (rowHeight_ + intercellSpacing_.height);
    }
    return tops_[static_cast<size_t>(std::clamp(row, 0, count_))];
}

// Includes the vertical spacing, so neighbouring rows touch and no point between them is lost.
// frameOfCellAtColumn takes the spacing off again.
double TableView::rowHeightAt(int row) {
    ensureHeights();
    if (uniformHeights_) {
        return rowHeight_ + intercellSpacing_.height;
    }
    return rowTop(row + 1) - rowTop(row);
}

double TableView::totalRowsHeight() {
    return rowTop(count_);
}

double TableView::columnsWidth() const {
    double width = 0.0;
    for (const auto& column : columns_) {
        if (!column->isHidden()) {
            width += column->width() + intercellSpacing_.width;
        }
    }
    return width;
}

Rect TableView::rectOfRow(int row) {
    if (row < 0 || row >= count_) {
        return {};
    }
    return {0, rowTop(row), bounds().width(), rowHeightAt(row)};
}

Rect TableView::rectOfColumn(int column) const {
    if (column < 0 || column >= numberOfColumns()) {
        return {};
    }
    double x = 0.0;
    for (int c = 0; c < column; ++c) {
        const auto& col = columns_[static_cast<size_t>(c)];
        if (!col->isHidden()) {
            x += col->width() + intercellSpacing_.width;
        }
    }
    const auto& col = columns_[static_cast<size_t>(column)];
    // A hidden column keeps its position but has zero width, so columnAtPoint cannot hit it.
    return {x, 0, col->isHidden() ? 0.0 : col->width() + intercellSpacing_.width, bounds().height()};
}

Rect TableView::frameOfCellAtColumn(int column, int row) {
    Rect r = rectOfRow(row);
    Rect c = rectOfColumn(column);
    // A row or column out of range arrives here as an empty rectangle, as does a hidden column.
    if (r.isEmpty() || c.width() <= 0) {
        return {};
    }
    // Half of the spacing goes to each side. A column at x 100 with width 50 and spacing 4 is 54
    // wide in the table, and its cell runs from 102 to 152.
    return {c.minX() + intercellSpacing_.width / 2, r.minY() + intercellSpacing_.height / 2,
            std::max(0.0, c.width() - intercellSpacing_.width), std::max(0.0, r.height() - intercellSpacing_.height)};
}

int TableView::rowAtPoint(Point point) {
    if (point.x < 0 || point.x >= bounds().width() || point.y < 0 || count_ == 0) {
        return kNoRow;
    }
    ensureHeights();
    int row = 0;
    if (uniformHeights_) {
        row = static_cast<int>(std::floor(point.y / (rowHeight_ + intercellSpacing_.height)));
    } else {
        // upper_bound finds the first top beyond y, and the entry before it is the row. With tops
        // 0, 22, 64, 86 a y of 22 gives 2 - 1 = row 1; a y of 90 gives 4 - 1 = 3, which equals the
        // count and becomes kNoRow below.
        row = static_cast<int>(std::upper_bound(tops_.begin(), tops_.end(), point.y) - tops_.begin()) - 1;
    }
    return row >= 0 && row < count_ ? row : kNoRow;
}

// Looks at x only, so a point below the last row still has a column. The right edge is exclusive:
// a border belongs to the column that starts there.
int TableView::columnAtPoint(Point point) const {
    for (int c = 0; c < numberOfColumns(); ++c) {
        Rect r = rectOfColumn(c);
        if (point.x >= r.minX() && point.x < r.maxX()) {
            return c;
        }
    }
    return kNoRow;
}

// Returns the first row the rectangle touches and the number of rows. The first stays within range
// even when the number is 0, so callers have to test the number.
std::pair<int, int> TableView::rowsInRect(const Rect& rect) {
    if (count_ == 0 || rect.isEmpty()) {
        return {0, 0};
    }
    ensureHeights();
    auto rowForY = [&](double y) {
        if (uniformHeights_) {
            return static_cast<int>(std::floor(y / (rowHeight_ + intercellSpacing_.height)));
        }
        return static_cast<int>(std::upper_bound(tops_.begin(), tops_.end(), y) - tops_.begin()) - 1;
    };
    int first = std::clamp(rowForY(std::max(0.0, rect.minY())), 0, count_ - 1);
    // The bottom edge is exclusive, hence the small step back: with rows 22 high, a rectangle that
    // ends at 44 ends in row 1 and does not take in row 2.
    int last = rowForY(rect.maxY() - 1e-9);
    // The rectangle lies wholly above the first row or below the last.
    if (last < 0 || rect.minY() >= totalRowsHeight()) {
        return {first, 0};
    }
    last = std::clamp(last, 0, count_ - 1);
    return {first, std::max(0, last - first + 1)};
}

void TableView::scrollRowToVisible(int row) {
    if (row < 0 || row >= count_) {
        return;
    }
    ClipView* clip = ClipView::enclosingClipView(*this);
    if (!clip || !clip->documentView()) {
        return;
    }
    // The table need not be the document view itself, so the row's rectangle is converted first.
    // The layout right after makes the row view available to the caller at once, unless updates
    // are open.
    clip->scrollRectToVisible(clip->documentView()->convertRectFromView(rectOfRow(row), this));
    layoutVisibleRows();
}

// Size and layout.

void TableView::updateDocumentSize() {
    if (sizing_) {
        return;
    }
    sizing_ = true;
    auto* clip = dynamic_cast<ClipView*>(superview());
    double width = columnsWidth();
    double height = totalRowsHeight();
    if (clip) {
        double room = clip->bounds().width();
        // For every style but None the spare room goes to the last visible column: columns of 100
        // and 80 without spacing in a clip view 250 wide make the last one 80 + 250 - 180 = 150.
        // Columns are not narrowed here when room is short.
        if (autoresizingStyle_ != ColumnAutoresizingStyle::None && room > width && !columns_.empty()) {
            auto last = std::find_if(columns_.rbegin(), columns_.rend(), [](const auto& c) { return !c->isHidden(); });
            if (last != columns_.rend()) {
                adjustingColumns_ = true;
                (*last)->setWidth((*last)->width() + room - width);
                adjustingColumns_ = false;
                width = columnsWidth();
                // Cells made before the column widened take its new width too, not only the rows made after.
                reframeCells();
            }
        }
        // Filling the clip view makes the empty area beside the columns and below the last row
        // part of the table.
        width = std::max(width, room);
        height = std::max(height, clip->bounds().height());
    } else if (columns_.empty()) {
        // Without a clip view and without columns there is nothing to measure, so the present
        // width stays.
        width = bounds().width();
    }
    Size size(width, height);
    if (size != frame().size) {
        // Calls the base setter directly, so the layout is only marked as due and left to the
        // caller.
        View::setFrameSize(size);
        layoutDirty_ = true;
        if (auto* scrollView = ScrollView::enclosingScrollView(*this)) {
            scrollView->tile();
        }
    }
    sizing_ = false;
}

// A size set from elsewhere lays the rows out at once, because row frames take the table's width.
void TableView::setFrameSize(Size size) {
    View::setFrameSize(size);
    layoutDirty_ = true;
    if (!sizing_) {
        layoutVisibleRows();
    }
}

// The observation belongs to the former clip view, so it is dropped before the new superview is
// examined. From then on each change of the clip view's bounds, such as a scroll, brings the rows
// up to date. Outside a clip view nothing is observed.
void TableView::viewDidMoveToSuperview() {
    scrollObservation_.reset();
    if (auto* clip = dynamic_cast<ClipView*>(superview())) {
        scrollObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
            ClipView::kBoundsDidChangeNotification, clip, nullptr,
            [this](const fnd::NotificationCenter::Notification&) { layoutVisibleRows(); });
    }
    updateLineScroll();
    updateDocumentSize();
    layoutVisibleRows();
}

// Asks the delegate about all rows in one pass and keeps the answers, because floating needs the
// nearest group row above and below a position. The flag is cleared first, so a nested question
// does not start the pass again.
bool TableView::isGroupRow(int row) {
    if (groupsDirty_) {
        groupsDirty_ = false;
        groupRows_.removeAll();
        for (int r = 0; r < count_; ++r) {
            if (sourceIsGroupRow(r)) {
                groupRows_.add(static_cast<size_t>(r));
            }
        }
    }
    // A negative row must be stopped before the cast, which would turn it into a huge index.
    return row >= 0 && groupRows_.contains(static_cast<size_t>(row));
}

std::shared_ptr<View> TableView::makeCell(TableColumn* column, int row, const Rect& frameInRow) {
    auto cell = sourceViewFor(column, row);
    if (!cell) {
        return nullptr;
    }
    cell->setFrame(frameInRow);
    if (auto* tableCell = dynamic_cast<TableCellView*>(cell.get())) {
        // A null value is not passed on, so content the delegate has already put into the cell
        // stays.
        fnd::Value value = sourceObjectValue(column, row);
        if (!value.isNull()) {
            tableCell->setObjectValue(std::move(value));
        }
    }
    return cell;
}

// Returns the row's view, building it if needed: row view, frame, cells, then the view tree and
// rows_. Selection and emphasis are left to updateRowStates. The row must be below count_,
// otherwise its frame is empty.
TableRowView* TableView::ensureRow(int row) {
    auto found = rows_.find(row);
    if (found != rows_.end()) {
        return found->second.rowView.get();
    }
    RowEntry entry;
    entry.rowView = sourceRowView(row);
    if (!entry.rowView) {
        entry.pooled = true;
        if (!rowViewPool_.empty()) {
            entry.rowView = std::move(rowViewPool_.back());
            rowViewPool_.pop_back();
        } else {
            entry.rowView = std::make_shared<TableRowView>();
            entry.rowView->setIdentifier("NSTableViewRowViewKey");
        }
    }
    TableRowView& rowView = *entry.rowView;
    Rect rowRect = rectOfRow(row);
    rowView.setFrame(rowRect);
    bool group = isGroupRow(row);
    // Set on each use, because recycleEntry leaves both flags as they were in a pooled row view.
    rowView.setGroupRowStyle(group);
    rowView.setFloating(false);
    auto& cells = rowView.cells();
    cells.clear();
    if (group) {
        auto cell = makeCell(nullptr, row, {0, 0, rowRect.width(), rowRect.height()});
        if (cell) {
            rowView.addSubview(cell);
        }
        cells.push_back(cell);
    } else {
        for (int c = 0; c < numberOfColumns(); ++c) {
            TableColumn* column = columns_[static_cast<size_t>(c)].get();
            std::shared_ptr<View> cell;
            if (!column->isHidden()) {
                cell = makeCell(column, row, frameOfCellAtColumn(c, row).offsetBy(0, -rowRect.minY()));
                if (cell) {
                    rowView.addSubview(cell);
                }
            }
            // A null goes in for a hidden column or a missing view too, so that an index into the
            // cells stays the column index.
            cells.push_back(cell);
        }
    }
    addSubview(entry.rowView);
    rows_[row] = entry;
    // Told last, when the row is already in rows_ and in the view tree, so the delegate can look
    // it up from its callback.
    didAddRowView(rowView, row);
    return &rowView;
}

void TableView::recycleRow(int row) {
    auto it = rows_.find(row);
    if (it == rows_.end()) {
        return;
    }
    // The entry leaves rows_ before it is taken apart, so the delegate's callback no longer finds
    // a half-dismantled row under this number.
    RowEntry entry = std::move(it->second);
    rows_.erase(it);
    recycleEntry(entry, row);
}

// Expects an entry already removed from rows_, as recycleRow and remapRows both ensure. The row is
// the number the delegate gets to hear, which for remapRows is the one before the change.
void TableView::recycleEntry(RowEntry& entry, int row) {
    for (const auto& cell : entry.rowView->cells()) {
        recycleCell(cell);
    }
    entry.rowView->cells().clear();
    entry.rowView->removeFromSuperview();
    // Clears what would otherwise show on the next row to use this view; emphasis and highlight
    // style are set again by updateRowStates.
    entry.rowView->setSelected(false);
    entry.rowView->setTargetForDropOperation(false);
    entry.rowView->setDropLine(TableRowView::DropLine::None);
    didRemoveRowView(*entry.rowView, row);
    if (entry.pooled && rowViewPool_.size() < kRowViewPoolSize) {
        rowViewPool_.push_back(std::move(entry.rowView));
    }
}

// Finds the group row that heads the first visible row and returns it only if its own top has
// scrolled out of view. With group rows 0 and 5 and row 3 first visible, that is row 0; once row 5
// is first and partly hidden, it is row 5.
int TableView::floatingGroupRowFor(int firstVisible, const Rect& visible) {
    if (!floatsGroupRows_ || count_ == 0) {
        return kNoRow;
    }
    // Called for its side effect: it refreshes groupRows_, which is read directly below.
    isGroupRow(0);
    size_t group = groupRows_.contains(static_cast<size_t>(firstVisible))
                       ? static_cast<size_t>(firstVisible)
                       : groupRows_.indexLessThan(static_cast<size_t>(firstVisible));
    if (group == IndexSet::kNotFound) {
        return kNoRow;
    }
    int row = static_cast<int>(group);
    return rowTop(row) < visible.minY() ? row : kNoRow;
}

// The table itself has to be the first responder; while a view inside a cell has that role, the
// rows are not emphasized.
bool TableView::isEmphasized() const {
    Window* w = window();
    return w && w->firstResponder() == this;
}

void TableView::updateRowStates() {
    bool emphasized = isEmphasized();
    for (auto& [row, entry] : rows_) {
        TableRowView& rowView = *entry.rowView;
        rowView.setSelectionHighlightStyle(highlightStyle_);
        rowView.setEmphasized(emphasized);
        rowView.setSelected(isRowSelected(row));
    }
}

// Comparing with the rectangle of the last layout also catches a scroll or resize that set no
// flag.
bool TableView::rowsNeedLayout() const {
    return layoutDirty_ || visibleRect() != lastVisible_;
}

// Brings rows_ in line with the visible rectangle. Rows out of sight are recycled first, so that
// the new ones can take their views from the pools; then all frames are set and one group row may
// float. While updates are open or the table is being sized the work is only marked as due, and
// endUpdates picks it up.
void TableView::layoutVisibleRows() {
    if (updateDepth_ > 0 || sizing_) {
        layoutDirty_ = true;
        return;
    }
    updateDocumentSize();
    Rect visible = visibleRect();
    lastVisible_ = visible;
    layoutDirty_ = false;
    auto [first, rowCount] = rowsInRect(visible);
    int last = first + rowCount - 1;
    maxRowsInView_ = std::max(maxRowsInView_, static_cast<size_t>(rowCount));
    int floating = rowCount > 0 ? floatingGroupRowFor(first, visible) : kNoRow;
    // Collected first, because recycleRow erases from rows_ and would invalidate the loop's
    // iterator.
    std::vector<int> gone;
    for (const auto& [row, entry] : rows_) {
        if ((row < first || row > last) && row != floating) {
            gone.push_back(row);
        }
    }
    for (int row : gone) {
        recycleRow(row);
    }
    for (int row = first; row <= last; ++row) {
        ensureRow(row);
    }
    // Covers rows that already existed: their height or number may have changed, and the group row
    // that floated last time has to return to its own place.
    for (auto& [row, entry] : rows_) {
        entry.rowView->setFrame(rectOfRow(row));
        entry.rowView->setFloating(false);
    }
    floatingRow_ = floating;
    if (floating != kNoRow) {
        // The floating row usually lies above the first visible one, so the loop over the visible
        // rows has not made it.
        TableRowView* rowView = ensureRow(floating);
        Rect r = rectOfRow(floating);
        double y = visible.minY();
        // The next group row pushes the floating one up as it arrives.
        size_t next = groupRows_.indexGreaterThan(static_cast<size_t>(floating));
        if (next != IndexSet::kNotFound && static_cast<int>(next) < count_) {
            // With the visible top at 100, the next group row at 110 and a floating row 24 high, y
            // becomes min(100, 86) = 86, so only the lower 10 points still show.
            y = std::min(y, rowTop(static_cast<int>(next)) - r.height());
        }
        rowView->setFrame({r.minX(), y, r.width(), r.height()});
        rowView->setFloating(true);
        // Above the rows that scroll under it.
        auto keep = rows_[floating].rowView;
        addSubview(keep, OrderingMode::Above, nullptr);
    }
    // Comes last, so that rows made during this layout get the selection and emphasis too.
    updateRowStates();
}

// Selection.

int TableView::selectedRow() const {
    if (selection_.isEmpty()) {
        return kNoRow;
    }
    // The row chosen last can have been deselected since; then the highest selected row stands in
    // for it.
    if (lastSelected_ != kNoRow && isRowSelected(lastSelected_)) {
        return lastSelected_;
    }
    return static_cast<int>(selection_.lastIndex());
}

// Keeps only rows that exist and does nothing more if the result equals the present selection, so
// that observers are told of real changes only. The row views are updated before the notification
// goes out.
void TableView::setSelection(IndexSet selection) {
    IndexSet valid;
    for (size_t i : selection) {
        if (i < static_cast<size_t>(count_)) {
            valid.add(i);
        } else {
            // The set is walked in ascending order, so the first index past the end finishes the
            // loop.
            break;
        }
    }
    if (valid == selection_) {
        return;
    }
    selection_ = std::move(valid);
    updateRowStates();
    postSelectionDidChange();
}

// Selection by the program, which does not ask the delegate for permission. With single selection
// {2, 5} is reduced to {5}, and extending then means replacing.
void TableView::selectRowIndexes(const IndexSet& indexes, bool byExtendingSelection) {
    IndexSet chosen = indexes;
    if (!allowsMultipleSelection_ && chosen.count() > 1) {
        chosen = IndexSet::withIndex(chosen.lastIndex());
    }
    IndexSet next = byExtendingSelection && allowsMultipleSelection_ ? selection_ : IndexSet();
    next.add(chosen);
    // Stored before setSelection, so that a handler of the notification already gets the new row
    // from selectedRow. An empty set leaves both values alone.
    if (!chosen.isEmpty()) {
        lastSelected_ = static_cast<int>(chosen.lastIndex());
        anchor_ = chosen.lastIndex();
    }
    setSelection(std::move(next));
}

void TableView::deselectRow(int row) {
    if (!isRowSelected(row)) {
        return;
    }
    IndexSet next = selection_;
    next.remove(static_cast<size_t>(row));
    setSelection(std::move(next));
}

void TableView::deselectAll(ActionTarget*) {
    if (!allowsEmptySelection_) {
        return;
    }
    setSelection({});
}

void TableView::selectAll(ActionTarget*) {
    if (!allowsMultipleSelection_ || count_ == 0) {
        return;
    }
    setSelection(IndexSet::withRange(0, static_cast<size_t>(count_)));
}

// Selection by the user, which has to pass the delegate: first whether it may change at all, then
// each row, then the resulting set as a whole. Returns whether the selection really changed.
bool TableView::userSelectRows(IndexSet rows, bool extend) {
    if (!sourceSelectionShouldChange()) {
        return false;
    }
    IndexSet allowed;
    for (size_t r : rows) {
        if (r < static_cast<size_t>(count_) && sourceShouldSelectRow(static_cast<int>(r))) {
            allowed.add(r);
        }
    }
    // An empty request goes on, since it means clearing the selection. A request whose rows were
    // all refused stops here, or a click on such a row would clear what is selected.
    if (allowed.isEmpty() && !rows.isEmpty()) {
        return false;
    }
    IndexSet proposed = extend && allowsMultipleSelection_ ? selection_ : IndexSet();
    proposed.add(allowed);
    if (!allowsMultipleSelection_ && proposed.count() > 1) {
        proposed = IndexSet::withIndex(allowed.lastIndex());
    }
    proposed = sourceSelectionForProposed(proposed);
    // Checked after the delegate has spoken, because its answer can be empty too.
    if (proposed.isEmpty() && !allowsEmptySelection_ && !selection_.isEmpty()) {
        return false;
    }
    if (!allowed.isEmpty()) {
        lastSelected_ = static_cast<int>(allowed.lastIndex());
    }
    IndexSet before = selection_;
    setSelection(std::move(proposed));
    // Compares what was stored, since setSelection drops rows that do not exist.
    return !(before == selection_);
}

// Data changes.

void TableView::reloadData() {
    count_ = sourceNumberOfRows();
    heightsDirty_ = true;
    groupsDirty_ = true;
    // A row holding the view a press is dragging in (a slider) stays where it is and is reloaded in place: recycled,
    // it would leave the window, and the drag would end half way. Lists reload whenever an application starts or
    // stops playing, which a user dragging cannot help.
    int held = kNoRow;
    if (Window* w = window()) {
        if (std::shared_ptr<View> pressed = w->pressedView()) {
            held = rowForView(pressed.get());
        }
    }
    // The row cannot stay if it is past the new end, or if it changes between group row and
    // ordinary row, whose cells are laid out differently.
    if (held != kNoRow && (held >= count_ || rows_[held].rowView->isGroupRowStyle() != isGroupRow(held))) {
        held = kNoRow;
    }
    std::vector<int> all;
    for (const auto& [row, entry] : rows_) {
        if (row != held) {
            all.push_back(row);
        }
    }
    for (int row : all) {
        recycleRow(row);
    }
    if (held != kNoRow) {
        IndexSet columns;
        for (size_t c = 0; c < rows_[held].rowView->cells().size(); ++c) {
            columns.add(c);
        }
        reloadDataForRowIndexes(IndexSet::withIndex(static_cast<size_t>(held)), columns);
    }
    // The selection is kept by row number, not by content, and only cut to the new count. If that
    // removes a row, setSelection notifies.
    IndexSet kept = selection_;
    if (count_ == 0) {
        kept.removeAll();
    } else {
        kept.removeRange(static_cast<size_t>(count_), IndexSet::kNotFound - static_cast<size_t>(count_));
    }
    setSelection(std::move(kept));
    layoutDirty_ = true;
    layoutVisibleRows();
    setNeedsDisplay(true);
}

// Replaces single cells of rows that have a view; other rows get fresh cells when they come into
// sight. The columns are indexes into the row's cells, so 0 means the one cell of a group row.
void TableView::reloadDataForRowIndexes(const IndexSet& rows, const IndexSet& columns) {
    heightsDirty_ = true;
    groupsDirty_ = true;
    for (size_t r : rows) {
        auto it = rows_.find(static_cast<int>(r));
        if (it == rows_.end()) {
            continue;
        }
        int row = static_cast<int>(r);
        TableRowView& rowView = *it->second.rowView;
        auto& cells = rowView.cells();
        bool group = isGroupRow(row);
        for (size_t c : columns) {
            if (c >= cells.size()) {
                continue;
            }
            // The old cell is offered for reuse where it stands: when the data source takes it again it never
            // leaves the window, so what runs in it (a slider being dragged, whose moves reload its row) goes on.
            std::shared_ptr<View> old = cells[c];
            if (old && !old->identifier().empty()) {
                reusePool_[old->identifier()].push_back(old);
            }
            TableColumn* column = group ? nullptr : columns_[c].get();
            Rect frame = group ? Rect(0, 0, rowView.bounds().width(), rowView.bounds().height())
                               : frameOfCellAtColumn(static_cast<int>(c), row).offsetBy(0, -rowTop(row));
            std::shared_ptr<View> made = group || !column->isHidden() ? makeCell(column, row, frame) : nullptr;
            // Another view took the place. The old one was pooled above while still in the row, so
            // it is taken out first and then recycled in the regular way, which removes it from
            // the row and applies the pool's limit. Otherwise it could be in the pool twice.
            if (old && made != old) {
                if (!old->identifier().empty()) {
                    auto& pool = reusePool_[old->identifier()];
                    pool.erase(std::remove(pool.begin(), pool.end(), old), pool.end());
                }
                recycleCell(old);
            }
            cells[c] = made;
            // A cell that was taken again is still a subview and must not be added a second time,
            // which would move it in the tree.
            if (made && made->superview() != &rowView) {
                rowView.addSubview(made);
            }
        }
    }
    layoutVisibleRows();
}

// Takes in a new row count without reloading: rows that remain keep their views and contents, and
// only those past the new end are recycled.
void TableView::noteNumberOfRowsChanged() {
    count_ = sourceNumberOfRows();
    heightsDirty_ = true;
    groupsDirty_ = true;
    std::vector<int> gone;
    for (const auto& [row, entry] : rows_) {
        if (row >= count_) {
            gone.push_back(row);
        }
    }
    for (int row : gone) {
        recycleRow(row);
    }
    IndexSet kept = selection_;
    kept.removeRange(static_cast<size_t>(count_), IndexSet::kNotFound - static_cast<size_t>(count_));
    setSelection(std::move(kept));
    layoutDirty_ = true;
    layoutVisibleRows();
}

// The indexes are not used: each row's top depends on all the heights above it, so all tops are
// computed again.
void TableView::noteHeightOfRowsWithIndexesChanged(const IndexSet&) {
    heightsDirty_ = true;
    layoutDirty_ = true;
    layoutVisibleRows();
    setNeedsDisplay(true);
}

void TableView::beginUpdates() {
    ++updateDepth_;
}

void TableView::endUpdates() {
    // A call without a matching beginUpdates is ignored. Of nested pairs only the outermost one
    // lays out, once for all the changes in between.
    if (updateDepth_ == 0 || --updateDepth_ > 0) {
        return;
    }
    if (layoutDirty_) {
        layoutVisibleRows();
    }
    didEndUpdates();
}

// Gives existing row views new numbers without rebuilding them. The map returns the new number, or
// kNoRow for a row that goes, and must not send two rows to one number, since the later would
// replace the earlier. rows_ is complete again before the removed rows are recycled, so the
// delegate's callbacks meet the new numbering.
void TableView::remapRows(const std::function<int(int)>& map) {
    std::map<int, RowEntry> moved;
    std::vector<std::pair<int, RowEntry>> gone;
    for (auto& [row, entry] : rows_) {
        int to = map(row);
        if (to == kNoRow) {
            gone.emplace_back(row, std::move(entry));
        } else {
            moved[to] = std::move(entry);
        }
    }
    rows_ = std::move(moved);
    for (auto& [row, entry] : gone) {
        recycleEntry(entry, row);
    }
}

void TableView::insertRowsAtIndexes(const IndexSet& indexes, uint32_t) {
    // Indexes are taken in ascending order and count in the table as it will be: inserting {1, 3}
    // into A B C gives A x B y C. Rows and selection shift together at each step.
    for (size_t index : indexes) {
        int at = static_cast<int>(index);
        remapRows([at](int row) { return row >= at ? row + 1 : row; });
        selection_.shiftIndexesStartingAtIndex(index, 1);
        ++count_;
    }
    heightsDirty_ = true;
    groupsDirty_ = true;
    layoutDirty_ = true;
    layoutVisibleRows();
}

void TableView::removeRowsAtIndexes(const IndexSet& indexes, uint32_t) {
    IndexSet before = selection_;
    std::vector<size_t> descending = indexes.toVector();
    // Indexes name rows as they were before the removal. Going from the end keeps the remaining
    // ones valid: for {1, 3}, taking row 3 out first does not move row 1.
    std::reverse(descending.begin(), descending.end());
    for (size_t index : descending) {
        if (index >= static_cast<size_t>(count_)) {
            continue;
        }
        int at = static_cast<int>(index);
        remapRows([at](int row) { return row == at ? kNoRow : row > at ? row - 1 : row; });
        selection_.shiftIndexesStartingAtIndex(index + 1, -1);
        --count_;
    }
    heightsDirty_ = true;
    groupsDirty_ = true;
    layoutDirty_ = true;
    layoutVisibleRows();
    // The selection was changed directly, past setSelection, so the row states and the
    // notification are handled here. A selected row that merely moves from 4 to 3 counts as a
    // change.
    if (!(before == selection_)) {
        updateRowStates();
        postSelectionDidChange();
    }
}

// The target is the row's number after the move. Moving 1 to 3 turns rows 2 and 3 into 1 and 2,
// and rows outside that span keep their numbers.
void TableView::moveRowAtIndex(int from, int to) {
    if (from < 0 || to < 0 || from >= count_ || to >= count_ || from == to) {
        return;
    }
    remapRows([from, to](int row) {
        if (row == from) {
            return to;
        }
        if (from < to && row > from && row <= to) {
            return row - 1;
        }
        if (to < from && row >= to && row < from) {
            return row + 1;
        }
        return row;
    });
    // The selection goes through the same mapping as the row views, so the same content stays
    // selected: moving 1 to 3 with {1, 2} selected gives {1, 3}. The moved row is added after the
    // loop.
    bool wasSelected = isRowSelected(from);
    IndexSet moved;
    for (size_t i : selection_) {
        int row = static_cast<int>(i);
        if (row == from) {
            continue;
        }
        if (from < to && row > from && row <= to) {
            --row;
        } else if (to < from && row >= to && row < from) {
            ++row;
        }
        moved.add(static_cast<size_t>(row));
    }
    if (wasSelected) {
        moved.add(static_cast<size_t>(to));
    }
    selection_ = moved;
    heightsDirty_ = true;
    groupsDirty_ = true;
    layoutDirty_ = true;
    layoutVisibleRows();
}

} // namespace ui
