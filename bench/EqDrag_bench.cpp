// A band of the built program's equalizer dragged as a hand drags it, and what the user sees of it: orvo3d
// (build/bin) on a private X display and sound server, started as the end-to-end tests start it with the equalizer on
// at "Flat" and measured once a tone comes through it, its "1kHz" knob held and moved up and down the curve by 2 points
// every 8 ms (xdotool) for ORVO_BENCH_DRAG_SECONDS (10 by default). The band's column is read off the screen in a loop;
// each change is a frame the user saw. Figures: frames per second, the median and 95th percentile of the time between
// frames, the gaps over 100 ms and the largest, and orvo3d's share of a core over the drag; beside it the idle panel's
// share over as long. The target is a p95 of 17 ms on an idle machine and no frame over 50 ms; `uptime` beside the
// figures tells how loaded the machine was.

#include "app/director/testsupport/ProgramWindow.h"
#include "app/director/testsupport/SettlingProbes.h"
#include "app/director/testsupport/ToneOnDesktopServer.h"
#include "app/effects/OVEffectsConstants.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <benchmark/benchmark.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using ui::test::XvfbDisplay;
using Clock = std::chrono::steady_clock;

// Where the "1kHz" knob's column stands in the main window (its own coordinates, top-left origin): the equalizer
// container at x 300 with its top 466 above the window's bottom, the curve 711 by 260 at (64, 97) in it, ten band
// lines (711 - 15) / 9 apart, the sixth's knob 6 in; 0 dB lies 130 up from the curve's bottom, 106 points per 12 dB.
constexpr int kEqualizerLeft = 300;
constexpr int kEqualizerAboveBottom = 466;
constexpr double kCurveLeft = 64;
constexpr int kCurveTop = 97;
constexpr int kCurveHeight = 260;
constexpr double kBandSpacing = (711.0 - 15) / 9;
constexpr int kOneKilohertzIndex = 5;
constexpr int kKnobOffset = 6;
constexpr int kZeroDecibelHeight = 130;
constexpr int kTenDecibels = 88;
constexpr int kColumnHalfWidth = 8;
constexpr int kStepPoints = 2;
constexpr const char* kStepSeconds = "0.008";

double dragSeconds() {
    const char* seconds = std::getenv("ORVO_BENCH_DRAG_SECONDS");
    const double value = seconds ? std::atof(seconds) : 0;
    return std::clamp(value > 0 ? value : 10.0, 1.0, 25.0);
}

// The time every thread of a process has spent on a CPU, in seconds (the first field of each thread's schedstat).
double cpuSeconds(pid_t pid) {
    double total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        unsigned long long nanoseconds = 0;
        if (in >> nanoseconds) {
            total += double(nanoseconds) / 1e9;
        }
    }
    return total;
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

// The program with its main window shown over the equalizer at "Flat"; stopped when it goes.
class ProgramOnDisplay {
public:
    ~ProgramOnDisplay() {
        if (orvo_ > 0) {
            ::kill(orvo_, SIGTERM);
            server_->wait(orvo_, 60);
        }
    }

    // Empty once the main window shows, else why not.
    std::string start() {
        const auto program = directortest::builtProgram();
        if (std::string why = directortest::whyNotRunnable(program); !why.empty()) {
            return why;
        }
        std::string why;
        display_ = XvfbDisplay::start(XvfbDisplay::WindowManager::None, &why);
        if (!display_) {
            return "no X display: " + why;
        }
        server_ = std::make_unique<hal::test::DesktopTestServer>();
        if (!server_->isRunning()) {
            return "no private sound server: " + server_->unavailableReason();
        }
        directortest::writeDefaults(*server_);
        const fnd::Value flat =
            directortest::editedDefaultProfiles([](fnd::Value& setting, const std::string& identifier) {
                const bool equalizer = identifier == oveffects::kEqualizerIdentifier;
                setting.set("SettingState", equalizer);
                if (equalizer) {
                    setting.set("SettingValues", fnd::Value{{"0", "Preset_01"}});
                }
            });
        if (!directortest::writeSettingsStore(*server_, flat)) {
            return "the settings store could not be written";
        }
        log_ = server_->homeDirectory() + "/orvo3d.log";
        orvo_ = directortest::launchProgram(*server_, program, log_, display_->name());
        if (orvo_ <= 0) {
            return "orvo3d could not be started";
        }
        // The engine loads its units (the 3D mixer's filters among them) after the window shows: a drag measured
        // before sound comes through would time that loading too.
        if (!directortest::eventually([&] { return server_->defaultSink() == directortest::kVirtualSink; }) ||
            !directortest::probesSettleAt(*server_)) {
            return "no sound came through the program: " + directortest::readText(log_);
        }
        if (!XvfbDisplay::waitFor([&] { return !(window_ = directortest::visibleMainWindow(*display_)).empty(); })) {
            return "the main window never appeared: " + directortest::readText(log_);
        }
        const auto frame = directortest::frameOf(*display_, window_);
        if (!frame || frame->height <= kEqualizerAboveBottom) {
            return "the main window's frame is unknown";
        }
        equalizerTop_ = frame->height - kEqualizerAboveBottom;
        // Asked once: the program places its window when it shows it and never moves it.
        const auto info = display_->windowInfo(std::stoull(window_));
        if (!info) {
            return "the main window's place is unknown";
        }
        origin_ = *info;
        knobX_ = kEqualizerLeft + int(kCurveLeft + kOneKilohertzIndex * kBandSpacing) + kKnobOffset;
        // The panel is up once the knob's column stops changing.
        std::vector<uint32_t> last;
        if (!XvfbDisplay::waitFor([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                std::vector<uint32_t> now = column();
                const bool settled = !now.empty() && now == last;
                last = std::move(now);
                return settled;
            })) {
            return "the curve never settled";
        }
        return {};
    }

    // The knob's column of the curve, as the screen shows it.
    std::vector<uint32_t> column() const {
        return display_->pixelsIn(origin_.x + knobX_ - kColumnHalfWidth, origin_.y + equalizerTop_ + kCurveTop,
                                  2 * kColumnHalfWidth, kCurveHeight);
    }

    // The xdotool command that holds the knob and moves it between -10 and +10 dB for about `seconds`.
    std::vector<std::string> dragCommand(double seconds) const {
        const int zero = equalizerTop_ + kCurveTop + (kCurveHeight - kZeroDecibelHeight);
        std::vector<std::string> command{
            "xdotool",   "mousemove", "--window", window_, std::to_string(knobX_), std::to_string(zero),
            "mousedown", "1"};
        const int steps = int(seconds / std::atof(kStepSeconds));
        int y = zero;
        int direction = -1;
        for (int step = 0; step < steps; ++step) {
            y += direction * kStepPoints;
            if (y <= zero - kTenDecibels || y >= zero + kTenDecibels) {
                direction = -direction;
            }
            command.insert(command.end(), {"sleep", kStepSeconds, "mousemove", "--window", window_,
                                           std::to_string(knobX_), std::to_string(y)});
        }
        command.insert(command.end(), {"mouseup", "1"});
        return command;
    }

    const XvfbDisplay& display() const { return *display_; }

    // Runs `watch` and answers the share of a core the program took meanwhile.
    double coreShareWhile(const std::function<void()>& watch) const {
        const double before = cpuSeconds(orvo_);
        const auto start = Clock::now();
        watch();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        return wall > 0 ? (cpuSeconds(orvo_) - before) / wall : 0;
    }

private:
    std::unique_ptr<XvfbDisplay> display_;
    std::unique_ptr<hal::test::DesktopTestServer> server_;
    std::string log_;
    pid_t orvo_ = -1;
    std::string window_;
    XvfbDisplay::WindowInfo origin_;
    int equalizerTop_ = 0;
    int knobX_ = 0;
};

// Starts the program; false with the state's error set when it cannot.
bool started(benchmark::State& state, ProgramOnDisplay& run) {
    if (const std::string why = run.start(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return false;
    }
    return true;
}

} // namespace

static void BM_EqDrag_BuiltProgram(benchmark::State& state) {
    ProgramOnDisplay run;
    if (!started(state, run)) {
        return;
    }
    const double seconds = dragSeconds();
    std::vector<double> intervals;
    double share = 0;
    double handSeconds = 0;
    const size_t moves = size_t(seconds / std::atof(kStepSeconds));
    for (auto _ : state) {
        const std::vector<std::string> command = run.dragCommand(seconds);
        std::atomic<bool> dragging = true;
        std::thread hand([&] {
            const auto began = Clock::now();
            run.display().run(command);
            handSeconds = std::chrono::duration<double>(Clock::now() - began).count();
            dragging = false;
        });
        share = run.coreShareWhile([&] {
            std::vector<uint32_t> shown = run.column();
            std::optional<Clock::time_point> lastFrame;
            while (dragging) {
                std::vector<uint32_t> now = run.column();
                if (now == shown) {
                    continue;
                }
                const auto at = Clock::now();
                // The first change only says the drag began.
                if (lastFrame) {
                    intervals.push_back(std::chrono::duration<double, std::milli>(at - *lastFrame).count());
                }
                lastFrame = at;
                shown = std::move(now);
            }
        });
        hand.join();
    }
    if (intervals.empty()) {
        state.SkipWithError("the curve never changed while the knob was dragged");
        return;
    }
    double shownSeconds = 0;
    for (const double interval : intervals) {
        shownSeconds += interval / 1000;
    }
    const auto over = [&](double ms) {
        return double(
            std::count_if(intervals.begin(), intervals.end(), [ms](double interval) { return interval > ms; }));
    };
    state.counters["frames_per_second"] = double(intervals.size()) / shownSeconds;
    state.counters["median_ms"] = percentile(intervals, 0.5);
    state.counters["p95_ms"] = percentile(intervals, 0.95);
    state.counters["max_ms"] = percentile(intervals, 1.0);
    state.counters["gaps_over_100ms"] = over(100);
    state.counters["frames_over_50ms"] = over(50);
    state.counters["orvo3d_core_share"] = share;
    // On a loaded machine xdotool itself falls behind its 125 moves a second: fewer moves than frames' worth tells
    // that the hand, not the program, set the pace.
    state.counters["hand_moves_per_second"] = handSeconds > 0 ? double(moves) / handSeconds : 0;
}
BENCHMARK(BM_EqDrag_BuiltProgram)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The same panel left alone for as long as a drag lasts: what the program costs while nothing moves, and whether it
// shows frames anyway.
static void BM_EqDrag_IdlePanel(benchmark::State& state) {
    ProgramOnDisplay run;
    if (!started(state, run)) {
        return;
    }
    const double seconds = dragSeconds();
    double share = 0;
    size_t changes = 0;
    for (auto _ : state) {
        share = run.coreShareWhile([&] {
            const auto start = Clock::now();
            std::vector<uint32_t> shown = run.column();
            while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
                std::vector<uint32_t> now = run.column();
                changes += now != shown ? 1 : 0;
                shown = std::move(now);
            }
        });
    }
    state.counters["orvo3d_core_share"] = share;
    state.counters["curve_changes"] = double(changes);
}
BENCHMARK(BM_EqDrag_IdlePanel)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
