// Cost of the status menu on the headless window server: from the click on the tray icon to the menu on screen (the
// status view made as the status item makes it, its nib loaded, refreshLayout, nine rows laid out and drawn; budget
// 30 ms), and one playthrough notification's refresh of an open menu (budget 2 ms).

#include "app/statusmenu/testsupport/StatusMenuWorld.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Every row the menu can show, so the build is the largest one.
void showEverything(statusmenutest::StatusMenuWorld& world) {
    world.setOrvoState(true);
    world.setTapCapture(false);
    world.systemwidePossible = true;
    world.contentSourceShown = true;
    world.autoEQModel = "hd-600";
    world.setMediaItem(true);
}

void BM_StatusMenuClickToMenuOnScreen(benchmark::State& state) {
    statusmenutest::StatusMenuWorld world;
    showEverything(world);
    int rows = 0;
    for (auto _ : state) {
        std::shared_ptr<OVStatusViewController> view = world.makeStatusMenu();
        rows = world.rows();
        state.PauseTiming();
        world.closeWindow();
        view->tearDown();
        world.view.reset();
        view.reset();
        state.ResumeTiming();
    }
    // A menu without its rows would be cheap and prove nothing.
    state.counters["rows"] = rows;
    if (rows != 9) {
        state.SkipWithError("the menu did not show its nine rows");
    }
}
BENCHMARK(BM_StatusMenuClickToMenuOnScreen)->Unit(benchmark::kMillisecond);

void BM_StatusMenuPlaythroughRefresh(benchmark::State& state) {
    statusmenutest::StatusMenuWorld world;
    showEverything(world);
    world.makeStatusMenu();
    const size_t before = world.host->heights.size();
    for (auto _ : state) {
        world.post(OVStatusViewController::kPlaythroughIOPlaybackNotification);
        world.render();
    }
    // Each notification must have reached the host, else nothing was refreshed.
    state.counters["refreshes"] = double(world.host->heights.size() - before);
}
BENCHMARK(BM_StatusMenuPlaythroughRefresh)->Unit(benchmark::kMicrosecond);

} // namespace
