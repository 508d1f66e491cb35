#pragma once

#include "app/presets/OVEQPreset.h"

// A preset that lives only in memory: the copy the user edits, or an imported preset before it is stored. Its
// dictionary holds "PresetIdentifier", "PresetName", "PresetGainList" and, optionally, "PresetFavoriteState".
// Nothing is saved until the store inserts it.
class OVEQCustomEditPreset : public OVEQPreset {
public:
    explicit OVEQCustomEditPreset(fnd::Value presetInfo) : presetInfo_(std::move(presetInfo)) {}

    // From an imported preset ("PresetName", "PresetDetails"): its gains become the common entry, so it sounds the
    // same on every output. A fresh identifier on every call.
    static OVEQCustomEditPreset fromImportedInfo(const fnd::Value& imported);
    // A copy of the preset's whole gain list under a new name and a fresh identifier.
    static OVEQCustomEditPreset copyOfPreset(const OVEQPreset& preset, const std::string& name);
    // "Custom-" and a process-wide unique string, different on every call.
    static std::string newIdentifier();

    const fnd::Value& presetInfo() const { return presetInfo_; }

    bool isfavorite() const override;
    void setIsfavorite(bool favorite) override;
    std::string presetIdentifier() const override;
    std::string presetName() const override;
    OVEQPresetType presetType() const override { return OVEQPresetType::editing; }
    fnd::Value presetGainlist() const override;
    // Edits go through setBandGain and setGainlist.
    void replaceWithPresetInfo(const fnd::Value&) override {}
    fnd::Value presetSaveInfo() const override;

    // Writes the bands under the current output kind's entry when there is one, else under the common one.
    void setGainlist(const fnd::Value& bandGains);
    // Sets one band (single precision) in the entry setGainlist would write; nothing without such an entry.
    void setBandGain(const std::string& bandKey, float gain);

private:
    std::string entryKey(const fnd::Value& gainList) const;

    fnd::Value presetInfo_;
};
