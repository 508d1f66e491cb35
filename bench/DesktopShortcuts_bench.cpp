// Asking whether the desktop already uses a combination: the snapshot taken from the shortcuts object (as the hotkey
// validator does for each hotkey) and looked up, for a desktop with some three hundred shortcuts. Reports p50 and
// p99 in µs beside the mean (budget: under 5 µs).
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ui/DesktopModifiers.h"
#include "platform/ui/DesktopShortcuts.h"
#include "platform/ui/KeyCodes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using ui::DesktopModifiers;
using ui::KeyCodes;

constexpr int kShortcutCount = 300;
constexpr uint32_t kModifierSets[] = {
    DesktopModifiers::kCommand | DesktopModifiers::kOption, DesktopModifiers::kControl,
    DesktopModifiers::kControl | DesktopModifiers::kShift, DesktopModifiers::kOption,
    DesktopModifiers::kCommand | DesktopModifiers::kShift | DesktopModifiers::kOption};

// Shortcuts on every key code of the letters' and digits' range with the usual modifier sets; every tenth a capture.
std::string shortcutList() {
    fnd::Value shortcuts = fnd::Value::array();
    for (int i = 0; i < kShortcutCount; ++i) {
        fnd::Value entry = fnd::Value::dictionary();
        entry.set("Id", "shortcut-" + std::to_string(i));
        entry.set("Key", i % 0x30);
        entry.set("Modifier", static_cast<int64_t>(kModifierSets[i % std::size(kModifierSets)]));
        entry.set("Capture", i % 10 == 0);
        shortcuts.push_back(entry);
    }
    fnd::Value root = fnd::Value::dictionary();
    root.set("Shortcuts", shortcuts);
    const auto bytes = fnd::PropertyList::encode(root, fnd::PropertyList::Format::Xml);
    return std::string(bytes->begin(), bytes->end());
}

void report(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) {
        return;
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// range(0): 1 a combination the desktop uses, 0 one it does not.
void BM_LookUpInTheDesktopShortcutSnapshot(benchmark::State& state) {
    fnd::test::TemporaryHome home("orvo-desktop-shortcuts-bench");
    const std::string path = home.file("shortcuts.plist");
    if (!fnd::FileSystem::writeAtomically(path, shortcutList()).ok()) {
        state.SkipWithError("cannot write the shortcut list");
        return;
    }
    ui::DesktopShortcuts::Sources sources;
    sources.propertyListFile = path;
    ui::DesktopShortcuts shortcuts(sources);
    const bool used = state.range(0) != 0;
    const uint16_t keyCode = used ? KeyCodes::kT : KeyCodes::kK;
    const uint32_t modifiers = used ? kModifierSets[0] : DesktopModifiers::kCommand;
    std::vector<double> micros;
    micros.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto snapshot = shortcuts.snapshot();
        bool taken = snapshot->contains(keyCode, modifiers) || snapshot->containsCapture(keyCode, modifiers);
        benchmark::DoNotOptimize(taken);
        const auto end = std::chrono::steady_clock::now();
        if (micros.size() < micros.capacity()) {
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    if (shortcuts.snapshot()->shortcuts().size() != kShortcutCount) {
        state.SkipWithError("the shortcut list was not read");
    }
    report(state, micros);
}
BENCHMARK(BM_LookUpInTheDesktopShortcutSnapshot)->Arg(1)->Arg(0);

} // namespace
