// The balance slider's drawing on the recording canvas: the track, the centre mark and the knob at the ends and the
// middle of the range, the dimmed look, and nothing at all without the knob's picture.

#include "app/volumeviews/OVBalanceSlider.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;

constexpr double kWidth = 200;
constexpr double kHeight = 20;
// Smaller than the height, so the track's y, height minus knob, comes out as 4 and not 0, and a
// missing flip would be noticed.
constexpr double kKnob = 16;

struct Drawn {
    std::vector<ui::RecordingCanvas::Operation> fills;
    std::vector<ui::RecordingCanvas::Operation> images;
};

// Draws through the cell directly, without a window. The cell looks up the current context itself,
// so the scope has to stay alive during the call; the canvas is declared before the context that
// draws on it and so outlives it.
Drawn draw(OVBalanceSlider& slider) {
    ui::RecordingCanvas canvas;
    ui::GraphicsContext context(canvas, slider.isFlipped());
    ui::GraphicsContext::Scope scope(context);
    slider.cell()->drawWithFrame(slider.bounds(), &slider);
    return {canvas.operations(Kind::Fill), canvas.operations(Kind::Image)};
}

std::unique_ptr<OVBalanceSlider> makeSlider(double value, bool enabled = true) {
    auto slider = std::make_unique<OVBalanceSlider>(ui::Rect{0, 0, kWidth, kHeight});
    // A blank picture of known size replaces the named one, so the geometry does not depend on the
    // image resource.
    slider->balanceCell()->setKnobImage(ui::Image::blank({kKnob, kKnob}));
    slider->setMinValue(0);
    slider->setMaxValue(1);
    slider->setDoubleValue(value);
    slider->setEnabled(enabled);
    return slider;
}

TEST(BalanceSlider, KnobTrackAndMarkAcrossTheRange) {
    // With these sizes the track is x 8, y 4, width 184, height 4.
    const ui::Rect track{kKnob / 2, kHeight - kKnob, kWidth - kKnob, 4};
    struct Case {
        double value;
        double knobX;
    };
    // The knob travels the track's width, not the slider's: its x is 0, 92 and 184 for the three
    // values.
    for (const Case& c : std::vector<Case>{{0.0, 0.0}, {0.5, track.width() / 2}, {1.0, track.width()}}) {
        auto slider = makeSlider(c.value);
        EXPECT_EQ(slider->balanceCell()->trackRect(slider->bounds(), slider->bounds()), track);
        const Drawn drawn = draw(*slider);
        // The counts are asserted first because the checks below index into both lists: fill 0 is
        // the track, fill 1 the mark.
        ASSERT_EQ(drawn.fills.size(), 2u) << c.value;
        ASSERT_EQ(drawn.images.size(), 1u) << c.value;
        EXPECT_EQ(drawn.fills[0].path.bounds(), track);
        // The slider is flipped: the track is placed in y-up terms; the knob only stands upright in its own place.
        EXPECT_EQ(drawn.fills[0].transform.apply({0, track.minY()}).y, kHeight - track.minY());
        const ui::Rect& knobPlace = drawn.images[0].rect;
        EXPECT_EQ(drawn.images[0].transform.apply(knobPlace.center()), knobPlace.center());
        // The track's middle is 8 + 92 = 100, so the mark covers x 100 to 101.
        EXPECT_EQ(drawn.fills[1].path.bounds(), (ui::Rect{std::floor(track.midX()), track.minY(), 1, 4}));
        const ui::Rect knob = drawn.images[0].rect;
        // The knob's y is (16 - 4) / 2 = 6 for every value; only x moves.
        EXPECT_EQ(knob, (ui::Rect{c.knobX, (kKnob - 4) / 2, kKnob, kKnob})) << c.value;
        if (c.value == 0.5) {
            // The knob's centre over the mark, within the point the mark's floor may take.
            EXPECT_NEAR(knob.midX(), drawn.fills[1].path.bounds().minX(), 1.0);
        }
    }
}

TEST(BalanceSlider, EnabledAndDisabledAlphas) {
    struct Case {
        bool enabled;
        double track;
        double mark;
        double knob;
    };
    // Disabling does not scale everything by one factor: the track halves from 0.6 to 0.3, while
    // the mark drops to 0.4 and the knob to 0.3.
    for (const Case& c : std::vector<Case>{{true, 0.6, 1.0, 1.0}, {false, 0.3, 0.4, 0.3}}) {
        auto slider = makeSlider(0.5, c.enabled);
        const Drawn drawn = draw(*slider);
        ASSERT_EQ(drawn.fills.size(), 2u);
        EXPECT_EQ(drawn.fills[0].paint.color, OVBalanceSliderCell::kTrackColor.withAlphaComponent(c.track));
        EXPECT_EQ(drawn.fills[1].paint.color, OVBalanceSliderCell::kTrackColor.withAlphaComponent(c.mark));
        ASSERT_EQ(drawn.images.size(), 1u);
        EXPECT_DOUBLE_EQ(drawn.images[0].paint.alpha, c.knob);
    }
}

TEST(BalanceSlider, DrawsNothingWithoutItsKnobPicture) {
    auto slider = makeSlider(0.5);
    // Takes away the picture makeSlider() has just set. The track and mark need no picture to be
    // filled, so this proves the cell gives up before its first fill.
    slider->balanceCell()->setKnobImage(nullptr);
    const Drawn drawn = draw(*slider);
    EXPECT_TRUE(drawn.fills.empty());
    EXPECT_TRUE(drawn.images.empty());
}

TEST(BalanceSlider, KeepsItsOwnCell) {
    OVBalanceSlider slider;
    const auto cell = slider.cell();
    slider.setCell(std::make_shared<ui::SliderCell>());
    // Compares the pointers, so an equal but new cell would fail too.
    EXPECT_EQ(slider.cell(), cell);
    EXPECT_EQ(slider.balanceCell()->controlSize(), ui::ControlSize::Small);
}

} // namespace
