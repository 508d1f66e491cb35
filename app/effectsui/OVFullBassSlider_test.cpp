/*
 * Checks the full-bass slider and its cell: what survives the cell swap, what is drawn for several
 * values and heights, and the redraw after disabling. Drawing is checked through recorded
 * operations, sorted by kind with only(), against geometry taken from the cell itself. The last
 * test renders a window and compares both looks with stored images.
 */
#include "app/effectsui/OVFullBassSlider.h"

#include "app/controls/testsupport/RecordedDrawing.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using Operation = ui::RecordingCanvas::Operation;

// The macro names the folder of the stored images; without it the path is relative to the working
// directory.
std::string reference(const std::string& name) {
#ifdef ORVO_EFFECTSUI_SNAPSHOTS
    return std::string(ORVO_EFFECTSUI_SNAPSHOTS) + "/" + name + ".png";
#else
    return name + ".png";
#endif
}

class Receiver : public ui::ActionTarget {
public:
    // Records the value at the moment the action arrives, so a test sees both how often it fired
    // and with what.
    void fullBassChanged(ui::Control* sender) { values.push_back(sender->doubleValue()); }
    std::vector<double> values;
};

// Keeps the operations in drawing order, which the indexed checks on fills rely on.
std::vector<Operation> only(const std::vector<Operation>& ops, Kind kind) {
    std::vector<Operation> out;
    for (const auto& op : ops) {
        if (op.kind == kind) {
            out.push_back(op);
        }
    }
    return out;
}

using OVFullBassSliderTest = ui::test::UiTest;

// The interface file's settings survive the one cell swap, and the new cell carries the slider's gradient.
TEST_F(OVFullBassSliderTest, TheCellSwapKeepsWhatTheInterfaceFileSet) {
    // Declared before the slider, which holds its address, so it is destroyed after it.
    Receiver receiver;
    auto decoded = std::make_shared<ui::SliderCell>();
    decoded->setMinValue(-0.32);
    decoded->setMaxValue(1.18);
    decoded->setDoubleValue(0.1);
    decoded->setTarget(&receiver);
    decoded->setAction(ui::Action("fullBassChanged:", &Receiver::fullBassChanged));
    decoded->setFocusRingType(ui::FocusRingType::None);
    auto slider = std::make_shared<OVFullBassSlider>(ui::Rect(0, 0, 200, 20), decoded);

    OVFullBassSliderCell* cell = slider->fullBassCell();
    ASSERT_NE(cell, nullptr);
    // The decoded cell must have been replaced, not adapted.
    EXPECT_NE(slider->cell(), decoded);
    // The cell reads the view's width and requests redraws through controlView, so the swap has to
    // connect it to the slider.
    EXPECT_EQ(cell->controlView(), slider.get());
    EXPECT_EQ(slider->minValue(), -0.32);
    EXPECT_EQ(slider->maxValue(), 1.18);
    // An exact comparison on purpose: 0.1 passed through a float would come back as about
    // 0.1000000015.
    EXPECT_EQ(slider->doubleValue(), 0.1) << "not rounded through a float";
    EXPECT_EQ(slider->target(), &receiver);
    EXPECT_EQ(slider->focusRingType(), ui::FocusRingType::None);
    slider->sendAction();
    // A single entry shows that the target and action were both carried over and fired once.
    EXPECT_EQ(receiver.values, std::vector<double>{0.1});

    const std::vector<ui::Gradient::Stop> stops = {
        {ui::Color::rgb(0.1875, 0.41796875, 0.99609375), 0},
        {ui::Color::rgb(0.65625, 0, 0.9609375), 0.59},
        {ui::Color::rgb(0.92578125, 0.015625, 0.48828125), 1},
    };
    ASSERT_TRUE(slider->gradientColor());
    EXPECT_EQ(slider->gradientColor()->stops(), stops);
    EXPECT_EQ(cell->gradientColor, slider->gradientColor());
    EXPECT_EQ(cell->fillDisableColor, ui::Color::rgb(0.6, 0.4, 0.2));
    EXPECT_EQ(cell->unFillDisableColor, ui::Color::black());

    // The constructor without a decoded cell has to install the special cell as well.
    EXPECT_NE(std::make_shared<OVFullBassSlider>(ui::Rect(0, 0, 100, 20))->fullBassCell(), nullptr);
}

// A 3-point track whatever the height, the fill clipped at the knob's centre (gradient enabled, brown disabled),
// and a 12-point knob.
TEST_F(OVFullBassSliderTest, TrackFillAndKnobFollowTheValueAndTheEnabledState) {
    struct Case {
        double value;
        bool enabled;
        double height;
    };
    for (const Case& c :
         {Case{0, true, 20}, Case{0.5, true, 20}, Case{1, true, 30}, Case{0.5, false, 20}, Case{1, false, 30}}) {
        SCOPED_TRACE(testing::Message() << c.value << (c.enabled ? " enabled " : " disabled ") << c.height);
        // A new slider for each case, so no value or enabled state carries over from the one
        // before.
        auto slider = std::make_shared<OVFullBassSlider>(ui::Rect(0, 0, 200, c.height));
        slider->setDoubleValue(c.value);
        slider->setEnabled(c.enabled);
        OVFullBassSliderCell& cell = *slider->fullBassCell();
        // Both rects come from the cell, so the expectations follow its layout instead of fixed
        // coordinates.
        const ui::Rect t = cell.barRectFlipped(true);
        const ui::Rect k = cell.knobRectFlipped(true);
        const double knobCentre = k.midX();

        const auto ops = controls::test::recordDrawing(*slider);
        const auto fills = only(ops, Kind::Fill);
        const auto clips = only(ops, Kind::Clip);
        const auto gradients = only(ops, Kind::Gradient);
        // The gradient is recorded under its own kind, so an enabled slider has two fills and a
        // disabled one three. The assertion also guards the indexing below.
        ASSERT_EQ(fills.size(), c.enabled ? 2u : 3u); // track, [brown part], knob
        EXPECT_EQ(fills[0].path, ui::BezierPath::roundedRect({t.minX(), t.minY(), t.width() - 6, 3}, 1, 1));
        EXPECT_EQ(fills[0].paint.color, c.enabled ? cell.unFillActiveColor : cell.unFillDisableColor);
        ASSERT_FALSE(clips.empty());
        // The first clip runs from the track's start to the knob's centre, whatever the enabled
        // state.
        EXPECT_EQ(clips[0].path, ui::BezierPath::rect({t.minX(), t.minY(), knobCentre - t.minX(), 3}));
        if (c.enabled) {
            ASSERT_EQ(gradients.size(), 1u);
            EXPECT_EQ(gradients[0].stops, OVFullBassSlider::fullBassGradient().stops());
        } else {
            EXPECT_TRUE(gradients.empty());
            // The path spans the view's 200 points less 6, so 194, and not just the part up to the
            // knob; the clip does the cutting.
            EXPECT_EQ(fills[1].path, ui::BezierPath::roundedRect({t.minX(), t.minY(), 200 - 6, 3}, 1, 1));
            EXPECT_EQ(fills[1].paint.color, cell.fillDisableColor);
        }
        // With a knob rect 20 high the offset is 4 - 2.5, so the circle starts 1.5 above minY in
        // value.
        const ui::Rect knob(k.minX() + 2.5, k.minY() + (k.height() - 12) / 2 - 2.5, 12, 12);
        EXPECT_EQ(fills.back().path, ui::BezierPath::roundedRect(knob, 12, 12));
        EXPECT_EQ(fills.back().paint.color, ui::Color::whiteColor());
    }
}

TEST_F(OVFullBassSliderTest, DisablingRedrawsAtOnceAndBothLooksHold) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 220, 30), ui::Window::kBorderless);
    window->setBackgroundColor(ui::Color::rgb(0.13671875, 0.1328125, 0.1328125));
    auto slider = std::make_shared<OVFullBassSlider>(ui::Rect(10, 5, 200, 20));
    slider->setDoubleValue(0.6);
    window->contentView()->addSubview(slider);
    window->makeKeyAndOrderFront();
    window->display();
    EXPECT_TRUE(ui::test::matchesSnapshot(*window, reference("full-bass-enabled"), {24, 40}));

    slider->setEnabled(false);
    // The window was displayed in full before, so the pending redraw comes from disabling the
    // slider.
    EXPECT_TRUE(window->viewsNeedDisplay());
    // One display interval on the test clock lets the pending redraw run without an explicit
    // display().
    clock_->advance(ui::Application::kDisplayInterval);
    EXPECT_FALSE(window->viewsNeedDisplay());
    EXPECT_TRUE(ui::test::matchesSnapshot(*window, reference("full-bass-disabled"), {24, 40}));
}

} // namespace
