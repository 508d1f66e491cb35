#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Control.h"
#include "platform/ui/DraggingDestination.h"
#include "platform/ui/IndexSet.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TableRowView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {

class DraggingSession;
class Menu;

// A view-based table: rows of cell views made by the delegate, usually from templates registered by identifier and
// reused as rows scroll in and out, so only the rows in view (and a bounded pool of spare cell views) exist at any
// time. Rows are laid out top to bottom (the table is flipped) at the row height or at the delegate's height per
// row, columns left to right at their widths; the table is as wide as its columns (at least as wide as its clip
// view, the last column taking up the slack unless column autoresizing is off) and at least as tall as its clip
// view. The rows in view are laid out again at once after every reload and change, and whenever the clip view
// scrolls.
//
// Mouse: a click selects the row (command toggles, shift extends, with multiple selection); the action goes out on
// release, the double action on a double click's release. Dragging a row that the data source writes to the
// pasteboard starts a drag of the selected rows (or the pressed row); the table, when registered for the type, is
// a drop destination: the upper and lower quarter of a row propose a drop above it and below it, the middle a drop
// on it. Keys: up and down move the selection, Page Up and Page Down move it and the view by the rows in view less
// one, Home and End (with or without Ctrl) go to the first and last row; shift extends. A scroll-wheel line is a
// row. A right click records the clicked row, asks menuForEvent for a menu and pops it up under the pointer (or
// hands it to the context-menu presenter, when one is installed).
class TableView : public Control, public DraggingDestination {
public:
    using ViewFactory = std::function<std::shared_ptr<View>()>;
    using ContextMenuPresenter = std::function<void(const std::shared_ptr<Menu>&, const Event&, View&)>;

    enum class Style { Automatic = 0, FullWidth = 1, Inset = 2, SourceList = 3, Plain = 4 };
    enum class ColumnAutoresizingStyle {
        None = 0,
        Uniform = 1,
        Sequential = 2,
        ReverseSequential = 3,
        LastColumnOnly = 4,
        FirstColumnOnly = 5,
    };
    enum class DraggingDestinationFeedbackStyle { None = -1, Regular = 0, SourceList = 1, Gap = 2 };

    static constexpr const char* kSelectionDidChangeNotification = "NSTableViewSelectionDidChangeNotification";
    static constexpr double kDefaultRowHeight = 17.0;
    static constexpr double kDragThreshold = 3.0;
    static constexpr int kNoRow = -1;

    explicit TableView(Rect frame = {});
    ~TableView() override;

    // Shows the menus menuForEvent returns instead of popping them up (tests) while it lives, and puts back whatever
    // was there before when it goes, so that a test that fails half-way leaves no hook behind for the next.
    class ScopedContextMenuPresenter {
    public:
        explicit ScopedContextMenuPresenter(ContextMenuPresenter replacement);
        ~ScopedContextMenuPresenter();
        ScopedContextMenuPresenter(const ScopedContextMenuPresenter&) = delete;
        ScopedContextMenuPresenter& operator=(const ScopedContextMenuPresenter&) = delete;

    private:
        ContextMenuPresenter previous_;
    };

    bool isFlipped() const override { return true; }

    // Not owned; clear them before they go away.
    TableViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(TableViewDataSource* dataSource);
    TableViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TableViewDelegate* delegate);

    // Columns.
    const std::vector<std::shared_ptr<TableColumn>>& tableColumns() const { return columns_; }
    int numberOfColumns() const { return static_cast<int>(columns_.size()); }
    void addTableColumn(std::shared_ptr<TableColumn> column);
    void removeTableColumn(TableColumn* column);
    TableColumn* tableColumnWithIdentifier(const std::string& identifier) const;
    int columnWithIdentifier(const std::string& identifier) const;
    // For the columns: a width or visibility changed.
    void columnDidChange();

    // Looks and behaviour.
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    Size intercellSpacing() const { return intercellSpacing_; }
    void setIntercellSpacing(Size spacing);
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color);
    // Grid lines (numbering as the platform's): solid vertical 1, solid horizontal 2, dashed horizontal 8; drawn
    // under the row views in the grid colour.
    static constexpr uint32_t kGridNone = 0;
    static constexpr uint32_t kGridSolidVertical = 1;
    static constexpr uint32_t kGridSolidHorizontal = 2;
    static constexpr uint32_t kGridDashedHorizontal = 8;
    uint32_t gridStyleMask() const { return gridStyleMask_; }
    void setGridStyleMask(uint32_t mask);
    Color gridColor() const { return gridColor_; }
    void setGridColor(Color color);
    Style style() const { return style_; }
    void setStyle(Style style) { style_ = style; }
    TableViewSelectionHighlightStyle selectionHighlightStyle() const { return highlightStyle_; }
    void setSelectionHighlightStyle(TableViewSelectionHighlightStyle style);
    bool floatsGroupRows() const { return floatsGroupRows_; }
    void setFloatsGroupRows(bool floats);
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
    bool allowsEmptySelection() const { return allowsEmptySelection_; }
    void setAllowsEmptySelection(bool allows) { allowsEmptySelection_ = allows; }
    ColumnAutoresizingStyle columnAutoresizingStyle() const { return autoresizingStyle_; }
    void setColumnAutoresizingStyle(ColumnAutoresizingStyle style);
    virtual DraggingDestinationFeedbackStyle draggingDestinationFeedbackStyle() const { return feedbackStyle_; }
    virtual void setDraggingDestinationFeedbackStyle(DraggingDestinationFeedbackStyle style);
    const Action& doubleAction() const { return doubleAction_; }
    void setDoubleAction(Action action) { doubleAction_ = std::move(action); }
    // The row and column of the last click (kNoRow after a click outside the rows).
    int clickedRow() const { return clickedRow_; }
    int clickedColumn() const { return clickedColumn_; }

    // Cell views.
    void registerViewFactory(const std::string& identifier, ViewFactory factory);
    // A spare view with the identifier (after its prepareForReuse), else a new one from the registered factory;
    // nullptr when neither exists. The owner is the object a template's outlets would connect to.
    virtual std::shared_ptr<View> makeViewWithIdentifier(const std::string& identifier, const void* owner);
    // The cell view of a row and column (a group row's one cell is column 0); made when asked to and the row is not
    // laid out, else nullptr.
    View* viewAtColumn(int column, int row, bool makeIfNecessary);
    TableRowView* rowViewAtRow(int row, bool makeIfNecessary);
    // The row or column whose cell holds the view (or is it); kNoRow when none.
    int rowForView(const View* view) const;
    int columnForView(const View* view) const;
    void enumerateAvailableRowViews(const std::function<void(TableRowView&, int)>& block) const;
    // How many spare cell views wait for reuse.
    size_t reusableViewCount() const;

    // Geometry, in the table's coordinates.
    int numberOfRows() const { return count_; }
    Rect rectOfRow(int row);
    Rect rectOfColumn(int column) const;
    virtual Rect frameOfCellAtColumn(int column, int row);
    int rowAtPoint(Point point);
    int columnAtPoint(Point point) const;
    // The first row and the number of rows the rectangle touches.
    std::pair<int, int> rowsInRect(const Rect& rect);
    void scrollRowToVisible(int row);

    // Selection.
    const IndexSet& selectedRowIndexes() const { return selection_; }
    // The row selected last, or kNoRow.
    int selectedRow() const;
    int numberOfSelectedRows() const { return static_cast<int>(selection_.count()); }
    bool isRowSelected(int row) const { return row >= 0 && selection_.contains(static_cast<size_t>(row)); }
    // From code: not filtered by the delegate, one row only without multiple selection.
    void selectRowIndexes(const IndexSet& indexes, bool byExtendingSelection);
    void deselectRow(int row);
    void deselectAll(ActionTarget* sender = nullptr);
    void selectAll(ActionTarget* sender = nullptr);

    // Changes of the data. The selection stays across reloads, less rows that are gone.
    void reloadData();
    void reloadDataForRowIndexes(const IndexSet& rows, const IndexSet& columns);
    void noteNumberOfRowsChanged();
    void noteHeightOfRowsWithIndexesChanged(const IndexSet& rows);
    // Row changes inside begin/end are laid out once, at the end.
    void beginUpdates();
    void endUpdates();
    // Animation options as the platform numbers them; rows change at once whatever is asked.
    static constexpr uint32_t kAnimationEffectNone = 0x0;
    static constexpr uint32_t kAnimationEffectFade = 0x1;
    static constexpr uint32_t kAnimationEffectGap = 0x2;
    static constexpr uint32_t kAnimationSlideUp = 0x10;
    static constexpr uint32_t kAnimationSlideDown = 0x20;
    static constexpr uint32_t kAnimationSlideLeft = 0x30;
    static constexpr uint32_t kAnimationSlideRight = 0x40;
    // The rows keep their views: they move with the rows.
    void insertRowsAtIndexes(const IndexSet& indexes, uint32_t animation = kAnimationEffectNone);
    void removeRowsAtIndexes(const IndexSet& indexes, uint32_t animation = kAnimationEffectNone);
    void moveRowAtIndex(int from, int to);

    // Dragging.
    void setDraggingSourceOperationMask(DragOperation mask, bool forLocal);
    // From validate: retarget the drop.
    void setDropRow(int row, TableViewDropOperation operation);
    int dropRow() const { return dropRow_; }
    TableViewDropOperation dropOperation() const { return dropOperation_; }
    DraggingSession* draggingSession() const { return session_.get(); }

    // Menus: the menu for a right click; the default is the table's own menu.
    virtual std::shared_ptr<Menu> menuForEvent(const Event& event);
    const std::shared_ptr<Menu>& menu() const { return menu_; }
    void setMenu(std::shared_ptr<Menu> menu) { menu_ = std::move(menu); }

    // Lays out the rows in view now.
    void layoutVisibleRows();
    // Tables size themselves to their rows and columns.
    Size intrinsicContentSize() const override { return {kNoIntrinsicMetric, kNoIntrinsicMetric}; }

    // View and events.
    void setFrameSize(Size size) override;
    void viewDidMoveToSuperview() override;
    void drawRect(const Rect& dirtyRect) override;
    bool acceptsFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    void rightMouseDown(const Event& event) override;
    void keyDown(const Event& event) override;

    // Dragging destination.
    DragOperation draggingEntered(DraggingInfo& info) override;
    DragOperation draggingUpdated(DraggingInfo& info) override;
    void draggingExited(DraggingInfo* info) override;
    bool performDragOperation(DraggingInfo& info) override;
    void draggingEnded(DraggingInfo& info) override;

protected:
    // Whether rows change inside beginUpdates/endUpdates now; didEndUpdates follows the outermost endUpdates.
    bool isUpdating() const { return updateDepth_ > 0; }
    virtual void didEndUpdates() {}
    // Where the table's questions go; an outline view answers them from its items.
    virtual int sourceNumberOfRows();
    virtual std::shared_ptr<View> sourceViewFor(TableColumn* column, int row);
    virtual std::shared_ptr<TableRowView> sourceRowView(int row);
    virtual std::optional<double> sourceHeightOfRow(int row);
    virtual bool sourceIsGroupRow(int row);
    virtual bool sourceSelectionShouldChange();
    virtual bool sourceShouldSelectRow(int row);
    virtual IndexSet sourceSelectionForProposed(const IndexSet& proposed);
    virtual fnd::Value sourceObjectValue(TableColumn* column, int row);
    virtual std::shared_ptr<PasteboardItem> sourcePasteboardWriter(int row);
    virtual bool sourceWriteRows(const IndexSet& rows, Pasteboard& pasteboard);
    virtual void sourceDragWillBegin(DraggingSession& session, Point screenPoint, const IndexSet& rows);
    virtual void sourceDragEnded(DraggingSession& session, Point screenPoint, DragOperation operation);
    virtual DragOperation sourceValidateDrop(DraggingInfo& info, int row, TableViewDropOperation operation);
    virtual bool sourceAcceptDrop(DraggingInfo& info, int row, TableViewDropOperation operation);
    virtual void postSelectionDidChange();
    // A row view was added (after its cells) or taken away.
    virtual void didAddRowView(TableRowView& rowView, int row);
    virtual void didRemoveRowView(TableRowView& rowView, int row);
    bool isGroupRow(int row);
    // Selection by the user: filtered by the delegate; false when nothing changed.
    bool userSelectRows(IndexSet rows, bool extend);
    // Takes a view out of its row and keeps it for reuse under its identifier.
    void recycleCell(const std::shared_ptr<View>& cell);

private:
    struct RowEntry {
        std::shared_ptr<TableRowView> rowView;
        bool pooled = false;
    };
    void ensureHeights();
    double rowTop(int row);
    double rowHeightAt(int row);
    double totalRowsHeight();
    double columnsWidth() const;
    void reframeCells();
    void updateDocumentSize();
    void updateLineScroll();
    TableRowView* ensureRow(int row);
    std::shared_ptr<View> makeCell(TableColumn* column, int row, const Rect& frameInRow);
    void recycleRow(int row);
    void recycleEntry(RowEntry& entry, int row);
    void updateRowStates();
    int floatingGroupRowFor(int firstVisible, const Rect& visible);
    // Renumbers laid-out rows; rows mapped to kNoRow are recycled.
    void remapRows(const std::function<int(int)>& map);
    void setSelection(IndexSet selection);
    bool isEmphasized() const;
    DragOperation updateDrop(DraggingInfo& info);
    void showDropFeedback(bool show);
    void beginDrag(Point locationInWindow);
    bool rowsNeedLayout() const;

    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    std::vector<std::shared_ptr<TableColumn>> columns_;
    double rowHeight_ = kDefaultRowHeight;
    Size intercellSpacing_;
    std::optional<Color> backgroundColor_;
    uint32_t gridStyleMask_ = kGridNone;
    Color gridColor_ = Color::white(1.0, 0.1);
    Style style_ = Style::Automatic;
    TableViewSelectionHighlightStyle highlightStyle_ = TableViewSelectionHighlightStyle::Regular;
    bool floatsGroupRows_ = true;
    bool allowsMultipleSelection_ = false;
    bool allowsEmptySelection_ = true;
    ColumnAutoresizingStyle autoresizingStyle_ = ColumnAutoresizingStyle::LastColumnOnly;
    DraggingDestinationFeedbackStyle feedbackStyle_ = DraggingDestinationFeedbackStyle::Regular;
    Action doubleAction_;
    int clickedRow_ = kNoRow;
    int clickedColumn_ = kNoRow;
    std::shared_ptr<Menu> menu_;

    int count_ = 0;
    bool heightsDirty_ = true;
    bool uniformHeights_ = true;
    std::vector<double> tops_;
    bool groupsDirty_ = true;
    IndexSet groupRows_;

    std::map<int, RowEntry> rows_;
    std::vector<std::shared_ptr<TableRowView>> rowViewPool_;
    std::unordered_map<std::string, ViewFactory> factories_;
    std::unordered_map<std::string, std::vector<std::shared_ptr<View>>> reusePool_;
    int floatingRow_ = kNoRow;
    size_t maxRowsInView_ = 0;
    Rect lastVisible_;
    bool layoutDirty_ = true;
    int updateDepth_ = 0;
    bool sizing_ = false;
    bool adjustingColumns_ = false;
    std::shared_ptr<fnd::NotificationCenter::Observation> scrollObservation_;

    IndexSet selection_;
    int lastSelected_ = kNoRow;
    size_t anchor_ = IndexSet::kNotFound;

    // Mouse and dragging.
    int mouseDownRow_ = kNoRow;
    Point mouseDownPoint_;
    int pendingSelectRow_ = kNoRow;
    bool mouseIsDown_ = false;
    std::unique_ptr<DraggingSession> session_;
    IndexSet draggedRows_;
    DragOperation localDragMask_ = kDragOperationEvery;
    DragOperation externalDragMask_ = kDragOperationCopy;
    int dropRow_ = kNoRow;
    TableViewDropOperation dropOperation_ = TableViewDropOperation::On;
};

} // namespace ui
