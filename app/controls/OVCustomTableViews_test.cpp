/*
 * Exercises the list controls in two ways: by sending headless mouse and key events to a window,
 * and by recording what a view paints and comparing the fills. The first fixture builds a table
 * whose rows alternate between column cells and plain cells, so that each test can see which kind
 * of cell was touched. The second places single cells in a window for pointer tests, while its
 * drawing tests use cells and rows that stand alone. Each test sets its state first, then triggers
 * the event or drawing, then reads the result.
 */
#include "app/controls/OVColumnTableCellView.h"
#include "app/controls/OVCustomRowView.h"
#include "app/controls/OVCustomTableCellView.h"
#include "app/controls/OVCustomTableDelegate.h"
#include "app/controls/OVCustomTableView.h"
#include "app/controls/OVGroupRowView.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/controls/OVSharedColors.h"
#include "app/controls/testsupport/RecordedDrawing.h"
#include "platform/system/PlatformVersion.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using State = OVRowViewState;

// Rows 0–4; even rows hold column cells, odd rows plain cells.
struct Rows : ui::TableViewDataSource, ui::TableViewDelegate {
    int numberOfRowsInTableView(ui::TableView&) override { return 5; }
    std::shared_ptr<ui::View> tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn*, int row) override {
        return table.makeViewWithIdentifier(row % 2 == 0 ? "column" : "plain", this);
    }
};

// Serves as data source, table delegate and custom delegate in one object. It records the key
// codes it receives, and `feedback` can be flipped in the middle of a test to change its answer.
struct CustomRows : Rows, OVCustomTableDelegate {
    std::shared_ptr<ui::Menu> customTableMenu(const ui::Event&) override {
        return std::make_shared<ui::Menu>("Row menu");
    }
    void customTableKeyDown(const ui::Event& event) override { keys.push_back(event.keyCode()); }
    bool customTableShowsDropFeedback() override { return feedback; }
    std::vector<uint16_t> keys;
    bool feedback = false;
};

// Holds a table in the lower 150 points of a window and a text field above it, which gives the
// focus somewhere to go when it leaves the table.
class OVCustomTableViewTest : public ui::test::UiTest {
protected:
    void setUpTable(ui::TableViewDelegate* delegate, ui::TableViewDataSource* source) {
        window_ = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 200), ui::Window::kTitled);
        window_->makeKeyAndOrderFront();
        auto scroll = std::make_shared<ui::ScrollView>(ui::Rect(0, 0, 300, 150));
        table_ = std::make_shared<OVCustomTableView>(ui::Rect(0, 0, 300, 150));
        table_->addTableColumn(std::make_shared<ui::TableColumn>("name"));
        table_->setRowHeight(20);
        table_->setAllowsMultipleSelection(true);
        // Both factories are registered before the data source and delegate are set, so the
        // identifiers that the rows ask for are known by the time a cell is wanted.
        table_->registerViewFactory("column", [] { return std::make_shared<OVColumnTableCellView>(); });
        table_->registerViewFactory("plain", [] { return std::make_shared<ui::TableCellView>(); });
        // Gives the table a menu of its own, so that an empty result or "Row menu" proves that
        // this one was passed over.
        table_->setMenu(std::make_shared<ui::Menu>("Table's own"));
        scroll->setDocumentView(table_);
        window_->contentView()->addSubview(scroll);
        other_ = std::make_shared<ui::TextField>(ui::Rect(0, 160, 100, 20));
        window_->contentView()->addSubview(other_);
        table_->setDataSource(source);
        table_->setDelegate(delegate);
    }
    // Detaches the table from the row objects while they still exist. The check covers a test that
    // ends before its table was made.
    void TearDown() override {
        if (table_) {
            table_->setDataSource(nullptr);
            table_->setDelegate(nullptr);
        }
        UiTest::TearDown();
    }
    // Collects the titles of the menus that would open, in order, instead of opening them. The
    // presenter works only within this scope, so the click has to happen before the return. An
    // empty result means that no menu was offered.
    std::vector<std::string> menusShownByRightClick() {
        std::vector<std::string> shown;
        ui::TableView::ScopedContextMenuPresenter presenter([&](const std::shared_ptr<ui::Menu>& menu, const ui::Event&,
                                                                ui::View&) { shown.push_back(menu->title()); });
        ui::Rect row = table_->rectOfRow(1);
        headless().click(*window_, table_->convertPointToView(row.center(), nullptr), 1);
        return shown;
    }
    // Works only for rows 0, 2 and 4 whose cell already exists: the reference cast throws for the
    // plain cells of odd rows.
    State stateOf(int row) { return dynamic_cast<OVColumnTableCellView&>(*table_->viewAtColumn(0, row, false)).state; }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<OVCustomTableView> table_;
    std::shared_ptr<ui::TextField> other_;
    // Outlive the table's last reload in TearDown.
    Rows rows_;
    CustomRows customRows_;
};

TEST_F(OVCustomTableViewTest, WithoutTheCustomDelegateNoMenuAndTheBaseFeedback) {
    setUpTable(&rows_, &rows_);
    EXPECT_TRUE(menusShownByRightClick().empty()) << "the table's own menu is never used";
    // Gap is set only to show that the setter has no effect: the answer is still the base style,
    // Regular.
    table_->setDraggingDestinationFeedbackStyle(ui::TableView::DraggingDestinationFeedbackStyle::Gap);
    EXPECT_EQ(table_->draggingDestinationFeedbackStyle(), ui::TableView::DraggingDestinationFeedbackStyle::Regular);
}

TEST_F(OVCustomTableViewTest, TheCustomDelegateGivesTheMenuSeesKeysFirstAndSwitchesFeedback) {
    CustomRows& rows = customRows_;
    setUpTable(&rows, &rows);
    EXPECT_EQ(menusShownByRightClick(), std::vector<std::string>{"Row menu"});
    EXPECT_EQ(table_->draggingDestinationFeedbackStyle(), ui::TableView::DraggingDestinationFeedbackStyle::None);
    // The same table now answers differently without being set up again, because it asks the
    // delegate each time.
    rows.feedback = true;
    EXPECT_EQ(table_->draggingDestinationFeedbackStyle(), ui::TableView::DraggingDestinationFeedbackStyle::Regular);
    // Starts at row 1, so a handled down arrow must end at row 2. If the key press stopped at the
    // delegate, the selection would stay at 1.
    table_->selectRowIndexes(ui::IndexSet{1}, false);
    window_->makeFirstResponder(table_.get());
    headless().pressKey(ui::KeyCodes::kDownArrow);
    EXPECT_EQ(rows.keys, std::vector<uint16_t>{ui::KeyCodes::kDownArrow});
    EXPECT_EQ(table_->selectedRowIndexes(), ui::IndexSet{2}) << "the table still handles the key";
}

TEST_F(OVCustomTableViewTest, FocusMarksOnlyTheSelectedColumnCells) {
    setUpTable(&rows_, &rows_);
    // Selects before taking the focus, because the marking happens at the moment the focus
    // changes. Rows 0 and 2 are selected column cells, row 1 is selected but plain, and row 4 is a
    // column cell left out of the selection.
    table_->selectRowIndexes(ui::IndexSet{0, 1, 2}, false);
    window_->makeFirstResponder(table_.get());
    EXPECT_EQ(stateOf(0), State::ovRowViewStateActive);
    EXPECT_EQ(stateOf(2), State::ovRowViewStateActive);
    EXPECT_EQ(stateOf(4), State::ovRowViewStateNormal) << "not selected";
    // Confirms that the selection really held a cell of another type, which the marking has to
    // step over to reach row 2.
    EXPECT_EQ(dynamic_cast<OVColumnTableCellView*>(table_->viewAtColumn(0, 1, false)), nullptr);
    window_->makeFirstResponder(other_.get());
    EXPECT_EQ(stateOf(0), State::ovRowViewStateDeActive);
    EXPECT_EQ(stateOf(2), State::ovRowViewStateDeActive);
    EXPECT_EQ(stateOf(4), State::ovRowViewStateNormal);
}

class OVCustomTableCellViewTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 200), ui::Window::kTitled);
        window_->makeKeyAndOrderFront();
    }
    // Drops any system version a test has pretended to run on, so that it can't leak into later
    // tests.
    void TearDown() override {
        sys::PlatformVersion::setOverride(std::nullopt);
        UiTest::TearDown();
    }
    // As in a list, the cell sits at the origin of its row (its tracking follows its frame).
    std::shared_ptr<OVCustomTableCellView> makeCell(ui::Rect rowFrame) {
        auto row = std::make_shared<ui::View>(rowFrame);
        auto cell = std::make_shared<OVCustomTableCellView>(ui::Rect({0, 0}, rowFrame.size));
        row->addSubview(cell);
        window_->contentView()->addSubview(row);
        // Asked for once the row is in the window, so that the tracking area matches the cell's
        // final place before the pointer moves.
        cell->updateTrackingAreas();
        return cell;
    }
    // The cell's own frame starts at the origin, so the aim comes from its row: a row at y 50 with
    // height 40 is hit at (150, 70).
    void pointAt(const ui::View& view) { headless().moveMouse(*window_, view.superview()->frame().center()); }
    // The rows used here end at y 90 at the latest, so a point at y 190 lies outside them all.
    void pointAway() { headless().moveMouse(*window_, {290, 190}); }

    std::shared_ptr<ui::Window> window_;
};

TEST_F(OVCustomTableCellViewTest, EachStatePaintsItsFillTextImageSeparatorAndTick) {
    struct Case {
        State state;
        ui::Color fill;
        ui::Color text;
        const char* image;
        bool separatorHidden;
        bool tickHidden;
    };
    // "Rock" becomes "rock" before the suffix is added, and only the highlight state uses the
    // hover image. Active and inactive differ in the tick alone.
    const Case cases[] = {
        {State::ovRowViewStateNormal, themeColor2A2D33(), themeColorC3C9D3(), "rock_normal", false, true},
        {State::ovRowViewStateHighlight, themeColor2B3A52(), themeColorFFFFFF(), "rock_hover", true, true},
        {State::ovRowViewStateActive, themeColor2154A6(), themeColorFFFFFF(), "rock_normal", true, false},
        {State::ovRowViewStateDeActive, themeColor2154A6(), themeColorFFFFFF(), "rock_normal", true, true},
    };
    OVCustomTableCellView cell({0, 0, 200, 30});
    cell.cornerRadius = 4;
    cell.imageName = "Rock";
    cell.horizontalSeparator = std::make_shared<OVHorizontalOnePixelLine>();
    cell.selectionTickImageView = std::make_shared<ui::ImageView>();
    auto label = ui::TextField::labelWithString("Rock");
    cell.setTextField(label);
    // One cell goes through all the states in turn, so a value left over from the previous state
    // would show up as a failure.
    for (const Case& c : cases) {
        cell.setState(c.state);
        auto fills = controls::test::recordDrawing(cell, Kind::Fill);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].paint.color, c.fill);
        EXPECT_EQ(fills[0].path.bounds(), cell.bounds());
        EXPECT_EQ(label->textColor(), c.text);
        EXPECT_EQ(cell.stateImageName(), c.image);
        EXPECT_EQ(cell.horizontalSeparator->isHidden(), c.separatorHidden);
        EXPECT_EQ(cell.selectionTickImageView->isHidden(), c.tickHidden);
    }
    // Goes back to the resting state, the only one of the four that shows the separator, so that
    // the flag alone can be what hides it.
    cell.setState(State::ovRowViewStateNormal);
    cell.shouldHideSeparator = true;
    // `shouldHideSeparator` is a plain field and setting it triggers nothing, so the cell is drawn
    // before the separator is checked.
    controls::test::recordDrawing(cell);
    EXPECT_TRUE(cell.horizontalSeparator->isHidden());
    // The default name is used as it stands.
    cell.imageName.reset();
    // The capital letter survives here, unlike in "rock_normal" above, but the state suffix is
    // still added.
    cell.defaultImageName = "Rock";
    EXPECT_EQ(cell.stateImageName(), "Rock_normal");
    cell.defaultImageName.reset();
    EXPECT_EQ(cell.stateImageName(), std::nullopt);
}

TEST_F(OVCustomTableCellViewTest, ThePointerHighlightsEveryStateButActive) {
    auto active = makeCell({0, 0, 300, 40});
    auto inactive = makeCell({0, 50, 300, 40});
    active->setState(State::ovRowViewStateActive);
    inactive->setState(State::ovRowViewStateDeActive);
    pointAt(*active);
    EXPECT_EQ(active->state(), State::ovRowViewStateActive);
    // Moving on makes the pointer leave the active cell as well as enter the other, so this checks
    // that neither entering nor leaving disturbs the active state.
    pointAt(*inactive);
    EXPECT_EQ(active->state(), State::ovRowViewStateActive);
    EXPECT_EQ(inactive->state(), State::ovRowViewStateHighlight);
    EXPECT_EQ(OVCustomTableCellView::lastHighlightedCell(), inactive);
    pointAway();
    // Leaving returns the cell to normal, not to the inactive state it had before the pointer
    // came.
    EXPECT_EQ(inactive->state(), State::ovRowViewStateNormal);
    // Reuse brings the cell back to rest; the last highlighted cell is not kept alive.
    active->prepareForReuse();
    EXPECT_EQ(active->state(), State::ovRowViewStateNormal);
    // Takes the row out of the window and the cell out of its row before dropping the test's own
    // pointer, so that no owner is left to keep the cell alive.
    inactive->superview()->removeFromSuperview();
    inactive->removeFromSuperview();
    inactive.reset();
    EXPECT_EQ(OVCustomTableCellView::lastHighlightedCell(), nullptr);
}

TEST_F(OVCustomTableCellViewTest, OnOlderSystemsEnteringACellClearsAHighlightWhoseExitWasLost) {
    auto first = makeCell({0, 0, 300, 40});
    auto second = makeCell({0, 50, 300, 40});
    // One version on each side of the limit at 12: under 11, entering the second cell resets the
    // first to normal; under 26 the first stays highlighted.
    for (int64_t major : {11, 26}) {
        sys::PlatformVersion::setOverride(sys::PlatformVersion::Version{major, 0, 0});
        // Sets the highlight directly, without the pointer ever being over the cell, so no exit
        // event will come to clear it.
        first->setState(State::ovRowViewStateHighlight);
        pointAt(*second);
        EXPECT_EQ(first->state(), major < 12 ? State::ovRowViewStateNormal : State::ovRowViewStateHighlight) << major;
        // Moves off the second cell, so that the next round enters it afresh.
        pointAway();
    }
}

TEST_F(OVCustomTableCellViewTest, FloatingGroupRowsHideTheCollapseButtonForGoodAndRowsPaintNoSystemLook) {
    for (bool hides : {true, false}) {
        OVCustomRowView row({0, 0, 300, 20});
        row.enableCollapseHideBehaviour = hides;
        auto group = std::make_shared<OVGroupRowView>(row.bounds());
        group->collapseButton = std::make_shared<ui::Button>();
        row.addSubview(group);
        row.setFloating(true);
        // Floating has already ended when the button is checked, so a hidden button shows that the
        // row doesn't bring it back. With the behaviour switched off, the button stays visible
        // throughout.
        row.setFloating(false);
        EXPECT_EQ(group->collapseButton->isHidden(), hides);
    }
    OVCustomRowView row({0, 0, 300, 20});
    row.setSelected(true);
    // A selected row with default settings must record no fill at all, which rules out a system
    // selection colour.
    EXPECT_TRUE(controls::test::recordDrawing(row, Kind::Fill).empty());
    row.drawsBackground = false;
    auto fills = controls::test::recordDrawing(row, Kind::Fill);
    // Without this check, an empty list would let the loop below pass without comparing anything.
    ASSERT_FALSE(fills.empty());
    for (const auto& fill : fills) {
        EXPECT_EQ(fill.paint.color, ui::Color::clear());
    }
    // A group row paints its colour or nothing, and swallows clicks.
    OVGroupRowView group({0, 0, 300, 20});
    // `at(0)` throws if nothing was painted, so a missing fill fails the test.
    EXPECT_EQ(controls::test::recordDrawing(group, Kind::Fill).at(0).paint.color, themeColor2A2D33());
    group.drawsBackground = false;
    EXPECT_EQ(controls::test::recordDrawing(group, Kind::Fill).at(0).paint.color, ui::Color::clear());
}

} // namespace
