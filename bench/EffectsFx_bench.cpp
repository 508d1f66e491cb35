// The volume boost and the phase inverter alone ("ns_per_frame": one stereo frame at 48 kHz in 512-frame blocks,
// loaded from lib/orvo3d/ as the program loads them), and night mode, spatial and ambience in a chain at 48 kHz in
// stereo and 5.1, in the desktop's 240-frame cycles and in 512-frame ones (arguments: channels, cycle frames;
// "ns_per_cycle": one cycle of the effect's output pulled offline, the chain's source unit included, and
// "ns_per_frame" the same per frame; BM_ChainBaseline is that source alone). Real time at 48 kHz is 5 ms per
// 240-frame cycle and 10.7 ms per 512-frame one.

#include "engine/chain/LTDefaultAudioSystem.h"
#include "engine/chain/LTDestinationUnit.h"
#include "engine/chain/LTSourceUnit.h"
#include "engine/chain/OrvoChainEndUnits.h"
#include "engine/effects/OrvoAmbience.h"
#include "engine/effects/OrvoAudioPlugIns.h"
#include "engine/effects/OrvoDRCEffect.h"
#include "engine/effects/OrvoSpatialEffect.h"
#include "engine/units/LTAudioChannelLayout.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/OrvoEffect.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/hal/DeviceUnits.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/BufferListStorage.h"
#include "platform/audio/units/Component.h"
#include "platform/foundation/RunLoop.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr double kRate = 48000;
constexpr uint32_t kBlock = 512;

void registerUnits() {
    dsp::registerProcessingUnits();
    hal::registerDeviceUnits();
    if (OrvoAudioPlugIns::registerBuiltInUnits() != au::kNoErr) {
        throw std::runtime_error("the plug-ins are not in lib/orvo3d/ (build GainLift and PolarityFlip)");
    }
}

// ---- The product's own units alone

// Looping noise, copied block by block so that making the input costs next to nothing.
au::OSStatus noise(void*, uint32_t*, const au::TimeStamp* time, uint32_t, uint32_t frames, au::BufferList* data) {
    static const std::vector<float> samples = [] {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        std::vector<float> v(16384);
        for (float& s : v) {
            s = u(rng);
        }
        return v;
    }();
    const size_t span = samples.size() - frames;
    const auto start = static_cast<size_t>(time->sampleTime);
    for (uint32_t c = 0; c < data->count(); ++c) {
        std::memcpy(data->floats(c), samples.data() + (start + 997 * c) % span, frames * sizeof(float));
    }
    return au::kNoErr;
}

// Pulls one block of the unit's output per iteration.
void pullBlocks(benchmark::State& state, au::AudioUnit& unit, uint32_t channels, uint32_t block = kBlock) {
    au::BufferListStorage storage(au::StreamDescription::float32(kRate, channels), block);
    double sampleTime = 0;
    for (auto _ : state) {
        au::BufferList& list = storage.prepare(block);
        uint32_t flags = 0;
        const auto stamp = au::TimeStamp::withSampleTime(sampleTime);
        benchmark::DoNotOptimize(unit.render(&flags, &stamp, 0, block, &list));
        sampleTime += block;
    }
}

void renderUnit(benchmark::State& state, const au::ComponentDescription& description,
                const std::vector<std::pair<au::ParameterId, float>>& parameters) {
    registerUnits();
    std::unique_ptr<au::AudioUnit> unit;
    if (au::Component::instantiate(description, unit) != au::kNoErr) {
        state.SkipWithError("unit missing");
        return;
    }
    const auto format = au::StreamDescription::float32(kRate, 2);
    unit->setStreamFormat(au::kScopeInput, 0, format);
    unit->setStreamFormat(au::kScopeOutput, 0, format);
    unit->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0, au::RenderCallback{&noise, nullptr});
    for (const auto& [id, value] : parameters) {
        unit->setParameter(id, au::kScopeGlobal, 0, value);
    }
    if (unit->initialize() != au::kNoErr) {
        state.SkipWithError("unit did not initialize");
        return;
    }
    pullBlocks(state, *unit, 2);
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations() * kBlock),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GainLift(benchmark::State& state) {
    // Boost 4 with the level-following limiter on.
    renderUnit(state, LTAudioComponentDescription::getGainLiftComponentDescription(), {{0, 4}, {1, 1}, {2, 1}});
}
BENCHMARK(BM_GainLift);

void BM_PolarityFlip(benchmark::State& state) {
    renderUnit(state, LTAudioComponentDescription::getPolarityFlipComponentDescription(), {{0, 3}});
}
BENCHMARK(BM_PolarityFlip);

// ---- Night mode, spatial and ambience in a chain

bool prepare(LTDefaultAudioSystem& chain, const LTDefaultAudioSystem::Effects& effects) {
    std::optional<bool> result;
    chain.prepareSystemWithEffects(effects, [&](bool success) { result = success; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!result && std::chrono::steady_clock::now() < deadline) {
        fnd::RunLoop::main().runOnce();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return result.value_or(false);
}

// The chain's source, the effect (when given) and a generic output; the effect's end is pulled for each cycle.
void renderInChain(benchmark::State& state, std::shared_ptr<OrvoEffect> effect) {
    registerUnits();
    const auto channels = static_cast<uint32_t>(state.range(0));
    const auto block = static_cast<uint32_t>(state.range(1));
    const auto layout = std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels(
        channels == 2 ? std::vector<uint32_t>{1, 2} : std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    auto source = OrvoChainEndUnits::defaultSourceUnit();
    auto chain = LTDefaultAudioSystem::initWithSourceUnit(source, OrvoChainEndUnits::genericOutput());
    chain->setInputFormatDescription(au::StreamDescription::float32(kRate, channels));
    chain->setOutputFormatDescription(au::StreamDescription::float32(kRate, channels));
    chain->setOutputDeviceChannelCount(static_cast<int32_t>(channels));
    // Measured in the layout asked for, not folded to stereo by the chain.
    chain->setEnableOutputDeviceFormatBasedOptimization(false);
    LTDefaultAudioSystem::Effects effects;
    if (effect) {
        effect->configureInputChannelLayout(layout);
        effects.push_back(effect);
    }
    if (!prepare(*chain, effects)) {
        state.SkipWithError("the chain did not prepare");
        return;
    }
    source->audioUnit()->audioUnit()->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0,
                                                       au::RenderCallback{&noise, nullptr});
    if (effect) {
        effect->setValueForParameter(1.0f, 0);
    }
    au::AudioUnit* end = (effect ? effect->getOutputAudioUnit() : source->getOutputAudioUnit())->audioUnit();
    end->initialize();
    pullBlocks(state, *end, channels, block);
    state.counters["ns_per_cycle"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations() * block),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    chain->destroySystem();
}

void BM_ChainBaseline(benchmark::State& state) {
    renderInChain(state, nullptr);
}
BENCHMARK(BM_ChainBaseline)->ArgsProduct({{2, 6}, {240, 512}});

void BM_NightMode(benchmark::State& state) {
    renderInChain(state, std::make_shared<OrvoDRCEffect>());
}
BENCHMARK(BM_NightMode)->ArgsProduct({{2, 6}, {240, 512}});

void BM_Spatial(benchmark::State& state) {
    renderInChain(state, std::make_shared<OrvoSpatialEffect>());
}
BENCHMARK(BM_Spatial)->ArgsProduct({{2, 6}, {240, 512}});

void BM_Ambience(benchmark::State& state) {
    renderInChain(state, std::make_shared<OrvoAmbience>());
}
BENCHMARK(BM_Ambience)->ArgsProduct({{2, 6}, {240, 512}});

} // namespace
