// Cost of the main window: the built program started headless in a fresh home until its main window's first frame
// is written (with the program's resident memory at that moment and how long a second copy takes to hand over to
// it and end); the built program started on a private X display
// until its first frame shows, beside a plain SDL window drawn the same way (its window surface, no renderer) started
// in the same run; the window's content built and drawn from scratch in this process; and the grey section covers of
// the effects-off look put on and taken off.
//
// Built a second time with ORVO_PLAIN_SDL_WINDOW, this file is that plain window: the least any SDL program pays from
// exec to a frame on screen.

#if defined(ORVO_PLAIN_SDL_WINDOW)

#include <SDL.h>

int main() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Plain", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1100, 686, 0);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface) {
        return 1;
    }
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 25, 27, 31));
    SDL_UpdateWindowSurface(window);
    SDL_Event event;
    while (SDL_WaitEvent(&event) && event.type != SDL_QUIT) {
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            SDL_UpdateWindowSurface(window);
        }
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

#else

#include "app/mainwindow/OVMainViewControllerGalleryScene.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool isCompletePng(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.size() > 12 && bytes.compare(bytes.size() - 8, 4, "IEND") == 0;
}

bool mainWindowWritten(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().filename().string().rfind("Orvo_3D-", 0) == 0 && isCompletePng(entry.path())) {
            return true;
        }
    }
    return false;
}

// Resident memory of a process in megabytes, from /proc.
double residentMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            std::istringstream fields(line.substr(6));
            double kilobytes = 0;
            fields >> kilobytes;
            return kilobytes / 1024.0;
        }
    }
    return 0;
}

// The program starts its login-item helper, which outlives it as a login item should. Each start here has a home of
// its own, so its helper is asked to quit with it rather than left running through the later measurements.
void endHelpersLivingIn(const std::string& home) {
    const std::string mark = "HOME=" + home + '\0';
    std::vector<pid_t> helpers;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        const std::string environment((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid != getpid() && (environment.rfind(mark, 0) == 0 || environment.find('\0' + mark) != std::string::npos)) {
            kill(pid, SIGTERM);
            helpers.push_back(pid);
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (pid_t pid : helpers) {
        while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

// A second copy started beside a running one hands its request over and ends before it touches a window, a device
// or a setting: its exec to exit is what loading the program's libraries and reaching main costs every start.
std::optional<double> timeToHandOver(const fnd::Process::Options& options) {
    const auto start = std::chrono::steady_clock::now();
    auto launched = fnd::Process::launch(options, {});
    if (!launched) {
        return std::nullopt;
    }
    const auto result = (*launched)->waitUntilExit();
    if (!result.succeeded()) {
        return std::nullopt;
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_ProgramStartToFirstMainWindowFrame(benchmark::State& state) {
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "orvo3d";
    if (!fs::exists(program)) {
        state.SkipWithError("orvo3d is not built beside the benchmark");
        return;
    }
    double rss = 0, secondCopy = 0;
    int secondCopies = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fnd::test::TemporaryHome home("orvo-mainwindow-bench");
        const fs::path snapshots = fs::path(home.path()) / "snapshots";
        fs::create_directories(snapshots);
        fs::create_directories(fs::path(home.path()) / "runtime");
        fnd::Process::Options options;
        options.arguments = {program.string()};
        options.environment = {{"HOME", home.path()},
                               {"XDG_CONFIG_HOME", home.path() + "/config"},
                               {"XDG_DATA_HOME", home.path() + "/data"},
                               {"XDG_CACHE_HOME", home.path() + "/cache"},
                               {"XDG_RUNTIME_DIR", home.path() + "/runtime"},
                               {"PULSE_SERVER", "unix:" + home.path() + "/runtime/no-sound-server"},
                               {"ORVO_WINDOW_SERVER", "headless"},
                               {"ORVO_UI_SNAPSHOT_DIR", snapshots.string()}};
        options.timeout = 120.0;
        state.ResumeTiming();

        auto launched = fnd::Process::launch(options, {});
        if (!launched) {
            state.SkipWithError("orvo3d could not be started");
            return;
        }
        const auto process = *launched;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!mainWindowWritten(snapshots) && process->isRunning() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }

        state.PauseTiming();
        rss = residentMegabytes(process->processIdentifier());
        if (auto handedOver = timeToHandOver(options)) {
            secondCopy += *handedOver;
            ++secondCopies;
        }
        process->terminate();
        const auto result = process->waitUntilExit();
        endHelpersLivingIn(home.path());
        if (!result.succeeded()) {
            state.SkipWithError("orvo3d did not end cleanly");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["rss_MB"] = rss;
    if (secondCopies > 0) {
        state.counters["second_copy_ms"] = secondCopy / secondCopies;
    }
}
BENCHMARK(BM_ProgramStartToFirstMainWindowFrame)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Exec to the first frame on screen: each iteration starts the plain SDL window and then the program on one private
// Xvfb (no window manager, a white root), each until the middle of the screen, where both centre their window, is no
// longer white. The time is the program's first start in a fresh home; `later_ms` a second start in the same home;
// `plain_ms` is the plain window's; `ratio` and `later_ratio` the program's over it.
struct FirstFrame {
    double milliseconds = 0;
    bool shown = false;
};

FirstFrame timeToFirstFrame(const ui::test::XvfbDisplay& display, const fs::path& program,
                            std::map<std::string, std::string> environment) {
    constexpr uint32_t kWhite = 0xffffff;
    const int x = 640, y = 400; // the middle of XvfbDisplay's 1280 × 800 screen
    fnd::Process::Options options;
    options.arguments = {program.string()};
    options.environment = std::move(environment);
    options.environment["DISPLAY"] = display.name();
    options.timeout = 120.0;
    FirstFrame result;
    const auto start = std::chrono::steady_clock::now();
    auto launched = fnd::Process::launch(options, {});
    if (!launched) {
        return result;
    }
    const auto process = *launched;
    const auto deadline = start + std::chrono::seconds(60);
    while (process->isRunning() && std::chrono::steady_clock::now() < deadline) {
        if (display.pixelAt(x, y) != kWhite) {
            result.shown = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    result.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    process->terminate();
    process->waitUntilExit();
    // The next start must see the white root again.
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (display.pixelAt(x, y) != kWhite && std::chrono::steady_clock::now() < gone) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return result;
}

void BM_FirstFrameOnScreenBesideAPlainSdlWindow(benchmark::State& state) {
    const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path program = folder / "orvo3d", plain = folder / "MainWindow_plain_sdl_window";
    if (!fs::exists(program) || !fs::exists(plain)) {
        state.SkipWithError("orvo3d or the plain SDL window is not built beside the benchmark");
        return;
    }
    std::string why;
    auto display = ui::test::XvfbDisplay::start(ui::test::XvfbDisplay::WindowManager::None, &why);
    if (!display || !display->paintRoot(0xffffff)) {
        state.SkipWithError(("no private X display: " + why).c_str());
        return;
    }
    double programTotal = 0, laterTotal = 0, plainTotal = 0;
    for (auto _ : state) {
        fnd::test::TemporaryHome home("orvo-mainwindow-bench");
        fs::create_directories(fs::path(home.path()) / "runtime");
        std::map<std::string, std::string> environment{
            {"HOME", home.path()},
            {"XDG_CONFIG_HOME", home.path() + "/config"},
            {"XDG_DATA_HOME", home.path() + "/data"},
            {"XDG_CACHE_HOME", home.path() + "/cache"},
            {"XDG_RUNTIME_DIR", home.path() + "/runtime"},
            {"PULSE_SERVER", "unix:" + home.path() + "/runtime/no-sound-server"},
            {"ORVO_WINDOW_SERVER", "sdl"}};
        FirstFrame baseline = timeToFirstFrame(*display, plain, environment);
        FirstFrame ours = timeToFirstFrame(*display, program, environment);
        endHelpersLivingIn(home.path());
        // Every start after the first finds its store, presets and settings in place: the start users meet daily.
        FirstFrame later = timeToFirstFrame(*display, program, environment);
        endHelpersLivingIn(home.path());
        if (!baseline.shown || !ours.shown || !later.shown) {
            state.SkipWithError(baseline.shown ? "orvo3d showed no frame" : "the plain SDL window showed no frame");
            return;
        }
        state.SetIterationTime(ours.milliseconds / 1000.0);
        programTotal += ours.milliseconds;
        laterTotal += later.milliseconds;
        plainTotal += baseline.milliseconds;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["plain_ms"] = plainTotal / n;
    state.counters["ratio"] = plainTotal > 0 ? programTotal / plainTotal : 0;
    state.counters["later_ms"] = laterTotal / n;
    state.counters["later_ratio"] = plainTotal > 0 ? laterTotal / plainTotal : 0;
}
BENCHMARK(BM_FirstFrameOnScreenBesideAPlainSdlWindow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// The headless application and a fresh home for the in-process benchmarks.
struct InProcessWindow {
    InProcessWindow() {
        ui::Application::setShared(std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>()));
        fnd::UserDefaults::standardUserDefaults()->setBool(OVMainViewController::kOrvoOffTutorialShownKey, true);
    }
    ~InProcessWindow() { ui::Application::setShared(nullptr); }
    fnd::test::TemporaryHome home{"orvo-mainwindow-bench"};
    fnd::ScopedManualClock clock;
};

void BM_MainWindowShowFromScratch(benchmark::State& state) {
    InProcessWindow application;
    for (auto _ : state) {
        mainwindow::gallery::Scene scene(true);
        scene.window->display();
        benchmark::DoNotOptimize(scene.window->backingStore());
    }
}
BENCHMARK(BM_MainWindowShowFromScratch)->Unit(benchmark::kMillisecond);

void BM_SectionCovers(benchmark::State& state) {
    InProcessWindow application;
    mainwindow::gallery::Scene scene(true);
    scene.window->display();
    for (auto _ : state) {
        scene.content->showSectionOverlays(true);
        scene.window->display();
        scene.content->showSectionOverlays(false);
        benchmark::DoNotOptimize(scene.window->backingStore());
    }
}
BENCHMARK(BM_SectionCovers)->Unit(benchmark::kMillisecond);

} // namespace

#endif
