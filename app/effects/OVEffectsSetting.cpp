/*
 * Reads and writes one effect's parameters through the values map in its stored record. A read
 * looks in the sub-map of an output first, and the lookup without a named output goes on to the
 * shared entries and a default. A write edits a copy of the map and stores it back whole, so other
 * handles on the record see it at their next read.
 */
#include "app/effects/OVEffectsSetting.h"

#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVEffectsConstants.h"
#include "platform/store/ManagedObject.h"

#include <string>

namespace {

// Asked anew on each call, so an existing setting object follows a change of output.
std::string_view currentDeviceProfileKey() {
    return deviceProfileKey(OVOrvoDeviceProfile::sharedDeviceProfile().deviceProfile());
}

// The size test comes first, so "1" is rejected before its missing second character is looked at;
// "17" fails the range.
bool isSurroundChannelKey(std::string_view key) {
    return key.size() == 2 && key[0] == '1' && key[1] >= '0' && key[1] <= '6';
}

} // namespace

OVEffectsSetting::OVEffectsSetting(std::shared_ptr<store::ManagedObject> setting, bool createDeviceProfileSpecificData)
    : setting_(std::move(setting)), createDeviceProfileSpecificData_(createDeviceProfileSpecificData) {}

bool OVEffectsSetting::state() const {
    return setting_->value("state").boolValue();
}

std::optional<fnd::Array> OVEffectsSetting::getExclusiveEffects() const {
    fnd::Value effects = setting_->value("exclusiveEffects");
    if (const fnd::Array* list = effects.asArray()) {
        return *list;
    }
    return std::nullopt;
}

fnd::Value OVEffectsSetting::settingValueForKey(std::string_view key) const {
    const fnd::Value values = setting_->value("valuesDict");
    if (!values.isDictionary()) {
        return fnd::Value(int64_t{0});
    }
    if (const fnd::Value* own = values[currentDeviceProfileKey()].find(key)) {
        return *own;
    }
    if (const fnd::Value* common = values.find(key)) {
        return *common;
    }
    // The same key can mean something else in other effects, so the identifier must match too:
    // "13" gives 1 for surround and 0 elsewhere.
    const bool surroundChannel =
        setting_->value("identifier").stringValue() == oveffects::kSurroundSoundIdentifier && isSurroundChannelKey(key);
    return fnd::Value(int64_t{surroundChannel ? 1 : 0});
}

std::optional<fnd::Value> OVEffectsSetting::settingValueForKey(std::string_view key,
                                                               std::string_view deviceProfileKey) const {
    const fnd::Value values = setting_->value("valuesDict");
    if (!values.isDictionary()) {
        return fnd::Value(int64_t{0});
    }
    if (const fnd::Value* own = values[deviceProfileKey].find(key)) {
        return *own;
    }
    return std::nullopt;
}

void OVEffectsSetting::setSettingValue(fnd::Value value, std::string_view key) {
    setSettingValueForDeviceProfile(std::move(value), key, currentDeviceProfileKey());
}

void OVEffectsSetting::setSettingValueForDeviceProfile(fnd::Value value, std::string_view key,
                                                       std::string_view deviceProfileKey) {
    fnd::Value values = setting_->value("valuesDict");
    if (!values.isDictionary()) {
        return;
    }
    // An existing sub-map takes the write whatever the creation flag says; otherwise the shared
    // entry would change while reads still found the old sub-map value.
    const fnd::Value* subMap = values.find(deviceProfileKey);
    if (subMap && subMap->isDictionary()) {
        fnd::Value own = *subMap;
        own.set(key, std::move(value));
        values.set(deviceProfileKey, std::move(own));
    } else if (createDeviceProfileSpecificData_) {
        fnd::Value own = fnd::Value::dictionary();
        own.set(key, std::move(value));
        values.set(deviceProfileKey, std::move(own));
    } else {
        values.set(key, std::move(value));
    }
    // Without this step the change would stay in the local copy.
    setting_->setValue("valuesDict", std::move(values));
}
