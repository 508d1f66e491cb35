/*
 * Checks the sliders by recording what they draw and by sending them mouse events. The drawing
 * tests fix the system version, set a value and flags, record a pass and compare its paths, clips
 * and colours with geometry worked out in the test. The event tests put sliders in a window, drag
 * across them and compare the notifications collected by the fixture. The fixture's teardown
 * resets the settings environment, so a version set by one test does not reach the next.
 */
#include "app/controls/OVColorPalette.h"
#include "app/controls/OVOrvoGradientSlider.h"
#include "app/controls/OVOrvoSlider.h"
#include "app/controls/testsupport/RecordedDrawing.h"
#include "app/settings/OVSettingsEnvironment.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using Operation = ui::RecordingCanvas::Operation;
using controls::test::recordDrawing;

// The lambda captures the number by value because the environment keeps calling it after this
// function has returned. The tests use 15 for the look without glass and 26 for the glass one.
void setSystemMajorVersion(int64_t major) {
    OVSettingsEnvironment::setOperatingSystemVersion([major] {
        return OVSettingsEnvironment::OperatingSystemVersion{major, 0, 0};
    });
}

// What one drawing pass of a slider shows: the track behind, the clip and paint of the fill, and the knob.
struct SliderDrawing {
    Operation track;
    ui::Rect fillClip;
    Operation fill; // a Gradient or a Fill
    Operation knob;
};

// Walks the recorded operations once with a single index, so each part is looked for only after
// the one before it. This relies on the drawing order: track, clip, fill, knob.
SliderDrawing drawSlider(ui::View& slider) {
    auto ops = recordDrawing(slider);
    SliderDrawing d;
    size_t i = 0;
    auto next = [&](Kind kind) {
        while (i < ops.size() && ops[i].kind != kind) {
            ++i;
        }
        // A missing operation fails the test here and yields a default one, so the walk does not
        // read past the end.
        EXPECT_LT(i, ops.size());
        return i < ops.size() ? ops[i++] : Operation{};
    };
    d.track = next(Kind::Fill);
    d.fillClip = next(Kind::Clip).path.bounds();
    // Either kind is accepted because an active slider fills with a gradient and an inactive one
    // with a flat colour.
    while (i < ops.size() && ops[i].kind != Kind::Fill && ops[i].kind != Kind::Gradient) {
        ++i;
    }
    d.fill = i < ops.size() ? ops[i++] : Operation{};
    // The knob is the last fill of the pass.
    for (size_t j = ops.size(); j-- > i;) {
        // The backward search stops at i, just after the bar's fill, so a flat inactive fill
        // cannot be mistaken for the knob.
        if (ops[j].kind == Kind::Fill) {
            d.knob = ops[j];
            break;
        }
    }
    return d;
}

class OVOrvoSliderTest : public ui::test::UiTest {
protected:
    // The environment is shared between tests, so the version override has to be undone after each
    // one.
    void TearDown() override {
        OVSettingsEnvironment::reset();
        UiTest::TearDown();
    }
};

TEST_F(OVOrvoSliderTest, CodeAndInterfaceFileSlidersDifferOnlyInTrackColourAndOutline) {
    OVOrvoSlider code({0, 0, 200, 24});
    EXPECT_EQ(code.orvoCell()->sliderTrackFillColor(), ui::Color::black());
    EXPECT_TRUE(code.orvoCell()->shouldAddStroke());
    EXPECT_FALSE(code.isFlipped());
    OVOrvoSlider loaded({0, 0, 200, 24}, OVOrvoSliderCell::InterfaceFile{});
    EXPECT_FALSE(loaded.orvoCell()->sliderTrackFillColor());
    EXPECT_FALSE(loaded.orvoCell()->shouldAddStroke());
    EXPECT_EQ(loaded.orvoCell()->trackHeight(), 4.0) << "the slider's cell is always one made in code";

    // A bare decoded cell is tested apart from the slider, since the interface-file slider above
    // still holds a cell with the code-made track height.
    OVOrvoSliderCell decoded{OVOrvoSliderCell::InterfaceFile{}};
    EXPECT_FALSE(decoded.shouldAddInset());
    EXPECT_EQ(decoded.trackHeight(), 0.0);
    // The cell has no control here, so the redraw this asks for does nothing and only the flag
    // changes.
    decoded.setDeactiveState(true);
    OVOrvoSliderCell active;
    EXPECT_EQ(decoded.sliderGradient().stops(), active.sliderGradient().stops())
        << "without inactive gradients it keeps its normal one";
}

// Each case changes the value or a flag and states the expected bar rectangle outright. Without
// the stroke, t is 3, so y is 12 - 1.5 = 10.5 and the width 200 - 6 = 194.
TEST_F(OVOrvoSliderTest, TrackFillAndKnobAcrossTheValueAndTheFlags) {
    setSystemMajorVersion(15);
    struct Case {
        const char* name;
        double value;
        bool inset;
        bool stroke;
        bool inactive;
        ui::Rect track;
    };
    // 200 × 24 slider, track height 4: t = 4 with the stroke, 3 without.
    const Case cases[] = {
        {"minimum", 0, true, true, false, {4, 10, 192, 4}},
        {"middle", 50, true, true, false, {4, 10, 192, 4}},
        {"maximum", 100, true, true, false, {4, 10, 192, 4}},
        {"no inset", 50, false, true, false, {6, 10, 186, 4}},
        {"no stroke", 50, true, false, false, {3, 10.5, 194, 3}},
        {"inactive", 50, true, true, true, {4, 10, 192, 4}},
        {"inactive without inset", 50, false, true, true, {6, 10, 186, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OVOrvoSlider slider({0, 0, 200, 24});
        slider.setMinValue(0);
        slider.setMaxValue(100);
        slider.setDoubleValue(c.value);
        OVOrvoSliderCell& cell = *slider.orvoCell();
        cell.setShouldAddInset(c.inset);
        cell.setShouldAddStroke(c.stroke);
        cell.setDeactiveState(c.inactive);
        EXPECT_EQ(cell.sliderbarRect(), c.track);

        // The knob rectangle is the platform cell's, so it is read from the cell and only what is
        // derived from it is worked out again.
        const ui::Rect knob = cell.knobRectFlipped(false);
        const SliderDrawing d = drawSlider(slider);
        const ui::Rect whole = c.track.integral();
        // The radius is 2 in every case, half the track height of 4, even where the bar is only 3
        // thick.
        EXPECT_EQ(d.track.path, ui::BezierPath::roundedRect(whole, 2, 2));
        EXPECT_EQ(d.track.paint.color, c.inactive ? ui::Color::black().withAlphaComponent(0.6) : ui::Color::black());

        const ui::Rect filled = c.stroke ? whole.insetBy(1, 1) : whole;
        // The cast to float has to match the cell's own: 0.7 differs between float and double, and
        // the clip below is compared exactly.
        const float f = static_cast<float>(c.value * 1.4 / 100);
        const double end = c.value == 0 ? knob.minX() : knob.minX() + f * knob.width() / 2;
        EXPECT_EQ(d.fillClip, ui::Rect(filled.minX(), filled.minY(), end, filled.height()));
        if (c.inactive) {
            EXPECT_EQ(d.fill.kind, Kind::Fill);
            EXPECT_EQ(d.fill.paint.color,
                      c.inset ? color383A3E_3() : ui::Color::rgb(92 / 255.0, 93 / 255.0, 93 / 255.0));
            EXPECT_EQ(d.knob.paint.color, color383A3E());
        } else {
            EXPECT_EQ(d.fill.kind, Kind::Gradient);
            EXPECT_EQ(d.fill.stops, cell.sliderGradient().stops());
            EXPECT_EQ(d.knob.paint.color, cell.sliderGradient().interpolatedColorAtLocation(c.value / 100));
        }
        // The knob shrinks by the bar's thickness on each side when inset. Otherwise it keeps its
        // left edge and takes its height as its width.
        const double i = c.stroke ? 4 : 3;
        const ui::Rect oval =
            c.inset ? knob.insetBy(i, i) : ui::Rect(knob.minX(), knob.minY(), knob.height(), knob.height());
        EXPECT_EQ(d.knob.path, ui::BezierPath::oval(oval));
    }
}

// Hiding is switched on in both rounds, yet the capsule is still expected, at half alpha because
// the slider is inactive. Version 15 expects the fixed 17.99 × 14 shape and version 26 one that
// fills the knob rectangle.
TEST_F(OVOrvoSliderTest, CapsuleKnobFollowsTheSystemVersionAndIgnoresHiding) {
    for (int64_t major : {15, 26}) {
        SCOPED_TRACE(major);
        setSystemMajorVersion(major);
        OVOrvoSlider slider({0, 0, 200, 24});
        slider.orvoCell()->setUseEllipticalKnob(true);
        slider.setHideKnob(true);
        slider.setDeactiveState(true);
        const ui::Rect k = slider.orvoCell()->knobRectFlipped(false);
        const ui::BezierPath expected =
            major >= 26
                ? ui::BezierPath::roundedRect(k, k.height() / 2, k.height() / 2)
                : ui::BezierPath::roundedRect({k.minX() + 1.995, k.minY() + (k.height() - 14) / 2, 17.99, 14}, 7, 7);
        const SliderDrawing d = drawSlider(slider);
        EXPECT_EQ(d.knob.path, expected);
        EXPECT_EQ(d.knob.paint.color, ui::Color::whiteColor().withAlphaComponent(0.5));
        EXPECT_EQ(slider.orvoCell()->controlSize(), ui::ControlSize::Regular) << "the glass slider is not asked for";
    }
}

// With both limits at 5 the fraction is 0 / 0, which the cell turns into 0: the fill ends at the
// knob's left edge and the knob takes the gradient's first colour.
TEST_F(OVOrvoSliderTest, EmptyRangeDrawsAtFractionZero) {
    setSystemMajorVersion(15);
    OVOrvoSlider slider({0, 0, 200, 24});
    slider.setMinValue(5);
    slider.setMaxValue(5);
    slider.setDoubleValue(5);
    const SliderDrawing d = drawSlider(slider);
    const ui::Rect knob = slider.orvoCell()->knobRectFlipped(false);
    EXPECT_EQ(d.fillClip.width(), knob.minX());
    EXPECT_EQ(d.knob.paint.color, slider.orvoCell()->sliderGradient().interpolatedColorAtLocation(0));
    EXPECT_EQ(slider.accessibilityValue(), fnd::Value("0 %"));

    OVOrvoGradientSlider centred({0, 0, 200, 24});
    centred.setMinValue(1);
    centred.setMaxValue(1);
    // The centred cell has to handle an empty range as well, and is expected to answer the left
    // edge of its track.
    EXPECT_EQ(centred.gradientCell()->locationForValue(1), centred.gradientCell()->sliderbarRect().minX());
}

TEST_F(OVOrvoSliderTest, CentredFillRunsFromTheMiddleWithAMark) {
    setSystemMajorVersion(15);
    struct Case {
        double min, max, value;
    };
    for (const Case& c : {Case{-1, 1, 0}, Case{-1, 1, 0.5}, Case{-1, 1, -1}, Case{0, 10, 2}}) {
        SCOPED_TRACE(c.value);
        OVOrvoGradientSlider slider({0, 0, 200, 24});
        slider.setMinValue(c.min);
        slider.setMaxValue(c.max);
        slider.setDoubleValue(c.value);
        OVOrvoGradientSliderCell& cell = *slider.gradientCell();
        cell.setShouldAddInset(false); // the centred cell is inset regardless
        const ui::Rect track = cell.sliderbarRect();
        EXPECT_EQ(track, ui::Rect(4, 10, 192, 4));
        // The middle is that of the track, 4 + 192 / 2 = 100, whatever the range.
        const double middle = 100;
        // Value 0.5 in -1 to 1 lands at 4 + 1.5 × 96 = 148, so the fill starts at 100 and is 48
        // wide. Value 2 in 0 to 10 lands at 42.4, left of the middle, so the fill starts there and
        // is 57.6 wide.
        const double location = 4 + (c.value - c.min) * 192 / (c.max - c.min);
        auto clips = recordDrawing(slider, Kind::Clip); // the fill's, then the gradient's own
        ASSERT_GE(clips.size(), 1u);
        EXPECT_DOUBLE_EQ(clips[0].path.bounds().minX(), std::min(middle, location));
        EXPECT_DOUBLE_EQ(clips[0].path.bounds().width(), std::abs(location - middle));
        auto fills = recordDrawing(slider, Kind::Fill);
        ASSERT_GE(fills.size(), 3u);
        // The mark is the second-last fill of the pass, a 2 × 2 square centred on the middle of
        // the track at (100, 12).
        EXPECT_EQ(fills[fills.size() - 2].path, ui::BezierPath::rect({99, 11, 2, 2}));
        EXPECT_EQ(fills[fills.size() - 2].paint.color, color437FC9());
    }
}

TEST_F(OVOrvoSliderTest, InactiveCentredFillIsFlatUnlessTheInactiveGradientIsAsked) {
    OVOrvoGradientSlider slider({0, 0, 200, 24});
    slider.setMinValue(-1);
    slider.setMaxValue(1);
    slider.setDoubleValue(0.5);
    slider.setDeactiveState(true);
    // No gradient at all may be recorded while the slider is inactive and the flag is off; the
    // flat colour counts as a Fill.
    EXPECT_TRUE(recordDrawing(slider, Kind::Gradient).empty());
    slider.gradientCell()->setUseDeactiveGradient(true);
    auto gradients = recordDrawing(slider, Kind::Gradient);
    ASSERT_EQ(gradients.size(), 1u);
    EXPECT_EQ(gradients[0].stops, slider.gradientCell()->sliderGradient().stops());
    // The first stop tells the gradients apart: the inactive one starts at 0.5, the normal and
    // alternate ones at 0.
    EXPECT_EQ(gradients[0].stops.front().location, 0.5) << "the inactive gradient";
}

// Gives each test a key window and records both mouse-up notifications. posted_ and objects_ grow
// together, so the same index in both describes one notification.
class OVOrvoSliderEvents : public OVOrvoSliderTest {
protected:
    void SetUp() override {
        OVOrvoSliderTest::SetUp();
        window_ = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 200), ui::Window::kTitled);
        window_->makeKeyAndOrderFront();
        for (const char* name : {OVOrvoSliderCell::kSliderMouseUpNotification,
                                 OVOrvoGradientSliderCell::kIntensitySliderMouseUpNotification}) {
            observations_.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, nullptr, [this](const fnd::NotificationCenter::Notification& n) {
                    posted_.push_back(n.name);
                    objects_.push_back(n.object);
                }));
        }
    }
    // Presses, moves in two steps and releases at the last point. The first step goes to half the
    // horizontal distance, so {20, 55} to {150, 55} passes through x = 85.
    void drag(ui::Point from, ui::Point to) {
        headless().pressMouse(*window_, from);
        headless().moveMouse(*window_, {(from.x + to.x) / 2, to.y});
        headless().moveMouse(*window_, to);
        headless().releaseMouse(*window_, to);
    }

    std::shared_ptr<ui::Window> window_;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
    std::vector<std::string> posted_;
    // Kept only to compare identities; the pointers are not dereferenced.
    std::vector<const void*> objects_;
};

// The two sliders do not overlap, at y 0 to 60 and 100 to 160, so each drag reaches just one of
// them. Comparing whole vectors also catches a second notification or one of the other kind.
TEST_F(OVOrvoSliderEvents, EachDragEndsWithOneNotificationOfItsKind) {
    auto plain = std::make_shared<OVOrvoSlider>(ui::Rect(0, 0, 200, 60));
    auto centred = std::make_shared<OVOrvoGradientSlider>(ui::Rect(0, 100, 200, 60));
    window_->contentView()->addSubview(plain);
    window_->contentView()->addSubview(centred);

    // Far above the track and knob: a click anywhere in the view tracks.
    drag({20, 55}, {150, 55});
    EXPECT_GT(plain->doubleValue(), 0.5);
    EXPECT_EQ(posted_, std::vector<std::string>{"SliderMouseUpNotification"});
    EXPECT_EQ(objects_, std::vector<const void*>{plain.get()});

    // Cleared so that the next comparison sees the second drag alone.
    posted_.clear();
    drag({150, 150}, {40, 150});
    EXPECT_EQ(posted_, std::vector<std::string>{"IntensitySliderMouseUpNotification"});
}

TEST_F(OVOrvoSliderEvents, AccessibilityReadsAPercentageAndAnnouncesSteps) {
    OVOrvoSlider slider({0, 0, 200, 24});
    slider.setMinValue(0);
    slider.setMaxValue(200);
    slider.setDoubleValue(85.9);
    // 85.9 of 200 is 42.95 percent, and the expected 42 shows that the figure is cut off and not
    // rounded.
    EXPECT_EQ(slider.accessibilityValue(), fnd::Value("42 %"));

    int announced = 0;
    // Observes this slider only, and the observation is held in a local so that it lasts through
    // both steps.
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::View::kAccessibilityValueChangedNotification, &slider, nullptr,
        [&](const fnd::NotificationCenter::Notification&) { ++announced; });
    EXPECT_TRUE(slider.accessibilityPerformIncrement());
    // Any value from 94 up to just under 96 reads as 47, so the check does not pin the exact step.
    EXPECT_EQ(slider.accessibilityValue(), fnd::Value("47 %"));
    EXPECT_TRUE(slider.accessibilityPerformDecrement());
    EXPECT_EQ(announced, 2);
}

} // namespace
