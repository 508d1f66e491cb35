// Drawing cost of the product's own controls: a 900 × 600 panel of drawn backgrounds, borders, text fields,
// scrollers and pop-over outlines, rendered with cairo (at 1× and 2×) and logged on the recording canvas.

#include "app/controls/OVBackgroundView.h"
#include "app/controls/OVColorBorderView.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomOrvoScroller.h"
#include "app/controls/OVCustomPopOverView.h"
#include "app/controls/OVCustomScroller.h"
#include "app/controls/OVCustomSearchField.h"
#include "app/controls/OVCustomTextField.h"
#include "app/controls/OVSmoothColorBorderView.h"
#include "app/controls/OVTextLineField.h"
#include "app/controls/OVThemeColor.h"

#include "platform/ui/Application.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/RecordingCanvas.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr double kWidth = 900;
constexpr double kHeight = 600;

// A headless application for the text fields, made once for the process.
void ensureApplication() {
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
            const ui::Rect cell(10 + column * 148.0, 8 + row * 98.0, 140, 90);
            std::shared_ptr<ui::View> view;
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
    canvas.setTransform({1, 0, 0, -1, 0, kHeight});
    view.drawHierarchy(context, view.bounds());
}

void BM_ControlsPanelCairo(benchmark::State& state) {
    auto panel = makePanel();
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
        ui::RecordingCanvas canvas({kWidth, kHeight});
        drawInto(canvas, *panel);
        benchmark::DoNotOptimize(canvas.operations().size());
    }
}
BENCHMARK(BM_ControlsPanelRecording)->Unit(benchmark::kMillisecond);

} // namespace
