/*
 * Tests several small controls, each at the place where its effect shows: layer animations,
 * recorded drawing, rendered pixels, the window's field editor or selection reports. Recorded
 * operations show which drawing calls are made; the Cairo tests show what they add up to on the
 * surface, such as a mask's orientation or how a colour blends. Time passes only when a test
 * advances the fixture's clock, so animation values and the gaps between clicks are exact.
 */
#include "app/controls/OVBlinkAnimation.h"
#include "app/controls/OVChildWindow.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVCustomTextSegment.h"
#include "app/controls/OVEditableRowView.h"
#include "app/controls/OVEditableTableView.h"
#include "app/controls/OVGradientTextField.h"
#include "app/controls/testsupport/RecordedDrawing.h"

#include "platform/ui/Animation.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/Font.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using controls::test::recordDrawing;

class OVSmallViewsTest : public ui::test::UiTest {};

TEST_F(OVSmallViewsTest, BlinkFadesOutAndBackTwiceOverOnePointTwoSeconds) {
    ui::View plain({0, 0, 10, 10});
    OVBlinkAnimation::blink(plain, 2);
    EXPECT_EQ(plain.layer(), nullptr) << "a view without a layer does not blink";

    ui::View hint({0, 0, 10, 10});
    hint.setWantsLayer(true);
    OVBlinkAnimation::blink(hint, 2);
    ASSERT_NE(hint.layer()->animationForKey("opacity"), nullptr);
    // Two blinks of 0.6 seconds each, 0.3 out and 0.3 back.
    EXPECT_DOUBLE_EQ(hint.layer()->animationForKey("opacity")->activeDuration(), 1.2);

    // Reads the presentation value, which moves with the running animation, rather than the
    // layer's own opacity.
    auto opacity = [&] { return std::get<double>(hint.layer()->presentationValueForKeyPath("opacity")); };
    const double expected[] = {0.0, 1.0, 0.0, 1.0}; // at 0.3, 0.6, 0.9 and 1.2 s
    for (double e : expected) {
        clock_->advance(0.3);
        EXPECT_NEAR(opacity(), e, 1e-6);
    }
    // Now 1.3 seconds in, past the end: the layer shows its own opacity again, so the comparison
    // can be exact.
    clock_->advance(0.1);
    EXPECT_EQ(opacity(), 1.0);
}

TEST_F(OVSmallViewsTest, GradientTextShowsTheGradientThroughTheTextOnly) {
    OVGradientTextField field({0, 0, 200, 60});
    EXPECT_TRUE(recordDrawing(field, Kind::Gradient).empty()) << "an empty string draws nothing";

    ui::TextAttributes large;
    large.font = ui::Font::systemFont(30);
    // Underscores have ink only near the bottom, so a mask drawn upside down would show up in the
    // pixel counts below.
    field.setAttributedStringValue(ui::AttributedString("____", large));
    const ui::Rect text = field.textRect();
    // The text rectangle is centred in the field: half of 200 and half of 60.
    EXPECT_DOUBLE_EQ(text.midX(), 100);
    EXPECT_DOUBLE_EQ(text.midY(), 30);
    auto masks = recordDrawing(field, Kind::ClipMask);
    ASSERT_EQ(masks.size(), 1u);
    // The mask spans the whole field, while the gradient below runs only across the text, so even
    // a short text shows all its colours.
    EXPECT_EQ(masks[0].rect, field.bounds());
    auto gradients = recordDrawing(field, Kind::Gradient);
    ASSERT_EQ(gradients.size(), 1u);
    EXPECT_EQ(gradients[0].stops, (std::vector<ui::Gradient::Stop>{
                                      {ui::Color::blue(), 0}, {ui::Color::green(), 0.5}, {ui::Color::yellow(), 1}}));
    EXPECT_DOUBLE_EQ(gradients[0].start.x, text.minX());
    EXPECT_DOUBLE_EQ(gradients[0].end.x, text.maxX());
    EXPECT_TRUE(recordDrawing(field, Kind::Text).empty()) << "the text itself only shapes the mask";

    // Rendered, the underscores' ink is in the lower half of the text: the mask is upright, and nothing shows
    // outside the text rectangle.
    ui::CairoCanvas canvas({200, 60});
    {
        ui::GraphicsContext context(canvas, false);
        ui::GraphicsContext::Scope scope(context);
        // Maps y to 60 - y, since the canvas counts rows downwards and the view is drawn with y
        // pointing up.
        canvas.setTransform({1, 0, 0, -1, 0, 60});
        field.drawRect(field.bounds());
    }
    int upper = 0, lower = 0, outside = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 200; ++x) {
            // Leaves out empty pixels and faint antialiased edges.
            if (canvas.pixelAt(x, y).alphaComponent() < 0.5) {
                continue;
            }
            // The height of the pixel's centre with y pointing up: row 0 gives 59.5 and row 59
            // gives 0.5.
            const double yUp = 60 - y - 0.5;
            if (!text.contains({x + 0.5, yUp})) {
                ++outside;
            } else {
                ++(yUp < text.midY() ? lower : upper);
            }
        }
    }
    // Without this lower bound, a field that drew nothing would pass the two zero checks below.
    EXPECT_GT(lower, 20);
    EXPECT_EQ(upper, 0);
    EXPECT_EQ(outside, 0);
}

// A button with a clear or translucent background paints over what lies below instead of cutting a hole into the
// window.
TEST_F(OVSmallViewsTest, ACustomButtonsBackgroundIsPaintedOverWhatLiesBelow) {
    for (const double alpha : {0.0, 0.5}) {
        SCOPED_TRACE(alpha);
        OVCustomButton button({0, 0, 80, 24});
        button.setBackgroundColor(ui::Color::blue().withAlphaComponent(alpha));
        ui::CairoCanvas canvas({80, 24});
        {
            ui::GraphicsContext context(canvas, false);
            ui::GraphicsContext::Scope scope(context);
            // An opaque backdrop, so that any loss of alpha comes from the button.
            ui::Color::red().setFill();
            ui::GraphicsContext::rectFill({0, 0, 80, 24});
            button.drawRect(button.bounds());
        }
        const ui::Color middle = canvas.pixelAt(40, 12);
        // Blending half-transparent blue over opaque red keeps alpha at 0.5 + 0.5 = 1 and leaves
        // about half the red; replacing the pixels would leave alpha 0.5.
        EXPECT_DOUBLE_EQ(middle.alphaComponent(), 1.0);
        EXPECT_GT(middle.redComponent(), 0.4);
    }
}

TEST_F(OVSmallViewsTest, ChildWindowGivesItsSegmentsOneEditorOfItsOwn) {
    OVChildWindow window(ui::Rect(0, 0, 200, 100), ui::Window::kTitled);
    // The window can take keyboard input for its segments without becoming the main window.
    EXPECT_TRUE(window.canBecomeKeyWindow());
    EXPECT_FALSE(window.canBecomeMainWindow());

    OVCustomTextSegment first, second;
    ui::TextField other;
    auto editor = window.fieldEditor(true, &first);
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(dynamic_cast<OVOTPFieldEditor*>(editor.get()), nullptr);
    // Both segments share one editor object, so its settings are checked only once.
    EXPECT_EQ(window.fieldEditor(true, &second), editor);
    EXPECT_TRUE(editor->isFieldEditor());
    EXPECT_EQ(editor->focusRingType(), ui::FocusRingType::None);
    EXPECT_EQ(editor->textContainerInset(), ui::Size(0, 6));
    EXPECT_EQ(editor->insertionPointColor(), ui::Color::whiteColor());
    // An ordinary text field must not receive the segments' editor, with its inset and caret
    // colour.
    EXPECT_NE(window.fieldEditor(true, &other), editor);
}

TEST(OVEditableRowViewTest, SelectionIsARoundedPlateInsetSeventeenPoints) {
    OVEditableRowView row({0, 0, 300, 40});
    ui::RecordingCanvas canvas;
    ui::GraphicsContext context(canvas, true);
    ui::GraphicsContext::Scope scope(context);
    row.drawSelectionInRect(row.bounds());
    auto fills = canvas.operations(Kind::Fill);
    ASSERT_EQ(fills.size(), 1u);
    // 17 points come off each side: 300 - 34 = 266. The height is left whole.
    EXPECT_EQ(fills[0].path, ui::BezierPath::roundedRect({17, 0, 266, 40}, 6, 6));
    EXPECT_EQ(fills[0].paint.color, ui::Color::rgb(46.0 / 256, 49.0 / 256, 56.0 / 256));

    // The canvas is reused; without clearing it the first fill would still be listed.
    canvas.clear();
    row.setSelectionHighlightStyle(ui::TableViewSelectionHighlightStyle::None);
    row.drawSelectionInRect(row.bounds());
    EXPECT_TRUE(canvas.operations().empty());
}

// Serves the table as both data source and delegate, and counts only the reports that come without
// an object.
class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    int numberOfRowsInTableView(ui::TableView&) override { return 2; }
    std::shared_ptr<ui::View> tableViewViewForTableColumn(ui::TableView&, ui::TableColumn*, int) override {
        return std::make_shared<ui::View>();
    }
    // The table's own reports carry it as object; the click reports carry none.
    void tableViewSelectionDidChange(const Notification& n) override { changes += n.object == nullptr; }
    int changes = 0;
};

TEST_F(OVSmallViewsTest, EveryClickOnARowReportsASelectionChange) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 200), ui::Window::kTitled);
    auto table = std::make_shared<OVEditableTableView>(ui::Rect(0, 0, 300, 200));
    table->addTableColumn(std::make_shared<ui::TableColumn>("name"));
    Rows rows;
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    window->contentView()->addSubview(table);
    window->makeKeyAndOrderFront();
    table->reloadData();
    ui::TextField field;
    // A text field inside the table may take focus even when no event is given.
    EXPECT_TRUE(table->validateProposedFirstResponder(field, nullptr));

    // The middle of the first row, converted to window coordinates, which is what the null view
    // stands for.
    const ui::Point firstRow = table->convertPointToView({50, table->rowHeight() / 2}, nullptr);
    headless().click(*window, firstRow);
    EXPECT_EQ(rows.changes, 1);
    // Separates the clicks in time so that the next one is not taken as the second half of a
    // double click.
    clock_->advance(1);
    headless().click(*window, firstRow); // already selected: still reported
    EXPECT_EQ(rows.changes, 2);
    clock_->advance(1);
    headless().click(*window, table->convertPointToView({50, 190}, nullptr)); // below the last row
    EXPECT_EQ(rows.changes, 2);
}

} // namespace
