#include "engine/effects/testsupport/Surround3DRig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>

// The whole 3D surround effect at 48 kHz in cycles of 240 and 480 frames (the desktop device's) and 512, for a
// stereo, a 5.1 and a 7.1 source of noise on every channel, every speaker on at level 1: "ns_per_frame" is the cost
// of one two-channel output frame, "mixer" the HRTF mixer's own share of it (its render less the time its inputs
// spent inside it), "mixer_per_speaker" that share over the speakers it places, and "network" the rest (splitters,
// converters, band equalizers, crossovers, the final mixer and the effect's render notifications).
// Real time at 48 kHz is 20833 ns per frame. The shares are taken by wall clock and scaled to the process's CPU time,
// so that a loaded machine's waits do not count.
namespace {

// The process's CPU time; the benchmark renders on one thread and the others sleep.
double processCpuNanoseconds() {
    return static_cast<double>(std::clock()) * 1e9 / CLOCKS_PER_SEC;
}

void BM_Effect3D(benchmark::State& state) {
    const auto channels = static_cast<uint32_t>(state.range(0));
    const auto block = static_cast<uint32_t>(state.range(1));
    effectstest::Surround3DRig rig(channels);
    rig.timeMixer();
    // Past the woofer's fade-in and the first analyses: as many frames as 120 cycles of 512.
    for (uint32_t done = 0; done < 120 * 512; done += block) {
        rig.render(block);
    }
    rig.resetTimes();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processCpuNanoseconds();
    for (auto _ : state) {
        rig.render(block);
    }
    const double cpu = processCpuNanoseconds() - cpuStart;
    const double elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    const double toCpu = elapsed > 0 ? cpu / elapsed : 1.0;
    const double frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)) * block;
    state.counters["ns_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["mixer"] = rig.mixerNanoseconds() * toCpu / frames;
    state.counters["mixer_per_speaker"] = rig.mixerNanoseconds() * toCpu / frames / rig.mixerSpeakers();
    state.counters["network"] = (elapsed - rig.mixerNanoseconds()) * toCpu / frames;
}
BENCHMARK(BM_Effect3D)->ArgsProduct({{2, 6, 8}, {240, 480, 512}})->ArgNames({"channels", "block"});

} // namespace
