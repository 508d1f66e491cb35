/*
 * Turns a preset into band gains and sends them to the graphic equalizer unit. Applying a preset
 * and reloading both pass through sendPreset(), which works the gains out anew, so each send
 * reflects the current on/off state and headphone correction. The preset applied last is kept in
 * eqPreset_ and wins over the store's active one on reload. System volume reaches the unit
 * separately, on a notification and at the end of each reload.
 */
#include "app/effects/OVEqualizer.h"

#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVEQThresholdValues.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVSettingsStore.h"
#include "engine/effects/OrvoGraphicEQEffect.h"
#include "platform/foundation/NotificationCenter.h"

#include <charconv>
#include <string>

namespace {

constexpr const char* kSystemVolumeUpdatedNotification = "kSystemVolumeUpdatedNotification";

// The band index a key names, when it is nothing but decimal digits.
std::optional<size_t> bandIndex(const std::string& key) {
    size_t index = 0;
    // For an unsigned type from_chars takes no sign or leading space and stops at the first other
    // character. Comparing end with the key's end therefore refuses "5a", while "05" still names
    // band 5.
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), index);
    if (key.empty() || error != std::errc() || end != key.data() + key.size()) {
        return std::nullopt;
    }
    return index;
}

} // namespace

std::shared_ptr<OVEqualizer> OVEqualizer::create(std::shared_ptr<OrvoGraphicEQEffect> effect,
                                                 std::optional<OVEffectsSetting> setting) {
    // The constructor is private, so make_shared cannot reach it. The unit is given its threshold
    // here because a shared pointer to the model does not exist yet inside the constructor.
    std::shared_ptr<OVEqualizer> model(new OVEqualizer(std::move(effect), std::move(setting)));
    if (auto* unit = model->unit()) {
        unit->setEqGainThreshold(model);
        unit->setShouldSupport3DIndepedentBass(false);
    }
    return model;
}

OVEqualizer::OVEqualizer(std::shared_ptr<OrvoGraphicEQEffect> effect, std::optional<OVEffectsSetting> setting)
    : OVEffect(std::move(effect), std::move(setting)) {
    // The handler captures a bare this, so the destructor has to remove the observer before the
    // model is gone.
    fnd::NotificationCenter::defaultCenter().addObserver(this, kSystemVolumeUpdatedNotification, nullptr,
                                                         [this](const auto&) { volumechanged(); });
}

OVEqualizer::~OVEqualizer() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

std::string OVEqualizer::identifier() const {
    return oveffects::kEqualizerIdentifier;
}

float OVEqualizer::minGainValue() const {
    return static_cast<float>(OVEQThresholdValues::minGainValue);
}
float OVEqualizer::maxGainValue() const {
    return static_cast<float>(OVEQThresholdValues::maxGainValue);
}

OrvoGraphicEQEffect* OVEqualizer::unit() const {
    return static_cast<OrvoGraphicEQEffect*>(orvoEffect_.get());
}

fnd::Value OVEqualizer::gainValuesForPreset(const OVEQPreset& preset) const {
    const auto correction = OVEffectsEnvironment::currentAutoEQCorrection();
    const bool on = isEnabled();
    fnd::Value gains = fnd::Value::dictionary();
    const fnd::Value bands = preset.gainlist();
    if (const fnd::Dictionary* entries = bands.asDictionary()) {
        for (const auto& [key, value] : *entries) {
            // A band that is off or not a number counts as 0 but stays in the result and still
            // gets its correction. With 4.0 stored for "3" and a correction of -1.5 there, the
            // gain is 2.5 when on and -1.5 when off.
            float gain = on && value.isNumber() ? static_cast<float>(value.doubleValue()) : 0.0f;
            if (correction) {
                if (auto index = bandIndex(key); index && *index < correction->size()) {
                    gain += (*correction)[*index];
                }
            }
            gains.set(key, fnd::Value(gain));
        }
    }
    return gains;
}

void OVEqualizer::sendPreset(const OVEQPreset& preset) {
    if (auto* equalizer = unit()) {
        equalizer->setSystemSpecificPresetIsSet(preset.presetType() == OVEQPresetType::systemSpecific);
        equalizer->setCustomValue(gainValuesForPreset(preset), kBandGainsParameter);
    }
}

void OVEqualizer::applyPreset(std::shared_ptr<OVEQPreset> preset) {
    if (!preset) {
        return;
    }
    // Kept even for a preset being edited, so a reload during editing sends the edited gains
    // again.
    eqPreset_ = preset;
    sendPreset(*preset);
    // An edited preset is heard while it is edited, but only saving it makes it the one in force.
    if (preset->presetType() == OVEQPresetType::editing) {
        return;
    }
    if (effectSetting_) {
        effectSetting_->setSettingValue(fnd::Value(preset->presetIdentifier()), "0");
    }
    if (auto store = OVEffectsEnvironment::currentSettingsStore()) {
        if (auto presets = store->presetStore()) {
            presets->setActivePreset(preset);
        }
    }
    OVEffectsEnvironment::saveSettingsStore();
}

void OVEqualizer::reloadSettings() {
    if (!orvoEffect_) {
        return;
    }
    // Only an equalizer that is off has its mute state set here; one that is on keeps the state it
    // has.
    if (!isEnabled()) {
        orvoEffect_->setMute(!OVEffectsEnvironment::autoEQActive());
    }
    // The store's active preset serves for this send only and is not kept in eqPreset_, so a later
    // reload asks the store again.
    std::shared_ptr<OVEQPreset> preset = eqPreset_;
    if (!preset) {
        if (auto store = OVEffectsEnvironment::currentSettingsStore()) {
            if (auto presets = store->presetStore()) {
                preset = presets->activePreset(*store);
            }
        }
    }
    if (preset) {
        sendPreset(*preset);
    }
    volumechanged();
}

void OVEqualizer::autoEQStateDidChange(bool active) {
    // While the equalizer is on, the switch affects only the correction within the gains, so the
    // reload below is enough.
    if (!isEnabled()) {
        if (orvoEffect_) {
            orvoEffect_->setMute(!active);
        }
        OVEffectsEnvironment::runEqualizerFollowsAutoEQ(active);
    }
    // Needed in both cases, because the correction is added into the gains before they are sent.
    reloadSettings();
}

void OVEqualizer::handleDeviceProfileChange(DeviceProfile profile) {
    OVEffectsEnvironment::notifyEqualizerDeviceProfileChanged();
    OVEffect::handleDeviceProfileChange(profile);
}

void OVEqualizer::volumechanged() {
    if (orvoEffect_) {
        orvoEffect_->setValueForParameter(OVEffectsEnvironment::currentSystemVolume(), kSystemVolumeParameter);
    }
}
