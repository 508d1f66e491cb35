/*
 * Works out how far the volume may be boosted on the current output and keeps the engine's boost,
 * limiter and system volume in step with the stored setting. The output kind comes from the shared
 * device profile, the computer's model picks the internal speaker's ceiling, and the environment
 * supplies the volume and the transport. Setting a boost first seeds empty outputs and then goes
 * through the base class; a reload caps the gain and pushes it to the engine.
 */
#include "app/effects/OVGainLift.h"

#include "app/devices/OVDeviceDetecter.h"
#include "app/devices/OVMacDevice.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "engine/units/OrvoEffect.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <array>

namespace {

// The ceilings must stay above 1, because setGainWithValue divides by the ceiling minus 1.
constexpr float kBluetoothCeiling = 1.81f;
constexpr float kSmallSpeakerCeiling = 2.93f;
constexpr float kSpeakerCeiling = 3.83f;
// The MacBook Air family's index in the supported list.
constexpr int64_t kMacBookAirDeviceId = 2;

DeviceProfile currentProfile() {
    return OVOrvoDeviceProfile::sharedDeviceProfile().deviceProfile();
}

} // namespace

OVGainLift::OVGainLift(std::shared_ptr<OrvoEffect> effect, std::optional<OVEffectsSetting> setting,
                       std::shared_ptr<OVMacDevice> currentDevice)
    : OVEffect(std::move(effect), std::move(setting)), currentDevice_(std::move(currentDevice)) {
    fnd::NotificationCenter::defaultCenter().addObserver(this, kSystemVolumeUpdatedNotification, nullptr,
                                                         [this](const auto&) { volumechanged(); });
}

// The observer's lambda holds a pointer to this object, so it must be removed before the object
// goes.
OVGainLift::~OVGainLift() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

std::string OVGainLift::identifier() const {
    return oveffects::kGainLiftIdentifier;
}

// A device given to the constructor is never replaced; otherwise detection runs on first use and
// is cached, and runs again next time if it gave null.
const std::shared_ptr<OVMacDevice>& OVGainLift::currentDevice() const {
    if (!currentDevice_) {
        currentDevice_ = OVDeviceDetecter().currentDevice();
    }
    return currentDevice_;
}

bool OVGainLift::isLegacyMac() const {
    const auto& device = currentDevice();
    return device && oveffects::isLegacyMacModel(device->modelName());
}

bool OVGainLift::isMacBookAir() const {
    const auto& device = currentDevice();
    return device && device->deviceId() == kMacBookAirDeviceId;
}

float OVGainLift::maximumBoostForProfile(std::string_view deviceProfileKey) const {
    if (deviceProfileKey == "bluetoothSpeaker") {
        return kBluetoothCeiling;
    }
    if (deviceProfileKey == "internalSpeaker") {
        return isMacBookAir() || isLegacyMac() ? kSmallSpeakerCeiling : kSpeakerCeiling;
    }
    return static_cast<float>(deviceSpecificMaxValue_);
}

float OVGainLift::maximumValue() const {
    if (currentProfile() == DeviceProfile::bluetoothSpeaker) {
        return kBluetoothCeiling;
    }
    // The internal speaker is recognised by the environment's fact here, not by the device
    // profile.
    if (!OVEffectsEnvironment::activeOutputIsInternalSpeaker()) {
        return static_cast<float>(deviceSpecificMaxValue_);
    }
    return maximumBoostForProfile("internalSpeaker");
}

void OVGainLift::setGainWithValue(float value) {
    if (effectSetting_) {
        const float ceiling = maximumBoostForProfile(deviceProfileKey(currentProfile()));
        static constexpr std::array<std::string_view, 5> kFillOrder = {
            "bluetoothSpeaker", "usbSpeaker", "externalSpeaker", "headphone", "internalSpeaker"};
        for (std::string_view key : kFillOrder) {
            if (effectSetting_->settingValueForKey("0", key)) {
                continue;
            }
            const float own = maximumBoostForProfile(key);
            // Keeps the relative position: 2.55 on an output with ceiling 4.1 is halfway, since
            // 1.55 / 3.1 = 0.5, so Bluetooth gets 0.81 * 0.5 + 1 = 1.405. A value at the ceiling
            // gives the other output's ceiling, and 1 stays 1.
            const float filled = (own - 1.0f) * (value - 1.0f) / (ceiling - 1.0f) + 1.0f;
            effectSetting_->setSettingValueForDeviceProfile(fnd::Value(filled), "0", key);
        }
    }
    OVEffect::setGainWithValue(value);
}

void OVGainLift::volumechanged() {
    if (orvoEffect_) {
        orvoEffect_->setValueForParameter(OVEffectsEnvironment::currentSystemVolume(), kSystemVolumeParameter);
    }
}

bool OVGainLift::isBoostLimitApplicable() const {
    switch (currentProfile()) {
    case DeviceProfile::headphone:
        return false;
    case DeviceProfile::internalSpeaker:
        return !isLegacyMac();
    default:
        return true;
    }
}

bool OVGainLift::isControlledBoostOn() const {
    bool on = effectSetting_ && effectSetting_->settingValueForKey("2").boolValue();
    // Legacy internal speakers override a stored off, but an external transport overrides both.
    if (currentProfile() == DeviceProfile::internalSpeaker && isLegacyMac()) {
        on = true;
    }
    return on && !OVEffectsEnvironment::outputUsesExternalTransport();
}

void OVGainLift::setControlledBoost(bool on) {
    const float value = on ? 1.0f : 0.0f;
    if (orvoEffect_) {
        orvoEffect_->setValueForParameter(value, kLimiterParameter);
    }
    if (effectSetting_) {
        // Stored before the save below, so that the save includes the new choice.
        effectSetting_->setSettingValue(fnd::Value(value), "2");
    }
    OVEffectsEnvironment::saveSettingsStore();
}

void OVGainLift::reloadSettings() {
    if (!orvoEffect_) {
        return;
    }
    // The limiter follows what the user chose (forced on for legacy speakers) rather than going off on every
    // reload, which would leave it off while the panel shows it on.
    orvoEffect_->setValueForParameter(isControlledBoostOn() ? 1.0f : 0.0f, kLimiterParameter);
    // Only the value sent to the engine is capped: 3.5 stored for the internal speaker plays at
    // 2.93 on a small or legacy laptop.
    orvoEffect_->setValueForParameter(std::min(gain(), maximumValue()), kBoostParameter);
    volumechanged();
}
