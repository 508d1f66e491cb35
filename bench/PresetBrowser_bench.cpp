// Cost of the preset browser on the headless window server over a real settings store, in the equalizer panel's test
// world: the outline's tree rebuilt over 500 stored presets and shown (budget 20 ms), the preset list opened under the
// equalizer's header (budget 50 ms), and a profile switch as the title bar's list makes it, the store and the panels
// but not the engine (budget 30 ms).

#include "app/effects/OVEQPresetChangeAction.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/eqpanels/OVEqualizerViewController.h"
#include "app/eqpanels/OVPresetOutlineDataSource.h"
#include "app/eqpanels/testsupport/EqualizerPanelWorld.h"
#include "app/presets/OVEQPresetType.h"
#include "app/presets/OVPresetStore.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/ui/OutlineView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using eqpanelstest::EqualizerPanelWorld;

// Stores `count` user presets beside the world's own, each with a gain in every one of the 31 bands.
void storeUserPresets(EqualizerPanelWorld& world, int count) {
    OVPresetStore& presets = world.effects().effects().presets();
    for (int index = 0; index < count; ++index) {
        fnd::Value gains = fnd::Value::dictionary();
        for (int band = 0; band < 31; ++band) {
            gains.set(std::to_string(band), double((index + band) % 25 - 12));
        }
        presets.installPreset(fnd::Value{{"PresetIdentifier", "Custom-bench-" + std::to_string(index)},
                                         {"PresetName", "Bench preset " + std::to_string(index)},
                                         {"PresetVersion", "1"},
                                         {"PresetGainList", fnd::Value{{"CommonPresetValues", std::move(gains)}}}},
                              OVEQPresetType::user);
    }
    world.effects().effects().store().save();
}

// The tree built anew for the "All" filter and shown in an outline of the list's size, as a store change makes the
// outline do: the nodes, the outline's reload with every group expanded, and the display cycle of what shows.
void BM_TreeRebuild500Presets(benchmark::State& state) {
    EqualizerPanelWorld world; // the application, the clock, the store and the bundle's pictures
    storeUserPresets(world, 500);
    OVPresetOutlineDataSource source;
    source.equalizerVM = std::make_shared<OVEqualizerVM>();
    source.hasEarlierEditionPresets = [] { return false; };
    auto window = std::make_shared<ui::Window>(ui::Rect(100, 100, 300, 269), ui::Window::kBorderless);
    auto outline = std::make_shared<ui::OutlineView>(ui::Rect(0, 0, 300, 269));
    auto column = std::make_shared<ui::TableColumn>("PresetColumn");
    column->setWidth(300);
    outline->addTableColumn(column);
    outline->setOutlineTableColumn(column.get());
    outline->setIndentationPerLevel(0);
    OVPresetOutlineDataSource::registerCellFactories(*outline);
    outline->setDataSource(&source);
    outline->setDelegate(&source);
    window->contentView()->addSubview(outline);
    window->makeKeyAndOrderFront();
    // Where the time goes: the nodes, the outline's reload, the drawing.
    using Clock = std::chrono::steady_clock;
    std::chrono::duration<double, std::milli> nodes{0}, reload{0}, draw{0};
    OVPresetStore& presets = world.effects().effects().presets();
    for (auto _ : state) {
        const auto start = Clock::now();
        // The store keeps its decoded lists until a change: a rebuild follows a change, so it starts without them.
        presets.forgetKeptLists();
        source.rebuildPresetNodes();
        const auto built = Clock::now();
        source.reloadAndExpand(*outline);
        const auto reloaded = Clock::now();
        window->displayIfNeeded();
        nodes += built - start;
        reload += reloaded - built;
        draw += Clock::now() - reloaded;
    }
    const double iterations = double(state.iterations());
    state.counters["nodes_ms"] = nodes.count() / iterations;
    state.counters["reload_ms"] = reload.count() / iterations;
    state.counters["draw_ms"] = draw.count() / iterations;
    // A tree without the presets would be cheap and prove nothing.
    state.counters["rows"] = double(outline->numberOfRows());
    outline->setDataSource(nullptr);
    outline->setDelegate(nullptr);
    window->orderOut();
}
BENCHMARK(BM_TreeRebuild500Presets)->Unit(benchmark::kMillisecond);

// The list opened as the preset button opens it, a fresh list controller with its outline over the stored presets
// laid under the header, then the display cycle that shows it; closed again untimed. The store holds the world's
// presets and 100 of the user's own.
void BM_OpenPresetList(benchmark::State& state) {
    EqualizerPanelWorld world;
    storeUserPresets(world, 100);
    auto panel = world.showPanel();
    world.render();
    world.advance(11.0);
    size_t opened = 0;
    for (auto _ : state) {
        panel->openPresetList();
        world.render();
        state.PauseTiming();
        opened += panel->presetListVC() ? 1 : 0;
        panel->collapsePresetList();
        world.render();
        state.ResumeTiming();
    }
    // An opening that made no list would be cheap and prove nothing.
    state.counters["lists_per_iteration"] = double(opened) / double(state.iterations());
}
BENCHMARK(BM_OpenPresetList)->Unit(benchmark::kMillisecond);

// Two profiles with different presets, switched back and forth as a click on a row of the title bar's list does:
// the profile activated, its preset applied without a snapshot, then the display cycle of the main window with the
// equalizer panel showing the new curve. The world has no engine: only the store and the panels are measured.
void BM_ProfileSwitch(benchmark::State& state) {
    EqualizerPanelWorld world;
    OVSettingsStore& store = world.effects().effects().store();
    auto settings = [](const char* preset) {
        return fnd::Array{
            fnd::Value{{"SettingIdentifier", oveffects::kEqualizerIdentifier},
                       {"SettingValues", fnd::Value{{"0", preset}}},
                       {"SettingState", true}},
            fnd::Value{{"SettingIdentifier", oveffects::kPreampGainIdentifier},
                       {"SettingValues", fnd::Value{{"0", 0.0}}},
                       {"SettingState", true}},
        };
    };
    for (const auto& [identifier, preset] : {std::pair{"Profile_02", "rock"}, std::pair{"Profile_03", "jazz"}}) {
        store.profileStore()->insertProfile(fnd::Value{{"ProfileIdentifier", identifier},
                                                       {"ProfileName", identifier},
                                                       {"ProfileVersion", "9.0"},
                                                       {"Settings", settings(preset)}});
    }
    store.save();
    auto panel = world.showPanel();
    world.render();
    bool second = false;
    size_t followed = 0;
    for (auto _ : state) {
        const char* profile = second ? "Profile_03" : "Profile_02";
        OVProfileStore::activateProfile(store, profile);
        OVEQPresetChangeAction(store.presetStore()->presetWithIdentifier(store.activePresetIdentifier()))
            .executeForProfileChange();
        world.render();
        state.PauseTiming();
        followed += store.activePresetIdentifier() == (second ? "jazz" : "rock") ? 1 : 0;
        second = !second;
        state.ResumeTiming();
    }
    // A switch that left the preset behind would be cheap and prove nothing.
    state.counters["presets_followed_per_iteration"] = double(followed) / double(state.iterations());
    state.counters["panel"] = panel ? 1 : 0;
}
BENCHMARK(BM_ProfileSwitch)->Unit(benchmark::kMillisecond);

} // namespace
