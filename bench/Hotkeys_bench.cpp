// The hotkey handler's decision on one tapped key, as the tap's thread makes it with the keyboard held: the
// published snapshot loaded, the eight-entry list walked, and for a hotkey the action handed to the main queue.
// Reports p50 and p99 in µs beside the mean (budget: p99 under 50 µs).
#include "app/remote/KVSymbolicHotkeysValidator.h"
#include "app/remote/OVHotKeysDefaults.h"
#include "app/remote/OVHotkeyHandler.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ui/DesktopModifiers.h"
#include "platform/ui/KeyCodes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using TapEvent = ui::KeyEventTap::TapEvent;

// The handler with the shipped list in a scratch home, no desktop shortcuts and no modal window.
struct HandlerWorld {
    HandlerWorld() {
        OVHotKeysDefaults::setUserDefaults(defaults);
        KVSymbolicHotkeysValidator::setSource([] { return std::make_shared<const ui::DesktopShortcutsSnapshot>(); });
        handler->resetForTesting();
        handler->setModalWindowQuery([] { return false; });
        handler->publishSnapshot();
    }
    ~HandlerWorld() {
        handler->resetForTesting();
        KVSymbolicHotkeysValidator::setSource(nullptr);
        OVHotKeysDefaults::setUserDefaults(nullptr);
    }
    fnd::test::TemporaryHome home{"orvo-hotkeys-bench"};
    std::shared_ptr<fnd::UserDefaults> defaults = std::make_shared<fnd::UserDefaults>("orvo-hotkeys-bench");
    OVHotkeyHandler* handler = OVHotkeyHandler::sharedHotKeyHandler();
};

void report(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) {
        return;
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void decide(benchmark::State& state, TapEvent event) {
    HandlerWorld world;
    std::vector<double> micros;
    micros.reserve(1 << 16);
    size_t pending = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(world.handler->handleTapEvent(event));
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        // Actions handed to the main queue are run now and then, outside the measure, as the main thread would.
        if (++pending == 256) {
            state.PauseTiming();
            fnd::RunLoop::main().runOnce();
            pending = 0;
            state.ResumeTiming();
        }
    }
    fnd::RunLoop::main().runOnce();
    report(state, micros);
}

TapEvent key(uint16_t keyCode, uint64_t flags) {
    TapEvent event;
    event.keyCode = keyCode;
    event.flags = flags;
    event.characters = " ";
    return event;
}

// "Orvo On/Off" (Control-Option-Space, the list's last entry): a match posted to the main queue and swallowed.
void BM_HotkeyTapDecisionForAHotkey(benchmark::State& state) {
    decide(state, key(ui::KeyCodes::kSpace, ui::DesktopModifiers::kControl | ui::DesktopModifiers::kOption));
}
BENCHMARK(BM_HotkeyTapDecisionForAHotkey);

// A key no entry has: the whole list walked, the key passed on.
void BM_HotkeyTapDecisionForAnotherKey(benchmark::State& state) {
    decide(state, key(ui::KeyCodes::kQ, ui::DesktopModifiers::kCommand));
}
BENCHMARK(BM_HotkeyTapDecisionForAnotherKey);

} // namespace
