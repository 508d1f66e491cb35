#pragma once

#include "app/settings/OVSettingsStoreDelegate.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <string_view>
#include <vector>

namespace store {
class ManagedObject;
class ManagedObjectContext;
} // namespace store

class OVSettingsStore;

// The profiles of effect settings in the settings store: "OVProfile" records, each with one "OVSettings" record per
// effect. Nothing is cached: every answer is fetched anew. Changes save through the delegate (the settings store),
// held weakly: once it is gone, changes stay unsaved in the context. Main thread only.
//
// Profiles leave the store as records; the effect layer wraps them.
class OVProfileStore {
public:
    using Record = std::shared_ptr<store::ManagedObject>;

    OVProfileStore(std::shared_ptr<store::ManagedObjectContext> context,
                   std::weak_ptr<OVSettingsStoreDelegate> delegate);

    const std::shared_ptr<store::ManagedObjectContext>& managedObjectContext() const { return context_; }

    // The record with the identifier; the last one when several share it.
    Record fetchProfile(std::string_view identifier);
    // Every profile in fetch order, each looked up again by its identifier (a record without one is looked up
    // under ""), so records sharing an identifier appear as that identifier's last record.
    std::vector<Record> allProfiles();

    // Inserts a profile from its dictionary ("ProfileIdentifier", "ProfileName", "ProfileVersion", "Settings").
    // Each key is taken only when it holds the expected type. Saves after every setting and once at the end.
    void insertProfile(const fnd::Value& profile);
    // Inserts one setting dictionary into the profile and saves.
    void insertSetting(const fnd::Value& setting, const Record& profile);
    // The settings as setting dictionaries; records of other entities are skipped. "SettingValues" and
    // "SettingState" are always written, the other keys only when the record has them.
    static fnd::Value settingDictionaries(const std::vector<Record>& settings);
    // The first setting of the profile with the effect identifier, or none.
    static Record settingWithIdentifier(const Record& profile, std::string_view identifier);

    // A new profile of version "9.0" whose settings copy the given ones. Taken identifiers and names are allowed.
    void createProfile(const std::vector<Record>& settings, std::string_view identifier, std::string_view name);
    void deleteProfile(std::string_view identifier);
    // The name is stored as given (duplicates allowed).
    void renameProfile(std::string_view identifier, std::string_view name);
    // Copies values and states of the given settings onto the stored profile's settings of the same identifier.
    // Adds no setting and saves nothing: the caller's next save writes it.
    void updateProfile(std::string_view identifier, const std::vector<Record>& settings);

    // The settings store's two steps that end the temporary profile; here because the settings layer cannot reach
    // this store.
    //
    // While "ShouldShowTempProfile" is set: moves the temporary profile's values into the named profile, clears the
    // flag, deletes the temporary profile and posts "DidUpdateProfilesNotification" twice. Otherwise nothing.
    static void commitTempProfile(OVSettingsStore& settingsStore, std::string_view identifier);
    // Makes the named profile active (even when it already is), posts "DidUpdateProfilesNotification" and has the
    // director apply it. Nothing without a profile store or such a profile.
    static void activateProfile(OVSettingsStore& settingsStore, std::string_view identifier);

    // The steps that bring profiles of earlier releases up to date (see OVProfileVersionSteps), run when the
    // settings store opens: the default profiles first, the user's profiles after the built-in presets.
    void updateDefaultProfiles(const fnd::Value& defaultProfiles);
    void updateUserProfiles();

    // Saves through the delegate, when it is still there and saves are not held back.
    void save();
    // While on, saves leave the changes in the context for one save by whoever turned it on, so that a batch of
    // changes reaches the file in one transaction or not at all.
    void setSavesDeferred(bool deferred) { savesDeferred_ = deferred; }

private:
    std::shared_ptr<store::ManagedObjectContext> context_;
    std::weak_ptr<OVSettingsStoreDelegate> delegate_;
    bool savesDeferred_ = false;
};
