/*
 * Reads the user's presets from the earlier edition's profile file, limits their gains, stores
 * them and reports the result to the phone. An import takes each preset in turn: its original
 * gains are checked for range, a limited copy becomes an edit preset, and that is inserted into
 * the store and remembered in the generator. The remembered list is what the phone receives, so
 * sending comes last, after the clip notice.
 */
#include "app/effects/OVOrvo3DPresetGenerator.h"

#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVMacPacketGenerator.h"
#include "app/presets/OVEQCustomEditPreset.h"
#include "app/presets/OVEQThresholdValues.h"
#include "app/presets/OVOrvoPresetImporter.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/store/ManagedObjectContext.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

// Text is read by strtod, which stops at the first character that does not fit: "-13.5" gives
// -13.5, and text without a leading number gives 0.
double gainOf(const fnd::Value& value) {
    if (value.isNumber()) {
        return value.doubleValue();
    }
    if (const std::string* text = value.asString()) {
        return std::strtod(text->c_str(), nullptr);
    }
    return 0.0;
}

// Limits first and narrows to float afterwards, so 14.0 becomes 12.0f and "-13.5" becomes -12.0f.
fnd::Value clamped(const fnd::Value& value) {
    return fnd::Value(static_cast<float>(
        std::clamp(gainOf(value), OVEQThresholdValues::minGainValue, OVEQThresholdValues::maxGainValue)));
}

// Gains come as a dictionary by band or as a plain list; for other kinds of value nothing is
// visited.
void forEachGain(const fnd::Value& gains, const std::function<void(const fnd::Value&)>& visit) {
    if (const fnd::Dictionary* bands = gains.asDictionary()) {
        for (const auto& [key, value] : *bands) {
            visit(value);
        }
    } else if (const fnd::Array* list = gains.asArray()) {
        for (const fnd::Value& value : *list) {
            visit(value);
        }
    }
}

} // namespace

std::string OVOrvo3DPresetGenerator::earlierEditionPresetPath() {
    return fnd::Paths::home() + "/Music/" + kSavedAudioFolderName + "/" + kOrvoProfileFileName;
}

bool OVOrvo3DPresetGenerator::hasEarlierEditionPresets() const {
    const std::string path = earlierEditionPresetPath();
    if (!fnd::FileSystem::exists(path)) {
        return false;
    }
    const auto presets = OVOrvoPresetImporter(path).importPresetsWithType(OVOrvoPresetImporter::kCustomPresets);
    // A file that yields no list counts the same as one without user presets.
    return presets && !presets->empty();
}

void OVOrvo3DPresetGenerator::importEarlierEditionPresets() {
    const auto list = OVOrvoPresetImporter(earlierEditionPresetPath())
                          .importPresetsWithType(OVOrvoPresetImporter::kCustomPresets)
                          .value_or(fnd::Array{});
    const auto settingsStore = OVEffectsEnvironment::currentSettingsStore();
    const auto presets = settingsStore ? settingsStore->presetStore() : nullptr;
    if (list.empty() || !presets) {
        // The phone is answered even when there is nothing to import; from a new generator it then
        // gets an empty list.
        sendImportedPresetsToRemote();
        return;
    }
    bool outOfRange = false;
    for (const fnd::Value& element : list) {
        // Must look at the element's original gains, because the copy limited below no longer
        // shows that anything was out of range.
        forEachGain(element["PresetDetails"], [&](const fnd::Value& value) { isGainOutOfRange(value, outOfRange); });
        fnd::Value bounded = element;
        bounded.set("PresetDetails", clampedGains(element["PresetDetails"]));
        auto edit = std::make_shared<OVEQCustomEditPreset>(OVEQCustomEditPreset::fromImportedInfo(bounded));
        // Collected again for each preset, so that the names reflect the store after the previous
        // insertion.
        std::vector<std::string> names;
        for (const auto& preset : presets->customPresets()) {
            names.push_back(preset->presetName());
        }
        // Waiting matters: the block refers to the local names and edit, and edit is moved away
        // right after it.
        presets->managedObjectContext()->performBlockAndWait(
            [&] { presets->insertImportedPreset(edit->presetName(), names, *edit); });
        importedPresets_.push_back(std::move(edit));
    }
    if (outOfRange) {
        OVEffectsEnvironment::runShowGainClipAlert();
    }
    sendImportedPresetsToRemote();
}

void OVOrvo3DPresetGenerator::sendImportedPresetsToRemote() const {
    if (!OVEffectsEnvironment::remoteConnectionIsActive()) {
        return;
    }
    fnd::Array list;
    for (const auto& preset : importedPresets_) {
        list.push_back(preset->presetSaveInfo());
    }
    if (auto packet = OVMacPacketGenerator::packetForNotifyingPresetListChange(fnd::Value{{"PresetList", list}})) {
        OVEffectsEnvironment::sendPacketToRemote(*packet);
    }
}

void OVOrvo3DPresetGenerator::isGainOutOfRange(const fnd::Value& value, bool& outOfRange) {
    // Narrowed to float before comparing, as the stored gain is: 12.0000001 rounds to 12.0f and
    // raises no notice.
    const double gain = value.isNumber() || value.isString() ? static_cast<float>(gainOf(value)) : 0.0;
    if (gain > OVEQThresholdValues::maxGainValue || gain < OVEQThresholdValues::minGainValue) {
        // The flag is never lowered, so one variable can gather the result over many gains,
        // provided it starts as false.
        outOfRange = true;
    }
}

fnd::Value OVOrvo3DPresetGenerator::clampedGains(const fnd::Value& gains) {
    if (const fnd::Dictionary* bands = gains.asDictionary()) {
        fnd::Dictionary result;
        for (const auto& [key, value] : *bands) {
            result.emplace(key, clamped(value));
        }
        return fnd::Value(std::move(result));
    }
    if (const fnd::Array* list = gains.asArray()) {
        fnd::Array result;
        for (const fnd::Value& value : *list) {
            result.push_back(clamped(value));
        }
        return fnd::Value(std::move(result));
    }
    // Gains that are neither dictionary nor list pass through unchanged.
    return gains;
}
