#pragma once

#include "app/presets/OVStoredEQPreset.h"

// A stored user preset; the store's lists of imported presets show those this way too.
class OVCustomEQPreset : public OVStoredEQPreset {
public:
    using OVStoredEQPreset::OVStoredEQPreset;

    // Always user, whatever the record holds: the lists that show imported presets as user ones rely on it.
    OVEQPresetType presetType() const override { return OVEQPresetType::user; }
    // Reports the stored type, so a preset keeps one type whichever list it was taken from.
    fnd::Value presetSaveInfo() const override;
};
