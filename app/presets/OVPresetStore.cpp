/*
 * Stores equalizer presets as records of a managed object context and hands them out as raw
 * records or wrapped preset objects. Reads use two levels of cache: keptRecords_ holds fetched
 * records by type and favourite flag, and keptLists_ holds wrapped lists built from them. Changes
 * made through the store or through a wrapper's relay drop both. A raw record can be changed
 * without the relay, so handing one out sets recordsHandedOut_, and the next keptList call starts
 * afresh. Installation compares the supplied presets with the stored records and replaces those
 * whose version or name differs.
 */
#include "app/presets/OVPresetStore.h"

#include "app/core/OVDataStore.h"
#include "app/devices/OVDeviceDetecter.h"
#include "app/devices/OVMacDevice.h"
#include "app/devices/OVSupportedMacsList.h"
#include "app/presets/OVCustomEQPreset.h"
#include "app/presets/OVDefaultEQPreset.h"
#include "app/presets/OVEQCustomEditPreset.h"
#include "app/presets/OVPresetChangeRelay.h"
#include "app/presets/OVPresetsConstants.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/foundation/Log.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <utility>

using namespace OVPresetsConstants;

namespace {

constexpr const char* kLogComponent = "OVPresetStore";
constexpr const char* kFetchFailedText = "Failed to fetch Presets: ";
constexpr const char* kImportedNameSeparator = "_";

// The environment's function, when set, answers in place of the real main screen. Without any
// scale, installMacModelPresets leaves its key as it is, just as for a scale of 1.
std::optional<double> mainScreenScale() {
    if (auto source = OVPresetsEnvironment::current().mainScreenBackingScaleFactor) {
        return source();
    }
    if (std::optional<ui::Screen> screen = ui::Screen::mainScreen()) {
        return screen->backingScaleFactor();
    }
    return std::nullopt;
}

// Anything but a string becomes null, so a number given as a preset's name is stored as no name.
fnd::Value textOrNothing(const fnd::Value& value) {
    return value.isString() ? value : fnd::Value();
}

int64_t rawType(OVEQPresetType type) {
    return static_cast<int64_t>(type);
}

// A built-in identifier that passed to another preset, and where the earlier preset lives now.
struct MovedPreset {
    const char* identifier;
    const char* formerName;
    const char* newName;
    const char* movedTo;
};
// When a stored "Preset_08" named "Hip-Hop" gives way to one named "Movie", equalizer settings
// that chose "Preset_08" are pointed to "Preset_17".
constexpr MovedPreset kMovedPresets[] = {{"Preset_08", "Hip-Hop", "Movie", "Preset_17"}};

// The identifier is the same before and after the move, so it takes both names to tell which
// preset it stood for.
const MovedPreset* movedPreset(std::string_view identifier, const fnd::Value& storedName, const fnd::Value& newName) {
    for (const MovedPreset& moved : kMovedPresets) {
        if (identifier == moved.identifier && storedName == fnd::Value(moved.formerName) &&
            newName == fnd::Value(moved.newName)) {
            return &moved;
        }
    }
    return nullptr;
}

// The key of the equalizer's values that names its preset.
constexpr const char* kEqualizerPresetKey = "0";

} // namespace

// The relay is built from the member delegate_, because the parameter has been moved from by then;
// the class must therefore declare delegate_ before relay_. A null data store is replaced by a new
// one.
OVPresetStore::OVPresetStore(std::shared_ptr<store::ManagedObjectContext> context,
                             std::weak_ptr<OVSettingsStoreDelegate> delegate, std::shared_ptr<OVDataStore> dataStore)
    : context_(std::move(context)), delegate_(std::move(delegate)),
      dataStore_(dataStore ? std::move(dataStore) : std::make_shared<OVDataStore>()),
      relay_(std::make_shared<OVPresetChangeRelay>(delegate_, [this] { forgetKeptLists(); })) {}

OVPresetStore::~OVPresetStore() = default;

// A list that a caller already holds stays alive and unchanged; the maps merely let go of it.
void OVPresetStore::forgetKeptLists() {
    keptLists_.clear();
    // Held one change longer: the context hands out the record objects it still has as they are, so the next fetch
    // decodes only the records that are new to it.
    if (!keptRecords_.empty()) {
        // Reached only with something to retire. dropRecord followed by save() runs this function
        // twice, and without the check the second run would replace the retired records with an
        // empty map.
        retiredRecords_ = std::move(keptRecords_);
        // A moved-from container is left in an unspecified state, so it is emptied explicitly.
        keptRecords_.clear();
    }
}

// Every change the store makes ends here, deferred or not.
void OVPresetStore::save() {
    // Comes before the deferral check, because kept lists are out of date as soon as the context
    // changes, whether or not the change is written now.
    forgetKeptLists();
    if (savesDeferred_) {
        return;
    }
    // If the delegate is gone, the change stays in the context and nothing is written from here.
    if (auto delegate = delegate_.lock()) {
        delegate->save();
    }
}

// Values always go in as arguments, never into the format: identifiers and names come from phones and files.
std::vector<OVPresetStore::Record>
OVPresetStore::fetchPresetRecords(std::string_view predicate, std::vector<fnd::Value> arguments, bool sortedByName) {
    // Stays empty on every failure, so callers cannot tell a failed fetch from one without
    // matches; the reason goes to the log.
    std::vector<Record> records;
    // The block finishes before this call returns, which is what allows it to capture the locals
    // by reference and to move the arguments.
    context_->performBlockAndWait([&] {
        fnd::Expected<store::FetchRequest> request = context_->fetchRequest(OVSettingsStore::kPresetsEntity);
        if (!request) {
            fnd::Log::error(kLogComponent, kFetchFailedText + request.error().localizedDescription());
            return;
        }
        if (fnd::Status status = request->setPredicate(predicate, std::move(arguments)); !status) {
            fnd::Log::error(kLogComponent, kFetchFailedText + status.error().localizedDescription());
            return;
        }
        if (sortedByName) {
            (void)request->setSortDescriptors({store::SortDescriptor(kName)});
        }
        fnd::Expected<store::ManagedObjectContext::ObjectList> result = context_->execute(*request);
        if (!result) {
            fnd::Log::error(kLogComponent, kFetchFailedText + result.error().localizedDescription());
            return;
        }
        records = std::move(*result);
    });
    return records;
}

// If several records match, the last one of an unsorted fetch is taken; if none does, the result
// is null.
OVPresetStore::Record OVPresetStore::lastRecordWhere(std::string_view predicate, std::string_view argument) {
    std::vector<Record> records = fetchPresetRecords(predicate, {fnd::Value(argument)}, false);
    return records.empty() ? nullptr : records.back();
}

// The caller may change the record without the relay noticing, hence the flag. Code inside the
// store calls recordWithIdentifier instead, which leaves the caches in use.
OVPresetStore::Record OVPresetStore::presetRecord(std::string_view identifier) {
    recordsHandedOut_ = true;
    return recordWithIdentifier(identifier);
}

OVPresetStore::Record OVPresetStore::presetRecordNamed(std::string_view name) {
    recordsHandedOut_ = true;
    return recordNamed(name);
}

OVPresetStore::Record OVPresetStore::recordWithIdentifier(std::string_view identifier) {
    return lastRecordWhere("identifier == %@", identifier);
}

OVPresetStore::Record OVPresetStore::recordNamed(std::string_view name) {
    return lastRecordWhere("name == %@", name);
}

std::vector<OVPresetStore::Record> OVPresetStore::recordsOfType(OVEQPresetType type) {
    return keptRecords(type, false);
}

// The vector is a copy, but its records are the ones the cache holds, so this too raises the flag.
std::vector<OVPresetStore::Record> OVPresetStore::favoritePresetRecords(OVEQPresetType type) {
    recordsHandedOut_ = true;
    return keptRecords(type, true);
}

// Fetches on the first request for a pair of type and favourite flag and answers from the map
// after that. The reference points into keptRecords_: use it or copy it before anything that calls
// forgetKeptLists.
const std::vector<OVPresetStore::Record>& OVPresetStore::keptRecords(OVEQPresetType type, bool favourites) {
    const std::pair<int64_t, bool> key{rawType(type), favourites};
    auto kept = keptRecords_.find(key);
    if (kept == keptRecords_.end()) {
        std::vector<Record> records =
            favourites ? fetchPresetRecords("type == %d AND isfavorite == %d", {rawType(type), int64_t{1}}, true)
                       : fetchPresetRecords("type == %d", {rawType(type)}, true);
        kept = keptRecords_.emplace(key, std::move(records)).first;
    }
    return kept->second;
}

// The user type alone gets the custom wrapper here. Imported records, and those without a readable
// type (read as -1), get the default one, whereas the imported lists choose their wrapper by
// listing. A null record gives a null preset.
std::shared_ptr<OVEQPreset> OVPresetStore::presetForRecord(const Record& record) const {
    if (!record) {
        return nullptr;
    }
    if (record->value(kType).intValue(-1) == rawType(OVEQPresetType::user)) {
        return std::make_shared<OVCustomEQPreset>(record, relay_);
    }
    return std::make_shared<OVDefaultEQPreset>(record, relay_);
}

std::shared_ptr<OVEQPreset> OVPresetStore::presetWithIdentifier(std::string_view identifier) {
    return presetForRecord(recordWithIdentifier(identifier));
}

// The wrapper class is the caller's choice and is not checked against the record's type:
// presetsOfType wraps factory records as custom presets too. All wrappers share relay_, so a save
// through any of them drops the kept lists.
template <typename Wrapper> OVPresetStore::PresetList OVPresetStore::wrapped(const std::vector<Record>& records) const {
    PresetList presets;
    presets.reserve(records.size());
    for (const Record& record : records) {
        presets.push_back(std::make_shared<Wrapper>(record, relay_));
    }
    return presets;
}

namespace {

// The first list is taken by value, so a vector kept in keptRecords_ is copied and not extended in
// place.
template <typename T> std::vector<T> joined(std::vector<T> first, const std::vector<T>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace

std::shared_ptr<const OVPresetStore::PresetList> OVPresetStore::keptList(Listing listing) {
    // Raw records given out since the last call may have changed, so both caches are dropped once.
    // Lowering the flag lets the following calls use the cache again.
    if (recordsHandedOut_) {
        recordsHandedOut_ = false;
        forgetKeptLists();
    }
    auto kept = keptLists_.find(listing);
    if (kept == keptLists_.end()) {
        // Building the list also fills keptRecords_, so a later listing that needs the same type
        // does without a fetch: after the factory list, the list of all presets fetches just the
        // user and imported records.
        auto list = std::make_shared<const PresetList>(listed(listing));
        kept = keptLists_.emplace(listing, std::move(list)).first;
    }
    return kept->second;
}

OVPresetStore::PresetList OVPresetStore::listed(Listing listing) {
    using enum OVEQPresetType;
    switch (listing) {
    case Listing::factory:
        // Presets for this computer come before the factory ones, and each group is sorted by name
        // on its own. activePreset falls back to the first entry, so this order decides which
        // preset that is.
        return wrapped<OVDefaultEQPreset>(joined(recordsOfType(systemSpecific), recordsOfType(factory)));
    case Listing::user:
        return wrapped<OVCustomEQPreset>(recordsOfType(user));
    case Listing::imported:
        return wrapped<OVCustomEQPreset>(recordsOfType(imported));
    case Listing::favoriteFactory:
        return wrapped<OVDefaultEQPreset>(joined(keptRecords(systemSpecific, true), keptRecords(factory, true)));
    case Listing::favoriteUser:
        return wrapped<OVCustomEQPreset>(keptRecords(user, true));
    case Listing::favoriteImported:
        return wrapped<OVCustomEQPreset>(keptRecords(imported, true));
    case Listing::all: {
        PresetList presets;
        // The result is grouped by type in this order and sorted by name within a type, not across
        // the whole list.
        for (OVEQPresetType type : {systemSpecific, factory, user, imported}) {
            for (const Record& record : keptRecords(type, false)) {
                presets.push_back(presetForRecord(record));
            }
        }
        return presets;
    }
    }
    return {};
}

// Copies the vector but not the presets: changing the returned list leaves the kept one alone,
// while the preset objects are shared with other callers.
OVPresetStore::PresetList OVPresetStore::factoryPresets() {
    return *keptList(Listing::factory);
}

OVPresetStore::PresetList OVPresetStore::customPresets() {
    return *keptList(Listing::user);
}

OVPresetStore::PresetList OVPresetStore::importedPresets() {
    return *keptList(Listing::imported);
}

// The records come from the cache, but the wrappers are new on every call, so two calls do not
// return the same preset objects.
OVPresetStore::PresetList OVPresetStore::presetsOfType(OVEQPresetType type) {
    return wrapped<OVCustomEQPreset>(keptRecords(type, false));
}

OVPresetStore::PresetList OVPresetStore::allPresets() {
    return *keptList(Listing::all);
}

fnd::Value OVPresetStore::allPresetsInfo() {
    fnd::Value list = fnd::Value::array();
    for (const auto& preset : allPresets()) {
        list.push_back(preset->presetSaveInfo());
    }
    return list;
}

OVPresetStore::PresetList OVPresetStore::favoriteFactoryPresets() {
    return *keptList(Listing::favoriteFactory);
}

OVPresetStore::PresetList OVPresetStore::favoriteCustomPresets() {
    return *keptList(Listing::favoriteUser);
}

OVPresetStore::PresetList OVPresetStore::favoriteImportedPresets() {
    return *keptList(Listing::favoriteImported);
}

OVPresetStore::PresetList OVPresetStore::favoritePresetsOfType(OVEQPresetType type) {
    return wrapped<OVCustomEQPreset>(keptRecords(type, true));
}

void OVPresetStore::installDefaultPresets() {
    // One fetch for the whole list: while the start-up's changes wait unsaved, every fetch writes all of them into
    // a passing view of the store first.
    installing_.emplace();
    // If two records share an identifier, the later one wins, as in lastRecordWhere. A record
    // without a text identifier cannot be matched and is left alone.
    for (Record& record : fetchPresetRecords("TRUEPREDICATE", {}, false)) {
        if (const fnd::Value identifier = record->value(kIdentifier); identifier.isString()) {
            (*installing_)[*identifier.asString()] = std::move(record);
        }
    }
    // The detector answers at once, on this thread, so the computer's presets go in before the list.
    OVDeviceDetecter().detectDevice([this](std::shared_ptr<OVMacDevice> device) {
        // Without a device the computer's own presets are skipped, and the list below is installed
        // all the same.
        if (device) {
            installMacModelPresets(*device);
        }
    });
    const fnd::Value defaults = dataStore_->defaultPresets();
    if (const fnd::Array* list = defaults.asArray()) {
        for (const fnd::Value& preset : *list) {
            if (preset.isDictionary()) {
                installPreset(preset, OVEQPresetType::factory);
            }
        }
    }
    // From here on recordToReplace asks the store again, since the map would miss later changes.
    installing_.reset();
}

// Picks one entry of the custom presets by a key derived from the model and the screen scale, then
// adds the gameplay preset whatever the model is.
void OVPresetStore::installMacModelPresets(const OVMacDevice& device) {
    const auto& macs = OVSupportedMacsList::shared();
    std::string key = macs->customizationDeviceNameForModel(device.modelName());
    if (key.empty()) {
        key = OVSupportedMacsList::kModelIdentifierForMacBookProNonRetina;
    }
    // With a scale of 2, a key containing kMacBookProKey becomes kRetinaMacBookProKey, while one
    // containing kIMacKey becomes kMacBookProKey and goes no further. Without a scale above 1 the
    // key stays as found.
    if (std::optional<double> scale = mainScreenScale(); scale && *scale > 1.0) {
        if (key.find(kMacBookProKey) != std::string::npos) {
            key = kRetinaMacBookProKey;
        } else if (key.find(kIMacKey) != std::string::npos) {
            key = kMacBookProKey;
        }
    }
    const fnd::Value custom = dataStore_->customPresets();
    if (custom.isDictionary()) {
        const fnd::Value* entry = custom.find(key);
        if (!entry) {
            // A known model without an entry of its own gets the same fallback as a model the list
            // does not know.
            entry = custom.find(OVSupportedMacsList::kModelIdentifierForMacBookProNonRetina);
        }
        if (entry && entry->isDictionary()) {
            fnd::Value preset = *entry;
            // The device name has to be set before installPreset, which compares it with the
            // stored name. A changed device name therefore replaces the record even when the
            // version is the same.
            preset.set(kPresetNameKey,
                       device.deviceName().empty() ? std::string(kFallbackDeviceName) : device.deviceName());
            installPreset(std::move(preset), OVEQPresetType::systemSpecific);
        }
        const fnd::Value& gameplay = custom[kGameplayPresetKey];
        if (gameplay.isDictionary()) {
            installPreset(gameplay, OVEQPresetType::systemSpecific);
        }
    }
}

// Leaves a stored preset alone when its version and name are unchanged, which keeps its favourite
// mark; otherwise it drops the old record and inserts the new one. A preset without a text
// identifier is ignored, because it could not be found again.
void OVPresetStore::installPreset(fnd::Value preset, OVEQPresetType type) {
    const std::string* identifier = preset[kPresetIdentifierKey].asString();
    if (preset.size() == 0 || !identifier) {
        return;
    }
    // Overrides any type in the supplied data: where the preset came from decides it.
    preset.set(kPresetTypeKey, rawType(type));
    const MovedPreset* moved = nullptr;
    if (Record existing = recordToReplace(*identifier)) {
        const fnd::Value version = existing->value(kVersion);
        const fnd::Value name = existing->value(kName);
        // Both stored fields must be text, so a record without a version is replaced even if its
        // name matches. A difference in either field is enough.
        if (version.isString() && name.isString() && version == preset[kPresetVersionKey] &&
            name == preset[kPresetNameKey]) {
            return;
        }
        moved = movedPreset(*identifier, name, preset[kPresetNameKey]);
        // Replaced, not updated: the new version comes without the old favourite mark and history.
        dropRecord(existing);
    }
    // The profiles follow in the same save as the replacement: the stored name is the only sign of the move, so it
    // happens once, and never half.
    if (moved) {
        // Neither this call nor dropRecord saves; the save inside insertPresetRecord covers the
        // deletion, the changed settings and the new record together.
        repointProfilesEqualizer(moved->identifier, moved->movedTo);
    }
    Record inserted;
    // insertPresetRecord waits on the same context again, so this relies on such calls being
    // allowed to nest.
    context_->performBlockAndWait([&] { inserted = insertPresetRecord(preset); });
    if (installing_) {
        (*installing_)[*identifier] = std::move(inserted);
    }
}

// During an installation the prefetched map is the whole truth: an identifier it lacks has no
// stored record, and no fetch is made. installPreset adds what it inserts, so an identifier that
// occurs twice in the supplied list replaces its first record.
OVPresetStore::Record OVPresetStore::recordToReplace(const std::string& identifier) {
    if (!installing_) {
        return recordWithIdentifier(identifier);
    }
    auto found = installing_->find(identifier);
    return found != installing_->end() ? found->second : nullptr;
}

// Changes the settings in the context and leaves saving to the caller. If the fetch fails, the
// reason is logged and the installation goes on.
void OVPresetStore::repointProfilesEqualizer(std::string_view from, std::string_view to) {
    context_->performBlockAndWait([&] {
        fnd::Expected<store::FetchRequest> request = context_->fetchRequest(OVSettingsStore::kSettingsEntity);
        if (!request) {
            fnd::Log::error(kLogComponent, kFetchFailedText + request.error().localizedDescription());
            return;
        }
        if (fnd::Status status =
                request->setPredicate("identifier == %@", {fnd::Value(OVSettingsStore::kEqualizerIdentifier)});
            !status) {
            fnd::Log::error(kLogComponent, kFetchFailedText + status.error().localizedDescription());
            return;
        }
        fnd::Expected<store::ManagedObjectContext::ObjectList> settings = context_->execute(*request);
        if (!settings) {
            fnd::Log::error(kLogComponent, kFetchFailedText + settings.error().localizedDescription());
            return;
        }
        // Several equalizer settings can match. Those that name another preset are not written to,
        // so they do not become changed objects.
        for (const Record& setting : *settings) {
            fnd::Value values = setting->value(kValuesDict);
            if (const std::string* chosen = values[kEqualizerPresetKey].asString(); chosen && *chosen == from) {
                values.set(kEqualizerPresetKey, to);
                // The whole dictionary is set again, because the edit above was made to the local
                // value.
                setting->setValue(kValuesDict, std::move(values));
            }
        }
    });
}

// Fields of the wrong kind are replaced by neutral values and do not stop the insertion. The
// result is null when the context gives no new object.
OVPresetStore::Record OVPresetStore::insertPresetRecord(const fnd::Value& preset) {
    Record record;
    context_->performBlockAndWait([&] {
        record = context_->insertNewObject(OVSettingsStore::kPresetsEntity);
        if (!record) {
            return;
        }
        record->setValue(kName, textOrNothing(preset[kPresetNameKey]));
        record->setValue(kIdentifier, textOrNothing(preset[kPresetIdentifierKey]));
        const fnd::Value& favorite = preset[kPresetFavoriteStateKey];
        // A favourite mark counts only as a real boolean; a value of any other kind gives false.
        record->setValue(kIsFavorite, favorite.isBool() && favorite.boolValue());
        // A type outside the enumeration would make the record unlistable; it is stored as a factory preset.
        const std::optional<OVEQPresetType> type =
            presetTypeFromRawValue(preset[kPresetTypeKey].intValue(rawType(OVEQPresetType::factory)));
        record->setValue(kType, rawType(type.value_or(OVEQPresetType::factory)));
        record->setValue(kVersion, textOrNothing(preset[kPresetVersionKey]));
        const fnd::Value& gains = preset[kPresetGainListKey];
        // Whatever the input holds, the record gets a dictionary, possibly an empty one.
        record->setValue(kGainList, gains.isDictionary() ? gains : fnd::Value::dictionary());
    });
    save();
    // Raised after save() has dropped the caches, because the caller now gets a raw record that it
    // may still change.
    recordsHandedOut_ = true;
    return record;
}

void OVPresetStore::insertEditedPreset(const std::string& name, const OVEQCustomEditPreset& preset,
                                       OVEQPresetType type) {
    context_->performBlockAndWait([&] {
        Record record = context_->insertNewObject(OVSettingsStore::kPresetsEntity);
        if (!record) {
            return;
        }
        record->setValue(kName, name);
        record->setValue(kIdentifier, preset.presetIdentifier());
        record->setValue(kIsFavorite, preset.isfavorite());
        record->setValue(kGainList, preset.presetGainlist());
        record->setValue(kType, rawType(type));
    });
    save();
}

void OVPresetStore::insertUserPreset(const std::string& name, const OVEQCustomEditPreset& preset) {
    insertEditedPreset(name, preset, OVEQPresetType::user);
}

void OVPresetStore::insertImportedPreset(const std::string& name, const std::vector<std::string>& existingNames,
                                         const OVEQCustomEditPreset& preset) {
    // Checked against every stored name, so importing the same file again never gives two presets one name.
    auto taken = [&](const std::string& candidate) {
        return std::find(existingNames.begin(), existingNames.end(), candidate) != existingNames.end() ||
               recordNamed(candidate) != nullptr;
    };
    std::string freeName = name;
    // The name is tried as it is first. With "Rock" and "Rock_1" taken the result is "Rock_2": the
    // number is added to the original name, not to the last attempt.
    for (int suffix = 1; taken(freeName); ++suffix) {
        freeName = name + kImportedNameSeparator + std::to_string(suffix);
    }
    insertEditedPreset(freeName, preset, OVEQPresetType::imported);
}

bool OVPresetStore::renamePreset(std::string_view identifier, const std::string& newName) {
    // Any record with the new name blocks the change, the preset itself included, so renaming a
    // preset to its current name returns false.
    if (!fetchPresetRecords("name == %@", {fnd::Value(newName)}, false).empty()) {
        return false;
    }
    Record record = recordWithIdentifier(identifier);
    if (!record) {
        return false;
    }
    context_->performBlockAndWait([&] { record->setValue(kName, newName); });
    save();
    return true;
}

void OVPresetStore::deletePresetRecord(const Record& record) {
    if (!record) {
        return;
    }
    // dropRecord leaves saving to its caller, which is why the save follows here.
    dropRecord(record);
    save();
}

void OVPresetStore::dropRecord(const Record& record) {
    // Kept lists still hold wrappers of this record, so they go before it is deleted.
    forgetKeptLists();
    if (activePreset_) {
        // If the active preset wraps this record, it is let go and the next activePreset call
        // chooses anew. A preset that is not an OVStoredEQPreset fails the cast and stays active.
        if (auto stored = std::dynamic_pointer_cast<OVStoredEQPreset>(activePreset_);
            stored && stored->coreDataPreset() == record) {
            activePreset_.reset();
        }
    }
    context_->performBlockAndWait([&] { context_->deleteObject(record); });
}

// Resolved on first use and then kept until its record is dropped or another preset is set. An
// identifier that no longer has a record leads to the first factory preset; that choice is not
// written back to the settings here. The result is null if there is no factory preset either.
std::shared_ptr<OVEQPreset> OVPresetStore::activePreset(OVSettingsStore& settingsStore) {
    if (!activePreset_) {
        activePreset_ = presetWithIdentifier(settingsStore.activePresetIdentifier());
        if (!activePreset_) {
            PresetList factory = factoryPresets();
            if (!factory.empty()) {
                activePreset_ = factory.front();
            }
        }
    }
    return activePreset_;
}

void OVPresetStore::setActivePreset(std::shared_ptr<OVEQPreset> preset) {
    if (!preset) {
        return;
    }
    // Compared by identifier, so a new wrapper for the same preset does not displace the object
    // already in use. A null preset is ignored and does not clear the active one.
    if (!activePreset_ || activePreset_->presetIdentifier() != preset->presetIdentifier()) {
        activePreset_ = std::move(preset);
    }
}
