/*
 * Models the 3D surround effect on top of one setting that holds a set of values per mode. Setters
 * for audible values send the new value to an engine unit when there is one, then store it under
 * the current mode's key and save; getters read the setting, not the unit. A mode change re-sends
 * the newly chosen set through reloadSettings, which reads what was just stored, so storing has to
 * come first. Intensity travels through a separate equalizer unit that is attached after
 * construction.
 */
#include "app/effects/OVSurroundEffect.h"

#include "app/devices/OVDeviceDetecter.h"
#include "app/devices/OVMacDevice.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "engine/effects/LTOrvo3DEffect.h"
#include "engine/units/OrvoEffect.h"

namespace {

constexpr uint32_t kSpatialMissingSpeaker = 4;
constexpr const char* kSpatialSuffix = "_spatialSurround";

} // namespace

OVSurroundEffect::OVSurroundEffect(std::shared_ptr<OrvoEffect> effect, std::optional<OVEffectsSetting> setting,
                                   std::shared_ptr<OVMacDevice> currentDevice)
    : OVEffect(std::move(effect), std::move(setting)), currentDevice_(std::move(currentDevice)) {
    if (orvoEffect_) {
        // A missing setting mutes the unit just like one that is switched off; the speaker check
        // runs only when the setting is on.
        orvoEffect_->setMute(!(effectSetting_ && effectSetting_->state()) || isLegacySpeaker());
    }
}

std::string OVSurroundEffect::identifier() const {
    return oveffects::kSurroundSoundIdentifier;
}

bool OVSurroundEffect::isLegacySpeaker() const {
    if (OVOrvoDeviceProfile::sharedDeviceProfile().deviceProfile() != DeviceProfile::internalSpeaker) {
        return false;
    }
    // A detected device is kept for later calls; when detection gives none, the speaker counts as
    // not legacy and the next call tries again. The output check above comes first, so other
    // outputs do not trigger detection.
    if (!currentDevice_) {
        currentDevice_ = OVDeviceDetecter().currentDevice();
    }
    return currentDevice_ && oveffects::isLegacyMacModel(currentDevice_->modelName());
}

bool OVSurroundEffect::isEnabled() const {
    return OVEffect::isEnabled() && !isLegacySpeaker();
}

// With spatial surround disabled this is false whatever mode is stored, so the 3D set is used.
bool OVSurroundEffect::isSpatialMode() const {
    return enableSpatialSurround_ && effectSetting_ &&
           effectSetting_->settingValueForKey(std::to_string(kSurroundModeKey)).intValue() == 1;
}

// Parameter 13 becomes "13_spatialSurround" in spatial mode and stays "13" otherwise. Intensity,
// full bass and quality have a separate number per mode and do not pass through here.
std::string OVSurroundEffect::modeKey(int64_t number) const {
    std::string key = std::to_string(number);
    return isSpatialMode() ? key + kSpatialSuffix : key;
}

float OVSurroundEffect::storedFloat(const std::string& key, float fallback) const {
    if (!effectSetting_) {
        return fallback;
    }
    const fnd::Value value = effectSetting_->settingValueForKey(key);
    return value.isNumber() ? static_cast<float>(value.doubleValue()) : fallback;
}

void OVSurroundEffect::store(fnd::Value value, const std::string& key) {
    if (effectSetting_) {
        effectSetting_->setSettingValue(std::move(value), key);
    }
    OVEffectsEnvironment::saveSettingsStore();
}

uint32_t OVSurroundEffect::channelParameter(int64_t channel) {
    return channel >= 1 && channel <= kMaxChannelCount ? static_cast<uint32_t>(channel + 10) : 10u;
}

float OVSurroundEffect::intensityValue(int64_t mode) const {
    return storedFloat(std::to_string(mode == 1 ? kSpatialIntensityKey : kIntensityKey), 0.0f);
}

float OVSurroundEffect::gain() const {
    return intensityValue(isSpatialMode() ? 1 : 0);
}

void OVSurroundEffect::setGainWithValue(float value) {
    if (eqEffect_) {
        eqEffect_->setValueForParameter(value, kEqualizerIntensityParameter);
    }
    store(fnd::Value(value), std::to_string(isSpatialMode() ? kSpatialIntensityKey : kIntensityKey));
}

void OVSurroundEffect::applySurroundMode(int64_t mode) {
    // Worked out before the store below overwrites the old mode. With spatial surround disabled
    // the stored mode is not consulted: 0 does not reload, and 1 does so on each call.
    const bool changed = enableSpatialSurround_
                             ? (!effectSetting_ ||
                                effectSetting_->settingValueForKey(std::to_string(kSurroundModeKey)).intValue() != mode)
                             : mode != 0;
    store(fnd::Value(mode), std::to_string(kSurroundModeKey));
    if (changed) {
        reloadSettings();
    }
}

void OVSurroundEffect::setHighQualityMode(bool on) {
    store(fnd::Value(on), std::to_string(isSpatialMode() ? kSpatialSurroundQualityKey : kSurroundQualityKey));
}

// The switch is stored as a bool and read back as a number, so true arrives as 1.
bool OVSurroundEffect::isHighQualityMode() const {
    return storedFloat(std::to_string(isSpatialMode() ? kSpatialSurroundQualityKey : kSurroundQualityKey), 0.0f) != 0;
}

void OVSurroundEffect::setFullBassValue(float level) {
    // Full bass is sent only to this type of unit; for another type the level is just stored.
    if (auto* unit = dynamic_cast<LTOrvo3DEffect*>(orvoEffect_.get())) {
        unit->setFullBassValue(level);
    }
    store(fnd::Value(level), std::to_string(isSpatialMode() ? kSpatialFullBassKey : kFullBassKey));
}

float OVSurroundEffect::fullBassValue() const {
    return storedFloat(std::to_string(isSpatialMode() ? kSpatialFullBassKey : kFullBassKey), 0.0f);
}

void OVSurroundEffect::setParameterState(bool on, uint32_t parameter) {
    const double value = on ? 1.0 : 0.0;
    if (orvoEffect_) {
        orvoEffect_->setValueForParameter(static_cast<float>(value), parameter);
    }
    store(fnd::Value(value), modeKey(parameter));
}

float OVSurroundEffect::valueForParameter(uint32_t parameter) const {
    if (isSpatialMode() && parameter == kSpatialMissingSpeaker) {
        return 0.0f;
    }
    return storedFloat(modeKey(parameter), 0.0f);
}

void OVSurroundEffect::setChannelVolume(int64_t channel, float level) {
    const uint32_t parameter = channelParameter(channel);
    if (orvoEffect_) {
        orvoEffect_->setValueForParameter(level, parameter);
    }
    store(fnd::Value(level), modeKey(parameter));
}

float OVSurroundEffect::channelVolume(int64_t channel) const {
    return storedFloat(modeKey(channelParameter(channel)), 0.0f);
}

void OVSurroundEffect::reloadSettings() {
    // Comes before the early return, so the intensity is sent even when there is no surround unit.
    if (eqEffect_) {
        eqEffect_->setValueForParameter(gain(), kEqualizerIntensityParameter);
    }
    if (!orvoEffect_) {
        return;
    }
    if (auto* unit = dynamic_cast<LTOrvo3DEffect*>(orvoEffect_.get())) {
        unit->setFullBassValue(fullBassValue());
    }
    const bool spatial = isSpatialMode();
    for (uint32_t speaker = 0; speaker <= 8; ++speaker) {
        // The 1.0 applies only where the lookup gives no number. Parameter 9 lies between the two
        // loops and is not sent.
        const float value = spatial && speaker == kSpatialMissingSpeaker ? 0.0f : storedFloat(modeKey(speaker), 1.0f);
        orvoEffect_->setValueForParameter(value, speaker);
    }
    for (uint32_t parameter = 10; parameter <= 18; ++parameter) {
        orvoEffect_->setValueForParameter(storedFloat(modeKey(parameter), 1.0f), parameter);
    }
}
