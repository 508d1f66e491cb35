/*
 * Models three switchable bands on one engine effect, using values stored under decimal keys. The
 * switches under 11, 12 and 13 decide whether it counts as on, and that answer in turn decides
 * whether a request to enable or disable touches the mute. Reloading pushes the six stored
 * parameters to the engine one by one.
 */
#include "app/effects/OVBandAdjustmentEffect.h"

#include "app/effects/OVEffectsConstants.h"
#include "engine/units/OrvoEffect.h"

#include <array>
#include <string>

namespace {

constexpr std::array<const char*, 3> kSwitchKeys = {"11", "12", "13"};

} // namespace

std::string OVBandAdjustmentEffect::identifier() const {
    return oveffects::kBandAdjustmentIdentifier;
}

bool OVBandAdjustmentEffect::isEnabled() const {
    if (!effectSetting_) {
        return false;
    }
    for (const char* key : kSwitchKeys) {
        const fnd::Value value = effectSetting_->settingValueForKey(key);
        if (value.isBool() && value.boolValue()) {
            return true;
        }
    }
    return false;
}

void OVBandAdjustmentEffect::setEnableWithState(bool state) {
    if (!orvoEffect_) {
        return;
    }
    if (!supported_) {
        orvoEffect_->setMute(true);
        return;
    }
    // With any switch on, the mute stays as it stands; with all off, true unmutes and false mutes.
    if (!isEnabled()) {
        orvoEffect_->setMute(!state);
    }
}

void OVBandAdjustmentEffect::reloadSettings() {
    if (!orvoEffect_ || !effectSetting_) {
        return;
    }
    // Each value sits under its parameter's number; switches first, in the engine's order.
    for (uint32_t parameter : {11u, 13u, 12u}) {
        const fnd::Value value = effectSetting_->settingValueForKey(std::to_string(parameter));
        // A missing or non-integer value is sent as 0 rather than skipped, so no earlier number
        // stays in the engine.
        orvoEffect_->setValueForParameter(value.isInteger() ? static_cast<float>(value.intValue()) : 0.0f, parameter);
    }
    for (uint32_t parameter : {7u, 5u, 8u}) {
        const fnd::Value value = effectSetting_->settingValueForKey(std::to_string(parameter));
        orvoEffect_->setValueForParameter(value.isReal() ? static_cast<float>(value.doubleValue()) : 0.0f, parameter);
    }
}
