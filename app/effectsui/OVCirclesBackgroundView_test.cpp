#include "app/effectsui/OVCirclesBackgroundView.h"

#include "app/controls/testsupport/RecordedDrawing.h"

#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;

std::string reference(const std::string& name) {
#ifdef ORVO_EFFECTSUI_SNAPSHOTS
    return std::string(ORVO_EFFECTSUI_SNAPSHOTS) + "/" + name + ".png";
#else
    return name + ".png";
#endif
}

using OVCirclesBackgroundViewTest = ui::test::UiTest;

// N = 2W / g rounded half away from zero, 40 % of it (whole part) in the first group; the second group leaves out
// rings below the minimum radius; no gap, no rings.
TEST_F(OVCirclesBackgroundViewTest, RingCountsByWidthGapAndMinimumRadius) {
    struct Case {
        double width;
        double gap;
        double minimumRadius;
        int64_t total;
        int64_t firstGroup;
        size_t drawn;
    };
    const Case cases[] = {
        {300, 12, 10, 50, 20, 25},  // the second group's radii 60, 48, 36, 24 and 12; the rest fall below 10
        {300, 12, 20, 50, 20, 24},  // radius 12 is left out
        {300, 12, 300, 50, 20, 20}, // the first group ignores the minimum radius
        {15, 12, 0, 3, 1, 2},       // 2.5 rounds up; the third ring's radius would be negative
        {5, 12, 0, 1, 0, 1},        // 0.83 rounds to one ring, and 0.4 of it is no first group
        {300, 0, 10, 0, 0, 0},      {300, -4, 10, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " / " << c.gap << " min " << c.minimumRadius);
        const auto counts = OVCirclesBackgroundView::ringCounts(c.width, c.gap);
        EXPECT_EQ(counts.total, c.total);
        EXPECT_EQ(counts.firstGroup, c.firstGroup);
        OVCirclesBackgroundView view(ui::Rect(0, 0, c.width, 200));
        view.setCircleGap(c.gap);
        view.setMinimumRadius(c.minimumRadius);
        EXPECT_EQ(controls::test::recordDrawing(view, Kind::Stroke).size(), c.drawn);
    }
}

TEST_F(OVCirclesBackgroundViewTest, RingsStartAtTheWidthAndFadeInThenOut) {
    OVCirclesBackgroundView view(ui::Rect(0, 0, 300, 200));
    EXPECT_EQ(view.circleGap(), 12);
    EXPECT_EQ(view.minimumRadius(), 10);
    const auto rings = controls::test::recordDrawing(view, Kind::Stroke);
    ASSERT_EQ(rings.size(), 25u);
    struct Ring {
        size_t index;
        double radius;
        double alpha;
    };
    for (const Ring& r : {Ring{0, 300, 0.05}, Ring{19, 72, 0.05 + 19 * 0.05 / 50}, Ring{20, 60, 0.1},
                          Ring{24, 12, 0.1 - 4 * 0.1 / 50}}) {
        SCOPED_TRACE(r.index);
        ui::BezierPath expected;
        expected.appendArc({150, 100}, r.radius, 0, 360);
        EXPECT_EQ(rings[r.index].path, expected);
        EXPECT_NEAR(rings[r.index].paint.color.alphaComponent(), r.alpha, 1e-12);
    }
}

TEST_F(OVCirclesBackgroundViewTest, RingsAtThreeHundredPointsKeepTheirLook) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 200), ui::Window::kBorderless);
    window->setBackgroundColor(OVCirclesBackgroundView::viewBackgroundColor());
    auto view = std::make_shared<OVCirclesBackgroundView>(ui::Rect(0, 0, 300, 200));
    view->setWantsLayer(true);
    window->contentView()->addSubview(view);
    window->makeKeyAndOrderFront();
    window->display();
    ASSERT_NE(view->layer(), nullptr);
    EXPECT_EQ(view->layer()->backgroundColor(), OVCirclesBackgroundView::viewBackgroundColor());
    EXPECT_TRUE(ui::test::matchesSnapshot(*window, reference("rings-300"), {24, 100}));
}

} // namespace
