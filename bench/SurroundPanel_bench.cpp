// Cost of the 3D surround panel on the headless window server over a real settings store and audio system: a
// rebuild of the speaker picture with the two display cycles it takes (the one that builds and draws the picture,
// the next that lays out and draws its eight new buttons; budget 4 ms), and one display cycle of the panel left
// settled, which should find nothing to do (budget 0.1 ms).

#include "app/controls/OVMultiStateButton.h"
#include "app/effectsui/OV3DSurroundViewController.h"
#include "app/effectsui/OV3DView.h"
#include "app/effectsui/testsupport/SurroundPanelWorld.h"

#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageRasterCache.h"
#include "platform/ui/LayoutEngine.h"
#include "platform/ui/LayoutItem.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>

namespace {

using effectsuitest::SurroundPanelWorld;

// The panel opened, its labels' and tips' delays run out, so only what a benchmark asks for is left to do.
std::shared_ptr<OV3DSurroundViewController> settledPanel(SurroundPanelWorld& world) {
    auto panel = world.showPanel();
    world.render();
    world.advance(11.0);
    world.render();
    return panel;
}

// As the panel asks for it when what the picture shows changes: the flag cleared and the view marked, then the
// display cycles that follow.
void BM_SpeakerViewRebuildAndDraw(benchmark::State& state) {
    SurroundPanelWorld world;
    auto panel = settledPanel(world);
    ui::Window& window = world.window();
    OV3DView& view = *panel->threeDView;
    size_t rebuilt = 0;
    double building = 0;
    double placing = 0;
    const uint64_t rendered = ui::ImageRasterCache::shared().misses();
    ui::View* frameView = window.contentView()->superview();
    const uint64_t fullPasses = frameView->layoutItem().engine->fullPassCount();
    for (auto _ : state) {
        const OVMultiStateButton* before = view.channelButtonList().at(0).get();
        const auto start = std::chrono::steady_clock::now();
        view.setThreeDViewDrawn(false);
        view.setNeedsDisplay(true);
        window.displayIfNeeded();
        const auto built = std::chrono::steady_clock::now();
        window.displayIfNeeded();
        const auto placed = std::chrono::steady_clock::now();
        building += std::chrono::duration<double, std::milli>(built - start).count();
        placing += std::chrono::duration<double, std::milli>(placed - built).count();
        rebuilt += view.channelButtonList().at(0).get() != before ? 1 : 0;
    }
    // A rebuild that did not happen would be cheap and prove nothing.
    state.counters["rebuilds_per_iteration"] = double(rebuilt) / double(state.iterations());
    // The cycle that builds and draws the picture, and the one that lays out and draws the new buttons.
    state.counters["build_cycle_ms"] = building / double(state.iterations());
    state.counters["next_cycle_ms"] = placing / double(state.iterations());
    // The eight buttons are placed by hand: they should not make the panel's constraints be gathered again.
    state.counters["full_layout_passes_per_iteration"] =
        double(frameView->layoutItem().engine->fullPassCount() - fullPasses) / double(state.iterations());
    // Pictures the SVG renderer drew anew: a settled rebuild copies them all from the kept bitmaps.
    state.counters["svg_renders_per_iteration"] =
        double(ui::ImageRasterCache::shared().misses() - rendered) / double(state.iterations());
}
BENCHMARK(BM_SpeakerViewRebuildAndDraw)->Unit(benchmark::kMillisecond);

// For comparison: the picture's area drawn again without a rebuild, as a click on a speaker has it.
void BM_SpeakerViewRedraw(benchmark::State& state) {
    SurroundPanelWorld world;
    auto panel = settledPanel(world);
    ui::Window& window = world.window();
    for (auto _ : state) {
        panel->threeDView->setNeedsDisplay(true);
        window.displayIfNeeded();
    }
}
BENCHMARK(BM_SpeakerViewRedraw)->Unit(benchmark::kMillisecond);

// The picture alone in a window of its own, with a data source that answers from a table: what the view itself costs
// per rebuild, without the panel's own answers and the redraw of the panel around it.
class TableSource : public OV3DViewDataSource {
public:
    OVEffectsVM* effectsVM() override { return nullptr; }
    bool threeDOn() override { return true; }
    bool centerSpeakerSupported() override { return true; }
    int64_t spatialSurroundMode() override { return 0; }
    std::string kCenterManOffImage() override { return "man_off"; }
    std::string kCenterManOnImage() override { return "man_on"; }
    float radiusForChannel(int64_t tag) override { return kRadii[static_cast<size_t>(tag)]; }
    float angleForChannel(int64_t tag) override { return kAngles[static_cast<size_t>(tag)]; }
    std::shared_ptr<ui::Image> normalImageForChannel(int64_t tag) override { return image(tag, "_off"); }
    std::shared_ptr<ui::Image> selectedImageForChannel(int64_t tag) override { return image(tag, "_on"); }
    std::shared_ptr<ui::Image> disabledImageForChannel(int64_t tag) override { return image(tag, "_disabled"); }
    std::shared_ptr<ui::Image> hoverImageForChannel(int64_t) override { return ui::Image::named("3d_normal"); }
    bool stateForChannel(int64_t tag) override { return tag != 1; }
    void applyChannelStates() override {}

private:
    static std::shared_ptr<ui::Image> image(int64_t tag, const char* state) {
        return ui::Image::named(std::string(kNames[static_cast<size_t>(tag)]) + state);
    }
    static constexpr std::array<float, 8> kRadii = {140, 140, 140, 140, 120, 120, 134, 134};
    static constexpr std::array<float, 8> kAngles = {2.268928f,  3.700098f, 0.87266463f, 5.72468f,
                                                     3.1415927f, 0.0f,      4.712389f,   1.5707964f};
    static constexpr std::array<const char*, 8> kNames = {"speaker_fl", "speaker_sl", "speaker_fr", "speaker_sr",
                                                          "tweeter_l",  "tweeter_r",  "woofer",     "center"};
};

void BM_SpeakerViewAloneRebuildAndDraw(benchmark::State& state) {
    SurroundPanelWorld world; // the application, the clock and the bundle's pictures
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 360, 360), ui::Window::kBorderless);
    auto view = std::make_shared<OV3DView>(ui::Rect(0, 0, 360, 360));
    auto source = std::make_shared<TableSource>();
    view->setViewDataSource(source);
    window->contentView()->addSubview(view);
    window->makeKeyAndOrderFront();
    window->displayIfNeeded();
    window->displayIfNeeded();
    for (auto _ : state) {
        view->setThreeDViewDrawn(false);
        view->setNeedsDisplay(true);
        window->displayIfNeeded();
        window->displayIfNeeded();
    }
}
BENCHMARK(BM_SpeakerViewAloneRebuildAndDraw)->Unit(benchmark::kMillisecond);

// One display cycle of the whole application with the panel open and nothing changed.
void BM_SettledPanelDisplayCycle(benchmark::State& state) {
    SurroundPanelWorld world;
    auto panel = settledPanel(world);
    const OVMultiStateButton* built = panel->threeDView->channelButtonList().at(0).get();
    ui::Application& application = ui::Application::shared();
    for (auto _ : state) {
        application.displayIfNeeded();
    }
    state.counters["rebuilt"] = panel->threeDView->channelButtonList().at(0).get() != built ? 1 : 0;
    state.counters["left_dirty"] = world.window().viewsNeedDisplay() ? 1 : 0;
}
BENCHMARK(BM_SettledPanelDisplayCycle)->Unit(benchmark::kMicrosecond);

} // namespace
