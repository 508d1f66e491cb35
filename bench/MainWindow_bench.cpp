// Cost of the main window: the built program started headless in a fresh home until its main window's first frame
// is written (with the program's resident memory at that moment), the window's content built and drawn from scratch
// in this process, and the grey section covers of the effects-off look put on and taken off.

#include "app/mainwindow/OVMainViewControllerGalleryScene.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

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

void BM_ProgramStartToFirstMainWindowFrame(benchmark::State& state) {
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "orvo3d";
    if (!fs::exists(program)) {
        state.SkipWithError("orvo3d is not built beside the benchmark");
        return;
    }
    double rss = 0;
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
        process->terminate();
        const auto result = process->waitUntilExit();
        if (!result.succeeded()) {
            state.SkipWithError("orvo3d did not end cleanly");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["rss_MB"] = rss;
}
BENCHMARK(BM_ProgramStartToFirstMainWindowFrame)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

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
