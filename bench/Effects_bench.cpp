/*
 * Times audio effects and the bare units under them on identical input, so that the difference
 * between a pair of results is what the effect layer adds. A Rig owns one initialized unit, feeds
 * it from a fixed noise buffer and pulls blocks from it, while renderLoop does the timing and the
 * counter. The unit cases write parameters straight to the unit. The effect cases first attach the
 * effect to the rig and then set user values through it. One equalizer case renders nothing and
 * times the parameter change alone.
 */
#include "engine/effects/BandAdjustmentFilter.h"
#include "engine/effects/OrvoClarityEffect.h"
#include "engine/effects/OrvoGraphicEQEffect.h"
#include "engine/effects/OrvoLimiterEffect.h"
#include "engine/units/LTAudioEngineNode.h"
#include "engine/units/LTQualityConsultant.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/BufferListStorage.h"
#include "platform/audio/units/Component.h"
#include "platform/audio/units/FourCC.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

// The effects layer over its units: each effect rendering stereo 48 kHz noise in 512-frame cycles beside the same
// unit driven directly (the "ns_per_frame" counter is the cost of one stereo frame; the effect's should match its
// unit's within a few per cent), and the graphic equalizer's recompute for one change of the user's gains.
namespace {

constexpr double kRate = 48000;
constexpr uint32_t kBlock = 512;

// Hands the rig's unit to an effect without owning it. It accepts every parameter id, so no value
// is held back on the node's account.
class Node : public LTAudioEngineNode {
public:
    explicit Node(au::AudioUnit* unit) : unit_(unit) {}
    au::AudioUnit* audioUnit() const override { return unit_; }
    bool supportsParameter(uint32_t) const override { return true; }

private:
    au::AudioUnit* unit_;
};

// The unit gets this object's address as its callback context, so a Rig has to stay where it was
// built; the unique_ptr member already rules out copying.
class Rig {
public:
    explicit Rig(const au::ComponentDescription& description) {
        dsp::registerProcessingUnits();
        if (au::Component::instantiate(description, unit_) != au::kNoErr) {
            throw std::runtime_error("unit missing");
        }
        const auto format = au::StreamDescription::float32(kRate, 2);
        unit_->setStreamFormat(au::kScopeInput, 0, format);
        unit_->setStreamFormat(au::kScopeOutput, 0, format);
        // Formats and callback are set before initialize(), so the unit starts up with its final
        // configuration.
        unit_->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0, au::RenderCallback{&feed, this});
        storage_.allocate(format, 4096);
        if (unit_->initialize() != au::kNoErr) {
            throw std::runtime_error("unit did not initialize");
        }
        // The fixed seed gives every rig the same samples, so a unit and its effect process equal
        // input. The buffer must be filled before the first render, because feed() takes its index
        // modulo the buffer's size.
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        noise_.resize(4096);
        for (float& v : noise_) {
            v = u(rng);
        }
    }
    // The effect takes the unit as its node, with a consultant of its own, and is loaded as a chain loads it.
    void attach(const std::shared_ptr<OrvoEffect>& effect) {
        // Kept so that the destructor can unload the effect; it stays null in the cases that drive
        // the unit directly.
        effect_ = effect;
        effect->setAudioUnit(std::make_shared<Node>(unit_.get()));
        effect->setQualityConsultant(consultant_);
        consultant_->addAudioUnitForQualityConsultion(effect);
        effect->setIsInGraphState(true);
        effect->applySettings();
        effect->applyInitialValues();
    }
    // This body runs before the members are destroyed, so the effect stops its fade and unloads
    // while the unit behind its node still exists.
    ~Rig() {
        if (effect_) {
            effect_->stopFadeEffect();
            effect_->unloadSettings();
        }
        consultant_->reset();
    }
    au::AudioUnit& unit() { return *unit_; }
    // Pulls one block and moves the clock on, so successive stamps read 0, 512, 1024. A failed
    // render throws, which keeps an error path from being timed as a fast result.
    void render() {
        au::BufferList& list = storage_.prepare(kBlock);
        const au::TimeStamp stamp = au::TimeStamp::withSampleTime(time_);
        uint32_t flags = 0;
        if (unit_->render(&flags, &stamp, 0, kBlock, &list) != au::kNoErr) {
            throw std::runtime_error("render failed");
        }
        time_ += kBlock;
    }

private:
    static au::OSStatus feed(void* refCon, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t frames,
                             au::BufferList* data) {
        auto* self = static_cast<Rig*>(refCon);
        for (uint32_t c = 0; c < data->count(); ++c) {
            float* out = data->floats(c);
            for (uint32_t n = 0; n < frames; ++n) {
                // Reads the noise as interleaved stereo: channel 0 takes the even samples and
                // channel 1 the odd ones. A 512-frame pull ends at index 511 * 2 + 1 = 1023, and
                // each pull starts again from the beginning, whatever its time stamp.
                out[n] = self->noise_[(n * 2 + c) % self->noise_.size()];
            }
        }
        return au::kNoErr;
    }

    // Declared first and so destroyed last, after the rig's own references to the consultant and
    // the effect.
    std::unique_ptr<au::AudioUnit> unit_;
    std::shared_ptr<LTQualityConsultant> consultant_ = std::make_shared<LTQualityConsultant>();
    std::shared_ptr<OrvoEffect> effect_;
    au::BufferListStorage storage_;
    std::vector<float> noise_;
    double time_ = 0;
};

void renderLoop(benchmark::State& state, Rig& rig) {
    // One block outside the timed loop keeps the cost of the first pull out of the result.
    rig.render();
    for (auto _ : state) {
        rig.render();
    }
    // Rate and invert together give time divided by frames: 1000 iterations in 5.12 ms are 512000
    // frames, or 10 ns each.
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A smile curve within +-8 dB over the 31 bands.
fnd::Value smileGains(double scale = 1.0) {
    fnd::Value gains = fnd::Value::dictionary();
    for (int b = 0; b < 31; ++b) {
        // At scale 1 band 0 gets +8, band 10 +4, band 15 about 0 and band 30 -8. The keys are the
        // band numbers as decimal strings.
        gains.set(std::to_string(b), fnd::Value(scale * 8.0 * std::cos(b * 3.14159265358979 / 30.0)));
    }
    return gains;
}

// ---- The equalizer: the unit with the smile curve set directly, and the effect setting it with 3D correction.

void BM_GraphicEQ_Unit(benchmark::State& state) {
    Rig rig(au::ComponentDescription{au::kTypeEffect, au::fourcc("greq"), au::kManufacturerApple, 0, 0});
    // The same curve as smileGains() at scale 1, written to parameter ids 0 to 30.
    for (int b = 0; b < 31; ++b) {
        rig.unit().setParameter(static_cast<au::ParameterId>(b), au::kScopeGlobal, 0,
                                static_cast<float>(8.0 * std::cos(b * 3.14159265358979 / 30.0)));
    }
    renderLoop(state, rig);
}
BENCHMARK(BM_GraphicEQ_Unit);

void BM_GraphicEQ_Effect(benchmark::State& state) {
    auto effect = std::make_shared<OrvoGraphicEQEffect>();
    Rig rig(effect->componentDescription());
    rig.attach(effect);
    effect->setCustomValue(std::any(smileGains()), 0);
    renderLoop(state, rig);
}
BENCHMARK(BM_GraphicEQ_Effect);

// One change of the user's gains under 3D correction: the pass over 31 bands and the one scheduling call.
void BM_GraphicEQ_RecomputePerChange(benchmark::State& state) {
    auto effect = std::make_shared<OrvoGraphicEQEffect>();
    Rig rig(effect->componentDescription());
    rig.attach(effect);
    effect->qualityConsultant()->setCorrectionType(1);
    effect->setCustomValue(std::any(smileGains()), 0);
    int step = 0;
    for (auto _ : state) {
        // The value runs 0, 0.01 up to 0.99 and then starts over, so each call differs from the
        // one before and is a real change.
        effect->setValueForParameter(static_cast<float>(step++ % 100) / 100.0f, 1);
    }
}
BENCHMARK(BM_GraphicEQ_RecomputePerChange);

// ---- Clarity on the multiband compressor.

// The unit alone gets the values the effect would send for the same user value, so both do the same work.
void BM_Clarity_Unit(benchmark::State& state) {
    Rig rig(au::ComponentDescription{au::kTypeEffect, au::fourcc("mcmp"), au::kManufacturerApple, 0, 0});
    // Never attached to a unit: it only turns the user value 0.7 into unit values, with index i
    // used as parameter id i.
    OrvoClarityEffect mapping;
    mapping.initializeParameters();
    mapping.setValueForParameter(0.7f, 0);
    for (size_t i = 0; i < mapping.minimumValues().size(); ++i) {
        rig.unit().setParameter(static_cast<au::ParameterId>(i), au::kScopeGlobal, 0, mapping.ov_valueForIndex(i));
    }
    renderLoop(state, rig);
}
BENCHMARK(BM_Clarity_Unit);

void BM_Clarity_Effect(benchmark::State& state) {
    auto effect = std::make_shared<OrvoClarityEffect>();
    Rig rig(effect->componentDescription());
    rig.attach(effect);
    effect->setValueForParameter(0.7f, 0);
    renderLoop(state, rig);
}
BENCHMARK(BM_Clarity_Effect);

// ---- Band adjustment on the N-band equalizer (three bands).

void BM_BandAdjustment_Unit(benchmark::State& state) {
    Rig rig(au::ComponentDescription{au::kTypeEffect, au::fourcc("nbeq"), au::kManufacturerApple, 0, 0});
    au::AudioUnit& unit = rig.unit();
    uint32_t three = 3;
    unit.setPropertyValue(2200, au::kScopeGlobal, 0, three);
    // Each row is one band, its columns going to ids 2000, 3000, 4000 and 5000 plus the band
    // number; -2 in the last row thus lands on id 4002.
    const float setup[3][4] = {{7, 90, 3, 0.5f}, {0, 900, 2, 2.0f}, {8, 3000, -2, 0.5f}};
    for (uint32_t b = 0; b < 3; ++b) {
        unit.setParameter(2000 + b, au::kScopeGlobal, 0, setup[b][0]);
        unit.setParameter(3000 + b, au::kScopeGlobal, 0, setup[b][1]);
        unit.setParameter(4000 + b, au::kScopeGlobal, 0, setup[b][2]);
        unit.setParameter(5000 + b, au::kScopeGlobal, 0, setup[b][3]);
        unit.setParameter(1000 + b, au::kScopeGlobal, 0, 0);
    }
    renderLoop(state, rig);
}
BENCHMARK(BM_BandAdjustment_Unit);

void BM_BandAdjustment_Effect(benchmark::State& state) {
    auto effect = std::make_shared<BandAdjustmentFilter>();
    Rig rig(effect->componentDescription());
    rig.attach(effect);
    for (uint32_t id : {11u, 13u, 12u}) {
        effect->setValueForParameter(1, id);
    }
    // The same 3, 2 and -2 as the third column of the unit case's table.
    effect->setValueForParameter(3, BandAdjustmentFilter::kBassValue);
    effect->setValueForParameter(2, BandAdjustmentFilter::kMidValue);
    effect->setValueForParameter(-2, BandAdjustmentFilter::kTrebleValue);
    renderLoop(state, rig);
}
BENCHMARK(BM_BandAdjustment_Effect);

// ---- The limiter.

void BM_Limiter_Unit(benchmark::State& state) {
    Rig rig(au::ComponentDescription{au::kTypeEffect, au::fourcc("lmtr"), au::kManufacturerApple, 0, 0});
    OrvoLimiterEffect mapping;
    mapping.initializeParameters();
    mapping.setValueForParameter(40, 0);
    // The mapping's indexes are not the unit's ids: 2, 3 and 1 go to parameters 0, 1 and 2. The
    // first two are scaled by 0.001, so a mapped 12 would be set as 0.012.
    rig.unit().setParameter(0, au::kScopeGlobal, 0, mapping.ov_valueForIndex(2, 1) * 0.001f);
    rig.unit().setParameter(1, au::kScopeGlobal, 0, mapping.ov_valueForIndex(3, 2) * 0.001f);
    rig.unit().setParameter(2, au::kScopeGlobal, 0, mapping.ov_valueForIndex(1, 0));
    renderLoop(state, rig);
}
BENCHMARK(BM_Limiter_Unit);

void BM_Limiter_Effect(benchmark::State& state) {
    auto effect = std::make_shared<OrvoLimiterEffect>();
    Rig rig(effect->componentDescription());
    rig.attach(effect);
    // The same user value as the mapping in the unit case, so both limiters do equal work.
    effect->setValueForParameter(40, 0);
    renderLoop(state, rig);
}
BENCHMARK(BM_Limiter_Effect);

} // namespace
