#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class OVEQPreset;
class OVPresetStore;

// Brings a preset file (as OVPresetFileWriter writes it, or one shared by another user) into the store as a user
// preset. Only the documented object is accepted: "PresetName" (a non-empty string), "PresetDisplayName" (a string),
// "PresetDetails" (an object of band gains: keys "0" to "30", numbers) and "PresetType" (a number); other members
// are ignored. Files over 64 KB are refused unread. Gains are held to ±12 dB. The preset keeps "PresetName" (a
// name already taken gets digits appended until free: Rock, Rock1, Rock12), plays the details on every output
// ("CommonPresetValues") and gets a fresh "Custom-" identifier. Anything else shows "Invalid EQ Preset Format".
// Main thread.
class OVPresetFileImporter {
public:
    static constexpr size_t kMaximumFileSize = 64 * 1024;
    static constexpr double kMaximumGain = 12.0;
    static constexpr int kMaximumBandKey = 30;
    // The open panel's question.
    static constexpr const char* kPanelTitle = "Select a JSON file";
    static constexpr const char* kFileType = "json";

    // The file's preset dictionary, checked and with its gains held to the bounds ("PresetName",
    // "PresetDisplayName", "PresetDetails", "PresetType"), or why it is refused. Nothing is stored or shown.
    static fnd::Expected<fnd::Value> readFile(const std::string& path);
    static fnd::Expected<fnd::Value> parse(std::string_view text);

    // Reads and stores the file's preset: the stored preset, or nullptr after the "Invalid EQ Preset Format" alert.
    static std::shared_ptr<OVEQPreset> importFile(const std::string& path, OVPresetStore& store);
    // Asks for one JSON file ("Select a JSON file") and imports it; `done` gets the stored preset, or nullptr when
    // the user cancelled or the file was refused (after its alert). The store is held until the answer.
    static void chooseAndImport(std::shared_ptr<OVPresetStore> store,
                                std::function<void(std::shared_ptr<OVEQPreset>)> done);

    // `name` when no stored preset has it, else with 1, 2, 3 ... appended one after another until free.
    static std::string freeName(const std::string& name, const std::function<bool(const std::string&)>& taken);
};
