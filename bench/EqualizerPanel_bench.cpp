// Cost of the equalizer panel on the headless window server over a real settings store and audio system: a full
// redraw of the curve in 31 bands (budget 5 ms, well inside the animator's 20 ms tick), one step of a band's drag end
// to end (the event through the curve, the panel and the band line's model to the equalizer action and its unit,
// then the display cycle that shows it; budget 4 ms), and one keystroke in the headphone search over 500 models (the
// list filtered, reloaded and drawn; budget 2 ms).

#include "app/effects/OVEffectsEnvironment.h"
#include "app/eqpanels/OVAutoEQSearchList.h"
#include "app/eqpanels/OVEQLineView.h"
#include "app/eqpanels/OVEQView.h"
#include "app/eqpanels/OVEqualizerViewController.h"
#include "app/eqpanels/testsupport/EqualizerPanelWorld.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using eqpanelstest::EqualizerPanelWorld;

// The panel opened on "Rock", its tips' and labels' delays run out, so only what a benchmark asks for is left to do.
std::shared_ptr<OVEqualizerViewController> settledPanel(EqualizerPanelWorld& world) {
    world.applyPreset("Rock");
    auto panel = world.showPanel();
    world.render();
    world.advance(11.0);
    world.render();
    return panel;
}

// A curve with something to draw in every band: a slow wave over the 31 bands.
std::map<std::string, float> wavyGains() {
    std::map<std::string, float> gains;
    for (int band = 0; band < 31; ++band) {
        gains[std::to_string(band)] = float(std::lround(8 * std::sin(band * 0.45)));
    }
    return gains;
}

// As the animator's tick asks for it: the whole curve marked, then the display cycle.
void BM_FullCurveRedraw31Bands(benchmark::State& state) {
    EqualizerPanelWorld world;
    world.setAdvancedMode(true);
    world.setPresetGains("Rock", wavyGains());
    auto panel = settledPanel(world);
    ui::Window& window = *world.window();
    OVEQView& curve = *panel->eqWaveView;
    for (auto _ : state) {
        curve.setNeedsDisplay(true);
        window.displayIfNeeded();
    }
    // A curve without its bands would be cheap and prove nothing.
    state.counters["bands"] = double(panel->eqBands().size());
}
BENCHMARK(BM_FullCurveRedraw31Bands)->Unit(benchmark::kMillisecond);

// The "1kHz" knob held and moved between +2 and +8 dB, one pointer move per step, each followed by the display
// cycle that shows it; the edit opens at the first step, before the timing starts.
void BM_DragStepEndToEnd(benchmark::State& state) {
    EqualizerPanelWorld world;
    auto panel = settledPanel(world);
    ui::Window& window = *world.window();
    ui::HeadlessWindowServer& headless = world.effects().headless();
    OVEQView& curve = *panel->eqWaveView;
    const std::shared_ptr<OVEQLineView>& band = panel->eqBands().at("17");
    const auto heightOf = [&](float gain) { return curve.convertPointToView(band->knobPointForValue(gain), nullptr); };
    headless.pressMouse(window, heightOf(0));
    headless.moveMouse(window, heightOf(1));
    window.displayIfNeeded();
    bool up = true;
    size_t heard = 0;
    float last = float(world.activeGains()["17"].doubleValue());
    for (auto _ : state) {
        headless.moveMouse(window, heightOf(up ? 8.0f : 2.0f));
        window.displayIfNeeded();
        up = !up;
        state.PauseTiming();
        const float now = float(world.activeGains()["17"].doubleValue());
        heard += now != last ? 1 : 0;
        last = now;
        state.ResumeTiming();
    }
    headless.releaseMouse(window, heightOf(up ? 8.0f : 2.0f));
    // A step the equalizer never heard would be cheap and prove nothing.
    state.counters["steps_heard_per_iteration"] = double(heard) / double(state.iterations());
}
BENCHMARK(BM_DragStepEndToEnd)->Unit(benchmark::kMillisecond);

// Five hundred names as a headphone list has them: makers, series and models, some sharing words.
std::vector<std::string> fiveHundredModels() {
    static constexpr std::array<const char*, 10> kMakers = {"Larkspur", "Nimbleton", "Tamsin",  "Orrin",  "Velda",
                                                            "Quillon",  "Brisk",     "Halcyon", "Marrow", "Sable"};
    static constexpr std::array<const char*, 5> kSeries = {"Studio", "Buds", "HX", "Open", "Pro"};
    std::vector<std::string> names;
    for (int index = 0; index < 500; ++index) {
        names.push_back(std::string(kMakers[size_t(index) % kMakers.size()]) + " " +
                        kSeries[size_t(index / 10) % kSeries.size()] + " " + std::to_string(index / 50 + 1) + "-" +
                        std::to_string(index % 50));
    }
    return names;
}

// The list alone in a window of its size; each keystroke hands it the field's whole text, as the panel does, and the
// display cycle draws the rows that remain.
void BM_SearchKeystroke500Models(benchmark::State& state) {
    EqualizerPanelWorld world; // the application, the clock and the bundle's pictures
    const std::vector<std::string> models = fiveHundredModels();
    OVEffectsEnvironment::setHeadphoneModels([models] { return models; });
    auto list = std::make_shared<OVAutoEQSearchList>();
    list->loadViewIfNeeded();
    auto window = std::make_shared<ui::Window>(list->view()->frame(), ui::Window::kBorderless);
    window->contentView()->addSubview(list->view());
    window->makeKeyAndOrderFront();
    window->displayIfNeeded();
    // Typing a maker's name and taking it back, one letter at a time.
    const std::vector<std::string> texts = {"n", "ni", "nim", "nimb", "nimbl", "nimb", "nim", "ni", "n", ""};
    size_t next = 0;
    size_t rows = 0;
    for (auto _ : state) {
        list->updateSearchWithSearchText(texts[next]);
        window->displayIfNeeded();
        rows += list->filteredList() ? list->filteredList()->size() : 0;
        next = (next + 1) % texts.size();
    }
    state.counters["names"] = double(list->headphoneNamesList() ? list->headphoneNamesList()->size() : 0);
    state.counters["rows_per_keystroke"] = double(rows) / double(state.iterations());
    window->orderOut();
}
BENCHMARK(BM_SearchKeystroke500Models)->Unit(benchmark::kMillisecond);

} // namespace
