#pragma once

#include "app/presets/OVEQPresetType.h"
#include "app/settings/OVSettingsStoreDelegate.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {
class ManagedObject;
class ManagedObjectContext;
class FetchRequest;
} // namespace store

class OVDataStore;
class OVEQCustomEditPreset;
class OVEQPreset;
class OVMacDevice;
class OVPresetChangeRelay;
class OVSettingsStore;

// The equalizer presets in the settings store: one "OVPresets" record each, handed out wrapped in preset objects
// (user records as OVCustomEQPreset, the others as OVDefaultEQPreset, unless a list says otherwise). Lists are sorted
// by name within each type. Each list is fetched and wrapped once and kept until a preset record may have changed:
// through this store, through a preset object it handed out (their saves pass through it), through a record it
// handed out (the next list after handing one out is fetched again), or when `forgetKeptLists` says so. A record
// kept from before a list was made and changed afterwards is not seen until then. A list of 500 presets is asked
// for hundreds of times while the preset outline fills its rows, and decoding the records each time made the
// outline slow. Changes save through the delegate (the settings store), held weakly. Main thread only.
class OVPresetStore {
public:
    using Record = std::shared_ptr<store::ManagedObject>;
    using PresetList = std::vector<std::shared_ptr<OVEQPreset>>;

    // The built-in presets come from the data store (the shared one when none is given).
    OVPresetStore(std::shared_ptr<store::ManagedObjectContext> context, std::weak_ptr<OVSettingsStoreDelegate> delegate,
                  std::shared_ptr<OVDataStore> dataStore = nullptr);
    ~OVPresetStore();
    OVPresetStore(const OVPresetStore&) = delete;
    OVPresetStore& operator=(const OVPresetStore&) = delete;

    const std::shared_ptr<store::ManagedObjectContext>& managedObjectContext() const { return context_; }

    // The record with the identifier (the last one when several share it), or none.
    Record presetRecord(std::string_view identifier);
    // The record with the name (the last one when several share it), or none.
    Record presetRecordNamed(std::string_view name);
    // Favourites of the type, by name.
    std::vector<Record> favoritePresetRecords(OVEQPresetType type);
    std::shared_ptr<OVEQPreset> presetWithIdentifier(std::string_view identifier);
    // A user record as OVCustomEQPreset, any other as OVDefaultEQPreset.
    std::shared_ptr<OVEQPreset> presetForRecord(const Record& record) const;
    // The travel dictionaries of allPresets, in the same order.
    fnd::Value allPresetsInfo();

    // Computer and game presets, then factory ones.
    PresetList factoryPresets();
    PresetList customPresets();
    PresetList importedPresets();
    PresetList presetsOfType(OVEQPresetType type);
    // Computer and game, factory, user, imported.
    PresetList allPresets();
    PresetList favoriteFactoryPresets();
    PresetList favoriteCustomPresets();
    PresetList favoriteImportedPresets();
    PresetList favoritePresetsOfType(OVEQPresetType type);

    // The lists above as the store keeps them, shared rather than copied: a holder keeps its snapshot, while the
    // store moves on to a fresh list after a change.
    enum class Listing { factory, user, imported, favoriteFactory, favoriteUser, favoriteImported, all };
    std::shared_ptr<const PresetList> keptList(Listing listing);
    // Drops the kept lists, for whoever changes preset records behind the store's back.
    void forgetKeptLists();

    // Installs the computer's own preset and the game preset (type 1), then the built-in list (type 0). A preset
    // already stored with the same version and name is kept with its favourite mark and history; one whose
    // version or name changed is replaced. When a built-in identifier passed to another preset (Hip-Hop's
    // "Preset_08" to Movie), the profiles whose equalizer chose the earlier preset follow it to its new identifier.
    void installDefaultPresets();
    void installMacModelPresets(const OVMacDevice& device);
    void installPreset(fnd::Value preset, OVEQPresetType type);
    // The new record, or none.
    Record insertPresetRecord(const fnd::Value& preset);
    void insertUserPreset(const std::string& name, const OVEQCustomEditPreset& preset);
    // Stores an imported preset under the name, or, when a stored preset or one of `existingNames` has it, under the
    // first of "name_1", "name_2", ... that none has. Pass the name as imported: the store picks the free one.
    void insertImportedPreset(const std::string& name, const std::vector<std::string>& existingNames,
                              const OVEQCustomEditPreset& preset);
    // False when any preset has the name already, or when no preset has the identifier.
    bool renamePreset(std::string_view identifier, const std::string& newName);
    // Removes the record; the active preset goes with it.
    void deletePresetRecord(const Record& record);

    // The active profile's equalizer preset, remembered until setActivePreset or its deletion; the first factory
    // preset when the profile names none that exists.
    std::shared_ptr<OVEQPreset> activePreset(OVSettingsStore& settingsStore);
    // Remembers the preset when its identifier differs from the remembered one's.
    void setActivePreset(std::shared_ptr<OVEQPreset> preset);

    // While on, the store's saves leave the changes in the context for one save by whoever turned it on, so that a
    // batch of changes reaches the file in one transaction or not at all.
    void setSavesDeferred(bool deferred) { savesDeferred_ = deferred; }

private:
    std::vector<Record> fetchPresetRecords(std::string_view predicate, std::vector<fnd::Value> arguments,
                                           bool sortedByName);
    std::vector<Record> recordsOfType(OVEQPresetType type);
    const std::vector<Record>& keptRecords(OVEQPresetType type, bool favourites);
    PresetList listed(Listing listing);
    Record lastRecordWhere(std::string_view predicate, std::string_view argument);
    // The lookups of presetRecord and presetRecordNamed for the store's own use: the record stays inside.
    Record recordWithIdentifier(std::string_view identifier);
    Record recordNamed(std::string_view name);
    template <typename Wrapper> PresetList wrapped(const std::vector<Record>& records) const;
    // Deletes without saving, and forgets the active preset when it is this record.
    void dropRecord(const Record& record);
    void insertEditedPreset(const std::string& name, const OVEQCustomEditPreset& preset, OVEQPresetType type);
    // The stored record with the identifier: from the records installDefaultPresets fetched, while it runs.
    Record recordToReplace(const std::string& identifier);
    // Points every profile's equalizer that chose the preset `from` at `to` instead; saves nothing.
    void repointProfilesEqualizer(std::string_view from, std::string_view to);
    void save();

    std::shared_ptr<store::ManagedObjectContext> context_;
    std::weak_ptr<OVSettingsStoreDelegate> delegate_;
    std::shared_ptr<OVDataStore> dataStore_;
    // The preset objects' delegate: the settings store behind the store's own notice of the change.
    std::shared_ptr<OVPresetChangeRelay> relay_;
    std::map<Listing, std::shared_ptr<const PresetList>> keptLists_;
    // By raw type and whether only favourites, sorted by name.
    std::map<std::pair<int64_t, bool>, std::vector<Record>> keptRecords_;
    // A record went out through a public call since the lists were last checked: its holder may change it.
    bool recordsHandedOut_ = false;
    // The records kept before the last change (see forgetKeptLists).
    std::map<std::pair<int64_t, bool>, std::vector<Record>> retiredRecords_;
    std::shared_ptr<OVEQPreset> activePreset_;
    bool savesDeferred_ = false;
    // While installDefaultPresets runs: the stored records by identifier, the last of each.
    std::optional<std::map<std::string, Record>> installing_;
};
