#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <string>
#include <vector>

class OVEQCustomEditPreset;

// Brings the equalizer presets the user made in the product's earlier edition into the preset store as imported
// presets. Gains beyond the equalizer's ±12 dB are brought within it, and the user is told once per import that
// some were. A new generator serves one check or one import; main thread only.
class OVOrvo3DPresetGenerator {
public:
    static constexpr const char* kSavedAudioFolderName = "Orvo 2";
    static constexpr const char* kOrvoProfileFileName = "DefaultProfile.orvoProfile";

    OVOrvo3DPresetGenerator() = default;

    // "<home>/Music/Orvo 2/DefaultProfile.orvoProfile".
    static std::string earlierEditionPresetPath();
    // The file exists and holds at least one preset the user made.
    bool hasEarlierEditionPresets() const;
    // Imports every preset the user made, each under the first free "_n" name when its name is taken, shows the
    // clip notice when any gain was out of range, and tells a connected phone the imported list.
    void importEarlierEditionPresets();
    // {"PresetList": [travel dictionaries of the imported presets]} to a connected phone.
    void sendImportedPresetsToRemote() const;

    const std::vector<std::shared_ptr<OVEQCustomEditPreset>>& importedPresets() const { return importedPresets_; }

    // Raises the flag when the value (a number or numeric text; anything else reads 0) lies beyond ±12 dB. A bound
    // is in range.
    static void isGainOutOfRange(const fnd::Value& value, bool& outOfRange);
    // The gains (a band dictionary or list) with every value brought within ±12 dB as a single-precision number.
    static fnd::Value clampedGains(const fnd::Value& gains);

private:
    std::vector<std::shared_ptr<OVEQCustomEditPreset>> importedPresets_;
};
