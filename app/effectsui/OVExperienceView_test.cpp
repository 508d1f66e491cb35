/*
 * Checks the callout's outline, its drawing, its handling of the mouse and its rendered look. The
 * fixture nests the callout inside a view that counts mouse events, so a test can tell a swallowed
 * click from one that got through. The drawing test inspects recorded canvas operations, while the
 * last test compares the whole window with a stored image.
 */
#include "app/effectsui/OVExperienceView.h"

#include "app/controls/testsupport/RecordedDrawing.h"

#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;

// Without the macro the name is relative, so the image is looked up from the working directory.
std::string reference(const std::string& name) {
#ifdef ORVO_EFFECTSUI_SNAPSHOTS
    return std::string(ORVO_EFFECTSUI_SNAPSHOTS) + "/" + name + ".png";
#else
    return name + ".png";
#endif
}

// Counts what reaches the view behind the callout.
class Behind : public ui::View {
public:
    using ui::View::View;
    void mouseDown(const ui::Event&) override { ++events; }
    void mouseUp(const ui::Event&) override { ++events; }
    void mouseDragged(const ui::Event&) override { ++events; }
    int events = 0;
};

class OVExperienceViewTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<ui::Window>(ui::Rect(100, 100, 300, 200), ui::Window::kBorderless);
        behind = std::make_shared<Behind>(ui::Rect(0, 0, 300, 200));
        // In window coordinates this covers x 20 to 220 and y 20 to 140; the points used for the
        // clicks below depend on it.
        callout = std::make_shared<OVExperienceView>(ui::Rect(20, 20, 200, 120));
        window->contentView()->addSubview(behind);
        // The callout is a child of the counting view, so an event it handed on to its parent
        // would raise the count too.
        behind->addSubview(callout);
        window->makeKeyAndOrderFront();
    }
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<Behind> behind;
    std::shared_ptr<OVExperienceView> callout;
};

TEST_F(OVExperienceViewTest, TheOutlineIsARoundedBoxWithAPointerOnTheRight) {
    const ui::BezierPath path = OVExperienceView::calloutPath({0, 0, 102, 82});
    // Inset by 1: x 1…101, y 1…81; the box's right edge at 91.
    ui::BezierPath expected;
    expected.moveTo({91, 66});
    expected.lineTo({101, 56});
    expected.lineTo({91, 46});
    expected.lineTo({91, 21});
    expected.curveTo({71, 1}, {91, 1}, {91, 1});
    expected.lineTo({21, 1});
    expected.curveTo({1, 21}, {1, 1}, {1, 1});
    expected.lineTo({1, 61});
    expected.curveTo({21, 81}, {1, 81}, {1, 81});
    expected.lineTo({71, 81});
    expected.curveTo({91, 61}, {91, 81}, {91, 81});
    expected.lineTo({91, 66});
    expected.closePath();
    EXPECT_EQ(path, expected);

    callout->setBackgroundColor(ui::Color::rgb(0.2, 0.3, 0.4));
    const auto ops = controls::test::recordDrawing(*callout);
    std::vector<ui::RecordingCanvas::Operation> clips, fills;
    for (const auto& op : ops) {
        if (op.kind == Kind::Clip) {
            clips.push_back(op);
        } else if (op.kind == Kind::Fill) {
            fills.push_back(op);
        }
    }
    // Stops the test here when nothing was clipped, since front() on an empty vector is undefined.
    ASSERT_FALSE(clips.empty());
    EXPECT_EQ(clips.front().path, OVExperienceView::calloutPath(callout->bounds()));
    ASSERT_EQ(fills.size(), 1u);
    // The fill covers the plain bounds; the callout's shape shows up in the clip, not in this
    // path.
    EXPECT_EQ(fills[0].path, ui::BezierPath::rect(callout->bounds()));
    EXPECT_EQ(fills[0].paint.color, ui::Color::rgb(0.2, 0.3, 0.4));
}

// Even clear, the callout keeps every click from the view behind it; in a window that moves by its background, a
// drag that starts on it moves the window.
TEST_F(OVExperienceViewTest, SwallowsTheMouseYetLetsTheWindowMove) {
    EXPECT_EQ(callout->backgroundColor(), ui::Color::clear());
    EXPECT_TRUE(callout->mouseDownCanMoveWindow());
    // The point (100, 80) lies inside the callout's area.
    headless().click(*window, {100, 80});
    EXPECT_EQ(behind->events, 0);
    // The point (250, 180) is past the callout's right edge at 220 and its top at 140, so the
    // press and the release both count, giving 2.
    headless().click(*window, {250, 180});
    EXPECT_EQ(behind->events, 2) << "outside the callout the view behind has the clicks";

    window->setMovableByWindowBackground(true);
    const ui::Point origin = window->frame().origin;
    headless().pressMouse(*window, {100, 80});
    headless().moveMouse(*window, {130, 60});
    headless().releaseMouse(*window, {130, 60});
    // Still 2: the drag's press, move and release have added nothing.
    EXPECT_EQ(behind->events, 2);
    // The pointer went from (100, 80) to (130, 60), so the window's origin shifts by +30 and -20.
    EXPECT_EQ(window->frame().origin, ui::Point(origin.x + 30, origin.y - 20));
}

TEST_F(OVExperienceViewTest, TheCalloutKeepsItsLook) {
    window->setBackgroundColor(ui::Color::rgb(0.1, 0.1, 0.11));
    callout->setBackgroundColor(ui::Color::rgb(0.16796875, 0.3359375, 0.6640625));
    window->display();
    EXPECT_TRUE(ui::test::matchesSnapshot(*window, reference("callout"), {24, 60}));
}

} // namespace
