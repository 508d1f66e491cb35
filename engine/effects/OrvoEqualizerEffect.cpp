/*
 * Plays a named preset by writing type, frequency, bypass, gain and bandwidth of its bands to an
 * N-band unit. The constructor and every load read the centre frequencies and the preset list from
 * the data store. A chosen preset arrives as a parameter value: the update hook keeps it, and the
 * change hook writes it to the unit. Without a node or a preset nothing is written.
 */
#include "engine/effects/OrvoEqualizerEffect.h"

#include "engine/effects/LTDataStore.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTQualityConsultant.h"
#include "platform/audio/dsp/NBandEQKernel.h"
#include "platform/audio/dsp/NBandEQUnit.h"
#include "platform/audio/units/AudioUnit.h"

#include <string>

using dsp::NBandEQUnit;

namespace {

// Table order must be kept, since applyInitialValues picks its preset by position.
std::vector<OrvoEqualizerEffect::Preset> presetsOf(const fnd::Value& table) {
    std::vector<OrvoEqualizerEffect::Preset> presets;
    const fnd::Value& list = table["Presets"];
    for (size_t i = 0; i < list.size(); ++i) {
        presets.push_back(std::make_shared<const OrvoEqualizerPreset>(list[i]));
    }
    return presets;
}

} // namespace

OrvoEqualizerEffect::OrvoEqualizerEffect(int64_t unitType)
    : OrvoEffect(LTAudioComponentDescription::getEqualizerDescription()) {
    setUnitType(unitType);
    initializeParameters();
}

std::vector<OrvoEqualizerEffect::Preset> OrvoEqualizerEffect::factoryPresetList() {
    return presetsOf(LTDataStore::dataStore().dataValuesforRenderingUnit2WithplistName());
}

float OrvoEqualizerEffect::bandwidthForBand(uint32_t band) {
    // Bands get narrower towards the top: 0 to 4 have 0.6, 5 to 10 have 0.5, 11 to 15 have 0.4 and
    // the rest 0.3.
    return band <= 4 ? 0.6f : band <= 10 ? 0.5f : band <= 15 ? 0.4f : 0.3f;
}

void OrvoEqualizerEffect::initializeParameters() {
    const fnd::Value table = LTDataStore::dataStore().dataValuesforRenderingUnit2WithplistName(plistName());
    // Frequency lists are keyed by band count, "16" by default, so a count set later has no effect
    // on midFrequency_ until this runs again.
    const fnd::Value& frequencies = table["MidFrequency"][std::to_string(numberOfBands_)];
    // This method runs again with every load; without the clearing, the frequencies would pile up.
    midFrequency_.clear();
    for (size_t i = 0; i < frequencies.size(); ++i) {
        midFrequency_.push_back(static_cast<float>(frequencies[i].doubleValue()));
    }
    // The presets come from the default table, whatever table plistName() selected for the
    // frequencies.
    factoryPresetList_ = factoryPresetList();
}

void OrvoEqualizerEffect::loadThroughBase(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion,
                                          std::function<void(OrvoEqualizerEffect&)> after) {
    // A weak pointer keeps a pending load from prolonging the effect's life. If the effect is gone
    // by then, `after` is skipped but the completion still runs.
    std::weak_ptr<OrvoEffect> weak = weak_from_this();
    OrvoEffect::loadUnitIntoEngine(engine, [weak, completion, after](std::optional<fnd::Error>) {
        if (auto self = std::static_pointer_cast<OrvoEqualizerEffect>(weak.lock())) {
            // Runs after a failed load too, so these steps must check for the node themselves.
            after(*self);
        }
        // The equalizer is optional in every chain: a failed load leaves it without a node, not the chain broken.
        completion(std::nullopt);
    });
}

void OrvoEqualizerEffect::loadUnitIntoEngine(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) {
    loadThroughBase(engine, std::move(completion), [](OrvoEqualizerEffect& self) {
        if (au::AudioUnit* unit = platformUnit(self.audioUnit())) {
            (void)unit->setPropertyValue(NBandEQUnit::kPropertyNumberOfBands, au::kScopeGlobal, 0, self.numberOfBands_);
        }
        self.initializeParameters();
    });
}

void OrvoEqualizerEffect::applyInitialValues() {
    // A preset chosen before this call stays, and a list with fewer than two presets leaves the
    // equalizer without one.
    if (!activeFilter_ && factoryPresetList_.size() > 1) {
        setActiveFilter(factoryPresetList_[1]);
    }
}

void OrvoEqualizerEffect::setActiveFilter(Preset preset) {
    setCustomValue(std::any(std::move(preset)), kActivePresetParameter);
}

void OrvoEqualizerEffect::lt_updateParameterValue(std::any value, uint32_t parameterId) {
    if (parameterId == kActivePresetParameter) {
        // The cast matches the exact type only: any other content leaves activeFilter_ as it was,
        // yet still goes on to the base.
        if (const auto* preset = std::any_cast<Preset>(&value)) {
            activeFilter_ = *preset;
        }
    }
    OrvoEffect::lt_updateParameterValue(std::move(value), parameterId);
}

void OrvoEqualizerEffect::lt_didChangeParameter(uint32_t) {
    applyActivePreset();
}

void OrvoEqualizerEffect::applyActivePreset() {
    au::AudioUnit* unit = platformUnit(audioUnit());
    if (!unit || !activeFilter_) {
        return;
    }
    auto consultant = qualityConsultant();
    const float globalGain = consultant ? consultant->equalizerGlobalGain() : 1.0f;
    const fnd::Value& gains = activeFilter_->gainList();
    const uint32_t count = static_cast<uint32_t>(gains.size());
    // The shortest of gain list, frequency list and kMaximumBands ends the loop; bands beyond it
    // keep what the unit has. Gains are looked up by key, so the keys have to run from "0" without
    // gaps.
    for (uint32_t i = 0; i < count && i < midFrequency_.size() && i < kMaximumBands; ++i) {
        // Muting sets the bands to 0 dB and does not bypass them. Otherwise the consultant's
        // factor scales the gain: 6 dB at 0.5 gives 3 dB.
        const float gain = isMute() ? 0.0f : static_cast<float>(gains[std::to_string(i)].doubleValue()) * globalGain;
        unit->setParameter(NBandEQUnit::kParamFilterType + i, au::kScopeGlobal, 0,
                           static_cast<float>(static_cast<int>(dsp::NBandEQKernel::FilterType::Parametric)));
        unit->setParameter(NBandEQUnit::kParamFrequency + i, au::kScopeGlobal, 0, midFrequency_[i]);
        unit->setParameter(NBandEQUnit::kParamBypassBand + i, au::kScopeGlobal, 0, 0.0f);
        unit->setParameter(NBandEQUnit::kParamGain + i, au::kScopeGlobal, 0, gain);
        unit->setParameter(NBandEQUnit::kParamBandwidth + i, au::kScopeGlobal, 0, bandwidthForBand(i));
    }
}

// The first of several equal names wins. Callers must compare with kNotFound before indexing, as
// it is a huge positive number and not -1.
int64_t OrvoEqualizerEffect::indexOfPresetWithName(std::string_view name) const {
    for (size_t i = 0; i < factoryPresetList_.size(); ++i) {
        if (factoryPresetList_[i]->presetName() == name) {
            return static_cast<int64_t>(i);
        }
    }
    return kNotFound;
}
