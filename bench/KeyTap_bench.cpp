// The key tap's work for one key press on its own thread, with the keyboard held until it answers: the press decoded
// from the server's fields (key code, modifier state, repeat, characters) and answered by a callback that walks an
// eight-entry hotkey list, as the hotkeys do. The X round trip itself is not in it. Reports p50 and p99 in µs
// beside the mean (budget: p99 under 50 µs).
#include "platform/ui/DesktopModifiers.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/KeyEventTap.h"
#include "platform/ui/KeyEventTapDecoder.h"

#include <benchmark/benchmark.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace {

using ui::KeyCodes;
using ui::KeyEventTap;

constexpr int kEvdevOffset = 8;

struct Hotkey {
    uint16_t key;
    uint64_t modifier;
};

// A list like the product's defaults: eight combinations of letters and digits with Command and Option.
constexpr uint64_t kCommandOption = ui::DesktopModifiers::kCommand | ui::DesktopModifiers::kOption;
const Hotkey kHotkeys[] = {{KeyCodes::kE, kCommandOption}, {KeyCodes::kB, kCommandOption},
                           {KeyCodes::kQ, kCommandOption}, {KeyCodes::kP, kCommandOption},
                           {KeyCodes::k3, kCommandOption}, {KeyCodes::kS, kCommandOption},
                           {KeyCodes::kO, kCommandOption}, {KeyCodes::kK, kCommandOption}};

uint8_t xKeycode(uint16_t keyCode) {
    return static_cast<uint8_t>(KeyCodes::toEvdev(keyCode) + kEvdevOffset);
}

ui::KeyEventTapDecoder makeDecoder() {
    constexpr uint8_t first = 8;
    std::vector<uint32_t> keysyms((256 - first) * 2, 0);
    const std::pair<uint16_t, uint32_t> letters[] = {
        {KeyCodes::kA, XKB_KEY_a}, {KeyCodes::kB, XKB_KEY_b}, {KeyCodes::kE, XKB_KEY_e},
        {KeyCodes::kK, XKB_KEY_k}, {KeyCodes::kO, XKB_KEY_o}, {KeyCodes::kP, XKB_KEY_p},
        {KeyCodes::kQ, XKB_KEY_q}, {KeyCodes::kS, XKB_KEY_s}, {KeyCodes::kZ, XKB_KEY_z}};
    for (const auto& [code, sym] : letters) {
        keysyms[(xKeycode(code) - first) * 2] = sym;
    }
    keysyms[(xKeycode(KeyCodes::k3) - first) * 2] = XKB_KEY_3;
    keysyms[(xKeycode(KeyCodes::k3) - first) * 2 + 1] = XKB_KEY_numbersign;
    ui::KeyEventTapDecoder decoder;
    decoder.setKeyboardMapping(first, 2, keysyms);
    std::vector<uint8_t> modifiers(16, 0);
    modifiers[4] = xKeycode(KeyCodes::kControl);
    modifiers[6] = xKeycode(KeyCodes::kOption);
    decoder.setModifierMapping(2, modifiers);
    return decoder;
}

KeyEventTap::Answer answerLikeTheHotkeys(const KeyEventTap::TapEvent& event) {
    for (const Hotkey& hotkey : kHotkeys) {
        if (hotkey.key == event.keyCode && hotkey.modifier == event.flags) {
            return KeyEventTap::Answer::Swallow;
        }
    }
    return KeyEventTap::Answer::Pass;
}

void report(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) {
        return;
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// range(0): 1 a hotkey (swallowed), 0 another combination (passed).
void BM_DecodeAndAnswerOneTapEvent(benchmark::State& state) {
    ui::KeyEventTapDecoder decoder = makeDecoder();
    const bool hotkey = state.range(0) != 0;
    const uint8_t keycode = xKeycode(hotkey ? KeyCodes::kK : KeyCodes::kZ);
    const uint16_t xState = ui::DesktopModifiers::kXControl | ui::DesktopModifiers::kXMod1;
    std::vector<double> micros;
    micros.reserve(1 << 20);
    uint32_t time = 1;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::optional<KeyEventTap::TapEvent> event = decoder.press(keycode, xState, time);
        KeyEventTap::Answer answer = event ? answerLikeTheHotkeys(*event) : KeyEventTap::Answer::Pass;
        if (answer == KeyEventTap::Answer::Pass) {
            decoder.passed(keycode);
        }
        benchmark::DoNotOptimize(answer);
        const auto end = std::chrono::steady_clock::now();
        if (micros.size() < micros.capacity()) {
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
        decoder.release(keycode, time + 1);
        time += 2;
    }
    report(state, micros);
}
BENCHMARK(BM_DecodeAndAnswerOneTapEvent)->Arg(1)->Arg(0);

} // namespace
