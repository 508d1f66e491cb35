/*
 * Sets an equalizer up as a single low shelf whose gain follows parameter 0. applySettings rereads
 * the limits and configures the band once the base class has succeeded; after that,
 * lt_didChangeParameter only has to update the gain.
 */
#include "engine/effects/OrvoBassBoostEffect.h"

#include "engine/effects/LTDataStore.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTUnitType.h"
#include "platform/audio/dsp/NBandEQKernel.h"
#include "platform/audio/dsp/NBandEQUnit.h"
#include "platform/audio/units/AudioUnit.h"

using dsp::NBandEQUnit;

OrvoBassBoostEffect::OrvoBassBoostEffect() : OrvoEffect(LTAudioComponentDescription::getEqualizerDescription()) {
    setUnitType(kUnitTypeBassBoost);
    initializeParameters();
}

// The limits are kept for callers to read; nothing in this class scales or clamps the gain with
// them.
void OrvoBassBoostEffect::initializeParameters() {
    const fnd::Value table = LTDataStore::dataStore().dataValuesforRenderingUnit15WithplistName(plistName());
    minimumValues_ = table["MinimumValue"];
    maximumValues_ = table["MaximumValue"];
}

au::OSStatus OrvoBassBoostEffect::applySettings() {
    const au::OSStatus status = OrvoEffect::applySettings();
    // The band is configured only after the base class has applied its settings; on failure the
    // limits and the unit are left as they were.
    if (status == au::kNoErr) {
        initializeParameters();
        applyInitialValues();
    }
    return status;
}

void OrvoBassBoostEffect::applyInitialValues() {
    // Passing the stored value through the setter again sends it along the same path as a change
    // by the user.
    setValueForParameter(valueForParameterId(0), 0);
    setLowShelfBand();
}

void OrvoBassBoostEffect::setLowShelfBand() {
    au::AudioUnit* unit = platformUnit(audioUnit());
    // Without a unit there is nothing to configure; the stored gain is written when this runs
    // again with one.
    if (!unit) {
        return;
    }
    (void)unit->setPropertyValue(NBandEQUnit::kPropertyMaxNumberOfBands, au::kScopeGlobal, 0, uint32_t{1});
    (void)unit->setPropertyValue(NBandEQUnit::kPropertyNumberOfBands, au::kScopeGlobal, 0, uint32_t{1});
    unit->setParameter(NBandEQUnit::kParamFilterType, au::kScopeGlobal, 0,
                       static_cast<float>(static_cast<int>(dsp::NBandEQKernel::FilterType::LowShelf)));
    unit->setParameter(NBandEQUnit::kParamFrequency, au::kScopeGlobal, 0, kShelfFrequency);
    // Zero switches the band's bypass off, so that the shelf takes effect.
    unit->setParameter(NBandEQUnit::kParamBypassBand, au::kScopeGlobal, 0, 0.0f);
    unit->setParameter(NBandEQUnit::kParamGain, au::kScopeGlobal, 0, valueForParameterId(0));
}

void OrvoBassBoostEffect::lt_didChangeParameter(uint32_t parameterId) {
    au::AudioUnit* unit = platformUnit(audioUnit());
    // Ids other than 0 have no counterpart on the unit and are ignored.
    if (parameterId == 0 && unit) {
        unit->setParameter(NBandEQUnit::kParamGain, au::kScopeGlobal, 0, valueForParameterId(0));
    }
}
