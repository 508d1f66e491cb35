// The output analyser's cost: what the I/O thread pays per buffer (nine counts and one copy in every ten), and the
// whole of one analysed buffer, from the I/O thread's copy to both meters fed on the main thread and the peak sent
// to a phone.

#include "app/core/OVAudioLevelMeter.h"
#include "app/volume/OVAudioDataAnalyzer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kFrames = 512;
constexpr uint32_t kChannels = 2;

struct Fixture {
    Fixture() : samples(kFrames * kChannels), list(1) {
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = 0.5f * std::sin(0.01f * static_cast<float>(i));
        }
        list[0].numberChannels = kChannels;
        list[0].dataByteSize = static_cast<uint32_t>(samples.size() * sizeof(float));
        list[0].data = samples.data();
        for (uint32_t channel = 0; channel < kChannels; ++channel) {
            meters.push_back(std::make_shared<OVAudioLevelMeter>(channel));
            meters.back()->setPause(false);
        }
        OVAudioDataAnalyzer::Services services;
        services.isLevelIndicatorRunning = [] { return true; };
        services.hasActiveRemoteConnection = [] { return true; };
        services.sendAudioPowerLevel = [this](float level) { lastLevel = level; };
        services.audioLevelMeters = [this] { return meters; };
        services.channelVolume = [](uint32_t) { return 0.8f; };
        analyzer = std::make_unique<OVAudioDataAnalyzer>(services);
    }

    std::vector<float> samples;
    au::BufferList list;
    std::vector<std::shared_ptr<OVAudioLevelMeter>> meters;
    float lastLevel = 0;
    std::unique_ptr<OVAudioDataAnalyzer> analyzer;
};

} // namespace

// Per call on the I/O thread, averaged over the tenth that copies and the nine that only count.
static void BM_AnalyseOnIOThread(benchmark::State& state) {
    Fixture fixture;
    int64_t calls = 0;
    for (auto _ : state) {
        fixture.analyzer->analyze(fixture.list);
        if (++calls % OVAudioDataAnalyzer::kAnalysedBufferInterval == 0) {
            state.PauseTiming();
            fixture.analyzer->deliverPendingBuffers();
            state.ResumeTiming();
        }
    }
    state.counters["frames"] = kFrames;
}
BENCHMARK(BM_AnalyseOnIOThread);

// One analysed buffer end to end: ten buffers through the I/O side, then the main thread's delivery.
static void BM_OneAnalysedBuffer(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) {
        for (uint32_t i = 0; i < OVAudioDataAnalyzer::kAnalysedBufferInterval; ++i) {
            fixture.analyzer->analyze(fixture.list);
        }
        fixture.analyzer->deliverPendingBuffers();
        benchmark::DoNotOptimize(fixture.meters[0]->averageLevel());
    }
    state.counters["level"] = fixture.lastLevel;
}
BENCHMARK(BM_OneAnalysedBuffer);
