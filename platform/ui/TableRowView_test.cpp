/*
 * Checks how a row view's state decides which drawing steps run and which background style its
 * cells take. One test overrides the steps so that they log their names, which makes their order
 * readable without looking at pixels; the other uses the standard row view with one cell and
 * counts strokes on a recording canvas. Both put a GraphicsContext in scope before they call
 * drawRect.
 */
#include "platform/ui/TableRowView.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

// A row view that paints nothing of the standard look, as the product's lists' row views do.
class QuietRowView : public TableRowView {
public:
    using TableRowView::TableRowView;
    void drawBackgroundInRect(const Rect&) override { log.push_back("background"); }
    void drawSelectionInRect(const Rect&) override { log.push_back("selection"); }
    // Logs first, then passes the call on, so that the base class still keeps the state that
    // isFloating returns.
    void setFloating(bool floating) override {
        log.push_back(floating ? "float" : "land");
        TableRowView::setFloating(floating);
    }
    std::vector<std::string> log;
};

TEST(TableRowViewTest, DrawingStepsFollowTheRowsState) {
    QuietRowView row(Rect(0, 0, 200, 24));
    RecordingCanvas canvas;
    GraphicsContext context(canvas, true);
    GraphicsContext::Scope scope(context);
    row.drawRect(row.bounds());
    EXPECT_EQ(row.log, std::vector<std::string>{"background"});
    row.log.clear();
    row.setSelected(true);
    row.drawRect(row.bounds());
    EXPECT_EQ(row.log, (std::vector<std::string>{"background", "selection"}));
    row.log.clear();
    // The row is still selected here, so the missing step comes from the style alone.
    row.setSelectionHighlightStyle(TableViewSelectionHighlightStyle::None);
    row.drawRect(row.bounds());
    EXPECT_EQ(row.log, std::vector<std::string>{"background"});
    row.setFloating(true);
    EXPECT_TRUE(row.isFloating());
    EXPECT_EQ(row.log.back(), "float");
}

TEST(TableRowViewTest, SelectedEmphasizedRowsEmphasizeTheirCells) {
    TableRowView row(Rect(0, 0, 200, 24));
    auto cell = std::make_shared<TableCellView>(Rect(0, 0, 200, 24));
    // The cell list and the subviews are separate: one serves lookup by column, the other the view
    // tree, and the table fills both.
    row.cells().push_back(cell);
    row.addSubview(cell);
    row.setSelected(true);
    // Selected without emphasized leaves the cell Normal; both flags are needed.
    EXPECT_EQ(cell->backgroundStyle(), BackgroundStyle::Normal);
    row.setEmphasized(true);
    EXPECT_EQ(row.interiorBackgroundStyle(), BackgroundStyle::Emphasized);
    EXPECT_EQ(cell->backgroundStyle(), BackgroundStyle::Emphasized);
    row.setSelected(false);
    EXPECT_EQ(cell->backgroundStyle(), BackgroundStyle::Normal);
    EXPECT_EQ(row.viewAtColumn(0), cell.get());
    EXPECT_EQ(row.viewAtColumn(1), nullptr);
    // The standard drop feedback: an outline for a drop on the row.
    RecordingCanvas canvas;
    GraphicsContext context(canvas, true);
    GraphicsContext::Scope scope(context);
    row.setTargetForDropOperation(true);
    row.drawRect(row.bounds());
    EXPECT_EQ(canvas.operations(RecordingCanvas::Operation::Kind::Stroke).size(), 1u);
}

} // namespace
} // namespace ui
