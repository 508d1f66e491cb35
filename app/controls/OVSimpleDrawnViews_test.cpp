/*
 * Records what each small view draws and compares the clips, fills, strokes and images with
 * expected paths and colours. The plain tests need no window: they build a view, set a property or
 * two and record it, mostly one kind of operation at a time. The fixture test at the end needs a
 * real window, because clicks have to be routed to a view and a field editor exists only for the
 * first responder.
 */
#include "app/controls/OVBezierPathShape.h"
#include "app/controls/OVColorView.h"
#include "app/controls/OVCustomBackgroundViewForVisualEffect.h"
#include "app/controls/OVCustomStrokeTextfield.h"
#include "app/controls/OVCustomStrokeView.h"
#include "app/controls/OVOverlayScroller.h"
#include "app/controls/OVResponderChainView.h"
#include "app/controls/OVRoundCornerVisualEffectBackgroundView.h"
#include "app/controls/OVRoundedImageView.h"
#include "app/controls/OVVerticalOnePixelLineSwift.h"
#include "app/controls/testsupport/RecordedDrawing.h"

#include "platform/ui/Image.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using controls::test::recordDrawing;

TEST(OVSimpleDrawnViewsTest, CapsulesStrokesAndLines) {
    OVColorView capsule({0, 0, 80, 20});
    auto clips = recordDrawing(capsule, Kind::Clip);
    ASSERT_EQ(clips.size(), 1u);
    // The radius 10 is half the height of 20, so the ends are full half circles.
    EXPECT_EQ(clips[0].path, ui::BezierPath::roundedRect({0, 0, 80, 20}, 10, 10));

    OVCustomStrokeView stroke({0, 0, 50, 30});
    auto ops = recordDrawing(stroke);
    // At least three, because a clear fill comes first, the stroke comes last and the clip checked
    // below is recorded too.
    ASSERT_GE(ops.size(), 3u);
    EXPECT_EQ(ops[0].kind, Kind::Fill);
    EXPECT_EQ(ops[0].paint.color, ui::Color::clear());
    EXPECT_EQ(ops.back().kind, Kind::Stroke);
    EXPECT_EQ(ops.back().path.lineWidth(), 2.0);
    EXPECT_EQ(ops.back().paint.color, ui::Color::deviceRGB(1, 1, 1, 0.56));
    EXPECT_EQ(recordDrawing(stroke, Kind::Clip).size(), 1u); // stroked inside its own clip

    OVVerticalOnePixelLineSwift line({0, 0, 10, 40});
    auto strokes = recordDrawing(line, Kind::Stroke);
    ASSERT_EQ(strokes.size(), 1u);
    // The line stands at x = 9.9, 0.1 short of the right edge of the 10 point wide view, and runs
    // over its full height.
    EXPECT_EQ(strokes[0].path.elements().front().points[0], ui::Point(9.9, 0));
    EXPECT_EQ(strokes[0].path.elements().back().points[0], ui::Point(9.9, 40));
    EXPECT_EQ(strokes[0].path.lineWidth(), 0.5);
}

TEST(OVSimpleDrawnViewsTest, VisualEffectPlatesRoundTheCornersTheyAreGiven) {
    // The view's corner values are not the path helper's bits: 3 becomes top left and top right,
    // which the table below passes as 6, and 17 becomes top left alone, passed as 2.
    EXPECT_EQ(OVRoundCornerVisualEffectBackgroundView::pathCornerBits(3),
              OVBezierPathShape::kTopLeft | OVBezierPathShape::kTopRight);
    EXPECT_EQ(OVRoundCornerVisualEffectBackgroundView::pathCornerBits(0), 0u);
    EXPECT_EQ(OVRoundCornerVisualEffectBackgroundView::pathCornerBits(17), OVBezierPathShape::kTopLeft);

    const ui::Rect bounds(0, 0, 60, 40);
    struct Case {
        int64_t corner;
        double radius;
        std::optional<ui::BezierPath> clip;
    };
    // Corner 16 takes the ordinary rectangle with all four corners rounded. Corner 0 still clips,
    // to a path with no corner bit set, while radius 0 leaves no clip at all.
    const Case cases[] = {
        {16, 8, ui::BezierPath::roundedRect(bounds, 8, 8)},
        {3, 8, OVBezierPathShape::bezierPathWithRoundedRect(bounds, 8, 6)},
        {0, 8, OVBezierPathShape::bezierPathWithRoundedRect(bounds, 8, 0)},
        {17, 8, OVBezierPathShape::bezierPathWithRoundedRect(bounds, 8, 2)},
        {16, 0, std::nullopt}, // no radius: the clip is left alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corner);
        OVRoundCornerVisualEffectBackgroundView plate(bounds);
        plate.setCorner(c.corner);
        plate.setRadius(c.radius);
        auto clips = recordDrawing(plate, Kind::Clip);
        // Fatal on a wrong count, since clips[0] is read right after it.
        ASSERT_EQ(clips.size(), c.clip ? 1u : 0u);
        if (c.clip) {
            EXPECT_EQ(clips[0].path, *c.clip);
        }
        // The plate's colour is the same in every case, with or without a clip.
        EXPECT_EQ(recordDrawing(plate, Kind::Fill).front().paint.color, ui::Color::rgb(0.059, 0.098, 0.133, 0.88));
    }
    OVCustomBackgroundViewForVisualEffect flat(bounds);
    // Until a radius is set this view draws without a clip; 5 then rounds all four corners.
    EXPECT_TRUE(recordDrawing(flat, Kind::Clip).empty());
    flat.setRadius(5);
    EXPECT_EQ(recordDrawing(flat, Kind::Clip).at(0).path, ui::BezierPath::roundedRect(bounds, 5, 5));
}

TEST(OVSimpleDrawnViewsTest, TheRoundedImageIsStretchedOverTheView) {
    OVRoundedImageView view({0, 0, 40, 30});
    // The image is 10:1 and the view 4:3. Keeping the proportions would give 40 by 4, so a
    // rectangle of 40 by 30 shows that it is stretched.
    view.setImage(ui::Image::blank({100, 10}));
    auto images = recordDrawing(view, Kind::Image);
    ASSERT_EQ(images.size(), 1u); // the image view's own drawing is not used
    EXPECT_EQ(images[0].rect, ui::Rect(0, 0, 40, 30));
    EXPECT_EQ(recordDrawing(view, Kind::Clip).at(0).path, ui::BezierPath::roundedRect({0, 0, 40, 30}, 4, 4));
}

class OVSimpleDrawnViewsAppTest : public ui::test::UiTest {};

TEST_F(OVSimpleDrawnViewsAppTest, ClicksEditorsAndScrollers) {
    class Told : public OVResponderChainViewDelegate {
    public:
        void responderChainViewClicked(bool clicked) override { calls.push_back(clicked); }
        std::vector<bool> calls;
    };
    // The header's superview: a click the header handed up the responder chain would be counted
    // here.
    class Below : public ui::View {
    public:
        using ui::View::View;
        void mouseDown(const ui::Event&) override { ++clicks; }
        int clicks = 0;
    };
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 200), ui::Window::kTitled);
    window->makeKeyAndOrderFront();
    auto below = std::make_shared<Below>(ui::Rect(0, 0, 300, 200));
    auto header = std::make_shared<OVResponderChainView>(ui::Rect(0, 0, 100, 40));
    window->contentView()->addSubview(below);
    below->addSubview(header);
    // The point lies in both views, and the header, being the subview on top, receives the click.
    headless().click(*window, {10, 10});
    EXPECT_EQ(below->clicks, 0); // not passed on, delegate or none
    auto told = std::make_shared<Told>();
    header->delegate = told;
    headless().click(*window, {10, 10});
    // One entry only: the first click came before the delegate was set.
    EXPECT_EQ(told->calls, std::vector<bool>{true});
    EXPECT_EQ(below->clicks, 0);

    auto field = std::make_shared<OVCustomStrokeTextfield>(ui::Rect(120, 10, 150, 24));
    window->contentView()->addSubview(field);
    window->makeFirstResponder(field.get());
    // The field has an editor only while it is being edited, hence makeFirstResponder first.
    ASSERT_NE(field->currentEditor(), nullptr);
    EXPECT_EQ(field->currentEditor()->insertionPointColor(), ui::Color::deviceRGB(1, 1, 1, 0.56));

    EXPECT_FALSE(OVOverlayScroller().isCompatibleWithOverlayScrollers());
}

} // namespace
