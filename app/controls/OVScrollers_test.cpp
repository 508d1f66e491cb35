/*
 * Checks the scrollers and scroll views by recording what they draw and comparing colours, paths
 * and part rectangles exactly. The flat scrollers share one table of cases, while the custom knob
 * needs a real window because its opacity follows the key state. The last test sends wheel events
 * through a scroll view nested in a recording parent.
 */
#include "app/controls/OVCustomAutoHideScroller.h"
#include "app/controls/OVCustomLoginScroller.h"
#include "app/controls/OVCustomOrvoScroller.h"
#include "app/controls/OVCustomScrollView.h"
#include "app/controls/OVCustomScroller.h"
#include "app/controls/OVCustomisedScrollView.h"
#include "app/controls/OVFixedSizeScroller.h"
#include "app/controls/testsupport/RecordedDrawing.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using Op = ui::RecordingCanvas::Operation;

// Draws the view into a recorder and keeps just the fills, in paint order, so an index tells what
// lies beneath what.
std::vector<Op> fills(ui::View& view) {
    return controls::test::recordDrawing(view, Kind::Fill);
}

// Each channel is 0.99609375, not 1, so under exact comparison this differs from pure white.
const ui::Color kWhite256 = ui::Color::rgb(255 / 256.0, 255 / 256.0, 255 / 256.0);

TEST(OVScrollersTest, FlatScrollersFillTheirTrackThenTheirKnobAtTheirOwnWidths) {
    OVCustomOrvoScroller orvo({0, 0, 4, 200});
    OVCustomLoginScroller login({0, 0, 2, 200});
    OVCustomAutoHideScroller autoHide({0, 0, 4, 200});
    struct Case {
        // One pointer type serves all three, since the login and auto-hide scrollers derive from
        // this one; each case therefore goes through the overridden methods.
        OVCustomOrvoScroller* scroller;
        double width;
        double trackAlpha;
        bool overlay;
    };
    for (auto [scroller, width, trackAlpha, overlay] :
         {Case{&orvo, 4, 0.07, false}, Case{&login, 2, 0.07, false}, Case{&autoHide, 4, 1.0, true}}) {
        // Neither control size nor scroller style may change the width, so all four combinations
        // must give the same number.
        for (auto size : {ui::ControlSize::Regular, ui::ControlSize::Mini}) {
            for (auto style : {ui::ScrollerStyle::Legacy, ui::ScrollerStyle::Overlay}) {
                EXPECT_EQ(scroller->scrollerWidthForControlSize(size, style), width);
            }
        }
        EXPECT_EQ(scroller->isCompatibleWithOverlayScrollers(), overlay);
        // Gives the knob a quarter of the track, so that its rectangle differs from the track's
        // and the two fills can be told apart.
        scroller->setKnobProportion(0.25);
        auto ops = fills(*scroller);
        ASSERT_EQ(ops.size(), 2u);
        EXPECT_EQ(ops[0].paint.color, kWhite256.withAlphaComponent(trackAlpha));
        EXPECT_EQ(ops[0].path, ui::BezierPath::rect(scroller->bounds()));
        EXPECT_EQ(ops[1].paint.color, kWhite256.withAlphaComponent(0.14));
        EXPECT_EQ(ops[1].path, ui::BezierPath::rect(scroller->rectForPart(ui::ScrollerPart::Knob)));
    }
    // The auto-hiding one leaves its slot alone, or clears it.
    ui::RecordingCanvas canvas;
    // The slot method is called directly here, outside a view's drawing pass, so the test has to
    // make a context current itself.
    ui::GraphicsContext context(canvas);
    ui::GraphicsContext::Scope scope(context);
    autoHide.drawKnobSlotInRect({0, 0, 4, 200}, true);
    EXPECT_TRUE(canvas.operations().empty());
    autoHide.setShouldDrawSlot(false);
    autoHide.drawKnobSlotInRect({0, 0, 4, 200}, true);
    // The canvas was still empty after the first call, so this single fill comes from the second
    // one.
    ASSERT_EQ(canvas.operations(Kind::Fill).size(), 1u);
    EXPECT_EQ(canvas.operations(Kind::Fill)[0].paint.color, ui::Color::clear());
}

class OVScrollersWindowTest : public ui::test::UiTest {};

TEST_F(OVScrollersWindowTest, TheCustomKnobRunsInASixPointLaneAndIsOpaqueOnlyInTheKeyWindow) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 300), ui::Window::kTitled);
    auto vertical = std::make_shared<OVCustomScroller>(ui::Rect(280, 0, 11, 300));
    auto horizontal = std::make_shared<OVCustomScroller>(ui::Rect(0, 0, 280, 11));
    window->contentView()->addSubview(vertical);
    window->contentView()->addSubview(horizontal);
    for (auto* s : {vertical.get(), horizontal.get()}) {
        s->setKnobProportion(0.5);
    }
    // The qualified call bypasses the override and gives the platform's own knob rectangle as the
    // reference.
    ui::Rect base = vertical->ui::Scroller::rectForPart(ui::ScrollerPart::Knob);
    ui::Rect knob = vertical->rectForPart(ui::ScrollerPart::Knob);
    EXPECT_EQ(knob, ui::Rect(base.minX(), base.minY(), 6, base.height())); // keeps its x
    EXPECT_EQ(vertical->rectForPart(ui::ScrollerPart::KnobSlot).width(), 6);
    // Half of the 11-point height is 5.5; taking off half of the 6-point lane puts its top at 2.5.
    EXPECT_EQ(horizontal->rectForPart(ui::ScrollerPart::Knob).minY(), 5.5 - 3); // centred lane
    // Parts other than the knob and its slot keep the platform's geometry; the increment page
    // stands for them here.
    EXPECT_EQ(vertical->rectForPart(ui::ScrollerPart::IncrementPage),
              vertical->ui::Scroller::rectForPart(ui::ScrollerPart::IncrementPage));

    auto knobFill = [&] {
        auto ops = fills(*vertical);
        EXPECT_EQ(ops.size(), 1u); // no track
        // Returns a blank operation when nothing was filled, so a failure is reported without
        // reading past an empty list.
        return ops.empty() ? Op() : ops.back();
    };
    window->orderFront(); // visible, not key
    Op dim = knobFill();
    // 0.30078125 is 77/256; the alpha of 0.5 is what a window that is not key gives.
    EXPECT_EQ(dim.paint.color, ui::Color::rgb(0.30078125, 0.30078125, 0.30078125, 0.5));
    EXPECT_EQ(dim.path, ui::BezierPath::roundedRect(knob, 3, 3));
    window->makeKeyAndOrderFront();
    // An alpha of 0.2 tells the two rules apart: replacing gives 1, multiplying would leave 0.2.
    vertical->setKnobColor(ui::Color::red().withAlphaComponent(0.2));
    EXPECT_EQ(knobFill().paint.color, ui::Color::red()); // the alpha is replaced, not multiplied
    vertical->setShouldDrawKnob(false);
    // Turning off the drawing must not change the geometry: the lane is still 6 wide.
    EXPECT_EQ(vertical->rectForPart(ui::ScrollerPart::Knob).width(), 6);
}

TEST(OVScrollersTest, TheFixedSizeLegacyKnobIsHalfAsWideAndCentred) {
    OVFixedSizeScroller scroller({0, 0, 15, 200});
    scroller.setScrollerStyle(ui::ScrollerStyle::Legacy);
    scroller.setKnobProportion(0.5);
    ui::Rect lane = scroller.rectForPart(ui::ScrollerPart::Knob);
    // 15 less 3 on each side leaves 9. The offsets below rest on this, so the test stops if it
    // does not hold.
    ASSERT_EQ(lane.width(), 9); // the legacy knob, 3 in from each side
    struct Case {
        ui::ScrollerKnobStyle style;
        double alpha;
    };
    for (auto [style, alpha] : {Case{ui::ScrollerKnobStyle::Default, 0.8}, Case{ui::ScrollerKnobStyle::Light, 0.8},
                                Case{ui::ScrollerKnobStyle::Dark, 0.4}}) {
        scroller.setKnobStyle(style);
        auto ops = fills(scroller);
        ASSERT_FALSE(ops.empty());
        // Looks at the last fill because the knob is painted after whatever the track draws.
        EXPECT_EQ(ops.back().paint.color, ui::Color::white(1.0, alpha));
        // The 9-point lane splits into 2 + 5 + 2, so the knob is 5 wide and starts 2 in, at full
        // lane height.
        EXPECT_EQ(ops.back().path.bounds(), ui::Rect(lane.minX() + 2, lane.minY(), 5, lane.height()));
    }
}

class Around : public ui::View {
public:
    using ui::View::View;
    // Records the vertical delta and ends the event here, without calling the base class.
    void scrollWheel(const ui::Event& e) override { forwarded.push_back(e.deltaY()); }
    std::vector<double> forwarded;
};

TEST_F(OVScrollersWindowTest, StrongVerticalWheelScrollsAlsoReachTheViewAround) {
    auto around = std::make_shared<Around>(ui::Rect(0, 0, 300, 300));
    auto scroll = std::make_shared<OVCustomScrollView>(ui::Rect(0, 0, 200, 200));
    around->addSubview(scroll);
    // A long document scrolled to its middle, so every step scrolls it and nothing is passed on for want of it.
    scroll->setDocumentView(std::make_shared<ui::View>(ui::Rect(0, 0, 200, 5000)));
    // Starts far from both ends, so the small steps up and down all have room to scroll.
    scroll->contentView().scrollToPoint({0, 2000});
    // The values straddle the limit: 1.4 itself stays inside, 1.41 goes on in either direction,
    // and 0.5 is well below.
    for (double dy : {1.4, 1.41, -1.41, 0.5}) {
        scroll->scrollWheel(ui::Event::scrollEvent({10, 10}, 0, dy, false, 0));
    }
    // Order and sign are compared too, so the parent must get the original deltas, each of them
    // once.
    EXPECT_EQ(around->forwarded, (std::vector<double>{1.41, -1.41}));

    OVCustomisedScrollView overlay({0, 0, 100, 100});
    // Asking for the legacy style has no effect: the view still reports overlay.
    overlay.setScrollerStyle(ui::ScrollerStyle::Legacy);
    EXPECT_EQ(overlay.scrollerStyle(), ui::ScrollerStyle::Overlay);
}

} // namespace
