/*
 * Turns three stored tone values and their switches into band gains on an N-band equalizer unit.
 * Applying settings loads the gain ranges, runs the base class's setup, then stores the tone
 * values again and configures the bands. After that, a change to a value or its switch recomputes
 * just that band's gain. The base class holds the raw values, while this class's own getter
 * returns decibels for the three tone ids, so code here must choose deliberately between the two.
 */
#include "engine/effects/BandAdjustmentFilter.h"

#include "engine/effects/LTDataStore.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTUnitType.h"
#include "platform/audio/dsp/NBandEQKernel.h"
#include "platform/audio/dsp/NBandEQUnit.h"
#include "platform/audio/units/AudioUnit.h"

#include <algorithm>
#include <string>

namespace {

using dsp::NBandEQUnit;
using FilterType = dsp::NBandEQKernel::FilterType;

// Indexed by band, in the same order as kTypes and frequencyList_: a reordering must change all
// three, and the band numbers in lt_didChangeParameter and the bandwidth test.
constexpr uint32_t kValueIds[3] = {BandAdjustmentFilter::kBassValue, BandAdjustmentFilter::kMidValue,
                                   BandAdjustmentFilter::kTrebleValue};
constexpr FilterType kTypes[3] = {FilterType::LowShelf, FilterType::Parametric, FilterType::HighShelf};
constexpr float kMidBandwidthOctaves = 2.0f;
constexpr uint32_t kBands = 3;

uint32_t switchOf(uint32_t valueId) {
    switch (valueId) {
    case BandAdjustmentFilter::kBassValue:
        return BandAdjustmentFilter::kBassSwitch;
    case BandAdjustmentFilter::kMidValue:
        return BandAdjustmentFilter::kMidSwitch;
    // Any id other than bass or mid lands here, so callers must pass one of the three value ids.
    default:
        return BandAdjustmentFilter::kTrebleSwitch;
    }
}

} // namespace

BandAdjustmentFilter::BandAdjustmentFilter() : OrvoEffect(LTAudioComponentDescription::getEqualizerDescription()) {
    setUnitType(kUnitTypeBandAdjustment);
}

void BandAdjustmentFilter::initializeParameters() {
    const fnd::Value table = LTDataStore::dataStore().dataValuesforRenderingUnit10WithplistName(plistName());
    minimumValues_ = table["MinimumValues"];
    maximumValues_ = table["MaximumValues"];
}

au::OSStatus BandAdjustmentFilter::applySettings() {
    // The ranges must be loaded before any gain is computed, since valueForParameterId reads them.
    initializeParameters();
    const au::OSStatus status = OrvoEffect::applySettings();
    // Runs whatever the base class returned; its status is still what the caller gets.
    applyInitialValues();
    return status;
}

void BandAdjustmentFilter::applyInitialValues() {
    numberOfBands_ = kBands;
    frequencyList_ = {90.0f, 900.0f, 3000.0f};
    // Reads through the base class to get the raw value. The override would give decibels, and
    // storing those would replace the user's setting with a gain. The switches are not touched, as
    // they are read from the store when a gain is computed.
    for (uint32_t id : kValueIds) {
        // Stored values are the user's: the effect-control layer does not send them again after a reload.
        setValueForParameter(OrvoEffect::valueForParameterId(id), id);
    }
    lt_setBandFilters();
}

void BandAdjustmentFilter::lt_setBandFilters() {
    // Without a platform unit there is nothing to configure; the stored values stay and are used
    // at the next call that finds one.
    au::AudioUnit* unit = platformUnit(audioUnit());
    if (!unit) {
        return;
    }
    // The maximum can only change while the unit is uninitialized; the unit's default maximum already allows 3.
    (void)unit->setPropertyValue(NBandEQUnit::kPropertyMaxNumberOfBands, au::kScopeGlobal, 0, kBands);
    (void)unit->setPropertyValue(NBandEQUnit::kPropertyNumberOfBands, au::kScopeGlobal, 0, kBands);
    for (uint32_t band = 0; band < kBands; ++band) {
        // Each per-band parameter id is the parameter's base id plus the band index.
        unit->setParameter(NBandEQUnit::kParamFilterType + band, au::kScopeGlobal, 0,
                           static_cast<float>(static_cast<int>(kTypes[band])));
        unit->setParameter(NBandEQUnit::kParamFrequency + band, au::kScopeGlobal, 0, frequencyList_[band]);
        unit->setParameter(NBandEQUnit::kParamBypassBand + band, au::kScopeGlobal, 0, 0.0f);
        if (band == 1) {
            unit->setParameter(NBandEQUnit::kParamBandwidth + band, au::kScopeGlobal, 0, kMidBandwidthOctaves);
        }
        setBandGain(band, kValueIds[band]);
    }
}

float BandAdjustmentFilter::valueForParameterId(uint32_t parameterId) const {
    if (parameterId != kBassValue && parameterId != kMidValue && parameterId != kTrebleValue) {
        return OrvoEffect::valueForParameterId(parameterId);
    }
    // Only exactly 0 is off: a switch at 0.5 counts as fully on and does not scale the gain.
    if (OrvoEffect::valueForParameterId(switchOf(parameterId)) == 0.0f) {
        return 0.0f;
    }
    const std::string key = std::to_string(parameterId);
    const double lo = minimumValues_[key].doubleValue();
    const double hi = maximumValues_[key].doubleValue();
    const double value = OrvoEffect::valueForParameterId(parameterId);
    // With a range of -12 to 12, a value of 3 gives -12 + 24 / 12 * 9 = 6 dB. A value of 0 gives
    // the middle of the range, which is 0 dB only when the range is symmetric.
    return static_cast<float>(lo + (hi - lo) / 12.0 * (value + 6.0));
}

void BandAdjustmentFilter::setBandGain(uint32_t band, uint32_t valueId) {
    if (au::AudioUnit* unit = platformUnit(audioUnit())) {
        unit->setParameter(NBandEQUnit::kParamGain + band, au::kScopeGlobal, 0, valueForParameterId(valueId));
    }
}

std::optional<float> BandAdjustmentFilter::acceptedValue(uint32_t parameterId, float value) const {
    const std::optional<float> finite = OrvoEffect::acceptedValue(parameterId, value);
    if (!finite) {
        return finite;
    }
    switch (parameterId) {
    case kBassValue:
    case kMidValue:
    case kTrebleValue:
        // Keeps value + 6 within 0 to 12, so the mapped gain cannot leave the table's range.
        return std::clamp(*finite, -6.0f, 6.0f);
    case kBassSwitch:
    case kMidSwitch:
    case kTrebleSwitch:
        return std::clamp(*finite, 0.0f, 1.0f);
    default:
        return finite;
    }
}

void BandAdjustmentFilter::lt_didChangeParameter(uint32_t parameterId) {
    switch (parameterId) {
    case kBassValue:
    case kBassSwitch:
        // Value and switch share one path, because the gain is worked out from both each time.
        setBandGain(0, kBassValue);
        break;
    case kMidValue:
    case kMidSwitch:
        setBandGain(1, kMidValue);
        break;
    case kTrebleValue:
    case kTrebleSwitch:
        setBandGain(2, kTrebleValue);
        break;
    default:
        break;
    }
}
