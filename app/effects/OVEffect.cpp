/*
 * Keeps an engine effect and its stored setting in step: a new gain goes to both and is then
 * saved, while a reload sends the stored gain back to the engine. Either may be absent, and each
 * use checks for that. A device profile notification leads to a reload and then to a notification
 * of its own.
 */
#include "app/effects/OVEffect.h"

#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/settings/OVDefaults.h"
#include "engine/units/OrvoEffect.h"
#include "platform/foundation/NotificationCenter.h"

#include <string>

OVEffect::OVEffect(std::shared_ptr<OrvoEffect> effect, std::optional<OVEffectsSetting> setting)
    : orvoEffect_(std::move(effect)), effectSetting_(std::move(setting)) {
    // Both switches must be on to unmute. isEnabled() reads the setting alone, so it can be true
    // while the effect is muted here.
    const bool on = effectSetting_ && effectSetting_->state() && OVDefaults::sharedDefaults()->orvoState();
    if (orvoEffect_) {
        orvoEffect_->setMute(!on);
    }
    fnd::NotificationCenter::defaultCenter().addObserver(
        this, OVOrvoDeviceProfile::kDeviceProfileDidChangeNotification, nullptr,
        [this](const fnd::NotificationCenter::Notification& notification) {
            // The poster always sends a valid kind; anything else is ignored rather than guessed at.
            const fnd::Value* value = notification.userInfo.find(OVOrvoDeviceProfile::kActiveDeviceProfileKey);
            // The cast below needs a number from 0 to 4; a 5 or a missing value leaves the effect
            // as it is.
            if (!value || !value->isInteger() || value->intValue() < 0 || value->intValue() > 4) {
                return;
            }
            handleDeviceProfileChange(static_cast<DeviceProfile>(value->intValue()));
        });
}

OVEffect::~OVEffect() {
    // The callback captures this object, so it must not outlive it.
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

bool OVEffect::isEnabled() const {
    return effectSetting_ && effectSetting_->state();
}

void OVEffect::setEnableWithState(bool state) {
    if (orvoEffect_) {
        orvoEffect_->setMute(supported_ ? !state : true);
    }
}

float OVEffect::gain() const {
    if (!effectSetting_) {
        return 0.0f;
    }
    // The key is the parameter number as text: parameter 0 is read from "0".
    return static_cast<float>(effectSetting_->settingValueForKey(std::to_string(parameterId())).doubleValue());
}

void OVEffect::setGainWithValue(float value) {
    if (orvoEffect_) {
        orvoEffect_->setValueForParameter(value, parameterId());
    }
    if (effectSetting_) {
        effectSetting_->setSettingValue(fnd::Value(value), std::to_string(parameterId()));
    }
    OVEffectsEnvironment::saveSettingsStore();
}

void OVEffect::handleDeviceProfileChange(DeviceProfile /*profile*/) {
    // Reloading first means that observers of the notification find the engine already updated.
    // Subclasses with several parameters run their own reload here.
    reloadSettings();
    fnd::NotificationCenter::defaultCenter().post(oveffects::kDeviceProfileUpdatedNotification, this,
                                                  fnd::Value{{oveffects::kEffectIdentifierKey, identifier()}});
}

void OVEffect::reloadSettings() {
    if (orvoEffect_) {
        // Without a setting gain() returns 0, and that 0 is sent.
        orvoEffect_->setValueForParameter(gain(), parameterId());
    }
}
