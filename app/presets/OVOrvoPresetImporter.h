#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads the equalizer presets of the product's earlier edition from its profile file (a keyed archive in the
// user's Music folder), or from the same key in the standard user defaults when the file yields nothing. It only
// reads; the caller decides what becomes of the presets. Main thread only.
//
// The file comes from the user's folder, so it is read as untrusted input: plain property-list values only (an
// archive naming any other class is refused), at most kMaximumFileSize bytes, nested at most kMaximumDepth levels
// and unfolding into at most kMaximumValueCount values. A file that breaks any of these reads as no file.
class OVOrvoPresetImporter {
public:
    static constexpr const char* kProfilesInfoKey = "ProfilesInfo";
    static constexpr const char* kLiveStreamProfilesKey = "LiveStreamProfiles";
    static constexpr const char* kEqualizerUnitKey = "EqualizerUnit";
    static constexpr const char* kPresetTypeKey = "PresetType";
    static constexpr size_t kMaximumFileSize = 1024 * 1024;
    static constexpr int kMaximumDepth = 32;
    static constexpr size_t kMaximumValueCount = 100000;

    // Which presets importPresetsWithType answers.
    enum PresetKind : int64_t { kDefaultPresets = 0, kCustomPresets = 1, kAllPresets = 2 };

    // Nothing is read yet.
    explicit OVOrvoPresetImporter(std::string path);

    const std::string& filePath() const { return filePath_; }

    // The last stored profile's presets: 0 those that came with the earlier edition, 1 those the user made, 2 the
    // whole list as stored (none when there is no list); none for any other type.
    std::optional<fnd::Array> importPresetsWithType(int64_t type) const;

    // The entries whose "PresetType" reads as 0 (an entry without one counts as 0), or as 1, in list order.
    static fnd::Array createDefaultPresetsList(const fnd::Array& presets);
    static fnd::Array createCustomPresetsList(const fnd::Array& presets);

    // The archive's root at the path; when the path yields none, a dictionary of the given keys that the standard
    // user defaults hold.
    static fnd::Value persistentValuesForKeys(const std::vector<std::string>& keys, const std::string& path);
    static fnd::Value persistentProfileValuesFromPath(const std::string& path);

    // The root of the archive at the path, or none when the file is missing, too large, not a keyed archive of
    // plain values or beyond the bounds above.
    static std::optional<fnd::Value> readArchive(const std::string& path);

private:
    std::string filePath_;
};
