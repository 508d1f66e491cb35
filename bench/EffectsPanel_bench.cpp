// Cost of the effects panel on the headless window server over a real settings store and audio system: one step of
// a knob drag from the mouse event to the redrawn window (the value action, the store's save, the view models'
// callbacks and the redraw; budget 4 ms), a redraw of the whole panel (budget 8 ms), and the panel left idle with
// its level timer animating both meters every 0.3 s, reported as the share of one core it keeps busy (budget 1 %).

#include "app/controls/OVGenericCircularSlider.h"
#include "app/effectsui/OVEffectsViewController.h"
#include "app/effectsui/testsupport/EffectsPanelWorld.h"

#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>

namespace {

using effectsuitest::EffectsPanelWorld;

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The 3D surround knob (3D surround is on in the world's profile) held down and dragged between two points of its
// upper arc in turn (the knob takes its value from the pointer's angle), each move a step the panel turns into a
// value action, then the window drawn as the display cycle would.
void BM_KnobDragStep(benchmark::State& state) {
    EffectsPanelWorld world;
    auto panel = world.showPanel();
    world.render();
    ui::Window& window = world.window();
    const ui::Point centre = EffectsPanelWorld::centreInWindow(*panel->threeDSurroundSlider);
    // On the ring, outside the round button it surrounds, 30 degrees either side of its top.
    const double r = panel->threeDSurroundSlider->radius();
    const double up = -r * 0.866;
    const ui::Point ends[] = {{centre.x - r / 2, centre.y + up}, {centre.x + r / 2, centre.y + up}};
    world.headless().pressMouse(window, ends[0]);
    world.clearPosted();
    size_t step = 0;
    for (auto _ : state) {
        world.headless().moveMouse(window, ends[++step % 2]);
        world.render();
    }
    world.headless().releaseMouse(window, ends[step % 2]);
    // How many of the steps reached the effect as actions: a step that changed nothing would be cheap and prove
    // nothing.
    size_t actions = 0;
    for (const auto& posted : world.posted()) {
        actions += posted.name == "OVActionExecutedNotification" ? 1 : 0;
    }
    state.counters["actions_per_step"] = double(actions) / double(state.iterations());
}
BENCHMARK(BM_KnobDragStep)->Unit(benchmark::kMillisecond);

void BM_FullPanelRedraw(benchmark::State& state) {
    EffectsPanelWorld world;
    world.showPanel();
    ui::Window& window = world.render();
    for (auto _ : state) {
        window.contentView()->setNeedsDisplay(true);
        window.display();
        benchmark::DoNotOptimize(window.backingStore());
    }
}
BENCHMARK(BM_FullPanelRedraw)->Unit(benchmark::kMillisecond);

// Each iteration is one tick of the level timer with fresh levels, and the redraw it causes. The share of a core is
// the processor time those ticks took over the 0.3 s each stands for.
void BM_IdleWithMetersRunning(benchmark::State& state) {
    constexpr double kTick = 0.3;
    EffectsPanelWorld world;
    world.showPanel();
    world.render();
    const double began = processSeconds();
    float level = 0.2f;
    for (auto _ : state) {
        world.setLevels(level, level / 2);
        world.advance(kTick);
        world.render();
        level = level > 0.8f ? 0.2f : level + 0.1f;
    }
    const double busy = processSeconds() - began;
    state.counters["core_percent"] = 100.0 * busy / (double(state.iterations()) * kTick);
}
BENCHMARK(BM_IdleWithMetersRunning)->Unit(benchmark::kMillisecond);

} // namespace
