/*
 * Reads an equalizer preset's fields from its stored record and writes changes back. Each setter
 * changes the record and then asks the settings store to save. Gains are kept as a dictionary of
 * lists per device key, and replacing one list first puts the previous one into a history under
 * the same key.
 */
#include "app/presets/OVStoredEQPreset.h"

#include "app/presets/OVPresetsConstants.h"
#include "platform/store/ManagedObject.h"

#include <utility>

using namespace OVPresetsConstants;

OVStoredEQPreset::OVStoredEQPreset(std::shared_ptr<store::ManagedObject> record,
                                   std::weak_ptr<OVSettingsStoreDelegate> delegate)
    : record_(std::move(record)), delegate_(std::move(delegate)) {}

bool OVStoredEQPreset::isfavorite() const {
    return record_->value(kIsFavorite).boolValue();
}

void OVStoredEQPreset::setIsfavorite(bool favorite) {
    record_->setValue(kIsFavorite, favorite);
    save();
}

std::string OVStoredEQPreset::presetIdentifier() const {
    return record_->value(kIdentifier).stringValue();
}

std::string OVStoredEQPreset::presetName() const {
    return record_->value(kName).stringValue();
}

fnd::Value OVStoredEQPreset::presetGainlist() const {
    return storedDictionary(kGainList);
}

std::optional<OVEQPresetType> OVStoredEQPreset::recordType() const {
    const fnd::Value type = record_->value(kType);
    return type.isNumber() ? presetTypeFromRawValue(type.intValue()) : std::nullopt;
}

// A missing or foreign value becomes an empty dictionary, so callers can index it and set keys
// without checking.
fnd::Value OVStoredEQPreset::storedDictionary(const char* attribute) const {
    fnd::Value value = record_->value(attribute);
    return value.isDictionary() ? value : fnd::Value::dictionary();
}

std::string OVStoredEQPreset::editedKey() const {
    return gainlist().size() > 0 ? currentDeviceKey() : std::string(kCommonPresetValuesKey);
}

// The key is fixed first, because storing new gains can change what gainlist() returns and so
// which key would be chosen.
void OVStoredEQPreset::replaceWithPresetInfo(const fnd::Value& bandGains) {
    const std::string key = editedKey();
    fnd::Value history = storedDictionary(kHistory);
    const fnd::Value& kept = history[key];
    // Only the first list is kept: going from A to B to C leaves A in the history. An empty entry
    // counts as not kept and is written anew.
    if (!kept.isDictionary() || kept.size() == 0) {
        history.set(key, gainlist());
        record_->setValue(kHistory, history);
    }
    fnd::Value gains = presetGainlist();
    gains.set(key, bandGains);
    record_->setValue(kGainList, gains);
    save();
}

void OVStoredEQPreset::save() const {
    if (auto delegate = delegate_.lock()) {
        delegate->save();
    }
}

fnd::Value OVStoredEQPreset::saveInfo(const fnd::Value& displayName) const {
    const std::optional<OVEQPresetType> type = recordType();
    // A stored type outside the enumeration falls back to the type this view reports.
    return fnd::Value{{kPresetNameKey, presetName()},
                      {kPresetDisplayNameKey, displayName},
                      {kPresetDetailsKey, gainlist()},
                      {kPresetIdentifierKey, presetIdentifier()},
                      {kPresetTypeKey, static_cast<int64_t>(type ? *type : presetType())}};
}
