/*
 * Drives a TableView inside a scroll view and a headless window, with one Model acting as data
 * source, delegate and target of the double-click action. The fixture's setUpTable builds the
 * views first and attaches the model last. The tests then send clicks, keys, wheel turns and
 * drags, and compare the table's answers with the counters and rows the model keeps. The table
 * asks the model for views, and the model gets them from the factories registered on the table, so
 * the identifiers on both sides must agree. Cell counts are static and start from zero with each
 * setUpTable.
 */
#include "platform/ui/TableView.h"

#include "platform/ui/DraggingSession.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace ui {
namespace {

// The row writer, the drop handler and registerForDraggedTypes have to use this same type, or a
// dragged row is not recognised on arrival.
constexpr const char* kRowType = "private.table-row";

class CountingCell : public TableCellView {
public:
    CountingCell() {
        auto field = TextField::labelWithString({});
        // The cell needs both calls: setTextField lets the model find the label to fill,
        // addSubview puts it in the view tree where it can be hit.
        setTextField(field);
        addSubview(field);
        ++made;
    }
    void prepareForReuse() override { ++reused; }
    // Static because the factory makes the cells out of the tests' sight; the counts would run on
    // from test to test if setUpTable did not clear them.
    static inline int made = 0;
    static inline int reused = 0;
};

// A list of numbers, one per row, that can be reordered by dragging.
class Model : public TableViewDataSource, public TableViewDelegate, public Responder {
public:
    // Row i starts out holding the number i, so the text of a cell tells which original row it
    // came from after moves and removals.
    explicit Model(int count) : rows(static_cast<size_t>(count)) { std::iota(rows.begin(), rows.end(), 0); }

    int numberOfRowsInTableView(TableView&) override { return static_cast<int>(rows.size()); }
    // A null column means the table wants the single view of a group row. The view may be a
    // recycled one still showing another row's number, so the text is written on every request.
    std::shared_ptr<View> tableViewViewForTableColumn(TableView& table, TableColumn* column, int row) override {
        // Counts requests, not new cells: one answered with a reused view adds to it as well.
        ++asked;
        auto view = table.makeViewWithIdentifier(column ? "cell" : "group", this);
        // Views from the "group" factory are given no text field here, hence the second check.
        if (auto* cell = dynamic_cast<TableCellView*>(view.get()); cell && cell->textField()) {
            cell->textField()->setStringValue(std::to_string(rows[static_cast<size_t>(row)]));
        }
        return view;
    }
    // Without a value the table falls back on its own row height, 20 in these tests, even for
    // group rows.
    std::optional<double> tableViewHeightOfRow(TableView&, int row) override {
        if (!variableHeights) {
            return std::nullopt;
        }
        return groups.count(row) ? 40.0 : 20.0;
    }
    bool tableViewIsGroupRow(TableView&, int row) override { return groups.count(row) > 0; }
    bool tableViewShouldSelectRow(TableView&, int row) override { return !groups.count(row); }
    void tableViewSelectionDidChange(const Notification&) override { ++selectionChanges; }

    // Writes the row's index, not the number it holds; tableViewAcceptDrop reads it back as an
    // index into `rows`.
    std::shared_ptr<PasteboardItem> tableViewPasteboardWriterForRow(TableView&, int row) override {
        auto item = std::make_shared<PasteboardItem>();
        item->setString(std::to_string(row), kRowType);
        return item;
    }
    void tableViewDraggingSessionWillBeginAtPoint(TableView&, DraggingSession&, Point, const IndexSet& r) override {
        // Any value but -1 means a drag from this table is under way, which is what
        // tableViewValidateDrop goes by.
        source = static_cast<int>(r.firstIndex());
    }
    void tableViewDraggingSessionEndedAtPoint(TableView&, DraggingSession&, Point, DragOperation op) override {
        endedWith = op;
        source = -1;
    }
    DragOperation tableViewValidateDrop(TableView&, DraggingInfo&, int, TableViewDropOperation) override {
        return source == -1 ? kDragOperationNone : kDragOperationMove;
    }
    // `row` is the gap above which the dragged row lands, counted while that row is still in
    // place. Taking it out moves later rows up by one, so a downward move ends at row - 1: from 1
    // to the gap above 4 gives 3. From 5, the gaps above 5 and above 6 both give 5, and the drop
    // is refused as no change.
    bool tableViewAcceptDrop(TableView& table, DraggingInfo& info, int row, TableViewDropOperation) override {
        auto text = info.draggingPasteboard().stringForType(kRowType);
        if (!text) {
            return false;
        }
        int from = std::stoi(*text);
        int to = from < row ? row - 1 : row;
        if (to == from) {
            return false;
        }
        // Copied out first, since erase destroys the element; `to` then counts in the shortened
        // vector, as insert needs.
        int value = rows[static_cast<size_t>(from)];
        rows.erase(rows.begin() + from);
        rows.insert(rows.begin() + to, value);
        // The vector already has its new order here, so whatever the table asks during the update
        // matches the move it is told of.
        table.beginUpdates();
        table.moveRowAtIndex(from, to);
        table.endUpdates();
        return true;
    }
    void doubleClicked(TableView* table) { doubleClickedRow = table->clickedRow(); }

    std::vector<int> rows;
    std::set<int> groups;
    bool variableHeights = false;
    int asked = 0;
    int selectionChanges = 0;
    int source = -1;
    // Stays -1 until the double action runs, so a test can tell a missed action from one on row 0.
    int doubleClickedRow = -1;
    DragOperation endedWith = kDragOperationNone;
};

class TableViewTest : public test::UiTest {
protected:
    // Called by the tests themselves because each picks its row count. TearDown uses `table_`, so
    // a test of this fixture has to call it. A second call replaces the model and the views with
    // fresh ones.
    void setUpTable(int rows) {
        CountingCell::made = 0;
        CountingCell::reused = 0;
        model_ = std::make_unique<Model>(rows);
        window_ = std::make_shared<Window>(Rect(0, 0, 300, 400), Window::kTitled);
        window_->makeKeyAndOrderFront();
        scroll_ = std::make_shared<ScrollView>(Rect(0, 0, 300, 400));
        scroll_->setHasVerticalScroller(true);
        table_ = std::make_shared<TableView>(Rect(0, 0, 300, 400));
        table_->addTableColumn(std::make_shared<TableColumn>("number"));
        // With a view 400 points high this gives exactly 20 rows to a page; the numbers expected
        // in the tests rest on it.
        table_->setRowHeight(20);
        table_->registerViewFactory("cell", [] { return std::make_shared<CountingCell>(); });
        table_->registerViewFactory("group", [] { return std::make_shared<TableCellView>(); });
        scroll_->setDocumentView(table_);
        window_->contentView()->addSubview(scroll_);
        // The table holds a plain pointer to the model. Column, row height and factories are in
        // place by now, so its first questions can be answered.
        table_->setDataSource(model_.get());
        table_->setDelegate(model_.get());
    }
    void TearDown() override {
        // The table does not own the model, so it lets go of it before the fixture's members are
        // destroyed.
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
        UiTest::TearDown();
    }

    // Lists the rows that have a row view at the moment, in the table's order; tests take front
    // and back as the first and last row laid out.
    std::vector<int> laidOutRows() {
        std::vector<int> rows;
        table_->enumerateAvailableRowViews([&](TableRowView&, int row) { rows.push_back(row); });
        return rows;
    }
    std::string textOf(int row) {
        auto* cell = dynamic_cast<TableCellView*>(table_->viewAtColumn(0, row, false));
        return cell ? cell->textField()->stringValue() : "<none>";
    }
    // Gives a point in window coordinates, halfway across the row; `fraction` runs from 0 at its
    // top edge to 1 at its bottom. It reads the current layout, so take a new point after
    // scrolling or moving rows.
    Point rowPoint(int row, double fraction = 0.5) {
        Rect r = table_->rectOfRow(row);
        return table_->convertPointToView({r.midX(), r.minY() + r.height() * fraction}, nullptr);
    }
    void scrollTo(double y) { scroll_->contentView().scrollToPoint({0, y}); }

    std::unique_ptr<Model> model_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<TableView> table_;
};

TEST_F(TableViewTest, AHundredThousandRowsScrollWithABoundedNumberOfCellViews) {
    setUpTable(100000);
    EXPECT_EQ(table_->numberOfRows(), 100000);
    EXPECT_EQ(table_->frame().height(), 2000000);
    EXPECT_EQ(laidOutRows().front(), 0);
    EXPECT_EQ(laidOutRows().size(), 20u); // 400 points of 20-point rows
    EXPECT_EQ(textOf(19), "19");
    for (int page = 1; page <= 200; ++page) {
        scrollTo(page * 400.0 + 7); // a little off the row boundaries: 21 rows show
    }
    // The last stop is 200 * 400 + 7 = 80007. Row 4000 starts at 80000, so it is cut off by 7
    // points and row 4020 shows in part at the bottom.
    EXPECT_EQ(laidOutRows().front(), 4000);
    EXPECT_EQ(laidOutRows().size(), 21u);
    EXPECT_EQ(textOf(4010), "4010");
    EXPECT_EQ(table_->viewAtColumn(0, 10, false), nullptr); // scrolled away
    // The 200 stops bring more than 4000 rows into view, so these limits hold only if cells that
    // scroll away are handed out again.
    EXPECT_LE(CountingCell::made, 60);
    EXPECT_LE(table_->reusableViewCount(), 60u);
    EXPECT_GT(CountingCell::reused, 3000);

    scrollTo(1e9); // clamped at the end
    EXPECT_EQ(laidOutRows().back(), 99999);
    // The last row covers 1999980 up to but not including 2000000, so the point on the lower edge
    // belongs to no row.
    EXPECT_EQ(table_->rowAtPoint({10, 1999999}), 99999);
    EXPECT_EQ(table_->rowAtPoint({10, 2000000}), TableView::kNoRow);
}

TEST_F(TableViewTest, SelectionSurvivesReloadsAndIsTrimmedWhenRowsGo) {
    setUpTable(50);
    table_->setAllowsMultipleSelection(true);
    table_->selectRowIndexes(IndexSet{3, 4, 40}, false);
    EXPECT_EQ(model_->selectionChanges, 1);
    // A reload with the same number of rows keeps the selection and must not report a change; the
    // counter stays at 1.
    table_->reloadData();
    EXPECT_EQ(table_->selectedRowIndexes(), (IndexSet{3, 4, 40}));
    EXPECT_EQ(model_->selectionChanges, 1);
    EXPECT_TRUE(table_->rowViewAtRow(3, false)->isSelected());
    model_->rows.resize(10);
    table_->reloadData();
    // Row 40 no longer exists among 10 rows. Dropping it is a real change, so the delegate hears
    // of it once more.
    EXPECT_EQ(table_->selectedRowIndexes(), (IndexSet{3, 4}));
    EXPECT_EQ(model_->selectionChanges, 2);
    // Removing rows shifts the selection with them.
    model_->rows.erase(model_->rows.begin());
    // The model has lost its first number before the table is told. The selected numbers 3 and 4
    // now sit in rows 2 and 3, and row 0 shows "1".
    table_->removeRowsAtIndexes(IndexSet{0});
    EXPECT_EQ(table_->selectedRowIndexes(), (IndexSet{2, 3}));
    EXPECT_EQ(textOf(0), "1");
}

TEST_F(TableViewTest, ClicksAndKeysSelectRowsTheDelegateAllows) {
    setUpTable(10);
    model_->groups = {0, 5};
    // The table was set up before the groups were known, so it has to ask again which rows are
    // group rows.
    table_->reloadData();
    table_->setAllowsMultipleSelection(true);
    table_->setTarget(model_.get());
    table_->setDoubleAction(Action("doubleClicked:", &Model::doubleClicked));
    headless().click(*window_, rowPoint(2));
    EXPECT_EQ(table_->selectedRowIndexes(), IndexSet{2});
    // Shift extends from row 2, the anchor left by the plain click, to row 4; the Command click
    // after it takes out row 3 alone.
    headless().click(*window_, rowPoint(4), 0, Event::kShiftFlag);
    EXPECT_EQ(table_->selectedRowIndexes(), (IndexSet{2, 3, 4}));
    headless().click(*window_, rowPoint(3), 0, Event::kCommandFlag);
    EXPECT_EQ(table_->selectedRowIndexes(), (IndexSet{2, 4}));
    headless().click(*window_, rowPoint(0)); // a group row: not selectable
    EXPECT_EQ(table_->selectedRowIndexes(), (IndexSet{2, 4}));
    // A plain click on a row that is already part of a larger selection narrows the selection to
    // that row.
    headless().click(*window_, rowPoint(4));
    EXPECT_EQ(table_->selectedRowIndexes(), IndexSet{4});
    headless().pressKey(KeyCodes::kDownArrow); // skips the group row 5
    EXPECT_EQ(table_->selectedRowIndexes(), IndexSet{6});
    EXPECT_TRUE(table_->rowViewAtRow(6, false)->isEmphasized());
    // Two clicks at one point make a double click; the action then has the model read clickedRow
    // from the table.
    headless().click(*window_, rowPoint(7));
    headless().click(*window_, rowPoint(7));
    EXPECT_EQ(model_->doubleClickedRow, 7);
    EXPECT_TRUE(table_->rowViewAtRow(0, false)->isGroupRowStyle());
}

TEST_F(TableViewTest, AClickOnARowsTextSelectsTheRowAndADoubleClickActs) {
    setUpTable(10);
    table_->setTarget(model_.get());
    table_->setDoubleAction(Action("doubleClicked:", &Model::doubleClicked));
    auto* cell = dynamic_cast<TableCellView*>(table_->viewAtColumn(0, 3, false));
    ASSERT_TRUE(cell);
    // The label is stretched over the whole cell so that the middle of the row surely hits text;
    // the assertion below proves it before any click is sent.
    cell->textField()->setFrame(cell->bounds());
    ASSERT_EQ(window_->frameView().hitTest(rowPoint(3)), cell->textField().get());
    headless().click(*window_, rowPoint(3));
    EXPECT_EQ(table_->selectedRowIndexes(), IndexSet{3});
    headless().click(*window_, rowPoint(3));
    EXPECT_EQ(model_->doubleClickedRow, 3);
}

TEST_F(TableViewTest, VariableHeightsAndFloatingGroupRows) {
    setUpTable(100);
    model_->variableHeights = true;
    model_->groups = {0, 50};
    table_->reloadData();
    // Row 0 is a group row of 40 points, so row 1 starts at 40 and not at 20.
    EXPECT_EQ(table_->rectOfRow(1), Rect(0, 40, 300, 20));
    EXPECT_EQ(table_->frame().height(), 2 * 40 + 98 * 20);
    scrollTo(300);
    TableRowView* floating = table_->rowViewAtRow(0, false);
    ASSERT_NE(floating, nullptr);
    EXPECT_TRUE(floating->isFloating());
    // Row 0 would lie at 0 to 40, out of sight; while floating, its frame moves to the top of the
    // visible part.
    EXPECT_EQ(floating->frame().minY(), 300);
    EXPECT_EQ(table_->subviews().back().get(), floating); // drawn over the rows under it
    // The next group row pushes the floating one up as it arrives.
    scrollTo(40 + 49 * 20 - 10);
    // Row 50 starts at 40 + 49 * 20 = 1020 and the view begins at 1010. Staying at the top, the
    // 40-point header would reach 1050, so it is moved up to end at 1020.
    EXPECT_EQ(table_->rowViewAtRow(0, false)->frame().maxY(), 40 + 49 * 20);
    model_->variableHeights = false;
    // Heights are read anew even though the set names no row; row 0 shrinks to 20 and row 1 moves
    // up with it.
    table_->noteHeightOfRowsWithIndexesChanged(IndexSet{});
    EXPECT_EQ(table_->rectOfRow(1), Rect(0, 20, 300, 20));
}

TEST_F(TableViewTest, RowsAreReorderedByDragging) {
    setUpTable(10);
    table_->registerForDraggedTypes({kRowType});
    // The press alone starts nothing; the move to the next row begins the session, and the model
    // notes row 1 as its source.
    headless().pressMouse(*window_, rowPoint(1));
    headless().moveMouse(*window_, rowPoint(2));
    EXPECT_EQ(model_->source, 1);
    ASSERT_NE(table_->draggingSession(), nullptr);
    headless().moveMouse(*window_, rowPoint(4, 0.1)); // the top quarter of row 4: above it
    EXPECT_EQ(table_->dropRow(), 4);
    EXPECT_EQ(table_->dropOperation(), TableViewDropOperation::Above);
    EXPECT_EQ(table_->rowViewAtRow(4, false)->dropLine(), TableRowView::DropLine::Top);
    headless().releaseMouse(*window_, rowPoint(4, 0.1));
    EXPECT_EQ(model_->endedWith, kDragOperationMove);
    // Gap 4 becomes index 3 once row 1 is out, so the number 1 lands between 3 and 4.
    EXPECT_EQ(model_->rows, (std::vector<int>{0, 2, 3, 1, 4, 5, 6, 7, 8, 9}));
    // The row views moved with their rows.
    EXPECT_EQ(textOf(3), "1");
    EXPECT_EQ(textOf(1), "2");
    EXPECT_EQ(table_->rowViewAtRow(4, false)->dropLine(), TableRowView::DropLine::None);

    // Dropping a row on its own place changes nothing.
    headless().pressMouse(*window_, rowPoint(5));
    headless().moveMouse(*window_, rowPoint(5, 0.9));
    headless().releaseMouse(*window_, rowPoint(5, 0.9));
    // Near the lower edge of row 5 the gap may be the one above 5 or above 6; the model works out
    // 5 for both and refuses the drop.
    EXPECT_EQ(model_->endedWith, kDragOperationNone);
    EXPECT_EQ(model_->rows[5], 5);
}

// A table that makes a menu for the row under a right click, as the product's lists do.
class MenuTable : public TableView {
public:
    using TableView::TableView;
    // Relies on clickedRow being set for this click before the menu is asked for. Without a row
    // there is no menu.
    std::shared_ptr<Menu> menuForEvent(const Event&) override {
        return clickedRow() == kNoRow ? nullptr : std::make_shared<Menu>("Row " + std::to_string(clickedRow()));
    }
};

TEST_F(TableViewTest, RightClicksAskForAMenuForTheClickedRow) {
    setUpTable(10);
    // A second table takes the place of `table_` in the scroll view; `table_` stays alive for
    // TearDown.
    auto table = std::make_shared<MenuTable>(Rect(0, 0, 300, 400));
    table->addTableColumn(std::make_shared<TableColumn>("number"));
    table->setRowHeight(20);
    table->registerViewFactory("cell", [] { return std::make_shared<CountingCell>(); });
    scroll_->setDocumentView(table);
    table->setDataSource(model_.get());
    table->setDelegate(model_.get());
    std::vector<std::string> shown;
    {
        // Catches the menus for the length of this block instead of showing them. `shown` is
        // declared outside because the callback writes to it and the check comes after the
        // presenter is gone.
        TableView::ScopedContextMenuPresenter presenter(
            [&](const std::shared_ptr<Menu>& menu, const Event&, View&) { shown.push_back(menu->title()); });
        Rect row = table->rectOfRow(6);
        headless().click(*window_, table->convertPointToView(row.center(), nullptr), 1);
        // Ten rows of 20 points end at 200, so 390 is well below the last one.
        headless().click(*window_, table->convertPointToView({10, 390}, nullptr), 1); // below the rows: no menu
    }
    EXPECT_EQ(shown, std::vector<std::string>{"Row 6"});
    EXPECT_TRUE(table->selectedRowIndexes().isEmpty()); // a right click does not select
    // TearDown detaches only `table_`, so this table has to let go of the model by itself.
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
}

TEST_F(TableViewTest, ReloadingRowsAsksForNewViewsOnlyForThoseRows) {
    setUpTable(30);
    int before = model_->asked;
    model_->rows[3] = 333;
    table_->reloadDataForRowIndexes(IndexSet{3, 25}, IndexSet{0});
    // Row 25 starts at 500, past the 400 points in view; only row 3 costs a request.
    EXPECT_EQ(model_->asked, before + 1); // row 25 is not laid out
    EXPECT_EQ(textOf(3), "333");
    EXPECT_EQ(table_->rowForView(table_->viewAtColumn(0, 3, false)), 3);
    EXPECT_EQ(table_->columnForView(table_->viewAtColumn(0, 3, false)), 0);
    // Passing true has the table make the view although the row is out of sight.
    View* made = table_->viewAtColumn(0, 25, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(textOf(25), "25");
    table_->scrollRowToVisible(29);
    // Row 29 ends at 30 * 20 = 600, so scrolling stops as soon as its lower edge is in view.
    EXPECT_EQ(scroll_->documentVisibleRect().maxY(), 600);
}

// Something a person drags inside a cell; like a slider whose every move refreshes its row, each drag reloads it.
class Knob : public View {
public:
    Knob(Rect frame, std::function<void()> moved) : View(frame), moved_(std::move(moved)) {}
    // Overridden with nothing in it, so the base class's handling of the press does not run.
    void mouseDown(const Event&) override {}
    void mouseDragged(const Event&) override {
        // Counted before the callback, which reloads the very row this view sits in.
        ++drags;
        moved_();
    }
    int drags = 0;

private:
    std::function<void()> moved_;
};

TEST_F(TableViewTest, ADragInACellGoesOnWhenItsRowOrTheWholeTableReloads) {
    // The row alone (a slider refreshing its row) and the whole table (a list that changed meanwhile).
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole table" : "row");
        setUpTable(5);
        View* cell = table_->viewAtColumn(0, 1, false);
        ASSERT_NE(cell, nullptr);
        auto knob = std::make_shared<Knob>(Rect(10, 2, 16, 16), [&] {
            if (whole) {
                table_->reloadData();
            } else {
                table_->reloadDataForRowIndexes(IndexSet{1}, IndexSet{0});
            }
        });
        cell->addSubview(knob);
        // Taken once, before any reload: the middle of the 16-point knob. The first move of 10
        // points already leaves it, so further drags reach the knob only because it took the
        // press.
        Point at = knob->convertPointToView({8, 8}, nullptr);
        headless().pressMouse(*window_, at);
        for (int step = 1; step <= 3; ++step) {
            headless().moveMouse(*window_, {at.x + 10 * step, at.y});
        }
        headless().releaseMouse(*window_, {at.x + 30, at.y});
        // Every move triggers a reload, so all three arrive only if the reload leaves the pressed
        // view in the window.
        EXPECT_EQ(knob->drags, 3);
        EXPECT_EQ(table_->viewAtColumn(0, 1, false), cell); // the data source took its cell again
        EXPECT_EQ(textOf(1), "1");
    }
}

// A table pinned into a wider place widens its last column; the cells already on screen take the new width along
// with the rows made afterwards.
TEST_F(TableViewTest, CellsAlreadyMadeWidenWithTheLastColumn) {
    setUpTable(5);
    View* before = table_->viewAtColumn(0, 0, false);
    ASSERT_NE(before, nullptr);
    // Kept as a number, since the width of `before` itself is expected to change below.
    const double narrow = before->frame().width();
    scroll_->setFrameSize({400, 400});
    // The next layout pass of the table sees the wider clip.
    table_->setFrameSize(table_->frame().size);
    for (int row = 0; row < 5; ++row) {
        View* cell = table_->viewAtColumn(0, row, true);
        ASSERT_NE(cell, nullptr);
        EXPECT_GT(cell->frame().width(), narrow) << row;
        EXPECT_DOUBLE_EQ(cell->frame().width(), table_->frameOfCellAtColumn(0, row).width()) << row;
    }
}

TEST_F(TableViewTest, AWheelNotchScrollsRowsAndPageHomeAndEndMoveSelectionAndView) {
    setUpTable(100000);
    // Key presses go to the first responder, so the table has to be it before the cases run.
    window_->makeFirstResponder(table_.get());
    auto top = [&] { return scroll_->documentVisibleRect().minY(); };
    // Ten notches, three lines each as the window server reports them: thirty rows.
    for (int notch = 0; notch < 10; ++notch) {
        // False marks the delta as lines, not points: 3 lines of 20 points move the view by 60,
        // ten notches by 600.
        headless().scroll(*window_, {150, 200}, 0, -3, false);
    }
    EXPECT_EQ(top(), 30 * 20.0);
    EXPECT_EQ(laidOutRows().front(), 30);
    // Smooth deltas are points and go through as they are.
    headless().scroll(*window_, {150, 200}, 0, -7.5, true);
    EXPECT_EQ(top(), 607.5);

    // Row 35 starts at 700, which is in view at 607.5, so the first Page Down starts from a
    // visible selection.
    table_->selectRowIndexes(IndexSet{35}, false);
    struct Case {
        const char* what;
        uint16_t key;
        uint64_t flags;
        int selected;
        double top; // of the view afterwards; < 0: the selected row is merely in view
    };
    // Twenty rows show: a page is nineteen, and the selected row keeps its place on screen.
    const Case cases[] = {
        {"Page Down", KeyCodes::kPageDown, 0, 54, 607.5 + 19 * 20},
        {"Page Up", KeyCodes::kPageUp, 0, 35, 607.5},
        {"End", KeyCodes::kEnd, 0, 99999, 2000000 - 400},
        {"Page Down at the end", KeyCodes::kPageDown, 0, 99999, 2000000 - 400},
        {"Page Up from the end", KeyCodes::kPageUp, 0, 99980, 2000000 - 400 - 19 * 20},
        {"Home", KeyCodes::kHome, 0, 0, 0},
        {"Page Up at the start", KeyCodes::kPageUp, 0, 0, 0},
        {"Ctrl+End", KeyCodes::kEnd, Event::kCommandFlag, 99999, 2000000 - 400},
        {"Ctrl+Home", KeyCodes::kHome, Event::kCommandFlag, 0, 0},
        {"Down", KeyCodes::kDownArrow, 0, 1, 0},
    };
    // The cases form a chain: each starts from the selection and scroll position the one before
    // left, so their order matters. Page Down takes 35 to 35 + 19 = 54 and the top to 987.5; Page
    // Up brings both back.
    for (const Case& c : cases) {
        headless().pressKey(c.key, {}, c.flags);
        EXPECT_EQ(table_->selectedRow(), c.selected) << c.what;
        EXPECT_EQ(top(), c.top) << c.what;
        EXPECT_TRUE(table_->visibleRect().contains(table_->rectOfRow(c.selected))) << c.what;
    }
    // Shift extends from the anchor.
    table_->setAllowsMultipleSelection(true);
    // The last case left row 1 selected as the anchor; a page of nineteen rows ends at row 20.
    headless().pressKey(KeyCodes::kPageDown, {}, Event::kShiftFlag);
    EXPECT_EQ(table_->selectedRowIndexes(), IndexSet::withRange(1, 20));
}

} // namespace
} // namespace ui
