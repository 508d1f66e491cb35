/*
 * Checks the slider and its cell through their numbers and through what they paint. Drawing goes
 * to a recording canvas whose fill operations are read back as rectangles, and fades run on the
 * fixture's clock, which the test moves by hand. The system version is overridden to get both
 * looks from one test.
 */
#include "app/musicviews/OVPlayerSlider.h"

#include "app/settings/OVSettingsEnvironment.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class OVPlayerSliderTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // At 203 points, taking off the 3-point knob leaves 200, so half the range falls on a
        // round 100.
        slider_ = std::make_shared<OVPlayerSlider>(ui::Rect{0, 0, 203, 11});
    }
    OVPlayerSliderCell& cell() { return *slider_->playerCell(); }
    // The filled rectangles one drawing of the slider makes, in order.
    std::vector<ui::Rect> drawnFills() {
        // Drawing also refreshes the cell's finalWidth, so some tests call this for that effect
        // and ignore the result.
        ui::RecordingCanvas canvas({203, 11});
        ui::GraphicsContext context(canvas, false);
        ui::GraphicsContext::Scope scope(context);
        slider_->drawHierarchy(context, slider_->frame());
        std::vector<ui::Rect> rects;
        for (const auto& op : canvas.operations(ui::RecordingCanvas::Operation::Kind::Fill)) {
            rects.push_back(op.path.bounds());
        }
        return rects;
    }

    std::shared_ptr<OVPlayerSlider> slider_;
};

TEST(OVPlayerSliderColorTest, ColoursAreBytesOver256) {
    // 255 / 256 is 0.99609375. Fractions over 256 are exact in binary, which lets the colours be
    // compared for equality.
    EXPECT_EQ(colorFromRGBHex(0xFFFFFF), ui::Color::rgb(0.99609375, 0.99609375, 0.99609375));
    EXPECT_EQ(colorFromRGBHex(0x80402B, 0.5), ui::Color::rgb(0.5, 0.25, 43 / 256.0, 0.5));
    EXPECT_EQ(colorFromRGBHex(0x000000), ui::Color::rgb(0, 0, 0));
}

TEST_F(OVPlayerSliderTest, TheCellReplacesThePlatformsKeepingRangeAndValue) {
    ASSERT_NE(slider_->playerCell(), nullptr);
    // Set through the slider and read from the cell, which shows that the slider now works on the
    // replacement.
    slider_->setMaxValue(300);
    slider_->setDoubleValue(150);
    EXPECT_DOUBLE_EQ(cell().valueRatio(), 0.5);
    slider_->knobColor = ui::Color::rgb(0.5, 0.5, 0.5);
    slider_->setKnobColor();
    EXPECT_EQ(cell().knobColor, ui::Color::rgb(0.5, 0.5, 0.5));
}

TEST_F(OVPlayerSliderTest, AnEmptyRangeDrawsAtTheStartInsteadOfNowhere) {
    slider_->setMinValue(0);
    slider_->setMaxValue(0);
    slider_->setDoubleValue(0);
    // Here the ratio is 0 / 0, which is not a number until valueRatio turns it into 0.
    EXPECT_DOUBLE_EQ(cell().valueRatio(), 0.0);
    const ui::Rect knob = cell().knobRectFlipped(false);
    EXPECT_DOUBLE_EQ(knob.origin.x, 0);
    EXPECT_FALSE(std::isnan(knob.origin.y));
    drawnFills();
    EXPECT_DOUBLE_EQ(cell().finalWidth(), 0);
}

TEST_F(OVPlayerSliderTest, TheKnobStandsAtTheEndOfTheFillAndOnlyWhenAllowed) {
    struct Case {
        int64_t system;
        double fill;
    };
    // The older look stops the track short by the knob's width: (203 − 3) × 0.5; the newer runs it the whole width.
    for (const Case& c : {Case{15, 100}, Case{26, 101.5}}) {
        SCOPED_TRACE(c.system);
        OVSettingsEnvironment::setOperatingSystemVersion([c] {
            return OVSettingsEnvironment::OperatingSystemVersion{c.system, 0, 0};
        });
        slider_->setMaxValue(100);
        slider_->setDoubleValue(50);
        // The previous pass ends with the knob switched off, so it is switched on again for each
        // look.
        cell().shouldDrawKnob = true;
        cell().knobAlpha = 1;
        const auto fills = drawnFills();
        EXPECT_DOUBLE_EQ(cell().finalWidth(), c.fill);
        // The fills come in the order track, filled part, knob. An assertion stops the test here
        // because the lines below index all three.
        ASSERT_EQ(fills.size(), 3u);
        EXPECT_DOUBLE_EQ(fills[0].height(), 3);
        EXPECT_DOUBLE_EQ(fills[1].width(), c.fill);
        EXPECT_DOUBLE_EQ(fills[2].origin.x, c.fill);
        EXPECT_DOUBLE_EQ(fills[2].origin.y, c.system >= 26 ? -1 : 1);
        EXPECT_DOUBLE_EQ(fills[2].width(), 3);
        EXPECT_DOUBLE_EQ(fills[2].height(), 11);

        cell().shouldDrawKnob = false;
        EXPECT_EQ(drawnFills().size(), 2u);
    }
    // The version override is global state and would otherwise carry over into later tests.
    OVSettingsEnvironment::reset();
}

TEST_F(OVPlayerSliderTest, TheKnobFadesOverThreeTenthsAndTheLastEventWins) {
    slider_->animateKnobAlpha(1.0);
    clock_->advance(0.15);
    // Half of the 0.3 s has passed. One tick of 1/60 s is worth about 0.056 of the fade, so the
    // tolerance of 0.06 allows for the last tick falling one short.
    EXPECT_NEAR(cell().knobAlpha, 0.5, 0.06);
    // Out before the fade in ended: both run, the later one ends last.
    slider_->animateKnobAlpha(0.0);
    // The fade out began at 0.15 and ends at 0.45. The first step reaches 0.35, past the fade in's
    // end at 0.3; the second reaches 0.55, where the fade out has written its exact target.
    clock_->advance(0.2);
    clock_->advance(0.2);
    EXPECT_DOUBLE_EQ(cell().knobAlpha, 0.0);
}

} // namespace
