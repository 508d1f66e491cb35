/*
 * Passes parameters 0 to 2 on to the boost unit as they change, and stream formats when asked.
 * Without a unit, parameter changes are dropped and the format calls answer kErrParam.
 */
#include "engine/effects/OrvoGainLift.h"

#include "engine/units/LTAudioComponentDescription.h"
#include "platform/audio/units/AudioUnit.h"

#include <cmath>

namespace {

// Also the highest parameter id that is passed on; larger ones are ignored.
constexpr uint32_t kLimiterSwitch = 2;

} // namespace

OrvoGainLift::OrvoGainLift() : OrvoEffect(LTAudioComponentDescription::getGainLiftComponentDescription()) {}

void OrvoGainLift::lt_didChangeParameter(uint32_t parameterId) {
    au::AudioUnit* unit = platformUnit(audioUnit());
    if (!unit || parameterId > kLimiterSwitch) {
        return;
    }
    float value = valueForParameterId(parameterId);
    if (parameterId == kLimiterSwitch) {
        // Truncation, not rounding: 0.7 becomes 0 and 1.9 becomes 1.
        value = std::trunc(value);
    }
    unit->setParameter(parameterId, au::kScopeGlobal, 0, value);
}

au::OSStatus OrvoGainLift::applyInputFormat(const au::StreamDescription& format) {
    au::AudioUnit* unit = platformUnit(audioUnit());
    return unit ? unit->setStreamFormat(au::kScopeInput, 0, format) : au::kErrParam;
}

au::OSStatus OrvoGainLift::applyOutputFormat(const au::StreamDescription& format) {
    au::AudioUnit* unit = platformUnit(audioUnit());
    return unit ? unit->setStreamFormat(au::kScopeOutput, 0, format) : au::kErrParam;
}
