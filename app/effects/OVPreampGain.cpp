/*
 * Reads and writes the pre-amplifier level in the held setting; without a setting the level reads
 * 0 dB.
 */
#include "app/effects/OVPreampGain.h"

#include "app/effects/OVEffectsEnvironment.h"

float OVPreampGain::gainLevel() const {
    return effectSetting_ ? static_cast<float>(effectSetting_->settingValueForKey("0").doubleValue()) : 0.0f;
}

void OVPreampGain::setGainLevel(float level) {
    if (effectSetting_) {
        effectSetting_->setSettingValue(fnd::Value(level), "0");
    }
    OVEffectsEnvironment::saveSettingsStore();
}
