#pragma once

#include "app/presets/OVEQPresetType.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>

// Every equalizer preset the product shows, applies, exports or sends to the phone. A gain list maps the output
// kinds ("internalSpeaker" ... "usbSpeaker") and "CommonPresetValues" to band dictionaries (band key to decibels);
// a preset plays the entry of the current output kind, else the common one. Main thread only.
class OVEQPreset {
public:
    virtual ~OVEQPreset() = default;

    // The current output kind of the process; presets cannot change it.
    int64_t deviceProfile() const;
    void setDeviceProfile(int64_t) {}

    virtual bool isfavorite() const = 0;
    virtual void setIsfavorite(bool favorite) = 0;
    virtual std::string presetIdentifier() const = 0;
    virtual std::string presetName() const = 0;
    virtual OVEQPresetType presetType() const = 0;
    // The band dictionary the current output kind plays; empty when there is none.
    fnd::Value gainlist() const;
    // The whole gain list; empty when there is none.
    virtual fnd::Value presetGainlist() const = 0;
    // Replaces the gains of the current output kind.
    virtual void replaceWithPresetInfo(const fnd::Value& bandGains) = 0;
    // The dictionary in which the preset travels: "PresetName", "PresetDisplayName", "PresetDetails" (the gains the
    // current output kind plays), "PresetIdentifier", "PresetType". Built anew on every call.
    virtual fnd::Value presetSaveInfo() const = 0;

    // The gain-list key of the current output kind.
    static std::string currentDeviceKey();
    // The band dictionary a gain list gives the current output kind: its own entry, else the common one; empty
    // when that is missing or not a dictionary.
    static fnd::Value bandsForCurrentDevice(const fnd::Value& gainList);
};
