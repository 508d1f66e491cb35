#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <string>
#include <string_view>

class OVEQPreset;

// Writes a preset as its own JSON file for the user to keep or share: the preset's travel dictionary
// (presetSaveInfo: "PresetName", "PresetDisplayName", "PresetDetails", "PresetIdentifier", "PresetType"),
// pretty-printed UTF-8, named after the preset. The file never lands outside the folder (the name is made safe)
// and never replaces one already there ("Rock.json", then "Rock (2).json", ...); it appears whole or not at all.
// Main thread.
class OVPresetFileWriter {
public:
    static constexpr const char* kFileExtension = "json";
    // How many "Name (n).json" are tried before the write gives up.
    static constexpr int kMaximumNameTries = 1000;

    // Writes the preset into `folder` (empty: the user's desktop folder, fnd::Paths::desktop(), made when
    // missing) and answers the path written, or the error to show the user (ovShowAlertWithError).
    static fnd::Expected<std::string> write(const OVEQPreset& preset, const std::string& folder = {});
    // The same for a travel dictionary already built; the file is named after its "PresetName".
    static fnd::Expected<std::string> writeInfo(const fnd::Value& saveInfo, const std::string& folder = {});

    // The preset's name as a file name (without extension): path separators, control characters and ".." become
    // "_", leading dots are dropped, long names are cut at 200 bytes on a character boundary; an empty result is
    // "Preset".
    static std::string safeFileName(std::string_view presetName);
};
