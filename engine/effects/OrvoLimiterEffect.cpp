/*
 * Maps three user values linearly onto ranges from a table and writes them to a peak limiter unit.
 * Loading reads the table's limits first and sets the defaults afterwards, because each default
 * goes straight through the mapping. A changed value is converted under its range number, scaled
 * to the unit's measure and then sent.
 */
#include "engine/effects/OrvoLimiterEffect.h"

#include "engine/effects/LTDataStore.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTUnitType.h"
#include "platform/audio/dsp/PeakLimiterUnit.h"
#include "platform/audio/units/AudioUnit.h"

#include <string>

namespace {

struct UserRange {
    float minimum;
    float maximum;
};

UserRange userRange(int64_t rangeNumber) {
    switch (rangeNumber) {
    case 1:
        return {-40.0f, 40.0f};
    case 2:
        return {1.0f, 30.0f};
    case 3:
        return {1.0f, 60.0f};
    // A width of 0 marks a number without a user range; ov_valueForIndex tests for it and so
    // avoids dividing by zero.
    default:
        return {1.0f, 1.0f};
    }
}

// Effect parameter p reads range number p + 1 (pre-gain, attack, decay): fixed here rather than taken from the
// order in which a dictionary happens to list its keys.
struct Target {
    au::ParameterId unitParameter;
    float scale;
};

// Attack and decay are mapped in milliseconds and sent in seconds, hence 0.001: a table value of
// 20 becomes 0.020.
constexpr Target kTargets[3] = {{dsp::PeakLimiterUnit::kParamPreGain, 1.0f},
                                {dsp::PeakLimiterUnit::kParamAttackTime, 0.001f},
                                {dsp::PeakLimiterUnit::kParamDecayTime, 0.001f}};

} // namespace

OrvoLimiterEffect::OrvoLimiterEffect() : OrvoEffect(LTAudioComponentDescription::getLimiterComponentDescription()) {
    setUnitType(kUnitTypeLimiter);
}

float OrvoLimiterEffect::minimumValueForParameterIndex(int64_t rangeNumber) {
    return userRange(rangeNumber).minimum;
}

float OrvoLimiterEffect::maximumValueForParameterIndex(int64_t rangeNumber) {
    return userRange(rangeNumber).maximum;
}

au::OSStatus OrvoLimiterEffect::applySettings() {
    OrvoEffect::applySettings();
    initializeParameters();
    return au::kNoErr;
}

void OrvoLimiterEffect::initializeParameters() {
    const fnd::Value table = LTDataStore::dataStore().dataValuesforRenderingUnit11WithplistName(plistName());
    minimumValues_ = table["MinimumValue"];
    maximumValues_ = table["MaximumValue"];
    setValueForParameter(0.0f, 0);
    setValueForParameter(1.0f, 1);
    setValueForParameter(5.0f, 2);
}

float OrvoLimiterEffect::ov_valueForIndex(int64_t rangeNumber, uint32_t parameterId) const {
    const std::string key = std::to_string(rangeNumber);
    const double lo = minimumValues_[key].doubleValue();
    const double hi = maximumValues_[key].doubleValue();
    const UserRange range = userRange(rangeNumber);
    if (range.maximum == range.minimum) {
        return static_cast<float>(lo);
    }
    const double v = valueForParameterId(parameterId);
    // With a table range of 0.5 to 20 under number 2, a user value of 30 gives 0.5 + 19.5 x 29 /
    // 29 = 20, and 1 gives 0.5. Nothing is clamped here, so a value outside the user range
    // extrapolates.
    return static_cast<float>(lo + (hi - lo) * (v - range.minimum) / (range.maximum - range.minimum));
}

void OrvoLimiterEffect::lt_didChangeParameter(uint32_t parameterId) {
    au::AudioUnit* unit = platformUnit(audioUnit());
    // kTargets has entries for parameters 0 to 2 only, so this test must come before the lookup.
    if (parameterId > 2 || !unit) {
        return;
    }
    const Target& target = kTargets[parameterId];
    unit->setParameter(target.unitParameter, au::kScopeGlobal, 0,
                       ov_valueForIndex(static_cast<int64_t>(parameterId) + 1, parameterId) * target.scale);
}
