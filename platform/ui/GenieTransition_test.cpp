/*
 * Checks the strip geometry on its own, then whole transitions in a test window. The GenieStrips
 * tests call stripsAt() with plain rectangles for each edge and for odd input. The
 * GenieTransitionTest fixture puts a red box into a white window, starts a transition with run()
 * and moves the test clock, which drives the frames. What happened is then read from the overlay's
 * recorded drawing, from pixels of the window and from a completion counter.
 */
#include "platform/ui/GenieTransition.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/GenieView.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace ui {
namespace {

using test::UiTest;

constexpr double kTolerance = 1e-9;

// Fills its bounds with a single colour, so one pixel tells whether the view or its picture is
// showing.
class FilledView : public View {
public:
    FilledView(Rect frame, Color color) : View(frame), color_(color) {}
    void drawRect(const Rect&) override {
        color_.set();
        BezierPath::fillRect(bounds());
    }

private:
    Color color_;
};

// Joins either the drawn places or the picture parts of the strips, as the flag chooses.
Rect unionOf(const std::vector<GenieTransition::Strip>& strips, bool destination) {
    Rect all;
    for (const auto& strip : strips) {
        all = all.unionWith(destination ? strip.destination : strip.source);
    }
    return all;
}

void expectNear(const Rect& actual, const Rect& expected, const std::string& what) {
    EXPECT_NEAR(actual.minX(), expected.minX(), kTolerance) << what;
    EXPECT_NEAR(actual.minY(), expected.minY(), kTolerance) << what;
    EXPECT_NEAR(actual.width(), expected.width(), kTolerance) << what;
    EXPECT_NEAR(actual.height(), expected.height(), kTolerance) << what;
}

// The extent of a strip across the direction of travel.
double across(const Rect& r, GenieEdge edge) {
    return edge == GenieEdge::Top || edge == GenieEdge::Bottom ? r.width() : r.height();
}

struct EdgeCase {
    GenieEdge edge;
    Rect from;
    Rect to;
    // The picture's side that faces the destination.
    double nearSide;
};

// The near side is the side of the picture that faces the destination: the lower y for Bottom, the
// left x for Left, and origin plus size for Top and Right, 100 + 200. It comes to 300 in each row.
const EdgeCase kEdges[] = {
    {GenieEdge::Bottom, {100, 300, 400, 200}, {280, 10, 40, 1}, 300},
    {GenieEdge::Top, {100, 100, 400, 200}, {280, 700, 40, 1}, 300},
    {GenieEdge::Left, {300, 100, 200, 400}, {10, 280, 1, 40}, 300},
    {GenieEdge::Right, {100, 100, 200, 400}, {700, 280, 1, 40}, 300},
};

double nearEdgeOf(const Rect& r, GenieEdge edge) {
    switch (edge) {
    case GenieEdge::Bottom:
        return r.minY();
    case GenieEdge::Top:
        return r.maxY();
    case GenieEdge::Left:
        return r.minX();
    case GenieEdge::Right:
        return r.maxX();
    }
    // Each edge returns inside the switch, so this only serves a value outside the enumeration.
    return 0;
}

TEST(GenieStrips, StartAsThePictureBendIntoAFunnelAndEndAsTheDestinationForEveryEdge) {
    for (const auto& c : kEdges) {
        std::string name = "edge " + std::to_string(static_cast<int>(c.edge));
        // A fixed count of 8 keeps the checks independent of the strip depth.
        auto start = GenieTransition::stripsAt(c.from, c.to, c.edge, 0.0, 8);
        ASSERT_EQ(start.size(), 8u) << name;
        expectNear(unionOf(start, true), c.from, name + " start");
        expectNear(unionOf(start, false), Rect(0, 0, c.from.width(), c.from.height()), name + " picture");
        for (const auto& strip : start) {
            // Unbent and unmoved: each strip shows its own part of the picture at the picture's own scale.
            EXPECT_NEAR(strip.destination.width(), strip.source.width(), kTolerance) << name;
            EXPECT_NEAR(strip.destination.height(), strip.source.height(), kTolerance) << name;
            EXPECT_NEAR(strip.destination.minX() - c.from.minX(), strip.source.minX(), kTolerance) << name;
            EXPECT_NEAR(strip.destination.minY() - c.from.minY(), strip.source.minY(), kTolerance) << name;
        }
        // The first strip has to be the one nearest the destination, whichever way the picture
        // travels.
        EXPECT_NEAR(nearEdgeOf(start.front().destination, c.edge), c.nearSide, kTolerance) << name;

        // At this progress the bend is complete and the slide has not begun. For Bottom the
        // nearest strip is about 282 wide and the farthest about 399, out of 400.
        auto bent = GenieTransition::stripsAt(c.from, c.to, c.edge, GenieTransition::kBendShare, 8);
        double nearWidth = across(bent.front().destination, c.edge);
        double farWidth = across(bent.back().destination, c.edge);
        EXPECT_LT(nearWidth, farWidth) << name;
        EXPECT_LT(nearWidth, across(c.from, c.edge)) << name;
        // Bending alone does not move the picture along its way.
        Rect bentAll = unionOf(bent, true);
        EXPECT_NEAR(nearEdgeOf(bentAll, c.edge), c.nearSide, kTolerance) << name;

        auto end = GenieTransition::stripsAt(c.from, c.to, c.edge, 1.0, 8);
        expectNear(unionOf(end, true), c.to, name + " end");
        for (const auto& strip : end) {
            // The destination is grown by the tolerance first, since a strip may stick out by a
            // rounding error.
            EXPECT_TRUE(c.to.insetBy(-kTolerance, -kTolerance).contains(strip.destination)) << name;
        }
    }
}

TEST(GenieStrips, ProgressOutsideTheRangeOrNotANumberStaysAtTheEnds) {
    Rect from(0, 100, 100, 100), to(40, 0, 20, 2);
    // Exact equality is right here: the progress is clamped before anything is computed from it,
    // so both calls work with the same numbers.
    EXPECT_EQ(GenieTransition::stripsAt(from, to, GenieEdge::Bottom, -1.0),
              GenieTransition::stripsAt(from, to, GenieEdge::Bottom, 0.0));
    EXPECT_EQ(GenieTransition::stripsAt(from, to, GenieEdge::Bottom, std::numeric_limits<double>::quiet_NaN()),
              GenieTransition::stripsAt(from, to, GenieEdge::Bottom, 0.0));
    EXPECT_EQ(GenieTransition::stripsAt(from, to, GenieEdge::Bottom, 3.0),
              GenieTransition::stripsAt(from, to, GenieEdge::Bottom, 1.0));
    // Strips about 4 points deep, from one for a sliver to at most 256 for a tall picture.
    struct Count {
        Rect picture;
        GenieEdge edge;
        size_t strips;
    };
    // The count is the depth over 4, rounded up: 100 gives 25, 101 gives 26, and 5000 would give
    // 1250 but stops at 256. Left measures the width, so 10 by 400 gives 3 and not 100. Zero and
    // NaN still give one strip.
    for (const Count& c : {Count{{0, 0, 100, 100}, GenieEdge::Bottom, 25}, Count{{0, 0, 100, 101}, GenieEdge::Top, 26},
                           Count{{0, 0, 10, 400}, GenieEdge::Left, 3}, Count{{0, 0, 0.5, 0.5}, GenieEdge::Right, 1},
                           Count{{0, 0, 100, 0}, GenieEdge::Bottom, 1}, Count{{0, 0, 100, 5000}, GenieEdge::Top, 256},
                           Count{{0, 0, 100, std::numeric_limits<double>::quiet_NaN()}, GenieEdge::Top, 1}}) {
        EXPECT_EQ(GenieTransition::stripsAt(c.picture, to, c.edge, 0.5).size(), c.strips) << c.picture.height();
    }
}

// Gives each test a 400 by 300 white window with a red box of 200 by 100, and a destination 40
// wide and 1 high at the window's lower edge.
class GenieTransitionTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<Window>(Rect(0, 0, 400, 300), Window::kBorderless);
        window_->setBackgroundColor(Color::whiteColor());
        box_ = std::make_shared<FilledView>(kBox, Color::rgb(1, 0, 0));
        window_->contentView()->addSubview(box_);
        window_->orderFront();
    }
    void TearDown() override {
        // The view and the window go before the base class takes down the surroundings they were
        // made in.
        box_.reset();
        window_.reset();
        UiTest::TearDown();
    }
    // Counts completions through the pointer, so the counter must live until the transition has
    // ended.
    std::shared_ptr<GenieTransition> run(int* completions, double duration = 0.5) {
        return GenieTransition::genieIn(box_, duration, kDestination, GenieEdge::Bottom,
                                        [completions] { ++*completions; });
    }
    // Draws the overlay into a canvas that only records, and returns just the image operations,
    // one for each strip drawn.
    std::vector<RecordingCanvas::Operation> recordOverlay(View& overlay) {
        RecordingCanvas canvas;
        GraphicsContext context(canvas, overlay.isFlipped());
        GraphicsContext::Scope scope(context);
        overlay.drawRect(overlay.bounds());
        return canvas.operations(RecordingCanvas::Operation::Kind::Image);
    }
    Color pixel(Point windowPoint) {
        const CairoCanvas& canvas = window_->backingCanvas();
        // The canvas counts y from the top and the window from the bottom: the box's centre at y
        // 200 is read at 300 - 200 = 100.
        return canvas.colorAtPoint({windowPoint.x, window_->frame().height() - windowPoint.y});
    }

    static constexpr Rect kBox{100, 150, 200, 100};
    static constexpr Rect kDestination{180, 0, 40, 1};
    std::shared_ptr<Window> window_;
    std::shared_ptr<View> box_;
};

TEST_F(GenieTransitionTest, DrawsTheViewsPictureInStripsFrameByFrameAndCompletesOnce) {
    int completions = 0;
    auto transition = run(&completions);
    ASSERT_TRUE(transition->isRunning());
    EXPECT_FALSE(transition->usesFallback());
    EXPECT_TRUE(box_->isHidden());
    View* overlay = transition->overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->superview(), window_->contentView().get());
    // The picture stands where the view stood.
    EXPECT_NEAR(pixel(kBox.center()).redComponent(), 1.0, 0.01);
    // Red is 1 in the white background as well, so only the green value tells the box from the
    // window.
    EXPECT_NEAR(pixel(kBox.center()).greenComponent(), 0.0, 0.01);

    // Half of the 0.5 seconds: the bend is complete and the slide stands at (0.5 - 0.4) / 0.6,
    // about 0.17.
    clock_->advance(0.25);
    EXPECT_DOUBLE_EQ(transition->progress(), 0.5);
    auto images = recordOverlay(*overlay);
    auto expected = GenieTransition::stripsAt(kBox, kDestination, GenieEdge::Bottom, 0.5);
    ASSERT_EQ(images.size(), expected.size());
    for (size_t i = 0; i < images.size(); ++i) {
        // Each strip is drawn half a point longer at both ends, along y for Bottom. No shift is
        // applied, so the overlay's origin has to be that of the content view.
        EXPECT_EQ(images[i].rect, expected[i].destination.insetBy(0, -GenieView::kSeamOverlap)) << i;
        EXPECT_EQ(images[i].sourceRect, expected[i].source) << i;
        EXPECT_EQ(images[i].imageSize, kBox.size) << i;
    }
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(window_->writePNG(outputPath("genie-halfway.png")));

    clock_->advance(0.25);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(transition->isRunning());
    EXPECT_EQ(transition->overlay(), nullptr);
    EXPECT_EQ(window_->contentView()->subviews().size(), 1u); // the overlay is gone
    EXPECT_TRUE(box_->isHidden());
    EXPECT_EQ(box_->frame(), kBox);
    // Green is back at 1: both the box and its picture are gone and the white background shows.
    EXPECT_NEAR(pixel(kBox.center()).greenComponent(), 1.0, 0.01);
    // A link still running would mean that finish() had left its observer behind.
    EXPECT_FALSE(DisplayLink::isRunning());

    // Neither more time nor another finish() may run the completion a second time.
    clock_->advance(1.0);
    transition->finish();
    EXPECT_EQ(completions, 1);
}

TEST_F(GenieTransitionTest, EndingEarlyOrStartingAnotherCompletesTheRunningOneOnce) {
    int first = 0, second = 0;
    auto transition = run(&first);
    clock_->advance(0.1);
    transition->finish();
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(box_->isHidden());
    clock_->advance(1.0);
    EXPECT_EQ(first, 1);

    // The first transition left the box hidden, so it is shown again before the next one starts.
    box_->setHidden(false);
    auto a = run(&first);
    // Starting on the same view finishes a inside genieIn(), before b takes its own picture.
    auto b = run(&second);
    EXPECT_EQ(first, 2); // the newer one ended the older one at once
    EXPECT_FALSE(a->isRunning());
    EXPECT_TRUE(b->isRunning());
    EXPECT_EQ(window_->contentView()->subviews().size(), 2u); // the view and one overlay
    clock_->advance(0.5);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);
}

TEST_F(GenieTransitionTest, TheTransitionOutlivesItsHandleAndCompletesWhenItsViewGoesAway) {
    int completions = 0;
    // The answer is dropped on purpose, so from here on only the set of running transitions holds
    // it.
    run(&completions);
    clock_->advance(0.1);
    box_->removeFromSuperview();
    box_.reset();
    // Losing the view is not reported at once. The transition notices at its next frame, when its
    // weak reference no longer locks.
    EXPECT_EQ(completions, 0);
    // Enough time for a frame, yet only about 0.13 of the 0.5 seconds have passed. The completion
    // therefore comes from the missing view and not from the end of the animation.
    clock_->advance(1.0 / 32.0);
    EXPECT_EQ(completions, 1);
    clock_->advance(1.0);
    EXPECT_EQ(completions, 1);
}

TEST_F(GenieTransitionTest, WhatCannotRunEndsAtOnceWithTheViewHidden) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        bool detached;
        double duration;
        Rect destination;
    };
    // Each case breaks a single condition that start() checks and keeps the others valid.
    const Case cases[] = {
        {"no superview", true, 0.5, kDestination},
        {"zero duration", false, 0.0, kDestination},
        {"endless duration", false, std::numeric_limits<double>::infinity(), kDestination},
        {"destination not a number", false, 0.5, Rect(nan, 0, 40, 1)},
    };
    for (const auto& c : cases) {
        auto view = std::make_shared<FilledView>(kBox, Color::rgb(0, 0, 1));
        if (!c.detached) {
            window_->contentView()->addSubview(view);
        }
        int completions = 0;
        auto transition = GenieTransition::genieIn(view, c.duration, c.destination, GenieEdge::Top,
                                                   [&completions] { ++completions; });
        // The clock has not moved, so the completion must have run inside genieIn().
        EXPECT_EQ(completions, 1) << c.name;
        EXPECT_FALSE(transition->isRunning()) << c.name;
        EXPECT_TRUE(view->isHidden()) << c.name;
        view->removeFromSuperview();
    }
    // These transitions end before they register an observer, so no frames may be wanted.
    EXPECT_FALSE(DisplayLink::isRunning());
}

TEST_F(GenieTransitionTest, WithoutPerPixelTransparencyTheViewMovesAndFadesInstead) {
    // The fallback needs both settings: a server without per-pixel transparency and a window that
    // is not opaque.
    headless().setPerPixelTransparency(false);
    window_->setOpaque(false);
    window_->setBackgroundColor(Color::clear());
    // An alpha other than 1 shows that the view gets its own value back at the end, and not a
    // default.
    box_->setAlphaValue(0.8);
    int completions = 0;
    auto transition = run(&completions);
    EXPECT_TRUE(transition->usesFallback());
    EXPECT_EQ(transition->overlay(), nullptr);
    EXPECT_FALSE(box_->isHidden());
    EXPECT_EQ(window_->contentView()->subviews().size(), 1u);

    // Halfway, the eased progress is 0.5 as well: the box is 120 wide, its lower edge stands at 75
    // and its alpha is 0.4.
    clock_->advance(0.25);
    Rect mid = box_->frame();
    EXPECT_LT(mid.width(), kBox.width());
    EXPECT_GT(mid.width(), kDestination.width());
    EXPECT_LT(mid.minY(), kBox.minY());
    EXPECT_GT(mid.minY(), kDestination.minY());
    EXPECT_GT(box_->alphaValue(), 0.0);
    EXPECT_LT(box_->alphaValue(), 0.8);

    clock_->advance(0.25);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(box_->isHidden());
    // The animation ended at the destination with alpha 0, so these values show that finish()
    // restored them.
    EXPECT_EQ(box_->frame(), kBox);
    EXPECT_DOUBLE_EQ(box_->alphaValue(), 0.8);
}

// An opaque window has nothing to see through around the strips, so the server's missing support
// does not matter.
TEST_F(GenieTransitionTest, AnOpaqueWindowKeepsTheStripsWithoutPerPixelTransparency) {
    headless().setPerPixelTransparency(false);
    int completions = 0;
    auto transition = run(&completions);
    EXPECT_FALSE(transition->usesFallback());
    EXPECT_NE(transition->overlay(), nullptr);
    clock_->advance(0.5);
    EXPECT_EQ(completions, 1);
}

} // namespace
} // namespace ui
