/*
 * Checks how the two slider cells turn value, enabled state and system version into drawing, and
 * how the custom cell reports the end of a mouse press. Tests of a whole slider go through
 * customSlider and recordDrawing, while the knob and volume tests call the cell's drawing methods
 * directly inside a graphics scope of their own. Fills are compared by position, so the order in
 * which the parts are painted is part of what is tested.
 */
#include "app/controls/OVCustomSliderCell.h"
#include "app/controls/OVVolumeSliderCell.h"
#include "app/controls/testsupport/RecordedDrawing.h"
#include "app/settings/OVSettingsEnvironment.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using controls::test::recordDrawing;

class OVSliderCellsTest : public ui::test::UiTest {
protected:
    // The version provider is shared by the whole process; without the reset the next test would
    // inherit it.
    void TearDown() override {
        OVSettingsEnvironment::reset();
        UiTest::TearDown();
    }
    static void setMajorVersion(int64_t major) {
        // The lambda copies `major` because it is called after this function has returned.
        OVSettingsEnvironment::setOperatingSystemVersion([major] {
            return OVSettingsEnvironment::OperatingSystemVersion{major, 0, 0};
        });
    }
    // `cellOut`, if given, receives the very cell the slider uses, so a test can read its colours
    // and track rectangle without a cast.
    std::shared_ptr<ui::Slider> customSlider(double value, std::shared_ptr<OVCustomSliderCell>* cellOut = nullptr) {
        auto cell = std::make_shared<OVCustomSliderCell>();
        auto slider = std::make_shared<ui::Slider>(ui::Rect(0, 0, 200, 20), cell);
        slider->setDoubleValue(value);
        if (cellOut) {
            *cellOut = cell;
        }
        return slider;
    }
};

TEST_F(OVSliderCellsTest, TrackPartsFollowTheValue) {
    setMajorVersion(15);
    // Centred in the slider's height: 8.5 plus half of 3 is 10, the middle of 20.
    const ui::Rect track(1.5, 8.5, 194, 3);
    struct Case {
        double value;
        bool enabled;
        std::optional<ui::Rect> leftClip;
    };
    // The left part at 0.5 is 97.75 wide, slightly more than half of 194; at 1 it covers the whole
    // track, and at 0 it is not painted.
    for (const Case& c : {Case{0, true, std::nullopt}, Case{0.5, true, ui::Rect(1.5, 8.5, 97.75, 3)},
                          Case{1, true, track}, Case{1, false, track}}) {
        SCOPED_TRACE(c.value);
        std::shared_ptr<OVCustomSliderCell> cell;
        auto slider = customSlider(c.value, &cell);
        slider->setEnabled(c.enabled);
        EXPECT_EQ(cell->trackRect(), track);
        auto fills = recordDrawing(*slider, Kind::Fill);
        auto clips = recordDrawing(*slider, Kind::Clip);
        // The right part is filled along the whole track first, and the left part is painted over
        // it through a clip.
        ASSERT_EQ(fills.size(), c.leftClip ? 3u : 2u); // right part, left part, knob
        EXPECT_EQ(fills[0].path, ui::BezierPath::roundedRect(track, 2, 2));
        EXPECT_EQ(fills[0].paint.color, c.enabled ? cell->rightPathColor : cell->disabledColor);
        if (c.leftClip) {
            EXPECT_EQ(clips.back().path, ui::BezierPath::roundedRect(*c.leftClip, 2, 2));
            EXPECT_EQ(fills[1].paint.color, c.enabled ? cell->leftPathColor : cell->disabledColor);
        }
        // The knob is taken from the back because its index is 1 or 2, depending on whether there
        // is a left part.
        EXPECT_EQ(fills.back().paint.color, c.enabled ? ui::Color::whiteColor() : cell->disabledColor);
    }

    std::shared_ptr<OVCustomSliderCell> cell;
    auto empty = customSlider(0, &cell);
    // With both limits at 1 the range has no width, so no fraction of it can be formed; the track
    // and knob are still drawn.
    empty->setMinValue(1);
    empty->setMaxValue(1);
    EXPECT_EQ(recordDrawing(*empty, Kind::Fill).size(), 2u) << "an empty range fills no left part";
}

TEST_F(OVSliderCellsTest, KnobsByKindAndSystemVersion) {
    const ui::Rect k(10, 2, 20, 16);
    struct Case {
        int64_t major;
        bool elliptical;
        ui::BezierPath path;
    };
    // The last case is a circle as high as `k`, centred in its width: 10 + (20 - 16) / 2 = 12. The
    // elliptical radii, 7 and 8, are half the heights 14 and 16, which gives round ends.
    const Case cases[] = {
        {15, true, ui::BezierPath::roundedRect({11.995, 3, 17.99, 14}, 7, 7)},
        {26, true, ui::BezierPath::roundedRect(k, 8, 8)},
        {15, false, ui::BezierPath::oval(k.insetBy(3, 3))},
        {26, false, ui::BezierPath::oval({12, 2, 16, 16})},
    };
    for (const Case& c : cases) {
        // Packs both inputs into one number: 151 is version 15 with the elliptical knob, 260 is
        // version 26 with the round one.
        SCOPED_TRACE(c.major * 10 + c.elliptical);
        setMajorVersion(c.major);
        OVCustomSliderCell cell;
        cell.useEllipticalKnob = c.elliptical;
        ui::RecordingCanvas canvas;
        ui::GraphicsContext context(canvas);
        // drawKnob takes no context, so the recording one has to be current while it runs.
        ui::GraphicsContext::Scope scope(context);
        cell.drawKnob(k);
        auto fills = canvas.operations(Kind::Fill);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].path, c.path);
        // The control size follows the kind of knob, not the system version.
        EXPECT_EQ(cell.controlSize(), c.elliptical ? ui::ControlSize::Regular : ui::ControlSize::Small);
    }
}

TEST_F(OVSliderCellsTest, EveryReleasePostsOnceAndClicksAnywhereTrack) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 100), ui::Window::kTitled);
    std::shared_ptr<OVCustomSliderCell> cell;
    auto slider = customSlider(0, &cell);
    // Made 60 high so that a click at y = 2 falls far from the thin track.
    slider->setFrame({0, 0, 200, 60});
    window->contentView()->addSubview(slider);
    window->makeKeyAndOrderFront();
    // Declared before the observer, whose callback holds a reference to it.
    std::vector<const void*> posted;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        OVCustomSliderCell::kMouseUpNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification& n) { posted.push_back(n.object); });

    headless().click(*window, {150, 2}); // well off the track and knob band
    // Only a bound is checked: x = 150 of 200 lies near three quarters, but the exact value
    // depends on the track's insets.
    EXPECT_GT(slider->doubleValue(), 0.5);
    // The notification's object is the cell, not the slider.
    EXPECT_EQ(posted, std::vector<const void*>{cell.get()});
    headless().pressMouse(*window, {150, 30});
    headless().moveMouse(*window, {60, 30});
    headless().releaseMouse(*window, {60, 30});
    // Press, drag and release together add a single post, so the drag itself posts nothing.
    EXPECT_EQ(posted.size(), 2u);
}

TEST_F(OVSliderCellsTest, VolumeCellCentresItsTrackOnlyWhenNotFlippedAndHidesItsKnobWhenDisabled) {
    OVVolumeSliderCell cell;
    cell.setDoubleValue(0.25);
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped);
        for (bool enabled : {true, false}) {
            cell.setEnabled(enabled);
            ui::RecordingCanvas canvas;
            ui::GraphicsContext context(canvas, flipped);
            ui::GraphicsContext::Scope scope(context);
            cell.drawBarInside({10, 4, 100, 12}, flipped);
            cell.drawKnob({30, 0, 20, 20});
            auto fills = canvas.operations(Kind::Fill);
            // Not flipped, the 4 point track is centred in the bar: 4 + (12 - 4) / 2 = 8. Flipped,
            // it stays at the bar's own y of 4.
            const double y = flipped ? 4 : 8;
            // The missing third fill of a disabled cell is the knob.
            ASSERT_EQ(fills.size(), enabled ? 3u : 2u);
            EXPECT_EQ(fills[0].path, ui::BezierPath::roundedRect({10, y, 100, 4}, 2, 2));
            // The value 0.25 of a width of 100 gives 25.
            EXPECT_EQ(fills[1].path, ui::BezierPath::roundedRect({10, y, 25, 4}, 2, 2));
            EXPECT_EQ(fills[1].paint.color, enabled ? ui::Color::systemBlue() : ui::Color::gray());
        }
    }
}

} // namespace
