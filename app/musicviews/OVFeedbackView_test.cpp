/*
 * Drives a hint view through a drag zone and through its own mouse handlers, and checks its text,
 * its flags and what it paints. The fixture puts both views in one window and hands the hint to
 * the zone, so a drag session moved over the zone has to switch the hint on and its end has to
 * switch it off. Painting is judged from recorded canvas operations instead of pixels. The last
 * two tests need no window: they build a view alone, record its drawing and check colours and path
 * geometry.
 */
#include "app/musicviews/OVFeedbackView.h"
#include "app/musicviews/OVQueueArrowView.h"

#include "app/controls/OVDragAndDropView.h"
#include "app/controls/testsupport/RecordedDrawing.h"

#include "platform/ui/DraggingSession.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PasteboardItem.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using controls::test::recordDrawing;

class OVFeedbackViewTest : public ui::test::UiTest {
protected:
    // The label becomes both a subview and the hint's text field before setUpFeedbackText runs,
    // because the first test expects that call to have filled and hidden this very label. The zone
    // gets the hint before either view enters the window.
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<ui::Window>(ui::Rect(100, 100, 400, 200), ui::Window::kTitled);
        zone_ = std::make_shared<OVDragAndDropView>(ui::Rect(0, 0, 400, 200));
        zone_->registerForDraggedTypes({ui::Pasteboard::kFilenamesType});
        hint_ = std::make_shared<OVFeedbackView>(ui::Rect(50, 80, 300, 40));
        text_ = ui::TextField::labelWithString({});
        text_->setFrame({20, 10, 260, 20});
        hint_->addSubview(text_);
        hint_->setTextField(text_);
        hint_->setUpFeedbackText();
        zone_->setFeedbackView(hint_);
        window_->contentView()->addSubview(zone_);
        window_->contentView()->addSubview(hint_);
        window_->makeKeyAndOrderFront();
        window_->displayIfNeeded();
    }

    // (150, 20) is the middle of the 300 by 40 hint, converted to window coordinates by the null
    // view.
    ui::Point inHint() { return hint_->convertPointToView({150, 20}, nullptr); }
    // Same x, but y 100 lies past the hint's height of 40, so the point misses it.
    ui::Point outside() { return hint_->convertPointToView({150, 100}, nullptr); }
    // Records a fresh drawing at every call, so it tells the state at that moment. The empty check
    // comes first because a hidden capsule may leave no fill to index.
    bool capsuleDrawn() {
        auto fills = recordDrawing(*hint_, Kind::Fill);
        return !fills.empty() && fills[0].paint.color == OVFeedbackView::kCapsuleFill;
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<OVDragAndDropView> zone_;
    std::shared_ptr<OVFeedbackView> hint_;
    std::shared_ptr<ui::TextField> text_;
};

TEST_F(OVFeedbackViewTest, TheHintIsSetUpHiddenAndHoverDoesNothingWhileOff) {
    EXPECT_TRUE(text_->isHidden());
    EXPECT_EQ(text_->stringValue(), "Songs will be added to \"Up next\" list");
    // Starting outside makes the second move cross the hint's edge, which is what would count as
    // entering it.
    headless().moveMouse(*window_, outside());
    headless().moveMouse(*window_, inHint());
    EXPECT_TRUE(text_->isHidden());
    EXPECT_FALSE(hint_->shouldDrawFeedback());
    EXPECT_FALSE(hint_->trackingArea());
    EXPECT_FALSE(capsuleDrawn());
}

TEST_F(OVFeedbackViewTest, ADragLightsItAndThePointerTogglesItWhileOn) {
    auto pasteboard = std::make_shared<ui::Pasteboard>("hint-test");
    pasteboard->setFilenames({"/music/a.flac"});
    // The session carries file names, the type the zone registered for in SetUp. The point (20,
    // 20) is inside the zone but clear of the hint, which starts at (50, 80), so it is the zone
    // that has to light it.
    ui::DraggingSession session(*window_, nullptr, pasteboard, ui::kDragOperationCopy);
    session.moveTo(zone_->convertPointToView({20, 20}, nullptr));
    EXPECT_TRUE(hint_->shouldShowFeedback());
    EXPECT_FALSE(text_->isHidden());
    EXPECT_TRUE(capsuleDrawn());
    ASSERT_TRUE(hint_->trackingArea());
    // A copy of the rectangle, taken before the resize below, to compare with afterwards.
    const ui::Rect first = hint_->trackingArea()->rect();

    // While on, leaving the hint hides text and capsule; coming back shows both.
    ui::Event exit = ui::Event::mouseEvent(ui::Event::Type::MouseExited, outside(), window_->windowNumber());
    // The handlers are called directly, and the same exit event also goes to mouseEntered: the
    // outcome has to follow from the handler called, not from the event's type or place.
    hint_->mouseExited(exit);
    EXPECT_TRUE(text_->isHidden());
    EXPECT_FALSE(capsuleDrawn());
    hint_->mouseEntered(exit);
    EXPECT_FALSE(text_->isHidden());
    EXPECT_TRUE(capsuleDrawn());

    // A resize keeps the one area as it was made.
    hint_->setFrameSize({200, 30});
    // An area rebuilt from the new 200 by 30 size would differ from the saved rectangle, and one
    // added again would make the count 2.
    hint_->updateTrackingAreas();
    EXPECT_EQ(hint_->trackingArea()->rect(), first);
    EXPECT_EQ(std::count(hint_->trackingAreas().begin(), hint_->trackingAreas().end(), hint_->trackingArea()), 1);

    session.endAt(zone_->convertPointToView({20, 20}, nullptr));
    EXPECT_FALSE(hint_->shouldShowFeedback());
    EXPECT_TRUE(text_->isHidden());
    EXPECT_FALSE(capsuleDrawn());
}

TEST(OVFeedbackViewDrawingTest, TheCapsuleIsRoundedByHalfTheHeightAndStroked) {
    OVFeedbackView hint({0, 0, 300, 40});
    hint.setShouldDrawFeedback(true);
    auto ops = recordDrawing(hint);
    // Stops the test here if there are fewer than two operations, since both are indexed below.
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops[0].kind, Kind::Fill);
    // Height 40 gives a corner radius of 40 / 2 = 20. The fill has to come before the stroke, or
    // it would paint over the inner half of the 3 wide outline.
    EXPECT_EQ(ops[0].path, ui::BezierPath::roundedRect({0, 0, 300, 40}, 20, 20));
    EXPECT_EQ(ops[1].kind, Kind::Stroke);
    EXPECT_EQ(ops[1].paint.color, OVFeedbackView::kCapsuleStroke);
    EXPECT_EQ(ops[1].path.lineWidth(), 3.0);
}

TEST(OVQueueArrowViewTest, ADownwardPointerNearTheRightEdgeInItsOneColour) {
    OVQueueArrowView arrow({0, 0, 200, 100});
    EXPECT_TRUE(arrow.mouseDownCanMoveWindow());
    for (const auto& op : recordDrawing(arrow)) {
        if (op.kind == Kind::Fill || op.kind == Kind::Stroke) {
            EXPECT_EQ(op.paint.color.alphaComponent(), 0.0); // nothing visible in the clear colour
        }
    }

    const ui::Color blue = ui::Color::rgb(0.1, 0.2, 0.5);
    arrow.setBackgroundColor(blue);
    // The view is drawn twice, once for each kind of operation, and has to give one stroke and one
    // fill.
    auto strokes = recordDrawing(arrow, Kind::Stroke);
    auto fills = recordDrawing(arrow, Kind::Fill);
    ASSERT_EQ(strokes.size(), 1u);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(strokes[0].paint.color, blue);
    EXPECT_EQ(fills[0].paint.color, blue);
    EXPECT_EQ(strokes[0].path.lineWidth(), 5.0);
    EXPECT_EQ(strokes[0].path.lineJoinStyle(), ui::BezierPath::LineJoin::Round);
    EXPECT_EQ(strokes[0].path.lineCapStyle(), ui::BezierPath::LineCap::Round);
    // The inset box is 5..195 by 5..95: the pointer's tip 20 left of its right edge, 12 below the box.
    const auto& points = strokes[0].path.elements();
    ASSERT_GE(points.size(), 7u);
    // Element 0 is on the box's right edge at y 20; the tip is at 195 - 20 = 175 and 20 - 12 = 8.
    // The 5 wide stroke reaches 2.5 past the path, down to 5.5, so the tip stays inside the view.
    EXPECT_EQ(points[0].points[0], ui::Point(195, 20));
    EXPECT_EQ(points[2].points[0], ui::Point(175, 8));
    EXPECT_EQ(points[5].points[0], ui::Point(5, 95));
}

} // namespace
