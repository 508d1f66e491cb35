#include "engine/effects/OrvoTranscendModeEffect.h"

#include "engine/effects/LTDataStore.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTUnitType.h"
#include "platform/audio/dsp/TimePitchUnit.h"
#include "platform/audio/units/AudioUnit.h"

namespace {

// A muted effect keeps the shift only for a value given as a frequency of 432 Hz or more.
constexpr float kMutedShiftThreshold = 43200.0f;

} // namespace

OrvoTranscendModeEffect::OrvoTranscendModeEffect()
    : OrvoEffect(LTAudioComponentDescription::getPitchComponentDescription()) {
    setUnitType(kUnitTypeTranscendMode);
    initializeParameters();
}

void OrvoTranscendModeEffect::initializeParameters() {
    const fnd::Value table = LTDataStore::dataStore().dataValuesforRenderingUnit6WithplistName(plistName());
    smoothness_ = static_cast<float>(table["Smoothness"].doubleValue());
    tightness_ = static_cast<float>(table["Tightness"].doubleValue());
}

au::OSStatus OrvoTranscendModeEffect::applySettings() {
    OrvoEffect::applySettings();
    initializeParameters();
    // A unit made afresh takes the shift rule at once: muted, that is exactly no shift, where the time-pitch unit
    // leaves its stretcher idle.
    lt_didChangeParameter(0);
    return au::kNoErr;
}

float OrvoTranscendModeEffect::ov_valueForIndex() const {
    if (!isMute()) {
        return kShiftCents;
    }
    return valueForParameterId(0) * 100.0f >= kMutedShiftThreshold ? kShiftCents : 0.0f;
}

void OrvoTranscendModeEffect::lt_didChangeParameter(uint32_t parameterId) {
    au::AudioUnit* unit = platformUnit(audioUnit());
    if (parameterId != 0 || !unit) {
        return;
    }
    unit->setParameter(dsp::TimePitchUnit::kParamPitch, au::kScopeGlobal, 0, ov_valueForIndex());
}

void OrvoTranscendModeEffect::setMute(bool mute) {
    OrvoEffect::setMute(mute);
    lt_didChangeParameter(0);
}
