/*
 * Keeps a preset as one dictionary in memory and edits its gains there. Both gain setters take a
 * copy of the gain list, change the entry that entryKey picks and put the list back. That entry is
 * the one gainlist() plays, so an edit affects the current output.
 */
#include "app/presets/OVEQCustomEditPreset.h"

#include "app/presets/OVPresetsConstants.h"
#include "platform/security/Random.h"

using namespace OVPresetsConstants;

std::string OVEQCustomEditPreset::newIdentifier() {
    return kCustomIdentifierPrefix + sec::Random::uuidString();
}

OVEQCustomEditPreset OVEQCustomEditPreset::fromImportedInfo(const fnd::Value& imported) {
    return OVEQCustomEditPreset(
        fnd::Value{{kPresetIdentifierKey, newIdentifier()},
                   {kPresetNameKey, imported[kPresetNameKey]},
                   {kPresetGainListKey, fnd::Value{{kCommonPresetValuesKey, imported[kPresetDetailsKey]}}}});
}

OVEQCustomEditPreset OVEQCustomEditPreset::copyOfPreset(const OVEQPreset& preset, const std::string& name) {
    // The favorite state is not copied, so the copy of a favorite starts as no favorite.
    return OVEQCustomEditPreset(fnd::Value{{kPresetIdentifierKey, newIdentifier()},
                                           {kPresetNameKey, name},
                                           {kPresetGainListKey, preset.presetGainlist()}});
}

bool OVEQCustomEditPreset::isfavorite() const {
    const fnd::Value& favorite = presetInfo_[kPresetFavoriteStateKey];
    // A missing or non-boolean state counts as not favorite.
    return favorite.isBool() && favorite.boolValue();
}

void OVEQCustomEditPreset::setIsfavorite(bool favorite) {
    presetInfo_.set(kPresetFavoriteStateKey, favorite);
}

std::string OVEQCustomEditPreset::presetIdentifier() const {
    return presetInfo_[kPresetIdentifierKey].stringValue();
}

std::string OVEQCustomEditPreset::presetName() const {
    return presetInfo_[kPresetNameKey].stringValue();
}

fnd::Value OVEQCustomEditPreset::presetGainlist() const {
    const fnd::Value& gains = presetInfo_[kPresetGainListKey];
    return gains.isDictionary() ? gains : fnd::Value::dictionary();
}

fnd::Value OVEQCustomEditPreset::presetSaveInfo() const {
    return fnd::Value{{kPresetNameKey, presetName()},
                      {kPresetDisplayNameKey, presetName()},
                      {kPresetDetailsKey, gainlist()},
                      {kPresetIdentifierKey, presetIdentifier()},
                      {kPresetTypeKey, static_cast<int64_t>(OVEQPresetType::editing)}};
}

// With entries for "headphone" and the common key, the headphone output gets "headphone" and an
// external speaker gets the common key. The common key is returned even when the list lacks it,
// which lets setGainlist create that entry in an empty list.
std::string OVEQCustomEditPreset::entryKey(const fnd::Value& gainList) const {
    const std::string device = currentDeviceKey();
    return gainList.contains(device) ? device : std::string(kCommonPresetValuesKey);
}

void OVEQCustomEditPreset::setGainlist(const fnd::Value& bandGains) {
    fnd::Value gains = presetGainlist();
    gains.set(entryKey(gains), bandGains);
    presetInfo_.set(kPresetGainListKey, gains);
}

void OVEQCustomEditPreset::setBandGain(const std::string& bandKey, float gain) {
    fnd::Value gains = presetGainlist();
    const std::string key = entryKey(gains);
    fnd::Value bands = gains[key];
    // Leaves before anything is written, so that setting one band cannot create an entry holding
    // that band alone.
    if (!bands.isDictionary()) {
        return;
    }
    bands.set(bandKey, gain);
    gains.set(key, bands);
    presetInfo_.set(kPresetGainListKey, gains);
}
