// One frame of the genie that sends the main window (1100 × 686) into the status item: the strips' geometry alone,
// and the whole frame as the stage draws it, strips moved and the dirty part of a transparent full-screen window
// (1920 × 1080, headless) redrawn, at points spread over the transition.

#include "platform/ui/Application.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/GenieTransition.h"
#include "platform/ui/GenieView.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const ui::Rect kWindow(410, 197, 1100, 686);
const ui::Rect kStatusItem(1403, 1047, 20, 1);

double progressAt(int64_t frame) {
    // 32 frames cover half a second at the display link's rate.
    return static_cast<double>(frame % 33) / 32.0;
}

std::shared_ptr<ui::Image> windowPicture() {
    ui::CairoCanvas canvas(kWindow.size);
    canvas.clear(ui::Color::rgb(0.16, 0.17, 0.19));
    return canvas.makeImage();
}

void BM_GenieStrips(benchmark::State& state) {
    int64_t frame = 0;
    for (auto _ : state) {
        auto strips = ui::GenieTransition::stripsAt(kWindow, kStatusItem, ui::GenieEdge::Top, progressAt(frame++));
        benchmark::DoNotOptimize(strips.data());
    }
}
BENCHMARK(BM_GenieStrips);

void BM_GenieFrame(benchmark::State& state) {
    auto application = std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>());
    ui::Application::setShared(application);
    {
        auto stage =
            std::make_shared<ui::Window>(ui::HeadlessWindowServer::defaultScreen().frame(), ui::Window::kBorderless);
        stage->setOpaque(false);
        stage->setBackgroundColor(ui::Color::clear());
        auto genie =
            std::make_shared<ui::GenieView>(stage->contentView()->bounds(), windowPicture(), ui::GenieEdge::Top);
        stage->contentView()->addSubview(genie);
        stage->orderFront();
        stage->displayIfNeeded();
        int64_t frame = 0;
        for (auto _ : state) {
            genie->setStrips(
                ui::GenieTransition::stripsAt(kWindow, kStatusItem, ui::GenieEdge::Top, progressAt(frame++)));
            stage->displayIfNeeded();
        }
        stage->orderOut();
    }
    ui::Application::setShared(nullptr);
}
BENCHMARK(BM_GenieFrame)->Unit(benchmark::kMicrosecond);

} // namespace
