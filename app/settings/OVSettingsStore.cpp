/*
 * Opens the settings database on first use, seeds and looks up profiles, tracks the active one and
 * writes changes out. Most calls reach managedObjectContext(), which builds the coordinator, opens
 * the file and then lets the environment's hook attach the profile and preset stores. Changes
 * gather in that one context until save() writes them, either directly or through the delayed
 * write that saveSoon() arranges. The choice of active profile is kept in the user defaults, not
 * in the database.
 */
#include "app/settings/OVSettingsStore.h"

#include "app/settings/OVDefaults.h"
#include "app/settings/OVDictionaryTransformer.h"
#include "app/settings/OVSettingsEnvironment.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/StoreError.h"
#include "platform/system/WorkspaceNotifications.h"
#include "platform/ui/Application.h"

#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr const char* kLogComponent = "OVSettingsStore";
constexpr const char* kUnresolvedErrorText = "Unresolved error: ";
constexpr const char* kFetchFailedText = "Failed to fetch Profile: ";
constexpr const char* kSaveFailedText = "OVSettingsStore save failed: ";

constexpr const char* kShouldShowTempProfileKey = "ShouldShowTempProfile";
constexpr const char* kActiveProfileIdentifierKey = "ActiveProfileIdentifier";
// Key in the equalizer setting's values under which activePresetIdentifier() finds the preset.
constexpr const char* kActivePresetValueKey = "0";
// A single space, not an empty string, so a caller testing for "no preset" must compare with this
// and not use empty().
constexpr const char* kNoPresetIdentifier = " ";

// Profile and setting dictionaries, as the default profiles arrive.
constexpr const char* kProfileIdentifierKey = "ProfileIdentifier";
constexpr const char* kProfileNameKey = "ProfileName";
constexpr const char* kProfileVersionKey = "ProfileVersion";
constexpr const char* kSettingsKey = "Settings";
constexpr const char* kSettingIdentifierKey = "SettingIdentifier";
constexpr const char* kSettingValuesKey = "SettingValues";
constexpr const char* kSettingStateKey = "SettingState";
constexpr const char* kVersionControlInfoKey = "VersionControlInfo";
constexpr const char* kExclusiveEffectsKey = "exclusiveEffects";

// Attributes and relationships.
constexpr const char* kIdentifier = "identifier";
constexpr const char* kName = "name";
constexpr const char* kVersion = "version";
constexpr const char* kSettings = "settings";
constexpr const char* kProfile = "profile";
constexpr const char* kValuesDict = "valuesDict";
constexpr const char* kState = "state";
constexpr const char* kVersionControlInfo = "versionControlInfo";
constexpr const char* kExclusiveEffects = "exclusiveEffects";

void present(const fnd::Error& error, bool fatal) {
    if (auto presentError = OVSettingsEnvironment::current().presentError) {
        presentError(error, fatal);
    }
}

// The store refused a damaged file and kept a copy of it; the settings start afresh in its place so that the
// program can run (the user is told, the copy stays for recovery). Anything else is not ours to replace.
bool startsAfreshAfterDamage(const fnd::Error& error, const std::string& path) {
    // All three conditions must hold before any file is removed. Without a path to the damaged
    // copy in the error there is no sign that the data was kept, so the files stay where they are.
    if (error.domain() != store::kErrorDomain ||
        error.code() != static_cast<int64_t>(store::StoreErrorCode::StoreDamaged) ||
        !error.userInfo()[store::kDamagedCopyPathKey].asString()) {
        return false;
    }
    // SQLite keeps its write-ahead log and shared-memory index beside the database under these
    // suffixes. They belong to the old file and must go with it, or a new database would start
    // next to a stale log.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        ::unlink((path + suffix).c_str());
    }
    return true;
}

fnd::Value textOrNothing(const fnd::Value& value) {
    return value.isString() ? value : fnd::Value();
}

// An empty array counts as a list of texts, so an empty exclusiveEffects list is stored and not
// skipped. One element of another type rejects the whole list.
bool isListOfTexts(const fnd::Value& value) {
    const fnd::Array* list = value.asArray();
    if (!list) {
        return false;
    }
    for (const fnd::Value& element : *list) {
        if (!element.isString()) {
            return false;
        }
    }
    return true;
}

} // namespace

// Copies one setting dictionary into a record, checking the type of each entry on the way. The
// identifier and state are always written; the three transformable attributes are left untouched
// when their entry is absent or has the wrong type. Saving is left to the caller.
void OVSettingsStore::fillSetting(store::ManagedObject& setting, const fnd::Value& dictionary) {
    setting.setValue(kIdentifier, textOrNothing(dictionary[kSettingIdentifierKey]));
    if (dictionary[kSettingValuesKey].isDictionary()) {
        setting.setValue(kValuesDict, dictionary[kSettingValuesKey]);
    }
    const fnd::Value& state = dictionary[kSettingStateKey];
    // The state attribute is not optional in the model, so it always gets a real boolean: the
    // number 1 gives true, while a missing entry or the text "1" gives false.
    setting.setValue(kState, state.isNumber() && state.boolValue());
    if (dictionary[kVersionControlInfoKey].isDictionary()) {
        setting.setValue(kVersionControlInfo, dictionary[kVersionControlInfoKey]);
    }
    if (isListOfTexts(dictionary[kExclusiveEffectsKey])) {
        setting.setValue(kExclusiveEffects, dictionary[kExclusiveEffectsKey]);
    }
}

// Its lifetime is the mark that a delayed write is pending: flush checks through a weak pointer
// whether it still exists, and save() ends it.
struct OVSettingsStore::WaitingWrite {
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> flushes;
};

OVSettingsStore::OVSettingsStore() = default;

OVSettingsStore::~OVSettingsStore() {
    // Only a write already asked for through saveSoon() is made up here; changes nobody asked to
    // save are not written.
    if (waitingWrite_) {
        save();
    }
}

// Built once on first use and shared by all stores in the process, so it must not be changed after
// it is returned.
std::shared_ptr<store::ManagedObjectModel> OVSettingsStore::managedObjectModel() {
    static const std::shared_ptr<store::ManagedObjectModel> model = [] {
        auto built = std::make_shared<store::ManagedObjectModel>(1);
        const store::AttributeOptions transformable{.valueTransformerName = OVDictionaryTransformer::kName};
        // The two relationships are each other's inverse. The cascade rule deletes a profile's
        // settings together with the profile, so no setting is left without an owner.
        built->entity(kProfileEntity, "OVCoreDataProfiles")
            .attribute(kIdentifier, store::AttributeType::String, {.indexed = true})
            .attribute(kName, store::AttributeType::String)
            .attribute(kVersion, store::AttributeType::String)
            .toMany(kSettings, kSettingsEntity, kProfile, store::DeleteRule::Cascade);
        built->entity(kSettingsEntity, "OVCoreDataSettings")
            .attribute(kIdentifier, store::AttributeType::String)
            .attribute(kValuesDict, store::AttributeType::Transformable, transformable)
            .attribute(kState, store::AttributeType::Boolean, {.optional = false, .defaultValue = false})
            .attribute(kVersionControlInfo, store::AttributeType::Transformable, transformable)
            .attribute(kExclusiveEffects, store::AttributeType::Transformable, transformable)
            .toOne(kProfile, kProfileEntity, kSettings);
        built->entity(kPresetsEntity, "OVCoreDataPresets")
            .attribute(kIdentifier, store::AttributeType::String, {.indexed = true})
            .attribute(kName, store::AttributeType::String)
            .attribute("type", store::AttributeType::Integer16, {.optional = false, .defaultValue = 0})
            .attribute("isfavorite", store::AttributeType::Boolean, {.optional = false, .defaultValue = false})
            .attribute("gainList", store::AttributeType::Transformable, transformable)
            .attribute("history", store::AttributeType::Transformable, transformable)
            .attribute(kVersion, store::AttributeType::String);
        return built;
    }();
    return model;
}

// Opens the database file on the first call and returns the same coordinator from then on. After a
// failed open the coordinator is kept too, so later calls neither try again nor report the error
// twice.
std::shared_ptr<store::PersistentStoreCoordinator> OVSettingsStore::persistentStoreCoordinator() {
    if (coordinator_) {
        return coordinator_;
    }
    coordinator_ = std::make_shared<store::PersistentStoreCoordinator>(managedObjectModel());
    const std::string path = OVDefaults::sharedDefaults()->applicationSupportFolder() + "/" + kStoreFileName;
    if (fnd::Status status = coordinator_->addPersistentStore(path); !status) {
        const fnd::Error& error = status.error();
        fnd::Log::error(kLogComponent,
                        kUnresolvedErrorText + error.localizedDescription() + ", " + error.userInfo().description());
        if (startsAfreshAfterDamage(error, path)) {
            // The second attempt uses a new coordinator, so nothing is carried over from the one
            // that failed to open the file.
            coordinator_ = std::make_shared<store::PersistentStoreCoordinator>(managedObjectModel());
            if (fnd::Status fresh = coordinator_->addPersistentStore(path); fresh) {
                // The user is told about the original damage even though the fresh store opened,
                // but as a non-fatal error because the program can go on.
                present(error, false);
                return coordinator_;
            }
        }
        // Reached when the error is not replaceable damage, or when the fresh store did not open
        // either. In both cases the first error is the one shown.
        present(error, true);
    }
    return coordinator_;
}

std::shared_ptr<store::ManagedObjectContext> OVSettingsStore::managedObjectContext() {
    if (!context_) {
        context_ = store::ManagedObjectContext::make(store::ManagedObjectContext::ConcurrencyType::MainQueue,
                                                     persistentStoreCoordinator());
        // The context is set first: the hook's stores use it at once.
        if (auto created = OVSettingsEnvironment::current().settingsStoreCreated) {
            // The hook may call back into this method; since context_ is already set, such a call
            // returns at once and does not run the hook again.
            created(*this);
        }
    }
    return context_;
}

std::shared_ptr<OVProfileStore> OVSettingsStore::profileStore() {
    // Called for its side effect: the first call runs the hook that attaches the profile store.
    // Without a hook the result is null.
    managedObjectContext();
    return profileStore_;
}

std::shared_ptr<OVPresetStore> OVSettingsStore::presetStore() {
    // Needed for the same reason as in profileStore(): the hook has to run before the member is
    // read.
    managedObjectContext();
    return presetStore_;
}

void OVSettingsStore::save() {
    // Whatever waited goes out with this write; a later change waits afresh.
    waitingWrite_.reset();
    // Nothing edits records outside the context here, so there are no pending edits to commit first.
    if (!context_ || !context_->hasChanges()) {
        return;
    }
    if (fnd::Status status = context_->save(); !status) {
        // The waiting write was already dropped above, so a failed save is not repeated by itself;
        // another save() or saveSoon() has to follow.
        fnd::Log::error(kLogComponent, kSaveFailedText + status.error().localizedDescription());
        present(status.error(), false);
        return;
    }
    // Counts completed writes only: calls with nothing to write and failed ones return earlier.
    ++writeCount_;
}

// Gathers a burst of changes into one write. The first call starts the delay and later calls join
// it without extending it, so a steady stream of changes cannot put the write off for ever.
void OVSettingsStore::saveSoon() {
    if (waitingWrite_) {
        return;
    }
    waitingWrite_ = std::make_shared<WaitingWrite>();
    // The store may live on the stack (tests, tools), so the timer and the observers hold the waiting write, not it.
    const std::weak_ptr<WaitingWrite> waiting = waitingWrite_;
    // The weak pointer is tested before the store is touched, because the timer can fire after the
    // store is gone. It also ties each timer to its own write: if save() ran early and a new wait
    // began, the old timer finds its pointer expired and does not cut the new delay short.
    auto flush = [this, waiting](const auto&...) {
        if (!waiting.expired()) {
            save();
        }
    };
    // A quit, a power-off or the end of the session must not wait out the delay: the process may be gone by then.
    auto& center = fnd::NotificationCenter::defaultCenter();
    auto& workspace = fnd::NotificationCenter::workspaceCenter();
    waitingWrite_->flushes = {
        center.addObserver(ui::Application::kWillTerminateNotification, nullptr, nullptr, flush),
        workspace.addObserver(sys::kWorkspaceWillPowerOffNotification, nullptr, nullptr, flush),
        workspace.addObserver(sys::kWorkspaceSessionDidResignActiveNotification, nullptr, nullptr, flush),
    };
    // The timer runs on the main queue, the same queue the context is made for.
    fnd::DispatchQueue::main()->after(kSaveDelay, flush);
}

// Adds those default profiles whose identifier is not in the store yet. A profile that already
// exists is left as it is, whatever version the incoming dictionary carries.
void OVSettingsStore::insertDefaultProfiles(const fnd::Value& profiles) {
    const fnd::Array* list = profiles.asArray();
    if (!list) {
        return;
    }
    auto context = managedObjectContext();
    // fetchProfile() enters performBlockAndWait on this same context from inside the block, so the
    // code relies on nested calls being allowed.
    context->performBlockAndWait([&] {
        for (const fnd::Value& dictionary : *list) {
            const std::string* identifier = dictionary[kProfileIdentifierKey].asString();
            // A profile without an identifier could not be found again, and would be seeded on every launch.
            if (!identifier || fetchProfile(*identifier)) {
                continue;
            }
            auto profile = context->insertNewObject(kProfileEntity);
            profile->setValue(kIdentifier, *identifier);
            profile->setValue(kName, textOrNothing(dictionary[kProfileNameKey]));
            profile->setValue(kVersion, textOrNothing(dictionary[kProfileVersionKey]));
            if (const fnd::Array* settings = dictionary[kSettingsKey].asArray()) {
                for (const fnd::Value& settingDictionary : *settings) {
                    // A malformed setting is dropped alone; its profile and the other settings are
                    // still inserted.
                    if (!settingDictionary.isDictionary()) {
                        continue;
                    }
                    auto setting = context->insertNewObject(kSettingsEntity);
                    fillSetting(*setting, settingDictionary);
                    profile->addObject(kSettings, setting);
                }
            }
        }
    });
    // One save after the loop writes all new profiles together, and it returns early when the
    // context has no changes.
    save();
}

std::shared_ptr<store::ManagedObject> OVSettingsStore::fetchProfile(std::string_view identifier) {
    return fetchProfileInContext(managedObjectContext(), identifier);
}

// Returns null both when no record matches and when the fetch fails; only the log tells the two
// apart. The returns inside the block leave just the block, with profile still null.
std::shared_ptr<store::ManagedObject>
OVSettingsStore::fetchProfileInContext(const std::shared_ptr<store::ManagedObjectContext>& context,
                                       std::string_view identifier) {
    std::shared_ptr<store::ManagedObject> profile;
    context->performBlockAndWait([&] {
        fnd::Expected<store::FetchRequest> request = context->fetchRequest(kProfileEntity);
        if (!request) {
            fnd::Log::error(kLogComponent, kFetchFailedText + request.error().localizedDescription());
            return;
        }
        if (fnd::Status status = request->setPredicate("identifier == %@", {fnd::Value(identifier)}); !status) {
            fnd::Log::error(kLogComponent, kFetchFailedText + status.error().localizedDescription());
            return;
        }
        fnd::Expected<store::ManagedObjectContext::ObjectList> records = context->execute(*request);
        if (!records) {
            fnd::Log::error(kLogComponent, kFetchFailedText + records.error().localizedDescription());
            return;
        }
        if (!records->empty()) {
            // If several records share the identifier, the last one in the result is used. The
            // request sets no sort order, so callers should not depend on which one that is.
            profile = records->back();
        }
    });
    return profile;
}

std::shared_ptr<store::ManagedObject> OVSettingsStore::activeProfile() {
    auto defaults = OVDefaults::sharedDefaults();
    if (defaults->boolForKey(kShouldShowTempProfileKey, false)) {
        // The temporary profile is returned without being cached, so once the flag is cleared the
        // next call goes back to the regular profile. If the flag is set but no such record
        // exists, the regular profile is used.
        if (auto temporary = fetchProfile(kTempProfileIdentifier)) {
            return temporary;
        }
    }
    // Only a successful lookup is remembered; while the result is null, each call reads the
    // identifier and searches again.
    if (!activeProfile_) {
        const fnd::Value identifier =
            defaults->objectForKeyRegisteringDefault(kActiveProfileIdentifierKey, kDefaultProfileIdentifier);
        if (const std::string* text = identifier.asString()) {
            activeProfile_ = fetchProfile(*text);
        }
    }
    return activeProfile_;
}

void OVSettingsStore::setActiveProfile(std::shared_ptr<store::ManagedObject> profile) {
    if (profile == activeProfile_) {
        return;
    }
    // Read before the move below, which leaves profile empty. A null profile is recorded as an
    // empty identifier.
    const std::string identifier = profile ? profile->value(kIdentifier).stringValue() : std::string();
    activeProfile_ = std::move(profile);
    auto userDefaults = fnd::UserDefaults::standardUserDefaults();
    // activeProfile() checks this flag before the cached profile, so it has to be cleared for the
    // new choice to show.
    userDefaults->setBool(kShouldShowTempProfileKey, false);
    userDefaults->setString(kActiveProfileIdentifierKey, identifier);
}

std::string OVSettingsStore::activePresetIdentifier() {
    auto profile = activeProfile();
    if (!profile) {
        return kNoPresetIdentifier;
    }
    // The first setting with the equalizer's identifier decides the result, even when it holds no
    // text under the preset key; later settings are not looked at.
    for (const auto& setting : profile->objects(kSettings)) {
        if (setting->value(kIdentifier).stringValue() == kEqualizerIdentifier) {
            // Kept in a local because preset points into it and is read on the return line.
            const fnd::Value values = setting->value(kValuesDict);
            const std::string* preset = values[kActivePresetValueKey].asString();
            return preset ? *preset : kNoPresetIdentifier;
        }
    }
    return kNoPresetIdentifier;
}
