/*
 * Works out which gains a preset plays. The output kind is read from the shared device profile on
 * each call, so a preset follows a change of output without being told.
 */
#include "app/presets/OVEQPreset.h"

#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/presets/OVPresetsConstants.h"

int64_t OVEQPreset::deviceProfile() const {
    return static_cast<int64_t>(OVOrvoDeviceProfile::sharedDeviceProfile().deviceProfile());
}

fnd::Value OVEQPreset::gainlist() const {
    return bandsForCurrentDevice(presetGainlist());
}

std::string OVEQPreset::currentDeviceKey() {
    return std::string(deviceProfileKey(OVOrvoDeviceProfile::sharedDeviceProfile().deviceProfile()));
}

fnd::Value OVEQPreset::bandsForCurrentDevice(const fnd::Value& gainList) {
    const fnd::Value* entry = gainList.find(currentDeviceKey());
    // Only a missing entry falls back to the common one; an entry that is not a dictionary gives
    // empty gains.
    if (!entry) {
        entry = gainList.find(OVPresetsConstants::kCommonPresetValuesKey);
    }
    return entry && entry->isDictionary() ? *entry : fnd::Value::dictionary();
}
