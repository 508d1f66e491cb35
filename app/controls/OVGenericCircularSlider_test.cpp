/*
 * Tests the round slider in three ways: the mapping between values, angles and points as plain
 * calculations, the drawing through recorded canvas operations, and the mouse handling in a
 * headless window. Most checks use a knob of 100 by 100 made by makeKnob, with points supplied by
 * at(), which places them by angle about the knob's centre.
 */
#include "app/controls/OVGenericCircularSlider.h"
#include "app/controls/testsupport/RecordedDrawing.h"

#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using controls::test::recordDrawing;
using Type = OVSliderType;

// Sets the range before the type because the disabled type pins its values to the minimum at that
// moment.
std::shared_ptr<OVGenericCircularSlider> makeKnob(Type type, float min = -5, float max = 5) {
    auto knob =
        std::make_shared<OVGenericCircularSlider>(ui::Rect(0, 0, 100, 100), OVGenericCircularSlider::InterfaceFile{});
    knob->minimumValue = min;
    knob->maximumValue = max;
    knob->setSliderType(type);
    return knob;
}

// A point on a circle of radius 20 about the centre (50, 50) at an angle in degrees.
ui::Point at(double degrees) {
    // The distance of 20 is arbitrary, since valueForPoint uses only the direction from the
    // centre.
    const double r = degrees * std::numbers::pi / 180;
    return {50 + 20 * std::cos(r), 50 + 20 * std::sin(r)};
}

// The circular rows cover each branch of the fold: -5 and 5 meet at the top, and between them the
// angle runs clockwise through 0, 270 and 180.
TEST(OVGenericCircularSliderTest, ValuesMapToAnglesPerType) {
    struct Case {
        Type type;
        float value;
        double angle;
    };
    const Case cases[] = {
        {Type::eSemiCircularSlider, -5, 225},     {Type::eSemiCircularSlider, 0, 90},
        {Type::eSemiCircularSlider, 5, -45},      {Type::eSemiCircularGradientSlider, 0, 90},
        {Type::eSemiCircularTickSlider, -5, 235}, {Type::eSemiCircularTickSlider, 5, -55},
        {Type::eCircularSlider, -5, 90},          {Type::eCircularSlider, 5, 90},
        {Type::eCircularSlider, -2.5, 0},         {Type::eCircularSlider, 0, 270},
        {Type::eCircularSlider, 2.5, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type) * 100 + c.value);
        EXPECT_NEAR(makeKnob(c.type)->angleForValue(c.value), c.angle, 1e-4);
    }
    // The division by the empty range gives no finite angle, so the minimum's 225 is used.
    EXPECT_EQ(makeKnob(Type::eSemiCircularSlider, 3, 3)->angleForValue(3), 225) << "an empty range: the minimum";
}

TEST(OVGenericCircularSliderTest, PointsFoldAroundTheOpenSectorAndTicksSnap) {
    auto semi = makeKnob(Type::eSemiCircularSlider);
    semi->setCurrentValue(semi->valueForPoint(at(-89)));
    EXPECT_EQ(semi->currentValue(), 5) << "right of straight down: the maximum";
    // -91 is read as 269 degrees, which gives about -6.6; the setter then clamps it to -5.
    semi->setCurrentValue(semi->valueForPoint(at(-91)));
    EXPECT_EQ(semi->currentValue(), -5) << "left of straight down: the minimum";
    semi->setCurrentValue(7);
    EXPECT_EQ(semi->currentValue(), 5);
    semi->setCurrentValue(-9);
    EXPECT_EQ(semi->currentValue(), -5);
    EXPECT_NEAR(semi->valueForPoint(at(90)), 0, 1e-4);

    auto gradient = makeKnob(Type::eSemiCircularGradientSlider);
    // Called without the setter, to show that valueForPoint holds the right of the gap at the
    // maximum but leaves the left below the minimum.
    EXPECT_GE(gradient->valueForPoint(at(-89)), 5);
    EXPECT_LT(gradient->valueForPoint(at(-91)), -5);

    // 24 ticks on −12…12: a pointer at 3.4 snaps up to 4.
    auto tick = makeKnob(Type::eSemiCircularTickSlider, -12, 12);
    tick->numberOfTicks = 24;
    // The inverse of the tick type's mapping: 3.4 lies at about 48.9 degrees, between the maximum
    // at -55 and the minimum at 235.
    const double angleOf3_4 = -55 + (3.4 - 12) * (-55 - 235) / 24.0;
    EXPECT_FLOAT_EQ(tick->valueForPoint(at(angleOf3_4)), 4);
    tick->numberOfTicks = 12; // steps of 2: 3.4 → 4 as well, 4.4 → 6
    EXPECT_FLOAT_EQ(tick->valueForPoint(at(-55 + (4.4 - 12) * (-290) / 24.0)), 6);
    tick->numberOfTicks = 0;
    EXPECT_NEAR(tick->valueForPoint(at(angleOf3_4)), 3.4, 1e-3) << "no ticks: no snapping";

    auto circle = makeKnob(Type::eCircularSlider);
    EXPECT_NEAR(circle->valueForPoint(at(0)), -2.5, 1e-3);
    EXPECT_NEAR(circle->valueForPoint(at(-90)), 0, 1e-3);
}

TEST(OVGenericCircularSliderTest, DrawsTrackValueArcAndKnobAtTheArcsEnd) {
    auto knob = makeKnob(Type::eSemiCircularSlider);
    knob->setCurrentValue(0);
    auto strokes = recordDrawing(*knob, Kind::Stroke);
    // The order of the strokes is the order of painting, so the indices below rely on it.
    ASSERT_EQ(strokes.size(), 3u); // track, value arc, knob outline
    EXPECT_EQ(strokes[0].paint.color, ui::Color::red());
    EXPECT_EQ(strokes[1].paint.color, ui::Color::whiteColor());
    EXPECT_NEAR(knob->thumbCenterPoint().x, 50, 1e-9);
    // Value 0 is the middle of -5 to 5 and lies at 90 degrees; y grows upwards, so the knob is
    // above the centre.
    EXPECT_NEAR(knob->thumbCenterPoint().y, 50 + 24, 1e-9) << "radius 0.24 × width, at the top";
    auto fills = recordDrawing(*knob, Kind::Fill);
    ASSERT_EQ(fills.size(), 1u);
    // Twice the knob radius of 4; the fill's path does not include the outline's width.
    EXPECT_NEAR(fills[0].path.bounds().width(), 8, 1e-9);

    // The gradient type paints through the arc's outline; left of the top it runs counter-clockwise.
    auto gradient = makeKnob(Type::eSemiCircularGradientSlider);
    // -2.5 lies at 157.5 degrees, left of the top, and 2.5 below at 22.5, right of it.
    gradient->setCurrentValue(-2.5);
    EXPECT_EQ(recordDrawing(*gradient, Kind::Gradient).size(), 1u);
    EXPECT_LT(gradient->thumbCenterPoint().x, 50);
    gradient->setCurrentValue(2.5);
    // Drawn only for its side effect: the thumb's centre is updated by drawing, not by setting the
    // value.
    recordDrawing(*gradient);
    EXPECT_GT(gradient->thumbCenterPoint().x, 50);

    // Side pictures only as a pair.
    knob->minimumImage = ui::Image::blank({10, 10});
    EXPECT_TRUE(recordDrawing(*knob, Kind::Image).empty());
    knob->maximumImage = ui::Image::blank({10, 10});
    EXPECT_EQ(recordDrawing(*knob, Kind::Image).size(), 2u);
}

class Sink : public ui::Responder {
public:
    void changed(ui::Control* control) {
        // Reads the value while the action is being sent, which proves that it was stored
        // beforehand. The cast requires that only sliders of this class have this target.
        values.push_back(static_cast<OVGenericCircularSlider*>(control)->currentValue());
    }
    std::vector<float> values;
};

class OVGenericCircularSliderEvents : public ui::test::UiTest {};

TEST_F(OVGenericCircularSliderEvents, DragsAndReleasesSetAndSendTheDisabledTypeIgnoresThem) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 200, 200), ui::Window::kTitled);
    auto knob = makeKnob(Type::eSemiCircularSlider);
    Sink sink;
    knob->setTarget(&sink);
    knob->setAction(ui::Action("changed:", &Sink::changed));
    // The knob's frame starts at the content view's origin, so points from at() can be used as
    // window positions.
    window->contentView()->addSubview(knob);
    window->makeKeyAndOrderFront();

    headless().click(*window, at(90));
    ASSERT_EQ(sink.values.size(), 1u) << "a click sends once, on release";
    EXPECT_NEAR(sink.values[0], 0, 1e-3);
    // The press sends nothing; two moves and the release send three times, which with the earlier
    // click makes four.
    headless().pressMouse(*window, at(180));
    headless().moveMouse(*window, at(135));
    headless().moveMouse(*window, at(45));
    headless().releaseMouse(*window, at(45));
    EXPECT_EQ(sink.values.size(), 4u);
    EXPECT_GT(knob->currentValue(), 0);

    knob->setSliderType(Type::eDisabledSlider);
    // Tries to enable the control after the type has disabled it; the override must refuse.
    knob->setEnabled(true);
    EXPECT_FALSE(knob->isEnabled());
    EXPECT_EQ(knob->currentValue(), -5);
    // On an enabled knob this click would give about 1.67, so the unchanged -5 and count show that
    // it was ignored.
    headless().click(*window, at(45));
    EXPECT_EQ(sink.values.size(), 4u);
    EXPECT_EQ(knob->currentValue(), -5);
}

} // namespace
