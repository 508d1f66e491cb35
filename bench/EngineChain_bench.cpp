// The processing chain's render time per 512-frame cycle at 48 kHz stereo, with ten gain effects between the
// default source unit and the chain's end: a generic output pulled offline, and the output unit on a simulated
// device (channel mapping, clip check and per-channel limiting included).

#include "engine/chain/LTDefaultAudioSystem.h"
#include "engine/chain/LTOutputUnit.h"
#include "engine/chain/LTSourceUnit.h"
#include "engine/chain/OrvoChainEndUnits.h"
#include "engine/units/LTQualityConsultant.h"
#include "engine/units/OrvoEffect.h"
#include "platform/audio/hal/DeviceUnits.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Component.h"
#include "platform/audio/units/EffectUnit.h"
#include "platform/audio/units/FourCC.h"
#include "platform/foundation/RunLoop.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// At 48 kHz a cycle of 512 frames lasts about 10.7 ms, the time one render may take before the
// next is due.
constexpr uint32_t kFrames = 512;
constexpr double kRate = 48000;
constexpr int kEffects = 10;
// The registration, the unit and the effect share this description; it is how an effect finds the
// component that registerUnits() registers.
constexpr au::ComponentDescription kGainDescription{au::kTypeEffect, au::fourcc("bgan"), au::fourcc("ortb"), 0, 0};

class GainUnit : public au::EffectUnit {
public:
    GainUnit() : au::EffectUnit(kGainDescription) {
        // Id 0 is the parameter process() reads and tenGains() sets, so the three must agree.
        declareParameter(au::kScopeGlobal, au::ParameterInfo::make(0, "Gain", 0.0f, 4.0f, 1.0f));
    }

protected:
    // Writes one output channel for each input channel, so `out` needs at least `channels`
    // buffers. The gain is read once per call and holds for the whole cycle.
    void process(const float* const* in, uint32_t channels, float* const* out, uint32_t,
                 uint32_t frames) noexcept override {
        const float gain = parameter(0);
        for (uint32_t c = 0; c < channels; ++c) {
            for (uint32_t i = 0; i < frames; ++i) {
                out[c][i] = in[c][i] * gain;
            }
        }
    }
};

// An effect that pushes its user value to its unit, as the product's effects do.
class GainEffect : public OrvoEffect {
public:
    GainEffect() : OrvoEffect(kGainDescription) {}
    // The base class runs first and its status is what the caller gets; the values are reloaded
    // whatever that status is.
    au::OSStatus applySettings() override {
        const au::OSStatus status = OrvoEffect::applySettings();
        reloadValues();
        return status;
    }
    // Without a unit the push is skipped and the value stays with the effect, which is why
    // applySettings() reloads the values.
    void lt_didChangeParameter(uint32_t id) override {
        if (audioUnit() && audioUnit()->audioUnit()) {
            audioUnit()->audioUnit()->setParameter(id, au::kScopeGlobal, 0, valueForParameterId(id));
        }
    }
};

// Keeps no state: the phase comes from the time stamp alone, so a cycle starting at frame 512
// continues the wave that ended at frame 511.
au::OSStatus sine(void*, uint32_t*, const au::TimeStamp* time, uint32_t, uint32_t frames, au::BufferList* data) {
    for (uint32_t c = 0; c < data->count(); ++c) {
        float* out = data->floats(c);
        for (uint32_t i = 0; i < frames; ++i) {
            // A step of 0.03 radians per frame is about 229 Hz at 48 kHz; the second channel runs
            // at twice that, so the channels differ.
            out[i] = 0.5f * static_cast<float>(std::sin((time->sampleTime + i) * 0.03 * (c + 1)));
        }
    }
    return au::kNoErr;
}

// Both benchmarks call this, and the library may enter each of them several times while it settles
// the iteration count; the flag keeps the registration to one per process.
void registerUnits() {
    static std::once_flag once;
    std::call_once(once, [] {
        hal::registerDeviceUnits();
        au::Component::registerClass(kGainDescription, "Bench Gain", 1,
                                     [](const au::ComponentDescription&) -> std::unique_ptr<au::AudioUnit> {
                                         return std::make_unique<GainUnit>();
                                     });
    });
}

// Gains alternate between 1.1 and 0.9, so each pair multiplies to 0.99 and all ten to about 0.95:
// the sine's peak of 0.5 leaves the effects near 0.48.
LTDefaultAudioSystem::Effects tenGains() {
    LTDefaultAudioSystem::Effects effects;
    for (int i = 0; i < kEffects; ++i) {
        auto effect = std::make_shared<GainEffect>();
        effect->setValueForParameter(i % 2 ? 0.9f : 1.1f, 0);
        effects.push_back(effect);
    }
    return effects;
}

// Waits for the completion for up to five seconds. An empty result means no answer yet, and
// running out of time counts as failure.
bool prepare(LTDefaultAudioSystem& chain, const LTDefaultAudioSystem::Effects& effects) {
    std::optional<bool> result;
    chain.prepareSystemWithEffects(effects, [&](bool success) { result = success; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!result && std::chrono::steady_clock::now() < deadline) {
        // A completion queued on the main run loop arrives only while that loop is turned, and
        // nothing else here turns it.
        fnd::RunLoop::main().runOnce();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return result.value_or(false);
}

// Call it only after prepare() has succeeded, since both unit pointers are followed unchecked.
void feed(const OrvoEffect& source) {
    source.audioUnit()->audioUnit()->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0,
                                                      au::RenderCallback{&sine});
}

void BM_ChainRenderOffline(benchmark::State& state) {
    registerUnits();
    auto source = OrvoChainEndUnits::defaultSourceUnit();
    auto chain = LTDefaultAudioSystem::initWithSourceUnit(source, OrvoChainEndUnits::genericOutput());
    chain->setInputFormatDescription(au::StreamDescription::float32(kRate, 2));
    chain->setOutputFormatDescription(au::StreamDescription::float32(kRate, 2));
    chain->setOutputDeviceChannelCount(2);
    if (!prepare(*chain, tenGains())) {
        state.SkipWithError("the chain did not prepare");
        return;
    }
    feed(*source);
    au::AudioUnit* end = chain->destinationUnit()->audioUnit()->audioUnit();
    // No engine is started in this benchmark, so the end unit is initialized by hand before the
    // first pull.
    end->initialize();
    au::BufferList list(2);
    double sampleTime = 0;
    for (auto _ : state) {
        for (auto& b : list) {
            // By Audio Unit convention a null pointer asks the unit for its own buffers; pointers
            // left by the previous render are cleared first.
            b.data = nullptr;
        }
        uint32_t flags = 0;
        const auto stamp = au::TimeStamp::withSampleTime(sampleTime);
        benchmark::DoNotOptimize(end->render(&flags, &stamp, 0, kFrames, &list));
        sampleTime += kFrames;
    }
    // Items are frames, so the reported rate divided by 48000 tells how many times faster than
    // real time the chain runs.
    state.SetItemsProcessed(state.iterations() * kFrames);
    chain->destroySystem();
}
BENCHMARK(BM_ChainRenderOffline);

void BM_ChainRenderOnDevice(benchmark::State& state) {
    registerUnits();
    // With a manual clock the device renders when runCycles() is called, so one iteration is one
    // cycle.
    auto sim = hal::SimulatedBackend::install(hal::SimulatedBackend::ClockMode::Manual);
    hal::DeviceDescription speakers;
    speakers.uid = "bench-speakers";
    speakers.bufferFrameSize = kFrames;
    const hal::ObjectID device = sim->addDevice(speakers);
    sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, device);
    {
        // The units and the chain live in this inner block so that they are released before the
        // simulated device is uninstalled.
        auto source = OrvoChainEndUnits::defaultSourceUnit();
        auto output = OrvoChainEndUnits::defaultSystemUnit();
        output->setOutputDeviceId(device);
        auto chain = LTDefaultAudioSystem::initWithSourceUnit(source, output);
        chain->setInputFormatDescription(au::StreamDescription::float32(kRate, 2));
        chain->setOutputFormatDescription(au::StreamDescription::float32(kRate, 2));
        chain->setOutputDeviceChannelCount(2);
        chain->qualityConsultant()->setRequiresDistortionControl(state.range(0) != 0);
        if (!prepare(*chain, tenGains())) {
            state.SkipWithError("the chain did not prepare");
        } else {
            feed(*source);
            chain->audioEngine()->startEngine();
            for (auto _ : state) {
                sim->runCycles(device, 1);
            }
            state.SetItemsProcessed(state.iterations() * kFrames);
        }
        chain->destroySystem();
    }
    sim->uninstall();
}
BENCHMARK(BM_ChainRenderOnDevice)->ArgName("limiting")->Arg(0)->Arg(1);

} // namespace
