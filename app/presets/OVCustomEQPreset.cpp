/*
 * Builds a user preset's travelling dictionary, with the untranslated name as display name.
 */
#include "app/presets/OVCustomEQPreset.h"

fnd::Value OVCustomEQPreset::presetSaveInfo() const {
    return saveInfo(presetName());
}
