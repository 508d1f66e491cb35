#include "app/effects/OVPitchCorrectionService.h"

#include "app/devices/DeviceProfile.h"
#include "app/effects/OVAction.h"
#include "app/effects/OVAudioFilter.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/store/ManagedObject.h"

namespace {

constexpr const char* kValuesKey = "valuesDict";
constexpr const char* kPitchParameterKey = "0";

// Halves the pitch held in this map; false when it holds none or something that is not a number.
bool correctIn(fnd::Value& values) {
    const fnd::Value* stored = values.find(kPitchParameterKey);
    if (!stored || !stored->isNumber() || stored->isBool()) {
        return false;
    }
    values.set(kPitchParameterKey,
               fnd::Value(OVPitchCorrectionService::correctedPitch(static_cast<float>(stored->doubleValue()))));
    return true;
}

// The value every output shares and each output's own value, wherever the setting keeps one.
bool correctSetting(store::ManagedObject& setting) {
    fnd::Value values = setting.value(kValuesKey);
    if (!values.isDictionary()) {
        return false;
    }
    bool changed = correctIn(values);
    for (DeviceProfile profile :
         {DeviceProfile::internalSpeaker, DeviceProfile::headphone, DeviceProfile::externalSpeaker,
          DeviceProfile::bluetoothSpeaker, DeviceProfile::usbSpeaker}) {
        const std::string_view key = deviceProfileKey(profile);
        const fnd::Value* own = values.find(key);
        if (!own || !own->isDictionary()) {
            continue;
        }
        fnd::Value ownValues = *own;
        if (correctIn(ownValues)) {
            values.set(key, std::move(ownValues));
            changed = true;
        }
    }
    if (changed) {
        setting.setValue(kValuesKey, std::move(values));
    }
    return changed;
}

} // namespace

void OVPitchCorrectionService::applicationDidFinishLaunching(const Notification& /*notification*/,
                                                             Completion completion) {
    correctPitchIfNeeded();
    if (completion) {
        completion();
    }
}

bool OVPitchCorrectionService::correctPitchIfNeeded() {
    const auto defaults = OVDefaults::sharedDefaults();
    if (defaults->pitchCorrectionAppliedState()) {
        return false;
    }
    // Set before converting: a conversion that stopped half-way must not halve the converted values again.
    defaults->setPitchCorrectionAppliedState(true);
    const auto settingsStore = OVEffectsEnvironment::currentSettingsStore();
    const auto profiles = settingsStore ? settingsStore->profileStore() : nullptr;
    if (!profiles) {
        return true;
    }
    bool changed = false;
    for (const auto& profile : profiles->allProfiles()) {
        if (const auto setting = OVProfileStore::settingWithIdentifier(profile, oveffects::kPitchIdentifier)) {
            changed = correctSetting(*setting) || changed;
        }
    }
    if (!changed) {
        return true;
    }
    OVEffectsEnvironment::saveSettingsStore();
    // The model reads the record it shares with the profile, so reloading sends the engine the new value.
    if (OVAudioFilter* pitch = OVAction::activeEffect(oveffects::kPitchIdentifier)) {
        pitch->reloadSettings();
    }
    return true;
}

float OVPitchCorrectionService::correctedPitch(float stored) {
    return ((stored + 8.0f) * 50.0f - 400.0f) / 100.0f;
}
