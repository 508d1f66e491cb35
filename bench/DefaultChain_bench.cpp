#include "engine/chain/LTDefaultAudioSystem.h"
#include "engine/chain/LTDestinationUnit.h"
#include "engine/chain/LTSourceUnit.h"
#include "engine/chain/OrvoChainEndUnits.h"
#include "engine/effects/BandAdjustmentFilter.h"
#include "engine/effects/OrvoAmbience.h"
#include "engine/effects/OrvoAudioPlugIns.h"
#include "engine/effects/OrvoBassBoostEffect.h"
#include "engine/effects/OrvoClarityEffect.h"
#include "engine/effects/OrvoDRCEffect.h"
#include "engine/effects/OrvoEqualizerEffect.h"
#include "engine/effects/OrvoGainLift.h"
#include "engine/effects/OrvoGraphicEQEffect.h"
#include "engine/effects/OrvoLimiterEffect.h"
#include "engine/effects/OrvoPitchEffect.h"
#include "engine/effects/OrvoSpatialEffect.h"
#include "engine/effects/OrvoTranscendModeEffect.h"
#include "engine/effects/testsupport/EffectRig.h"
#include "engine/effects/testsupport/Surround3DRig.h"
#include "engine/units/LTAudioChannelLayout.h"
#include "engine/units/LTQualityConsultant.h"
#include "engine/units/LookAheadLimiter.h"
#include "engine/units/OrvoEffect.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/dsp/spatial/HrtfSet.h"
#include "platform/audio/dsp/spatial/Mixer3DUnit.h"
#include "platform/audio/dsp/spatial/SpatialUnits.h"
#include "platform/audio/hal/DeviceUnits.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/BufferListStorage.h"
#include "platform/audio/units/Component.h"
#include "platform/audio/units/FourCC.h"
#include "platform/audio/units/StereoMixer.h"
#include "platform/foundation/RunLoop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <any>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The default chain in one render loop at 48 kHz stereo, in cycles of the argument's frames (240 and 480 are what
// the desktop device runs at 48 kHz, 960 and 1024 what 5 ms at 192 kHz and large device buffers give, 512 the size
// earlier figures were taken at): the 3D surround effect itself in its two-channel layout (its splitters, converters,
// four band equalizers, woofer and tweeter crossovers, the HRTF mixer with four speakers and its final stereo mixer,
// with the effect's render notifications), then the 31-band graphic equalizer, the dynamics processor, the matrix
// reverb and the peak limiter. "ns_per_frame" is the cost of one stereo output frame; real time at 48 kHz is 20833 ns
// per frame. The split: "surround" the whole 3D effect, "mixer" the HRTF mixer's own share of it, "units" the four
// units after it; the shares are taken by wall clock and scaled to the rendering thread's CPU time, so that a loaded
// machine's waits do not count.
//
// BM_EffectsChain renders the same noise through the effects layer's nine single-unit effects, all on (night mode
// and spatial at full strength, each its one unit in stereo), each on its own unit and the units connected one after
// the other as a playing chain orders them. Besides the total, each effect's own cost per frame is a counter: a
// unit's render time (taken by its render notifications) less the time its upstream units spent inside it, since a
// pull chain nests every render in the next one's, scaled to CPU time the same way. BM_SystemEffects (below) is the
// system-wide chain with every effect the product offers.
//
// BM_OutputCeiling is the output unit's look-ahead ceiling (distortion control on) alone, one per channel of 48 kHz
// stereo, on white noise peaking at "dbfs": at -20 no point between samples can reach the ceiling and the detector
// is skipped, at -10 and -6 it runs and the gain stays at unity, at +12 the ceiling limits all the time.
// "ns_per_frame" is the cost of one stereo frame.
//
// BM_FfmpegHrtf renders the same stereo noise through FFmpeg's HRTF filter with the same measured set, for a side
// by side, when the `ffmpeg` command is installed; it is skipped with a message otherwise.
namespace {

constexpr double kRate = 48000;

std::unique_ptr<au::AudioUnit> make(const au::ComponentDescription& description) {
    dsp::registerProcessingUnits();
    dsp::registerSpatialUnits();
    std::unique_ptr<au::AudioUnit> unit;
    if (au::Component::instantiate(description, unit) != au::kNoErr) {
        throw std::runtime_error("unit missing: " + description.toString());
    }
    unit->setPropertyValue(au::kPropertyMaximumFramesPerSlice, au::kScopeGlobal, 0, uint32_t{4096});
    return unit;
}

void connect(au::AudioUnit& from, au::AudioUnit& to, uint32_t input) {
    const au::Connection c{&from, 0, input};
    if (to.setPropertyValue(au::kPropertyMakeConnection, au::kScopeInput, input, c) != au::kNoErr) {
        throw std::runtime_error("connection refused");
    }
}

void stereoFormats(au::AudioUnit& unit) {
    const auto f = au::StreamDescription::float32(kRate, 2);
    for (uint32_t bus = 0; bus < unit.elementCount(au::kScopeInput); ++bus) {
        unit.setStreamFormat(au::kScopeInput, bus, f);
    }
    unit.setStreamFormat(au::kScopeOutput, 0, f);
}

void initialize(au::AudioUnit& unit) {
    if (unit.initialize() != au::kNoErr) {
        throw std::runtime_error("unit did not initialize: " + unit.componentDescription().toString());
    }
}

// Looping stereo noise; a mono speaker takes the left channel on even buses and the right on odd ones. Each channel
// is kept as its own loop and copied in whole runs, so that feeding costs next to nothing beside the chain.
class Noise {
public:
    Noise() {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> u(-0.3f, 0.3f);
        for (auto& channel : channels_) {
            channel.resize(kLoop);
        }
        for (std::size_t n = 0; n < kLoop; ++n) {
            for (auto& channel : channels_) {
                channel[n] = u(rng);
            }
        }
    }
    au::RenderCallback callback() { return {&feed, this}; }

private:
    static constexpr std::size_t kLoop = 8192;
    static au::OSStatus feed(void* refCon, uint32_t*, const au::TimeStamp* stamp, uint32_t bus, uint32_t frames,
                             au::BufferList* data) {
        const auto& channels = static_cast<Noise*>(refCon)->channels_;
        const auto from = static_cast<std::size_t>(stamp->sampleTime);
        for (uint32_t c = 0; c < data->count(); ++c) {
            const std::vector<float>& samples = channels[(bus + c) % 2];
            float* out = data->floats(c);
            for (uint32_t n = 0; n < frames;) {
                const std::size_t at = (from + n) % kLoop;
                const auto run = static_cast<uint32_t>(std::min<std::size_t>(frames - n, kLoop - at));
                std::copy_n(samples.data() + at, run, out + n);
                n += run;
            }
        }
        return au::kNoErr;
    }
    std::vector<float> channels_[2];
};

// One effect on its unit, with the wall-clock time the unit spent rendering (its upstream included).
struct Stage {
    const char* name = nullptr;
    std::shared_ptr<OrvoEffect> effect;
    std::unique_ptr<au::AudioUnit> unit;
    std::chrono::steady_clock::time_point began;
    std::chrono::nanoseconds inside{0};

    static au::OSStatus notify(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus, uint32_t,
                               au::BufferList*) {
        auto* self = static_cast<Stage*>(refCon);
        if (bus != 0) {
            return au::kNoErr;
        }
        if (*flags & au::kRenderActionPreRender) {
            self->began = std::chrono::steady_clock::now();
        } else if (*flags & au::kRenderActionPostRender) {
            self->inside += std::chrono::steady_clock::now() - self->began;
        }
        return au::kNoErr;
    }
};

struct Chain {
    effectstest::Surround3DRig surround{2, kRate};
    std::unique_ptr<au::AudioUnit> eq, dynamics, reverb, limiter;
    Stage surroundStage;
    au::BufferListStorage storage;
    double time = 0;

    Chain() {
        eq = make({au::kTypeEffect, au::fourcc("greq"), au::kManufacturerApple, 0, 0});
        dynamics = make({au::kTypeEffect, au::fourcc("dcmp"), au::kManufacturerApple, 0, 0});
        reverb = make({au::kTypeEffect, au::fourcc("mrev"), au::kManufacturerApple, 0, 0});
        limiter = make({au::kTypeEffect, au::fourcc("lmtr"), au::kManufacturerApple, 0, 0});
        for (int b = 0; b < 31; ++b) {
            eq->setParameter(static_cast<au::ParameterId>(b), au::kScopeGlobal, 0, b % 3 == 0 ? 3.0f : -2.0f);
        }
        reverb->setParameter(0, au::kScopeGlobal, 0, 20); // dry/wet %
        au::AudioUnit* previous = surround.outputUnit();
        for (au::AudioUnit* unit : {eq.get(), dynamics.get(), reverb.get(), limiter.get()}) {
            stereoFormats(*unit);
            connect(*previous, *unit, 0);
            previous = unit;
        }
        for (au::AudioUnit* unit : {eq.get(), dynamics.get(), reverb.get(), limiter.get()}) {
            initialize(*unit);
        }
        surround.timeMixer();
        surround.outputUnit()->addRenderNotify(&Stage::notify, &surroundStage);
        storage.allocate(au::StreamDescription::float32(kRate, 2), 4096);
    }
    ~Chain() { surround.outputUnit()->removeRenderNotify(&Stage::notify, &surroundStage); }

    void render(uint32_t frames) {
        au::BufferList& list = storage.prepare(frames);
        const auto stamp = au::TimeStamp::withSampleTime(time);
        uint32_t flags = 0;
        if (limiter->render(&flags, &stamp, 0, frames, &list) != au::kNoErr) {
            throw std::runtime_error("render failed");
        }
        time += frames;
    }
};

// Wall clock and the rendering thread's CPU time over the timed loop: shares taken by wall clock inside a render are
// scaled by their ratio, so that a loaded machine's waits do not count.
class CpuScale {
public:
    CpuScale() : wall_(std::chrono::steady_clock::now()), cpu_(threadCpuNanoseconds()) {}
    double elapsed() const {
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - wall_).count();
    }
    // CPU nanoseconds per wall nanosecond since construction.
    double toCpu() const {
        const double wall = elapsed();
        return wall > 0 ? (threadCpuNanoseconds() - cpu_) / wall : 1.0;
    }

private:
    static double threadCpuNanoseconds() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
    }
    std::chrono::steady_clock::time_point wall_;
    double cpu_;
};

void BM_DefaultChain(benchmark::State& state) {
    const auto block = static_cast<uint32_t>(state.range(0));
    Chain chain;
    // Past the woofer's fade-in and the first analyses (about 1.3 s).
    for (uint32_t done = 0; done < 120 * 512; done += block) {
        chain.render(block);
    }
    chain.surround.resetTimes();
    chain.surroundStage.inside = {};
    const CpuScale scale;
    for (auto _ : state) {
        chain.render(block);
    }
    const double elapsed = scale.elapsed();
    const double toCpu = scale.toCpu();
    const double frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)) * block;
    state.counters["ns_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    const double surround = static_cast<double>(chain.surroundStage.inside.count());
    state.counters["surround"] = surround * toCpu / frames;
    state.counters["mixer"] = chain.surround.mixerNanoseconds() * toCpu / frames;
    state.counters["units"] = (elapsed - surround) * toCpu / frames;
}
BENCHMARK(BM_DefaultChain)->ArgName("block")->Arg(240)->Arg(480)->Arg(512)->Arg(960)->Arg(1024);

// A smile curve within +-8 dB over the graphic equalizer's 31 bands.
fnd::Value smileGains() {
    fnd::Value gains = fnd::Value::dictionary();
    for (int b = 0; b < 31; ++b) {
        gains.set(std::to_string(b), fnd::Value(8.0 * std::cos(b * 3.14159265358979 / 30.0)));
    }
    return gains;
}

struct EffectsChain {
    Noise noise;
    std::shared_ptr<LTQualityConsultant> consultant = std::make_shared<LTQualityConsultant>();
    std::array<Stage, 9> stages;
    au::BufferListStorage storage;
    double time = 0;

    EffectsChain() {
        dsp::registerProcessingUnits();
        auto equalizer = std::make_shared<OrvoGraphicEQEffect>();
        auto clarity = std::make_shared<OrvoClarityEffect>();
        auto tone = std::make_shared<BandAdjustmentFilter>();
        auto transcend = std::make_shared<OrvoTranscendModeEffect>();
        auto bass = std::make_shared<OrvoBassBoostEffect>();
        auto limiter = std::make_shared<OrvoLimiterEffect>();
        auto presets = std::make_shared<OrvoEqualizerEffect>();
        auto nightMode = std::make_shared<OrvoDRCEffect>();
        auto spatial = std::make_shared<OrvoSpatialEffect>();
        const std::pair<const char*, std::shared_ptr<OrvoEffect>> order[] = {
            {"graphic_eq", equalizer}, {"clarity", clarity}, {"band_adjust", tone}, {"transcend", transcend},
            {"bass_boost", bass},      {"limiter", limiter}, {"preset_eq", presets},
            {"night_mode", nightMode}, {"spatial", spatial}};
        static_assert(std::size(order) == std::tuple_size_v<decltype(stages)>);
        for (std::size_t i = 0; i < stages.size(); ++i) {
            stages[i].name = order[i].first;
            stages[i].effect = order[i].second;
        }
        au::AudioUnit* previous = nullptr;
        for (Stage& stage : stages) {
            stage.unit = make(stage.effect->componentDescription());
            stereoFormats(*stage.unit);
            if (previous == nullptr) {
                stage.unit->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0, noise.callback());
            } else {
                connect(*previous, *stage.unit, 0);
            }
            initialize(*stage.unit);
            stage.effect->setAudioUnit(std::make_shared<effectstest::HarnessNode>(stage.unit.get()));
            stage.effect->setQualityConsultant(consultant);
            consultant->addAudioUnitForQualityConsultion(stage.effect);
            stage.effect->setIsInGraphState(true);
            stage.effect->applySettings();
            stage.effect->applyInitialValues();
            stage.unit->addRenderNotify(&Stage::notify, &stage);
            previous = stage.unit.get();
        }
        equalizer->setCustomValue(std::any(smileGains()), 0);
        clarity->setValueForParameter(0.7f, 0);
        for (const uint32_t on : {BandAdjustmentFilter::kBassSwitch, BandAdjustmentFilter::kMidSwitch,
                                  BandAdjustmentFilter::kTrebleSwitch}) {
            tone->setValueForParameter(1, on);
        }
        tone->setValueForParameter(3, BandAdjustmentFilter::kBassValue);
        tone->setValueForParameter(2, BandAdjustmentFilter::kMidValue);
        tone->setValueForParameter(-2, BandAdjustmentFilter::kTrebleValue);
        transcend->setValueForParameter(1, 0);
        bass->setValueForParameter(2, 0);
        limiter->setValueForParameter(40, 0);
        presets->setActiveFilter(presets->presets()[1]);
        nightMode->setValueForParameter(1.0f, 0);
        spatial->setValueForParameter(1.0f, 0);
        storage.allocate(au::StreamDescription::float32(kRate, 2), 4096);
    }
    ~EffectsChain() {
        for (Stage& stage : stages) {
            stage.unit->removeRenderNotify(&Stage::notify, &stage);
            stage.effect->stopFadeEffect();
            stage.effect->unloadSettings();
        }
        consultant->reset();
    }

    void render(uint32_t frames) {
        au::BufferList& list = storage.prepare(frames);
        const auto stamp = au::TimeStamp::withSampleTime(time);
        uint32_t flags = 0;
        if (stages.back().unit->render(&flags, &stamp, 0, frames, &list) != au::kNoErr) {
            throw std::runtime_error("render failed");
        }
        time += frames;
    }
};

void BM_EffectsChain(benchmark::State& state) {
    const auto block = static_cast<uint32_t>(state.range(0));
    EffectsChain chain;
    // A few cycles so that ramps started by the settings are over before timing.
    for (uint32_t done = 0; done < 20 * 512; done += block) {
        chain.render(block);
    }
    for (Stage& stage : chain.stages) {
        stage.inside = {};
    }
    const CpuScale scale;
    for (auto _ : state) {
        chain.render(block);
    }
    const double toCpu = scale.toCpu();
    const double frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)) * block;
    state.counters["ns_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    std::chrono::nanoseconds upstream{0};
    for (const Stage& stage : chain.stages) {
        state.counters[stage.name] = static_cast<double>((stage.inside - upstream).count()) * toCpu / frames;
        upstream = stage.inside;
    }
}
BENCHMARK(BM_EffectsChain)->ArgName("block")->Arg(240)->Arg(480)->Arg(512);

// Every effect the product offers on the system-wide chain, switched on and in the order its effect list gives them
// (clarity, ambience, graphic equalizer, volume boost, night mode, spatial, band adjustment, bass boost), in the
// product's own chain: a source unit, the effects and a generic output, prepared the way the system player prepares
// it. The 3D surround, which sits between ambience and the equalizer, is BM_DefaultChain's and left out here; pitch
// and transcend are left out (argument "idle" 0) or kept in the line the way a user who left them alone has them,
// pitch at 0 cents and transcend switched off (1), so that the two runs side by side give what idle pitch and
// transcend cost. "ns_per_frame" is the whole cycle, the source's pull included; "effects" is the effects' own
// share and each effect's counter its own cost, taken by wall clock as in BM_EffectsChain.
struct SystemEffects {
    std::shared_ptr<LTDefaultAudioSystem> system;
    std::shared_ptr<OrvoEffect> source;
    std::vector<Stage> stages;
    Stage sourceStage;
    Noise noise;
    au::BufferListStorage storage;
    double time = 0;

    explicit SystemEffects(bool idlePitchAndTranscend) {
        dsp::registerProcessingUnits();
        hal::registerDeviceUnits();
        if (OrvoAudioPlugIns::registerBuiltInUnits() != au::kNoErr) {
            throw std::runtime_error("the plug-ins are not in lib/orvo3d/ (build GainLift and PolarityFlip)");
        }
        auto clarity = std::make_shared<OrvoClarityEffect>();
        auto ambience = std::make_shared<OrvoAmbience>();
        auto equalizer = std::make_shared<OrvoGraphicEQEffect>();
        auto boost = std::make_shared<OrvoGainLift>();
        auto nightMode = std::make_shared<OrvoDRCEffect>();
        auto pitch = std::make_shared<OrvoPitchEffect>();
        auto spatial = std::make_shared<OrvoSpatialEffect>();
        auto tone = std::make_shared<BandAdjustmentFilter>();
        auto transcend = std::make_shared<OrvoTranscendModeEffect>();
        auto bass = std::make_shared<OrvoBassBoostEffect>();
        std::vector<std::pair<const char*, std::shared_ptr<OrvoEffect>>> order = {
            {"clarity", clarity}, {"ambience", ambience}, {"graphic_eq", equalizer}, {"boost", boost},
            {"night_mode", nightMode}};
        if (idlePitchAndTranscend) {
            order.push_back({"pitch", pitch});
        }
        order.push_back({"spatial", spatial});
        order.push_back({"band_adjust", tone});
        if (idlePitchAndTranscend) {
            order.push_back({"transcend", transcend});
        }
        order.push_back({"bass_boost", bass});
        transcend->setMute(true);

        source = OrvoChainEndUnits::defaultSourceUnit();
        system = LTDefaultAudioSystem::initWithSourceUnit(source, OrvoChainEndUnits::genericOutput());
        const auto format = au::StreamDescription::float32(kRate, 2);
        system->setInputFormatDescription(format);
        system->setOutputFormatDescription(format);
        system->setOutputDeviceChannelCount(2);
        const auto layout = std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels({1, 2}));
        LTDefaultAudioSystem::Effects effects;
        stages.resize(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            stages[i].name = order[i].first;
            stages[i].effect = order[i].second;
            order[i].second->configureInputChannelLayout(layout);
            effects.push_back(order[i].second);
        }
        std::optional<bool> prepared;
        system->prepareSystemWithEffects(effects, [&](bool success) { prepared = success; });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!prepared && std::chrono::steady_clock::now() < deadline) {
            fnd::RunLoop::main().runOnce();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (!prepared.value_or(false)) {
            throw std::runtime_error("the chain did not prepare");
        }
        source->audioUnit()->audioUnit()->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0,
                                                           noise.callback());

        clarity->setValueForParameter(0.7f, 0);
        ambience->setValueForParameter(1.0f, 0);
        equalizer->setCustomValue(std::any(smileGains()), 0);
        boost->setValueForParameter(4, 0); // boost 4 at full system volume, its limiter on
        boost->setValueForParameter(1, 1);
        boost->setValueForParameter(1, 2);
        nightMode->setValueForParameter(1.0f, 0);
        pitch->setValueForParameter(0, 0);
        spatial->setValueForParameter(1.0f, 0);
        for (const uint32_t on : {BandAdjustmentFilter::kBassSwitch, BandAdjustmentFilter::kMidSwitch,
                                  BandAdjustmentFilter::kTrebleSwitch}) {
            tone->setValueForParameter(1, on);
        }
        tone->setValueForParameter(3, BandAdjustmentFilter::kBassValue);
        tone->setValueForParameter(2, BandAdjustmentFilter::kMidValue);
        tone->setValueForParameter(-2, BandAdjustmentFilter::kTrebleValue);
        bass->setValueForParameter(2, 0);

        au::AudioUnit* end = stages.back().effect->getOutputAudioUnit()->audioUnit();
        end->initialize();
        source->getOutputAudioUnit()->audioUnit()->addRenderNotify(&Stage::notify, &sourceStage);
        for (Stage& stage : stages) {
            stage.effect->getOutputAudioUnit()->audioUnit()->addRenderNotify(&Stage::notify, &stage);
        }
        storage.allocate(format, 4096);
    }
    ~SystemEffects() {
        source->getOutputAudioUnit()->audioUnit()->removeRenderNotify(&Stage::notify, &sourceStage);
        for (Stage& stage : stages) {
            stage.effect->getOutputAudioUnit()->audioUnit()->removeRenderNotify(&Stage::notify, &stage);
        }
        system->destroySystem();
    }

    void render(uint32_t frames) {
        au::BufferList& list = storage.prepare(frames);
        const auto stamp = au::TimeStamp::withSampleTime(time);
        uint32_t flags = 0;
        if (stages.back().effect->getOutputAudioUnit()->audioUnit()->render(&flags, &stamp, 0, frames, &list) !=
            au::kNoErr) {
            throw std::runtime_error("render failed");
        }
        time += frames;
    }
};

void BM_SystemEffects(benchmark::State& state) {
    const auto block = static_cast<uint32_t>(state.range(0));
    SystemEffects chain(state.range(1) != 0);
    // About a second, so that every ramp and fade started by the settings is over before timing.
    for (uint32_t done = 0; done < 48000; done += block) {
        chain.render(block);
    }
    chain.sourceStage.inside = {};
    for (Stage& stage : chain.stages) {
        stage.inside = {};
    }
    const CpuScale scale;
    for (auto _ : state) {
        chain.render(block);
    }
    const double toCpu = scale.toCpu();
    const double frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)) * block;
    state.counters["ns_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    std::chrono::nanoseconds upstream = chain.sourceStage.inside;
    for (const Stage& stage : chain.stages) {
        state.counters[stage.name] = static_cast<double>((stage.inside - upstream).count()) * toCpu / frames;
        upstream = stage.inside;
    }
    state.counters["effects"] =
        static_cast<double>((upstream - chain.sourceStage.inside).count()) * toCpu / frames;
}
BENCHMARK(BM_SystemEffects)
    ->ArgNames({"block", "idle"})
    ->ArgsProduct({{240, 480, 512}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void BM_OutputCeiling(benchmark::State& state) {
    const auto block = static_cast<uint32_t>(state.range(0));
    const auto level = static_cast<float>(std::pow(10.0, static_cast<double>(state.range(1)) / 20.0));
    constexpr std::size_t kLoop = 15360; // a whole number of blocks of every size below
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-level, level);
    std::vector<float> noise(2 * kLoop);
    for (float& x : noise) {
        x = u(rng);
    }
    std::array<LookAheadLimiter, 2> ceilings{LookAheadLimiter(kRate), LookAheadLimiter(kRate)};
    std::array<std::vector<float>, 2> buffers{std::vector<float>(block), std::vector<float>(block)};
    std::size_t at = 0;
    for (auto _ : state) {
        for (std::size_t c = 0; c < 2; ++c) {
            std::copy_n(noise.data() + c * kLoop + at, block, buffers[c].data());
            ceilings[c].process(buffers[c].data(), static_cast<int>(block), 1, true);
        }
        benchmark::DoNotOptimize(buffers[0].data());
        benchmark::DoNotOptimize(buffers[1].data());
        at = (at + block) % kLoop;
    }
    const double frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)) * block;
    state.counters["ns_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OutputCeiling)->ArgNames({"block", "dbfs"})->ArgsProduct({{240, 960, 1024}, {-20, -10, -6, 12}});

// Ten seconds of stereo noise through FFmpeg's sofalizer (the same SOFA file, a stereo layout), timed from outside
// as wall-clock nanoseconds per frame of the whole command, start-up included.
void BM_FfmpegHrtf(benchmark::State& state) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
        state.SkipWithError("ffmpeg is not installed: no side-by-side");
        for (auto _ : state) {
        }
        return;
    }
    const std::string command = "ffmpeg -nostdin -loglevel error -f lavfi -i anoisesrc=r=48000:a=0.3:d=10 -ac 2 "
                                "-af sofalizer=sofa='" +
                                dsp::HrtfSet::defaultPath() + "':type=freq -f null - >/dev/null 2>&1";
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ns_per_frame"] =
        seconds * 1e9 / (static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)) * 10 * kRate);
}
BENCHMARK(BM_FfmpegHrtf)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
