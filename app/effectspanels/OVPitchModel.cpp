/*
 * Reads the pitch effect of the active list and splits its one stored number into whole steps and
 * a fine part for display. The reads go through one lookup that may find nothing, and the write
 * puts the parts together again and sends them out as an effect-value change.
 */
#include "app/effectspanels/OVPitchModel.h"

#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVPitchEffect.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectslist.h"

#include <cmath>

namespace {

// The pointer is borrowed from the active list, so callers use it within the call and do not keep
// it.
OVPitchEffect* pitchEffect(const OVEffectsPanelsServices& services) {
    OrvoAudioSystem* system = services.currentAudioSystem();
    return system ? system->activeList().pitchEffect().get() : nullptr;
}

} // namespace

bool OVPitchModel::isEnabled() const {
    const OVPitchEffect* effect = pitchEffect(services_);
    return effect && effect->effectSetting() && effect->effectSetting()->state();
}

bool OVPitchModel::isSupported() const {
    const OVPitchEffect* effect = pitchEffect(services_);
    return effect && effect->isSupported();
}

float OVPitchModel::pitchValue(const OVEffectsPanelsServices& services) {
    const OVPitchEffect* effect = pitchEffect(services);
    if (!effect || !effect->effectSetting()) {
        return 0.0f;
    }
    return static_cast<float>(effect->effectSetting()->settingValueForKey("0").doubleValue());
}

OVPitchModel::Components OVPitchModel::components(float pitch) {
    // For -2.25 this is -2, where floor would give -3 and a fine part of 0.75.
    const float whole = std::trunc(pitch);
    // Adding 0 turns a truncated -0.3 (which is -0) into a plain 0 for display.
    return {std::fabs(pitch - whole), whole + 0.0f};
}

float OVPitchModel::pitchLevel(const OVEffectsPanelsServices& services) {
    return components(pitchValue(services)).whole;
}

OVPitchModel::Components OVPitchModel::pitchComponents(const OVEffectsPanelsServices& services) {
    return components(pitchValue(services));
}

void OVPitchModel::setPitchFraction(const void* executor, float fraction, const OVEffectsPanelsServices& services) {
    const float stored = pitchValue(services);
    // Works on the magnitude; the sign is put back below. A stored -2.25 with fraction 0.5 gives
    // whole 2 and writes -2.5.
    const float whole = std::floor(std::fabs(stored));
    const float value = stored > 0.0f ? fraction + whole : -(fraction + whole);
    services.changeEffectValue(value, oveffects::kPitchIdentifier, executor);
}
