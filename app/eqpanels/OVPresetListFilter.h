#pragma once

#include <cstdint>

// Which presets the preset outline lists; the raw value is what "ActiveEQPresetTab" stores.
enum class OVPresetListFilter : int {
    all = 0,
    // The user's presets only, under one header too low to be seen.
    user = 1,
    favorites = 2,
};

// A stored tab outside 0–2 (an older or hand-edited file) shows everything rather than nothing.
inline OVPresetListFilter presetListFilterFromRawValue(int64_t raw) {
    return raw == 1 ? OVPresetListFilter::user : raw == 2 ? OVPresetListFilter::favorites : OVPresetListFilter::all;
}
