#pragma once

#include "engine/effects/OrvoGraphicEQGainThreshold.h"
#include "engine/units/LTAudioEngineNode.h"
#include "engine/units/LTQualityConsultant.h"
#include "engine/units/OrvoEffect.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/dsp/testsupport/UnitHarness.h"

#include <memory>
#include <vector>

namespace effectstest {

// The equalizer model's limits, as the effect-control layer's model answers them.
class FixedGainThreshold : public OrvoGraphicEQGainThreshold {
public:
    float minGainValue() const override { return -12.0f; }
    float maxGainValue() const override { return 12.0f; }
};

// A node around a unit that a UnitHarness owns and renders.
class HarnessNode : public LTAudioEngineNode {
public:
    explicit HarnessNode(au::AudioUnit* unit) : unit_(unit) {}
    au::AudioUnit* audioUnit() const override { return unit_; }
    bool supportsParameter(uint32_t) const override { return true; }

private:
    au::AudioUnit* unit_;
};

// An effect on its own unit, outside any engine: the unit is made from the effect's description and rendered by
// pull, with a consultant of its own, so tests see what the effect sets on the unit and how the unit then sounds.
template <typename Effect> class EffectRig {
public:
    explicit EffectRig(std::shared_ptr<Effect> fx = std::make_shared<Effect>(), double sampleRate = 48000)
        : effect(std::move(fx)), consultant(std::make_shared<LTQualityConsultant>()),
          harness((dsp::registerProcessingUnits(), effect->componentDescription()), sampleRate, 2),
          sampleRate_(sampleRate) {
        harness.initialize();
        effect->setAudioUnit(std::make_shared<HarnessNode>(&harness.unit()));
        effect->setQualityConsultant(consultant);
        consultant->addAudioUnitForQualityConsultion(effect);
    }
    ~EffectRig() {
        effect->stopFadeEffect();
        consultant->reset();
    }

    // The load steps a chain runs: settings, then the initial values after connecting.
    void load() {
        effect->applySettings();
        effect->applyInitialValues();
    }
    // A unit parameter after one render applied what was scheduled.
    float unitParameter(au::ParameterId id) {
        harness.run(std::vector<float>(64, 0.0f), 64);
        return harness.parameter(id);
    }
    // The gain in dB at a frequency, from a steady sine: its level after the unit over its level before.
    double gainDbAt(double frequency, double amplitude = 0.1);
    double sampleRate() const { return sampleRate_; }

    std::shared_ptr<Effect> effect;
    std::shared_ptr<LTQualityConsultant> consultant;
    dsp::test::UnitHarness harness;

private:
    double sampleRate_;
};

double steadyGainDb(dsp::test::UnitHarness& harness, double sampleRate, double frequency, double amplitude);

template <typename Effect> double EffectRig<Effect>::gainDbAt(double frequency, double amplitude) {
    return steadyGainDb(harness, sampleRate_, frequency, amplitude);
}

} // namespace effectstest
