/*
 * Turns the profile data of an earlier edition into lists of equalizer presets.
 * importPresetsWithType drives the whole path: it gets a bounded root from the archive or, failing
 * that, from the user defaults, walks down to the last profile's list and filters it by type.
 * Nothing is kept between calls, so a later import sees a file or default that has changed since.
 */
#include "app/presets/OVOrvoPresetImporter.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <utility>

namespace {

constexpr const char* kLogComponent = "OVOrvoPresetImporter";

// Walks the decoded tree once; false as soon as it nests or unfolds beyond the bounds.
bool staysWithinBounds(const fnd::Value& value, int depth, size_t& count) {
    // The root has depth 0, so depth 32 still passes and 33 is refused. The count is one total for
    // the whole walk, and the 100000th value is still accepted.
    if (depth > OVOrvoPresetImporter::kMaximumDepth || ++count > OVOrvoPresetImporter::kMaximumValueCount) {
        return false;
    }
    if (const fnd::Array* list = value.asArray()) {
        for (const fnd::Value& element : *list) {
            if (!staysWithinBounds(element, depth + 1, count)) {
                return false;
            }
        }
    } else if (const fnd::Dictionary* dictionary = value.asDictionary()) {
        // Keys add nothing to the count: a dictionary of three plain values counts as four.
        for (const auto& [key, element] : *dictionary) {
            if (!staysWithinBounds(element, depth + 1, count)) {
                return false;
            }
        }
    }
    return true;
}

bool staysWithinBounds(const fnd::Value& value) {
    size_t count = 0;
    return staysWithinBounds(value, 0, count);
}

fnd::Array presetsOfType(const fnd::Array& presets, int64_t type) {
    fnd::Array chosen;
    for (const fnd::Value& preset : presets) {
        // intValue converts text as well, so a type stored as "1" is a custom preset, while a type
        // of 7 ends up in neither list.
        if (preset[OVOrvoPresetImporter::kPresetTypeKey].intValue(0) == type) {
            chosen.push_back(preset);
        }
    }
    return chosen;
}

} // namespace

OVOrvoPresetImporter::OVOrvoPresetImporter(std::string path) : filePath_(std::move(path)) {}

std::optional<fnd::Value> OVOrvoPresetImporter::readArchive(const std::string& path) {
    // Not followed through a link, never a device or a FIFO, and never read past the bound.
    fnd::Expected<fnd::Data> data = fnd::FileSystem::readPlacedFile(path, kMaximumFileSize);
    if (!data) {
        return std::nullopt;
    }
    fnd::Expected<fnd::Value> root = fnd::KeyedArchive::unarchivedValue(*data);
    if (!root) {
        fnd::Log::info(kLogComponent,
                       "the earlier edition's profile file is not readable: " + root.error().localizedDescription());
        return std::nullopt;
    }
    // A null root counts as nothing too, which sends persistentValuesForKeys on to the defaults.
    if (root->isNull() || !staysWithinBounds(*root)) {
        return std::nullopt;
    }
    return std::move(*root);
}

fnd::Value OVOrvoPresetImporter::persistentValuesForKeys(const std::vector<std::string>& keys,
                                                         const std::string& path) {
    // A readable archive wins outright, even if it lacks the wanted keys; the two sources are not
    // merged.
    if (std::optional<fnd::Value> root = readArchive(path)) {
        return std::move(*root);
    }
    fnd::Value values = fnd::Value::dictionary();
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    for (const std::string& key : keys) {
        fnd::Value value = defaults->object(key);
        // The defaults are ours, but an earlier edition wrote them: the same bounds hold.
        if (!value.isNull() && staysWithinBounds(value)) {
            values.set(key, std::move(value));
        }
    }
    return values;
}

fnd::Value OVOrvoPresetImporter::persistentProfileValuesFromPath(const std::string& path) {
    return persistentValuesForKeys({kProfilesInfoKey}, path);
}

fnd::Array OVOrvoPresetImporter::createDefaultPresetsList(const fnd::Array& presets) {
    return presetsOfType(presets, kDefaultPresets);
}

fnd::Array OVOrvoPresetImporter::createCustomPresetsList(const fnd::Array& presets) {
    return presetsOfType(presets, kCustomPresets);
}

std::optional<fnd::Array> OVOrvoPresetImporter::importPresetsWithType(int64_t type) const {
    // An unknown type is refused before any file is read.
    if (type != kDefaultPresets && type != kCustomPresets && type != kAllPresets) {
        return std::nullopt;
    }
    // Kept in a local because the pointers below reach into it until the answer is copied out.
    const fnd::Value root = persistentProfileValuesFromPath(filePath_);
    const fnd::Value& profilesInfo = root[kProfilesInfoKey];
    // A missing step anywhere in this chain ends in a null pointer, not in an error.
    const fnd::Array* profiles = profilesInfo[kLiveStreamProfilesKey].asArray();
    const fnd::Array* presets = nullptr;
    if (profiles && !profiles->empty()) {
        presets = profiles->back()[kEqualizerUnitKey].asArray();
    }
    // The whole list includes types that the other two kinds leave out. Without a stored list this
    // kind answers nullopt, while the other two answer an empty array.
    if (type == kAllPresets) {
        return presets ? std::optional<fnd::Array>(*presets) : std::nullopt;
    }
    const fnd::Array none;
    return type == kDefaultPresets ? createDefaultPresetsList(presets ? *presets : none)
                                   : createCustomPresetsList(presets ? *presets : none);
}
