/*
 * Checks the vertical slider's geometry against what it really draws, then against a click. The
 * first test sets values and compares the knob rectangle, the two bar fills and the picture
 * recorded from a drawing, once below and once at the system version where everything moves left.
 * The second goes the other way, from a point in a window to a value and back to the knob's
 * centre. Expected positions are derived from the picture's own size, so a picture of another
 * height needs no new numbers.
 */
#include "app/controls/OVVerticalSlider.h"
#include "app/controls/testsupport/RecordedDrawing.h"
#include "app/settings/OVSettingsEnvironment.h"

#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using controls::test::recordDrawing;

class OVVerticalSliderTest : public ui::test::UiTest {
protected:
    // The version provider set by a test outlives the slider it was set for, so it is reset here
    // before the next test reads it.
    void TearDown() override {
        OVSettingsEnvironment::reset();
        UiTest::TearDown();
    }
};

TEST_F(OVVerticalSliderTest, BarFillsFromTheBottomAndTheKnobPictureRidesTheValue) {
    OVVerticalSlider slider({0, 0, 30, 120});
    OVVerticalSliderCell& cell = *slider.verticalCell();
    ASSERT_NE(cell.knobImage, nullptr) << "the picture is a resource of the program";
    const ui::Size image = cell.knobImage->size();
    const ui::Rect d = cell.drawingRectForBounds(slider.bounds());
    // The platform's rectangle is inset by kEndInset at both ends, and the cell takes one more
    // picture height off, half at each end.
    EXPECT_DOUBLE_EQ(d.height(), 120 - 2 * ui::SliderCell::kEndInset - image.height);

    // One version on each side of the threshold of 26; the same cell is used for both, so the
    // shift has to be worked out anew at each call.
    for (int64_t major : {15, 26}) {
        SCOPED_TRACE(major);
        OVSettingsEnvironment::setOperatingSystemVersion([major] {
            return OVSettingsEnvironment::OperatingSystemVersion{major, 0, 0};
        });
        const double shift = major >= 26 ? 12 : 0;
        struct Case {
            double value;
            double knobY;
            double fillFraction;
        };
        // At value 1 the knob's y is d.minY() - h/2 plus the full travel d.height() - h/2, which
        // comes to d.maxY() - h. Value 0.5 adds half of that travel instead.
        for (const Case& c : {Case{0, d.minY() - image.height / 2, 0}, Case{1, d.maxY() - image.height, 1},
                              Case{0.5, d.minY() - image.height / 2 + (d.height() - image.height / 2) / 2, 0.5}}) {
            SCOPED_TRACE(c.value);
            slider.setDoubleValue(c.value);
            // The qualified call skips the override and gives the platform's own knob rectangle,
            // the base from which the shift is measured.
            const ui::Rect platformKnob = cell.ui::SliderCell::knobRectFlipped(false);
            const ui::Rect knob = cell.knobRectFlipped(false);
            EXPECT_DOUBLE_EQ(knob.minY(), c.knobY);
            EXPECT_DOUBLE_EQ(knob.minX(), platformKnob.minX() - shift);

            auto fills = recordDrawing(slider, Kind::Fill);
            // The order matters: the unfilled track is painted first over the full length, then
            // the filled part on top of it.
            ASSERT_EQ(fills.size(), 2u);
            const ui::Rect bar = fills[0].path.bounds();
            EXPECT_EQ(bar.width(), 2) << "always the slider's width";
            EXPECT_EQ(fills[0].paint.color, slider.unFillColor);
            EXPECT_EQ(fills[1].paint.color, slider.fillColor);
            EXPECT_DOUBLE_EQ(fills[1].path.bounds().height(), c.fillFraction * bar.height());
            EXPECT_DOUBLE_EQ(fills[1].path.bounds().minY(), bar.minY()) << "from the bottom";

            auto pictures = recordDrawing(slider, Kind::Image);
            ASSERT_EQ(pictures.size(), 1u);
            EXPECT_DOUBLE_EQ(pictures[0].rect.minX(), knob.minX() + image.width * 0.7);
            EXPECT_DOUBLE_EQ(pictures[0].rect.minY(), knob.minY());
        }
    }
}

TEST_F(OVVerticalSliderTest, ADragMovesThePictureItGrabbed) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 100, 200), ui::Window::kTitled);
    auto slider = std::make_shared<OVVerticalSlider>(ui::Rect(10, 10, 30, 120));
    window->contentView()->addSubview(slider);
    window->makeKeyAndOrderFront();
    const ui::Size image = slider->verticalCell()->knobImage->size();
    const ui::Rect d = slider->verticalCell()->drawingRectForBounds(slider->bounds());
    // The picture's centre at the middle of its travel.
    const double middle = d.minY() + (d.height() - image.height / 2) / 2;
    // The click needs window coordinates, which converting to a null view yields; the slider
    // itself sits at (10, 10).
    headless().click(*window, slider->convertPointToView({15, middle}, nullptr));
    EXPECT_NEAR(slider->doubleValue(), 0.5, 1e-9);
    const ui::Rect knob = slider->verticalCell()->knobRectFlipped(false);
    EXPECT_NEAR(knob.minY() + image.height / 2, middle, 1e-9);
}

} // namespace
