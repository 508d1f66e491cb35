/*
 * Reads and changes the stored profiles and their settings in the managed object context given to
 * it. Contents travel between profiles as dictionaries: settingDictionaries turns records into
 * them, and insertProfile and insertSetting make new records from them, so a copy does not share
 * its setting records with the source. Most changes end in save, which passes the request to the
 * delegate unless saves are deferred. Committing the temporary profile and activating a profile
 * work on a whole settings store and announce the result with a notification.
 */
#include "app/presets/OVProfileStore.h"

#include "app/presets/OVPresetsConstants.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/presets/OVProfileVersionSteps.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"

#include <map>
#include <string>
#include <utility>

using namespace OVPresetsConstants;

namespace {

constexpr const char* kLogComponent = "OVProfileStore";
constexpr const char* kFetchFailedText = "Failed to fetch Profile: ";

// A value of another type becomes null, so a malformed profile dictionary cannot put a number or a
// list into a text attribute.
fnd::Value textOrNothing(const fnd::Value& value) {
    return value.isString() ? value : fnd::Value();
}

void postProfilesDidUpdate() {
    fnd::NotificationCenter::defaultCenter().post(kDidUpdateProfilesNotification);
}

} // namespace

// The delegate is held weakly because the settings store is the delegate and is also given this
// store to keep; a strong pointer back would form a cycle.
OVProfileStore::OVProfileStore(std::shared_ptr<store::ManagedObjectContext> context,
                               std::weak_ptr<OVSettingsStoreDelegate> delegate)
    : context_(std::move(context)), delegate_(std::move(delegate)) {}

// A skipped save is not remembered, so whoever ends the deferral must save, as attachStores does.
// If the delegate is gone, the changes stay in the context.
void OVProfileStore::save() {
    if (savesDeferred_) {
        return;
    }
    if (auto delegate = delegate_.lock()) {
        delegate->save();
    }
}

void OVProfileStore::updateDefaultProfiles(const fnd::Value& defaultProfiles) {
    OVProfileVersionSteps(*this).updateDefaultProfiles(defaultProfiles);
}

void OVProfileStore::updateUserProfiles() {
    OVProfileVersionSteps(*this).updateUserProfiles();
}

OVProfileStore::Record OVProfileStore::fetchProfile(std::string_view identifier) {
    // The identifier goes in as an argument, never into the format: it may come from a phone or a file.
    return OVSettingsStore::fetchProfileInContext(context_, identifier);
}

// Gives one element per record with a text identifier, in fetch order, but duplicates are
// represented by the last of them: A1, B, A2 with A1 and A2 sharing an identifier gives A2, B, A2.
// A failed fetch is logged and gives an empty list.
std::vector<OVProfileStore::Record> OVProfileStore::allProfiles() {
    std::vector<Record> profiles;
    context_->performBlockAndWait([&] {
        fnd::Expected<store::FetchRequest> request = context_->fetchRequest(OVSettingsStore::kProfileEntity);
        if (!request) {
            fnd::Log::error(kLogComponent, kFetchFailedText + request.error().localizedDescription());
            return;
        }
        fnd::Expected<store::ManagedObjectContext::ObjectList> records = context_->execute(*request);
        if (!records) {
            fnd::Log::error(kLogComponent, kFetchFailedText + records.error().localizedDescription());
            return;
        }
        // The last record of each identifier from the same fetch, rather than a fetch per record: while changes
        // wait unsaved, every fetch writes all of them into a passing view of the store first.
        std::map<std::string, Record> lastOfIdentifier;
        for (const Record& record : *records) {
            if (const fnd::Value identifier = record->value(kIdentifier); identifier.isString()) {
                lastOfIdentifier[*identifier.asString()] = record;
            }
        }
        for (const Record& record : *records) {
            if (auto found = lastOfIdentifier.find(record->value(kIdentifier).stringValue());
                found != lastOfIdentifier.end()) {
                profiles.push_back(found->second);
            }
        }
    });
    return profiles;
}

// Each insertSetting below calls save as well, so without deferral a profile with five settings
// asks for six saves. This is the cost that deferring avoids during seeding. It also enters
// performBlockAndWait again from inside this block, so the context must allow nested calls.
void OVProfileStore::insertProfile(const fnd::Value& profile) {
    context_->performBlockAndWait([&] {
        Record record = context_->insertNewObject(OVSettingsStore::kProfileEntity);
        if (!record) {
            return;
        }
        // The profile's own attributes are set before its settings, because the first inserted
        // setting may already save the context with this record in it.
        record->setValue(kIdentifier, textOrNothing(profile[kProfileIdentifierKey]));
        record->setValue(kName, textOrNothing(profile[kProfileNameKey]));
        record->setValue(kVersion, textOrNothing(profile[kProfileVersionKey]));
        if (const fnd::Array* settings = profile[kSettingsKey].asArray()) {
            for (const fnd::Value& setting : *settings) {
                if (setting.isDictionary()) {
                    insertSetting(setting, record);
                }
            }
        }
    });
    save();
}

// Without a profile nothing is inserted, so no setting record is left without an owner.
void OVProfileStore::insertSetting(const fnd::Value& setting, const Record& profile) {
    if (!profile) {
        return;
    }
    context_->performBlockAndWait([&] {
        Record record = context_->insertNewObject(OVSettingsStore::kSettingsEntity);
        if (!record) {
            return;
        }
        OVSettingsStore::fillSetting(*record, setting);
        profile->addObject(kSettings, record);
    });
    save();
}

// Empty pointers and records of other entities are skipped. Values and state are written for every
// setting, while the identifier, version control info and exclusive effects appear only when the
// record has them.
fnd::Value OVProfileStore::settingDictionaries(const std::vector<Record>& settings) {
    fnd::Value list = fnd::Value::array();
    for (const Record& record : settings) {
        if (!record || record->entity().name() != OVSettingsStore::kSettingsEntity) {
            continue;
        }
        fnd::Value dictionary = fnd::Value::dictionary();
        const fnd::Value values = record->value(kValuesDict);
        // A record without a dictionary yields an empty one, and updateProfile then writes that
        // over the target's values.
        dictionary.set(kSettingValuesKey, values.isDictionary() ? values : fnd::Value::dictionary());
        if (fnd::Value identifier = record->value(kIdentifier); !identifier.isNull()) {
            dictionary.set(kSettingIdentifierKey, identifier);
        }
        dictionary.set(kSettingStateKey, record->value(kState).boolValue());
        if (fnd::Value info = record->value(kVersionControlInfo); !info.isNull()) {
            dictionary.set(kVersionControlInfoKey, info);
        }
        if (fnd::Value exclusive = record->value(kExclusiveEffects); !exclusive.isNull()) {
            dictionary.set(kExclusiveEffectsKey, exclusive);
        }
        list.push_back(std::move(dictionary));
    }
    return list;
}

// Returns the first setting whose identifier matches exactly, and null for an empty profile or
// when none matches.
OVProfileStore::Record OVProfileStore::settingWithIdentifier(const Record& profile, std::string_view identifier) {
    if (!profile) {
        return nullptr;
    }
    for (const Record& setting : profile->objects(kSettings)) {
        if (const fnd::Value value = setting->value(kIdentifier); value.isString() && *value.asString() == identifier) {
            return setting;
        }
    }
    return nullptr;
}

// Stamps the current version whatever version the settings came from. It does not look for an
// existing profile with the identifier, so keeping identifiers unique is up to the caller.
void OVProfileStore::createProfile(const std::vector<Record>& settings, std::string_view identifier,
                                   std::string_view name) {
    const fnd::Value profile{{kProfileVersionKey, kCurrentProfileVersion},
                             {kProfileIdentifierKey, identifier},
                             {kProfileNameKey, name},
                             {kSettingsKey, settingDictionaries(settings)}};
    context_->performBlockAndWait([&] { insertProfile(profile); });
}

void OVProfileStore::deleteProfile(std::string_view identifier) {
    Record profile = fetchProfile(identifier);
    if (!profile) {
        return;
    }
    context_->performBlockAndWait([&] { context_->deleteObject(profile); });
    save();
}

// Only the name changes; the identifier stays, so the profile is still found under it.
void OVProfileStore::renameProfile(std::string_view identifier, std::string_view name) {
    Record profile = fetchProfile(identifier);
    if (!profile) {
        return;
    }
    context_->performBlockAndWait([&] { profile->setValue(kName, fnd::Value(name)); });
    save();
}

// Overwrites values and state of the settings that both sides have, matched by identifier. Sources
// without a counterpart are dropped, and settings without a source keep what they had. There is no
// save here: in commitTempProfile the deletion that follows saves these changes too.
void OVProfileStore::updateProfile(std::string_view identifier, const std::vector<Record>& settings) {
    Record profile = fetchProfile(identifier);
    if (!profile) {
        return;
    }
    const fnd::Value sources = settingDictionaries(settings);
    context_->performBlockAndWait([&] {
        for (const fnd::Value& source : *sources.asArray()) {
            const std::string* settingIdentifier = source[kSettingIdentifierKey].asString();
            if (!settingIdentifier) {
                continue;
            }
            Record target = settingWithIdentifier(profile, *settingIdentifier);
            if (!target) {
                continue;
            }
            if (source[kSettingValuesKey].isDictionary()) {
                target->setValue(kValuesDict, source[kSettingValuesKey]);
            }
            if (source[kSettingStateKey].isNumber()) {
                target->setValue(kState, source[kSettingStateKey].boolValue());
            }
        }
    });
}

// Copies the temporary profile's settings into the given one and then deletes it, in that order
// because the deletion takes away the source. When the flag is off, nothing is changed or
// announced.
void OVProfileStore::commitTempProfile(OVSettingsStore& settingsStore, std::string_view identifier) {
    if (!OVDefaults::sharedDefaults()->boolForKey(kShouldShowTempProfileKey, false)) {
        return;
    }
    std::shared_ptr<OVProfileStore> profiles = settingsStore.profileStore();
    if (profiles) {
        Record temporary = profiles->fetchProfile(OVSettingsStore::kTempProfileIdentifier);
        // With no temporary profile stored the list is empty, and updateProfile leaves the target
        // as it is.
        profiles->updateProfile(identifier, temporary ? temporary->objects(kSettings) : std::vector<Record>{});
    }
    fnd::UserDefaults::standardUserDefaults()->setBool(kShouldShowTempProfileKey, false);
    if (profiles) {
        profiles->deleteProfile(OVSettingsStore::kTempProfileIdentifier);
    }
    postProfilesDidUpdate();
    postProfilesDidUpdate();
}

void OVProfileStore::activateProfile(OVSettingsStore& settingsStore, std::string_view identifier) {
    std::shared_ptr<OVProfileStore> profiles = settingsStore.profileStoreIfCreated();
    if (!profiles) {
        return;
    }
    // Looked up before the active profile is let go, so an unknown identifier leaves the present
    // one active.
    Record profile = profiles->fetchProfile(identifier);
    if (!profile) {
        return;
    }
    // The settings store skips a profile that is already active, but activating it must still end the temporary
    // profile: make it let go first.
    settingsStore.setActiveProfile(nullptr);
    settingsStore.setActiveProfile(std::move(profile));
    postProfilesDidUpdate();
    // The function is a copy and runs without the environment's lock, so it may query the
    // environment itself without blocking on that mutex.
    if (auto applyProfileChange = OVPresetsEnvironment::current().applyProfileChange) {
        applyProfileChange();
    }
}
