// Drawing cost of a busy panel: a 31-band equalizer-sized view with grid lines, gradient-filled band bars, a
// stroked response curve and text labels, rendered into a 900 × 600 surface. Also what one window of that panel
// costs in memory and threads, headless and on screen (a private Xvfb where one is installed).

#include "platform/foundation/Process.h"
#include "platform/ui/Application.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/Font.h"
#include "platform/ui/Gradient.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/SdlWindowServer.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Measures what drawing, text layout and an open window cost, with one view as the shared
// workload. The view builds its labels and gains in its constructor, so the timed drawing loops
// pay for drawRect and not for set-up, and drawInto feeds the same drawing to a pixel canvas or a
// recording one. The last benchmark opens a window on two kinds of window server in turn and
// reports counters. There the shared application is set before the window is made and cleared
// after the window is let go.
constexpr int kBands = 31;
constexpr double kWidth = 900;
constexpr double kHeight = 600;

class EqualizerBenchView : public ui::View {
public:
    EqualizerBenchView() : View({0, 0, kWidth, kHeight}) {
        ui::TextAttributes label;
        label.font = ui::Font::systemFont(12);
        label.foregroundColor = ui::Color::rgb(195 / 255.0, 202 / 255.0, 212 / 255.0);
        ui::ParagraphStyle centred;
        centred.setAlignment(ui::TextAlignment::Center);
        label.paragraphStyle = centred;
        const char* frequencies[] = {"20",   "25",  "31",  "40",   "50",  "63",  "80",  "100",  "125",  "160", "200",
                                     "250",  "315", "400", "500",  "630", "800", "1k",  "1.2k", "1.6k", "2k",  "2.5k",
                                     "3.1k", "4k",  "5k",  "6.3k", "8k",  "10k", "12k", "16k",  "20k"};
        for (const char* f : frequencies) {
            labels_.emplace_back(f, label);
        }
        for (int db : {12, 6, 0, -6, -12}) {
            dbLabels_.emplace_back(std::to_string(db) + " dB", label);
        }
        for (int i = 0; i < kBands; ++i) {
            gains_.push_back(9.0 * std::sin(i * 0.45));
        }
    }

    void drawRect(const ui::Rect&) override {
        ui::Color::rgb(35 / 255.0, 37 / 255.0, 41 / 255.0).set();
        ui::GraphicsContext::rectFill(bounds());
        ui::Rect plot = bounds().insetBy(60, 60);
        double step = plot.width() / (kBands - 1);
        // y grows upwards here. The plot runs from 60 to 540 with its middle at 300, so a gain of
        // 9 lands at 300 + 9 / 12 × 240 = 480, and ±12 falls on the outer grid lines.
        auto yFor = [&](double gain) { return plot.midY() + gain / 12.0 * plot.height() / 2; };

        ui::Color::rgb(49 / 255.0, 51 / 255.0, 56 / 255.0).set();
        for (int row = 0; row < 5; ++row) {
            double y = plot.minY() + row * plot.height() / 4;
            ui::BezierPath::strokeLine({plot.minX(), y}, {plot.maxX(), y});
            // Row 0 is the bottom line while dbLabels_ starts at 12 dB, hence the reversed index:
            // row 0 takes entry 4, which reads -12 dB.
            dbLabels_[static_cast<size_t>(4 - row)].drawAtPoint({8, y - 7});
        }
        auto bar = ui::Gradient::withColorsAndLocations({{ui::Color::rgb(54 / 255.0, 147 / 255.0, 253 / 255.0), 0},
                                                         {ui::Color::rgb(22 / 255.0, 110 / 255.0, 1), 1}});
        ui::BezierPath curve;
        curve.setLineWidth(2);
        for (int i = 0; i < kBands; ++i) {
            double x = plot.minX() + i * step;
            // The loop sets no colour of its own: these lines count on the grid colour from above
            // still being current after a bar and a label are drawn.
            ui::BezierPath::strokeLine({x, plot.minY()}, {x, plot.maxY()});
            double top = yFor(gains_[static_cast<size_t>(i)]);
            // The bar starts at the lower of gain and middle line, so that a cut gets a positive
            // height too. The extra point keeps a gain of 0, as in band 0, from giving an empty
            // bar.
            ui::Rect barRect(x - 4, std::min(top, plot.midY()), 8, std::abs(top - plot.midY()) + 1);
            bar->drawInPath(ui::BezierPath::roundedRect(barRect, 4, 4), 90);
            if (i == 0) {
                curve.moveTo({x, top});
            } else {
                // Both control points sit halfway between the two bands, one at the old height and
                // one at the new, so the curve runs level through each band and joins without a
                // kink. With a step of 26, the segment from x = 60 to 86 has both at x = 73.
                double px = x - step;
                double py = yFor(gains_[static_cast<size_t>(i - 1)]);
                curve.curveTo({x, top}, {px + step / 2, py}, {x - step / 2, top});
            }
            labels_[static_cast<size_t>(i)].drawInRect({x - step / 2, plot.minY() - 40, step, 20});
        }
        ui::Color::whiteColor().withAlphaComponent(0.8).set();
        curve.stroke();
    }

private:
    std::vector<ui::AttributedString> labels_;
    std::vector<ui::AttributedString> dbLabels_;
    std::vector<double> gains_;
};

void drawInto(ui::Canvas& canvas, ui::View& view) {
    // The view's drawing calls name no context, so one has to be current while it draws. The scope
    // is declared after the context and therefore ends before it.
    ui::GraphicsContext context(canvas);
    ui::GraphicsContext::Scope scope(context);
    // Flips the y axis: the view counts up from the bottom, the canvas down from the top, so y =
    // 540 lands at 600 - 540 = 60.
    canvas.setTransform({1, 0, 0, -1, 0, kHeight});
    view.drawHierarchy(context, view.bounds());
}

void BM_EqualizerViewCairo(benchmark::State& state) {
    EqualizerBenchView view;
    ui::CairoCanvas canvas({kWidth, kHeight}, static_cast<double>(state.range(0)));
    for (auto _ : state) {
        canvas.clear();
        drawInto(canvas, view);
        benchmark::DoNotOptimize(canvas.pixels());
    }
    state.SetLabel(std::to_string(canvas.pixelWidth()) + "x" + std::to_string(canvas.pixelHeight()) + " px");
}
BENCHMARK(BM_EqualizerViewCairo)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The same drawing logged instead of rendered: the cost of geometry and text layout alone.
void BM_EqualizerViewRecording(benchmark::State& state) {
    EqualizerBenchView view;
    for (auto _ : state) {
        // A new canvas in each round, so that the log does not grow with the number of iterations.
        ui::RecordingCanvas canvas({kWidth, kHeight});
        drawInto(canvas, view);
        benchmark::DoNotOptimize(canvas.operations().size());
    }
}
BENCHMARK(BM_EqualizerViewRecording)->Unit(benchmark::kMillisecond);

void BM_TextLayoutLabel(benchmark::State& state) {
    ui::TextAttributes attributes;
    attributes.font = ui::Font::systemFont(12);
    ui::AttributedString label("16k", attributes);
    for (auto _ : state) {
        ui::TextLayout layout(label, 30);
        benchmark::DoNotOptimize(layout.size());
    }
}
BENCHMARK(BM_TextLayoutLabel)->Unit(benchmark::kMicrosecond);

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The kernel gives the figure in kB after the tag. atof skips the blanks and stops at the
        // unit, so 51200 kB gives 50; without such a line the result is 0.
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atof(line.c_str() + 6) / 1024.0;
        }
    }
    return 0.0;
}

// The kernel keeps one directory per thread here, and the iterator leaves out the dot entries, so
// counting entries counts threads.
double threadCount() {
    return static_cast<double>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

// Shows the panel in one window on the application's server and draws it.
std::shared_ptr<ui::Window> showPanel() {
    auto window = std::make_shared<ui::Window>(ui::Rect(100, 100, kWidth, kHeight), ui::Window::kTitled);
    window->contentView()->addSubview(std::make_shared<EqualizerBenchView>());
    window->makeKeyAndOrderFront();
    window->display();
    return window;
}

// A private display for the on-screen figure; nullptr when Xvfb cannot be started.
std::shared_ptr<fnd::Process> startXvfb(std::string* name) {
    // Starts between 900 and 989 by process id, so that runs side by side tend to begin at
    // different numbers (id 12345 gives 915), then moves past displays whose lock file exists.
    int n = 900 + static_cast<int>(getpid() % 90);
    while (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
        ++n;
    }
    fnd::Process::Options options;
    options.arguments = {"Xvfb", ":" + std::to_string(n), "-nolisten", "tcp", "-screen", "0", "1280x800x24"};
    auto launched = fnd::Process::launch(options, [](const fnd::Process::Result&) {});
    if (!launched) {
        return nullptr;
    }
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Clients can connect once the socket appears. The wait also ends when the process dies or 20
    // seconds have passed, which is why the socket is checked again below.
    while (!std::filesystem::exists(socket) && (*launched)->isRunning() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!std::filesystem::exists(socket)) {
        (*launched)->terminate();
        return nullptr;
    }
    *name = ":" + std::to_string(n);
    return *launched;
}

// Memory and threads of one window of the panel: headless first, then on screen; the difference is what the
// window system costs. Counters only: the timing of this one iteration means nothing.
void BM_OneWindowFootprint(benchmark::State& state) {
    for (auto _ : state) {
        ui::Application::setShared(std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>()));
        auto headless = showPanel();
        state.counters["headless_rss_MB"] = residentMegabytes();
        state.counters["headless_threads"] = threadCount();
        headless.reset();
        ui::Application::setShared(nullptr);

        std::string display;
        auto xvfb = startXvfb(&display);
        if (!xvfb) {
            state.SetLabel("no Xvfb: on-screen figure not measured");
            continue;
        }
        // The display is picked when the connection is made, so this has to come before the server
        // is created.
        setenv("DISPLAY", display.c_str(), 1);
        if (auto server = ui::SdlWindowServer::create()) {
            // Ownership moves into the application on the next line, so the plain pointer is taken
            // first; it is good only while that application lives.
            auto* sdl = server.get();
            ui::Application::setShared(std::make_shared<ui::Application>(std::move(server)));
            auto window = showPanel();
            sdl->pumpEvents();
            state.counters["screen_rss_MB"] = residentMegabytes();
            state.counters["screen_threads"] = threadCount();
            window.reset();
            ui::Application::setShared(nullptr);
        }
        // Reached even when no SDL server could be made. Waiting for the exit keeps the display
        // server from outliving the benchmark.
        xvfb->terminate();
        xvfb->waitUntilExit();
    }
}
BENCHMARK(BM_OneWindowFootprint)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
