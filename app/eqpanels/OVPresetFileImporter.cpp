/*
 * Turns a JSON preset file into a stored user preset. chooseAndImport opens the panel and hands
 * the first chosen path to importFile, which goes through readFile and parse and touches the store
 * only after both have succeeded. parse builds a new dictionary from four checked members, so
 * nothing else in the file travels further. Refusals come back as errors, and importFile turns
 * them into a log line, an alert and nullptr. The class keeps no state of its own; the store is
 * passed in by the caller.
 */
#include "app/eqpanels/OVPresetFileImporter.h"

#include "app/alerts/OVAlerts.h"
#include "app/presets/OVEQCustomEditPreset.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/ui/OpenPanel.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

constexpr const char* kErrorDomain = "OVPresetFileImporterErrorDomain";
constexpr int64_t kNotAPresetError = 1;
constexpr const char* kNameKey = "PresetName";
constexpr const char* kDisplayNameKey = "PresetDisplayName";
constexpr const char* kDetailsKey = "PresetDetails";
constexpr const char* kTypeKey = "PresetType";

fnd::Error refused(const std::string& why) {
    return fnd::Error::make(kErrorDomain, kNotAPresetError, "Not a preset file: " + why);
}

bool isStrictNumber(const fnd::Value& value) {
    return value.isInteger() || value.isReal();
}

// "0" to "30", written as the writer writes them: digits only, no sign, no leading zero.
bool isBandKey(const std::string& key) {
    // The length check keeps std::stoi in range, since at most two digits reach it. "02" fails
    // here on its leading zero, "31" passes here and fails the bound below, and "0" passes both.
    if (key.empty() || key.size() > 2 || (key.size() == 2 && key[0] == '0') ||
        !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    return std::stoi(key) <= OVPresetFileImporter::kMaximumBandKey;
}

} // namespace

fnd::Expected<fnd::Value> OVPresetFileImporter::parse(std::string_view text) {
    if (text.size() > kMaximumFileSize) {
        return refused("larger than 64 KB");
    }
    fnd::Expected<fnd::Value> parsed = fnd::Json::parse(text);
    if (!parsed) {
        return refused("not JSON");
    }
    const fnd::Value& object = *parsed;
    if (!object.isDictionary()) {
        return refused("not an object");
    }
    // A member that is absent fails its type check below, so presence needs no test of its own.
    const fnd::Value& name = object[kNameKey];
    const fnd::Value& displayName = object[kDisplayNameKey];
    const fnd::Value& details = object[kDetailsKey];
    const fnd::Value& type = object[kTypeKey];
    // A name made only of blanks is refused, but nothing is trimmed: " Rock" keeps its leading
    // space.
    if (!name.isString() || name.stringValue().find_first_not_of(" \t\r\n") == std::string::npos) {
        return refused("\"PresetName\" is not a name");
    }
    if (!displayName.isString()) {
        return refused("\"PresetDisplayName\" is not a string");
    }
    if (!details.isDictionary()) {
        return refused("\"PresetDetails\" is not an object");
    }
    if (!isStrictNumber(type)) {
        return refused("\"PresetType\" is not a number");
    }
    fnd::Value gains = fnd::Value::dictionary();
    // The isDictionary check above makes this dereference valid. One bad entry refuses the whole
    // file, while a gain out of range is only clamped: 20 becomes 12.0 and -30.5 becomes -12.0.
    for (const auto& [band, gain] : *details.asDictionary()) {
        if (!isBandKey(band) || !isStrictNumber(gain)) {
            return refused("\"PresetDetails\" holds \"" + band + "\", which is not a band gain");
        }
        gains.set(band, std::clamp(gain.doubleValue(), -kMaximumGain, kMaximumGain));
    }
    return fnd::Value{{kNameKey, name}, {kDisplayNameKey, displayName}, {kDetailsKey, gains}, {kTypeKey, type}};
}

fnd::Expected<fnd::Value> OVPresetFileImporter::readFile(const std::string& path) {
    // The user chose the file: a link they chose is followed, but only to something that reads like a file.
    char resolved[PATH_MAX];
    // realpath also fails when the path does not exist, so a missing file ends here with its
    // errno.
    if (!::realpath(path.c_str(), resolved)) {
        return fnd::FileSystem::posixError(errno, "Cannot read the preset file", path);
    }
    fnd::Expected<fnd::Data> data = fnd::FileSystem::readPlacedFile(resolved, kMaximumFileSize);
    if (!data) {
        return data.error();
    }
    // The view borrows the bytes held by `data`, which stays alive until parse has returned.
    return parse(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

std::string OVPresetFileImporter::freeName(const std::string& name,
                                           const std::function<bool(const std::string&)>& taken) {
    std::string candidate = name;
    // The digits accumulate, as the equalizer's own "save as" names do: Rock, Rock1, Rock12.
    for (int suffix = 1; taken(candidate); ++suffix) {
        // Each candidate is longer than the one before, so no name is tried twice; the loop ends
        // only when `taken` answers false.
        candidate += std::to_string(suffix);
    }
    return candidate;
}

std::shared_ptr<OVEQPreset> OVPresetFileImporter::importFile(const std::string& path, OVPresetStore& store) {
    fnd::Expected<fnd::Value> info = readFile(path);
    if (!info) {
        fnd::Log::info("eqpanels", "preset import refused: " + info.error().localizedDescription());
        OVAlerts::showInvalidPresetFormatAlert();
        return nullptr;
    }
    const std::string name = freeName((*info)[kNameKey].stringValue(), [&](const std::string& candidate) {
        return store.presetRecordNamed(candidate) != nullptr;
    });
    // The dictionary still carries the name from the file; the free name is passed to the store
    // beside it.
    const OVEQCustomEditPreset preset = OVEQCustomEditPreset::fromImportedInfo(*info);
    store.insertUserPreset(name, preset);
    // Looking the preset up by its new identifier gives the caller the store's object and shows
    // whether the insert took effect.
    std::shared_ptr<OVEQPreset> stored = store.presetWithIdentifier(preset.presetIdentifier());
    if (!stored) {
        OVAlerts::showInvalidPresetFormatAlert();
    }
    return stored;
}

void OVPresetFileImporter::chooseAndImport(std::shared_ptr<OVPresetStore> store,
                                           std::function<void(std::shared_ptr<OVEQPreset>)> done) {
    auto panel = ui::OpenPanel::openPanel();
    panel->setTitle(OVAlerts::localized(kPanelTitle));
    panel->setAllowedFileTypes({kFileType});
    panel->setAllowsMultipleSelection(false);
    // The handler holds the panel weakly, so that a panel keeping its handler does not keep itself
    // alive. If the panel is gone by then, nothing is imported and `done` still gets nullptr.
    std::weak_ptr<ui::OpenPanel> weak = panel;
    panel->beginWithCompletionHandler([weak, store = std::move(store), done = std::move(done)](int response) {
        std::shared_ptr<ui::OpenPanel> answered = weak.lock();
        std::shared_ptr<OVEQPreset> imported;
        if (response == ui::OpenPanel::kResponseOK && answered && !answered->paths().empty() && store) {
            imported = importFile(answered->paths().front(), *store);
        }
        if (done) {
            done(imported);
        }
    });
}
