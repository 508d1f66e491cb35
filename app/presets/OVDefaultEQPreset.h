#pragma once

#include "app/presets/OVStoredEQPreset.h"

// A stored factory, computer, game or imported preset. Its name is also the key of its translated display name.
class OVDefaultEQPreset : public OVStoredEQPreset {
public:
    using OVStoredEQPreset::OVStoredEQPreset;

    // The stored type; factory for a value outside the enumeration.
    OVEQPresetType presetType() const override;
    fnd::Value presetSaveInfo() const override;
    // Puts back the gains the first replacement of the edited key kept, and forgets them. Saves either way.
    void resetToOriginal();
};
