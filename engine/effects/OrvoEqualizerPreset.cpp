/*
 * Takes a preset's name and band gains from one table entry.
 */
#include "engine/effects/OrvoEqualizerPreset.h"

OrvoEqualizerPreset::OrvoEqualizerPreset(const fnd::Value& info)
    : presetName_(info["PresetName"].stringValue()), gainList_(info["PresetDetails"]) {}
