#pragma once

#include "app/settings/OVSettingsStoreDelegate.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace store {
class ManagedObject;
class ManagedObjectContext;
class ManagedObjectModel;
class PersistentStoreCoordinator;
} // namespace store

class OVProfileStore;
class OVPresetStore;

// The store of effect settings grouped into profiles, and of the equalizer presets: the file
// "OVSettingStore.storedata" in the application-support folder, one main-queue context over it, and which profile
// is active. Main thread only. Transformable values need OVDictionaryTransformer registered first.
//
// Profiles are "OVProfile" records (identifier, name, version, settings); each of their "OVSettings" records holds
// one effect's identifier, valuesDict, state, versionControlInfo and exclusiveEffects, and goes when its profile is
// deleted. "OVPresets" records hold identifier, name, type, isfavorite, gainList, history and version.
//
// The profile and preset stores belong to a higher layer: the environment's store-created hook makes them when the
// store opens and attaches them here, so each settings store has at most one of each.
class OVSettingsStore : public OVSettingsStoreDelegate, public std::enable_shared_from_this<OVSettingsStore> {
public:
    static constexpr const char* kModelName = "OVSettingStore";
    static constexpr const char* kStoreFileName = "OVSettingStore.storedata";
    static constexpr const char* kProfileEntity = "OVProfile";
    static constexpr const char* kSettingsEntity = "OVSettings";
    static constexpr const char* kPresetsEntity = "OVPresets";
    static constexpr const char* kTempProfileIdentifier = "TempProfile";
    static constexpr const char* kDefaultProfileIdentifier = "Profile_01";
    static constexpr const char* kEqualizerIdentifier = "com.lumentide.orvo3d.equalizer";
    // The longest a change handed to saveSoon() waits for its write.
    static constexpr double kSaveDelay = 1.0;

    // Opens nothing yet: the stack is built on first use.
    OVSettingsStore();
    ~OVSettingsStore() override;
    OVSettingsStore(const OVSettingsStore&) = delete;
    OVSettingsStore& operator=(const OVSettingsStore&) = delete;

    // The entities of the store, built once per process.
    static std::shared_ptr<store::ManagedObjectModel> managedObjectModel();
    // Opens (or creates) the store file; when that fails the error is logged and presented as fatal, and the
    // coordinator stays without a store.
    std::shared_ptr<store::PersistentStoreCoordinator> persistentStoreCoordinator();
    std::shared_ptr<store::ManagedObjectContext> managedObjectContext();

    // The stores the store-created hook attached; asking opens the store (and so runs the hook) first. None
    // without a hook.
    std::shared_ptr<OVProfileStore> profileStore();
    std::shared_ptr<OVPresetStore> presetStore();
    // Whether the hook made them yet, without opening anything.
    std::shared_ptr<OVProfileStore> profileStoreIfCreated() const { return profileStore_; }
    std::shared_ptr<OVPresetStore> presetStoreIfCreated() const { return presetStore_; }
    // For the store-created hook.
    void setProfileStore(std::shared_ptr<OVProfileStore> profileStore) { profileStore_ = std::move(profileStore); }
    void setPresetStore(std::shared_ptr<OVPresetStore> presetStore) { presetStore_ = std::move(presetStore); }

    // Writes the context's changes now, when it has any; a failure is presented and the changes stay for the next
    // save. What the user saves (a preset, a profile) and quitting come here.
    void save() override;
    // Writes the context's changes within kSaveDelay, on the main queue: the steps of a dragged slider reach the file
    // together, at most once a second, and a killed program loses at most the last second of them. A waiting write
    // goes out at once with any save(), when the application terminates, the computer powers off, the session
    // resigns, or the store goes away.
    void saveSoon();
    // How many writes reached the file since the store was made.
    uint64_t writeCount() const { return writeCount_; }

    // Seeds the store from default profile dictionaries ("ProfileIdentifier", "ProfileName", "ProfileVersion",
    // "Settings": [{"SettingIdentifier", "SettingValues", "SettingState", "VersionControlInfo",
    // "exclusiveEffects"}]): each profile the store does not hold yet is inserted with its settings; profiles
    // already stored are left to the profile-version steps. Saves once at the end.
    void insertDefaultProfiles(const fnd::Value& profiles);

    // The "OVProfile" record with the identifier (the last one when several share it), or none.
    std::shared_ptr<store::ManagedObject> fetchProfile(std::string_view identifier);
    // The same in a given context (the profile store's); a failed fetch is logged and answers none.
    static std::shared_ptr<store::ManagedObject>
    fetchProfileInContext(const std::shared_ptr<store::ManagedObjectContext>& context, std::string_view identifier);
    // Fills an "OVSettings" record from a setting dictionary, taking each key only when it holds the expected type
    // ("SettingState" false otherwise); the rest stay unset.
    static void fillSetting(store::ManagedObject& setting, const fnd::Value& dictionary);

    // The active profile's record: "TempProfile" while "ShouldShowTempProfile" is YES and such a record exists
    // (not remembered); else the remembered one; else the one named by "ActiveProfileIdentifier" ("Profile_01"
    // stored when missing), remembered from then on. None when no record matches.
    std::shared_ptr<store::ManagedObject> activeProfile();
    // Makes the record active: clears "ShouldShowTempProfile" and stores its identifier under
    // "ActiveProfileIdentifier". Nothing changes when it is already the remembered one.
    void setActiveProfile(std::shared_ptr<store::ManagedObject> profile);
    // The text under "0" of the active profile's equalizer setting values; " " when there is none.
    std::string activePresetIdentifier();

private:
    struct WaitingWrite;

    std::shared_ptr<store::PersistentStoreCoordinator> coordinator_;
    std::shared_ptr<store::ManagedObjectContext> context_;
    std::shared_ptr<store::ManagedObject> activeProfile_;
    std::shared_ptr<OVProfileStore> profileStore_;
    std::shared_ptr<OVPresetStore> presetStore_;
    // Set while saveSoon()'s write waits; its timer and observers find the store through it, and do nothing once it
    // is gone.
    std::shared_ptr<WaitingWrite> waitingWrite_;
    uint64_t writeCount_ = 0;
};
