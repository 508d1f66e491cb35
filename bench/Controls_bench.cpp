// Drawing cost of the product's own controls: 900 × 600 panels of drawn backgrounds, borders, text fields,
// scrollers and pop-over outlines, and of sliders, level meters, spinners and rings, rendered with cairo (at 1× and
// 2×) and logged on the recording canvas; and one animation frame of two level meters and a spinner.

#include "app/controls/OVBackgroundView.h"
#include "app/controls/OVColorBorderView.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomOrvoScroller.h"
#include "app/controls/OVCustomPopOverView.h"
#include "app/controls/OVCustomScroller.h"
#include "app/controls/OVCustomSearchField.h"
#include "app/controls/OVCustomTextField.h"
#include "app/controls/OVDeterminateCircularProgress.h"
#include "app/controls/OVGenericCircularSlider.h"
#include "app/controls/OVOrvoGradientSlider.h"
#include "app/controls/OVOrvoSlider.h"
#include "app/controls/OVProgressIndicator.h"
#include "app/controls/OVSmoothColorBorderView.h"
#include "app/controls/OVTextLineField.h"
#include "app/controls/OVThemeColor.h"
#include "app/controls/OVVolumeLevelIndicator.h"
#include "app/controls/SliderAnimation.h"

#include "platform/foundation/ManualClock.h"
#include "platform/ui/Application.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/RecordingCanvas.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Lays out two fixed panels of controls and measures drawing them in two ways: makePanel and
// makeSliderPanel build the view trees, and drawInto sends either tree to a cairo canvas or to a
// recording one. Panels are built before the timed loop, so construction of the views is not
// counted. The control settings are derived from the cell index, which makes each run draw the
// same content. The last benchmark uses no panel: it drives three separate views from a manual
// clock, so its animation does not depend on how fast the loop runs.
constexpr double kWidth = 900;
constexpr double kHeight = 600;

// A headless application for the text fields, made once for the process.
void ensureApplication() {
    // The initializer of a function-local static runs once, so the panel builders can each call
    // this without installing a second application.
    static const bool made = [] {
        ui::Application::setShared(std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>()));
        return true;
    }();
    (void)made;
}

// Six rows of six 140 × 90 cells: rounded and plain backgrounds, two kinds of border, pop-over outlines with their
// arrows, text and search fields, and the two scrollers.
std::shared_ptr<ui::View> makePanel() {
    ensureApplication();
    auto panel = std::make_shared<OVCustomBackgroundView>(ui::Rect(0, 0, kWidth, kHeight));
    panel->setBackgroundColor(OVThemeColor::equalizerBackground());
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 6; ++column) {
            // Cells are 140 × 90 with gaps of 8. Row 2, column 3 starts at (454, 204); the last
            // cell ends at (890, 588), so the whole grid fits in the 900 × 600 panel.
            const ui::Rect cell(10 + column * 148.0, 8 + row * 98.0, 140, 90);
            std::shared_ptr<ui::View> view;
            // 36 cells over nine kinds gives four of each. The kinds shift along from row to row:
            // row 1, column 4 is index 10, which is kind 1, a border view.
            switch ((row * 6 + column) % 9) {
            case 0: {
                auto v = std::make_shared<OVCustomBackgroundView>(cell);
                v->setBackgroundColor(OVThemeColor::darkBackground());
                v->setUseCorneredLayer(true);
                v->setShouldDrawBorder(true);
                v->setBorderWidth(2);
                v->setBorderColor(OVThemeColor::primaryButton());
                view = v;
                break;
            }
            case 1:
                view = std::make_shared<OVColorBorderView>(cell);
                break;
            case 2: {
                auto v = std::make_shared<OVSmoothColorBorderView>(cell);
                v->setCanDrawStroke(true);
                view = v;
                break;
            }
            case 3: {
                auto v = std::make_shared<OVCustomPopOverView>(cell);
                v->arrowType = OVArrowType::upArrow;
                // Half of the cell's 140 width. The next kind leaves arrowType at its initial
                // value and uses a different arrowX, so the two pop-overs differ in outline.
                v->arrowX = 70;
                view = v;
                break;
            }
            case 4: {
                auto v = std::make_shared<OVCustomPopOverView>(cell);
                v->arrowX = 40;
                view = v;
                break;
            }
            case 5: {
                auto v = std::make_shared<OVBackgroundView>(cell);
                v->setArrowX(50);
                view = v;
                break;
            }
            case 6: {
                // The field is only 24 high, so it is placed 30 above the cell's lower edge
                // instead of filling the cell's 90.
                auto v = std::make_shared<OVTextLineField>(ui::Rect(cell.minX(), cell.minY() + 30, 140, 24));
                v->setStringValue("name@example.com");
                v->setBaseLineColor(OVThemeColor::primaryButton());
                view = v;
                break;
            }
            case 7: {
                auto v = std::make_shared<OVCustomSearchField>(ui::Rect(cell.minX(), cell.minY() + 30, 140, 24));
                v->setBackgroundColor(OVThemeColor::darkBackground());
                v->setStringValue("search");
                view = v;
                break;
            }
            default: {
                // A plain container takes the cell's frame so that two scrollers can share one
                // cell; their own frames are relative to the container, not to the panel.
                auto container = std::make_shared<ui::View>(cell);
                auto thin = std::make_shared<OVCustomOrvoScroller>(ui::Rect(10, 0, 4, 90));
                thin->setKnobProportion(0.3);
                thin->setDoubleValue(0.4);
                auto wide = std::make_shared<OVCustomScroller>(ui::Rect(60, 0, 11, 90));
                wide->setKnobProportion(0.3);
                container->addSubview(thin);
                container->addSubview(wide);
                view = container;
                break;
            }
            }
            panel->addSubview(view);
        }
    }
    return panel;
}

void drawInto(ui::Canvas& canvas, ui::View& view) {
    ui::GraphicsContext context(canvas);
    ui::GraphicsContext::Scope scope(context);
    // Maps y to 600 - y, turning the views' upward axis into the canvas's downward one. The height
    // is in points, so the same transform serves at 1× and 2×; the scale is given to the canvas
    // separately.
    canvas.setTransform({1, 0, 0, -1, 0, kHeight});
    view.drawHierarchy(context, view.bounds());
}

void BM_ControlsPanelCairo(benchmark::State& state) {
    auto panel = makePanel();
    // The benchmark argument is the canvas scale, with the size in points unchanged. One canvas is
    // reused for the whole run, so its allocation is not timed, but the clear before each drawing
    // is.
    ui::CairoCanvas canvas({kWidth, kHeight}, static_cast<double>(state.range(0)));
    for (auto _ : state) {
        canvas.clear();
        drawInto(canvas, *panel);
        benchmark::DoNotOptimize(canvas.pixels());
    }
    state.SetLabel(std::to_string(canvas.pixelWidth()) + "x" + std::to_string(canvas.pixelHeight()) + " px");
}
BENCHMARK(BM_ControlsPanelCairo)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The same panel logged instead of rendered: the cost of the controls' geometry alone.
void BM_ControlsPanelRecording(benchmark::State& state) {
    auto panel = makePanel();
    for (auto _ : state) {
        // A new canvas for each iteration keeps the log from growing across iterations; its
        // construction is therefore part of the measured time.
        ui::RecordingCanvas canvas({kWidth, kHeight});
        drawInto(canvas, *panel);
        benchmark::DoNotOptimize(canvas.operations().size());
    }
}
BENCHMARK(BM_ControlsPanelRecording)->Unit(benchmark::kMillisecond);

// Six rows of six cells: gradient and centred sliders in their looks, knobs, level meters, spinners and rings.
std::shared_ptr<ui::View> makeSliderPanel() {
    ensureApplication();
    auto panel = std::make_shared<OVCustomBackgroundView>(ui::Rect(0, 0, kWidth, kHeight));
    panel->setBackgroundColor(OVThemeColor::equalizerBackground());
    // Created once and given to all six level meters below.
    const ui::Gradient meterGradient = ui::Gradient::fromTo(OVThemeColor::primaryButton(), OVThemeColor::accentRed());
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 6; ++column) {
            const int i = row * 6 + column;
            const double x = 10 + column * 148.0;
            const double y = 8 + row * 98.0;
            std::shared_ptr<ui::View> view;
            // With six columns, i % 6 is simply the column, so each column holds one kind of
            // control and the row varies its settings.
            switch (i % 6) {
            case 0: {
                auto v = std::make_shared<OVGenericCircularSlider>(ui::Rect(x + 20, y, 90, 90),
                                                                   OVGenericCircularSlider::InterfaceFile{});
                // Going down the column, i is 0, 6, 12, 18, 24, 30, so the types are 0, 1, 2, 3, 4
                // and 0 again. The values on the next line run -4, 2, -1 and then repeat, covering
                // both signs.
                v->setSliderType(static_cast<OVSliderType>(i % 5));
                v->setCurrentValue(static_cast<float>(i % 9) - 4);
                view = v;
                break;
            }
            case 1: {
                auto v = std::make_shared<OVOrvoSlider>(ui::Rect(x, y + 30, 140, 24));
                // Down the column the values are 0.1, 0.7, 0.3, 0.9, 0.5, 0.1. The deactivated
                // state falls on i = 1, 13 and 25, which is every other row.
                v->setDoubleValue((i % 10) / 10.0);
                v->setDeactiveState(i % 4 == 1);
                v->orvoCell()->setUseEllipticalKnob(i % 3 == 0);
                view = v;
                break;
            }
            case 2: {
                auto v = std::make_shared<OVOrvoGradientSlider>(ui::Rect(x, y + 30, 140, 24));
                // The range is set first, so the value is applied against -1 to 1. The values go
                // from -1 (i = 14) to about 0.71 (i = 20), which puts the knob on both sides of
                // the centre.
                v->setMinValue(-1);
                v->setMaxValue(1);
                v->setDoubleValue((i % 7) / 3.5 - 1);
                view = v;
                break;
            }
            case 3: {
                auto v = std::make_shared<OVVolumeLevelIndicator>(ui::Rect(x, y + 40, 140, 12));
                v->setGradient(meterGradient);
                // Gives 1/3, 0 and 2/3 in turn, so an empty meter is drawn as well as partly
                // filled ones.
                v->setDoubleValue((i % 9) / 9.0);
                view = v;
                break;
            }
            case 4: {
                // startAnimation is not called here, unlike in the frame benchmark below.
                auto v = std::make_shared<OVProgressIndicator>(ui::Rect(x + 50, y + 25, 40, 40));
                v->setStrokeColor(ui::Color::whiteColor().withAlphaComponent(0.99));
                view = v;
                break;
            }
            default: {
                auto v = std::make_shared<OVDeterminateCircularProgress>(ui::Rect(x + 40, y + 15, 60, 60));
                // Turned off before the progress is set, so the ring takes its value directly
                // instead of animating towards it. The column shows 0, 0.25, 0.5, 0.75, 1 and 0.
                v->setAnimated(false);
                v->setProgress((i % 5) / 4.0);
                view = v;
                break;
            }
            }
            panel->addSubview(view);
        }
    }
    return panel;
}

void BM_SliderPanelCairo(benchmark::State& state) {
    auto panel = makeSliderPanel();
    ui::CairoCanvas canvas({kWidth, kHeight}, static_cast<double>(state.range(0)));
    for (auto _ : state) {
        canvas.clear();
        drawInto(canvas, *panel);
        benchmark::DoNotOptimize(canvas.pixels());
    }
    state.SetLabel(std::to_string(canvas.pixelWidth()) + "x" + std::to_string(canvas.pixelHeight()) + " px");
}
BENCHMARK(BM_SliderPanelCairo)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_SliderPanelRecording(benchmark::State& state) {
    auto panel = makeSliderPanel();
    for (auto _ : state) {
        ui::RecordingCanvas canvas({kWidth, kHeight});
        drawInto(canvas, *panel);
        benchmark::DoNotOptimize(canvas.operations().size());
    }
}
BENCHMARK(BM_SliderPanelRecording)->Unit(benchmark::kMillisecond);

// One 10 ms frame of the effects panel's meters at work: both meters glide a step, the spinner may step, and the
// three are drawn with cairo. The clock is a manual one, moved by a frame per iteration.
void BM_MetersAndSpinnerFrame(benchmark::State& state) {
    ensureApplication();
    // Comes before the views and before startAnimation, so the animations begin on manual time.
    // Being declared first, it is also destroyed after the views' local pointers.
    fnd::ScopedManualClock clock;
    auto left = std::make_shared<OVVolumeLevelIndicator>(ui::Rect(0, 0, 300, 12));
    auto right = std::make_shared<OVVolumeLevelIndicator>(ui::Rect(0, 20, 300, 12));
    auto spinner = std::make_shared<OVProgressIndicator>(ui::Rect(320, 0, 32, 32));
    const ui::Gradient gradient = ui::Gradient::fromTo(OVThemeColor::primaryButton(), OVThemeColor::accentRed());
    for (auto& meter : {left, right}) {
        meter->setGradient(gradient);
    }
    spinner->startAnimation();
    ui::CairoCanvas canvas({360, 40}, 2.0);
    int frame = 0;
    for (auto _ : state) {
        if (frame % 10 == 0) { // the level timer: a new level every 100 ms
            // The integer remainder is taken before the division: at frame 30 the left target is
            // 3/7 and the right one 3/5. The cycles of seven and five levels differ, so the pair
            // of targets repeats only after 35 levels, or 350 frames.
            SliderAnimation::animateToFloatValue(*left, static_cast<float>((frame / 10 % 7) / 7.0));
            SliderAnimation::animateToFloatValue(*right, static_cast<float>((frame / 10 % 5) / 5.0));
        }
        // Time moves after new targets are set and before drawing, so the picture shows the step
        // just made.
        clock->advance(SliderAnimation::kInterval);
        canvas.clear();
        // The three views have no common parent, so each is drawn on its own, with a fresh context
        // and transform. The 40 in the flip is this canvas's height, which is why drawInto with
        // its 600 cannot be used.
        for (auto* view : {static_cast<ui::View*>(left.get()), static_cast<ui::View*>(right.get()),
                           static_cast<ui::View*>(spinner.get())}) {
            ui::GraphicsContext context(canvas);
            ui::GraphicsContext::Scope scope(context);
            canvas.setTransform({1, 0, 0, -1, 0, 40});
            view->drawHierarchy(context, view->frame());
        }
        benchmark::DoNotOptimize(canvas.pixels());
        ++frame;
    }
    // Ends the animation started before the loop while the manual clock is still in place.
    spinner->stopAnimation();
}
BENCHMARK(BM_MetersAndSpinnerFrame)->Unit(benchmark::kMicrosecond);

} // namespace
