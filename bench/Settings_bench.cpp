// Cost of the settings page and the per-application list on the headless window server: the settings page opened as
// the menu opens it and brought to each of its four tabs, laid out and drawn (budget 50 ms a tab), and the
// per-application list rebuilt over fifty clients of the virtual device, its rows laid out and drawn (budget 20 ms).

#include "app/settingspanels/tools/SettingsPanelsLooks.h"
#include "app/volumeviews/tools/VolumeViewsLooks.h"

#include "platform/ui/OutlineView.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// One opening per iteration, from the menu's request to the tab's panel drawn in the main window; the page starts
// on General each time, so tabs 1 to 3 include the click on their title.
void BM_OpenSettingsOnTab(benchmark::State& state) {
    const int tab = int(state.range(0));
    settingspanelstest::SettingsLooksWorld world;
    world.begin();
    std::string why;
    bool shown = true;
    for (auto _ : state) {
        ui::Window* window = settingspanelstest::looks::settingsTab(world, tab, &why);
        shown = shown && window != nullptr;
    }
    // A page that never opened would be cheap and prove nothing.
    state.counters["shown"] = shown ? 1 : 0;
    if (!shown) {
        state.SkipWithError(why.c_str());
    }
}
BENCHMARK(BM_OpenSettingsOnTab)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Fifty programs on the virtual device and the list a pop-over shows; each iteration rebuilds the rows from the view
// model's list, then the display cycle lays them out and draws them.
void BM_AppListRebuild50Clients(benchmark::State& state) {
    volumeviewstest::VolumeViewsLooksWorld world;
    world.begin();
    for (int index = 0; index < 50; ++index) {
        world.addApplication(2000 + index, "org.example.Program" + std::to_string(index),
                             "Program " + std::to_string(index));
    }
    world.startPerApplicationVolume();
    std::shared_ptr<OVAppListViewController> list = world.makeList();
    ui::Window& window = world.show(list->view);
    for (auto _ : state) {
        list->reloadAppNodes();
        window.contentView()->layoutSubtreeIfNeeded();
        window.display();
    }
    // A list without its rows would be cheap and prove nothing.
    state.counters["rows"] = double(list->applistOutlineView->numberOfRows());
}
BENCHMARK(BM_AppListRebuild50Clients)->Unit(benchmark::kMillisecond);

} // namespace
