/*
 * Brings stored profiles of earlier versions up to the current one. A default profile is matched
 * against its dictionary: a missing one is inserted, one of the same version is left alone, one of
 * an unrecognised version is replaced, and a known older one passes through each step from its own
 * version onward. User profiles take a shorter route, with the stored default profile as the
 * source of settings and version, so the default profiles have to be updated first. Record edits
 * are made in the store's context and reach the file through the store's saves.
 */
#include "app/presets/OVProfileVersionSteps.h"

#include "app/devices/OVDeviceDetecter.h"
#include "app/devices/OVMacDevice.h"
#include "app/presets/OVPresetsConstants.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

using namespace OVPresetsConstants;

namespace {

constexpr const char* kGainLift = "com.lumentide.orvo3d.gainLift";
constexpr const char* kPreampGain = "com.lumentide.orvo3d.preampGain";
constexpr const char* kSurroundSound = "com.lumentide.orvo3d.surroundSound";
constexpr const char* kAutoEQ = "com.lumentide.orvo3d.autoeq";
constexpr const char* kBandAdjustment = "com.lumentide.orvo3d.bandAdjustment";
constexpr const char* kTranscend = "com.lumentide.orvo3d.transcend";
constexpr const char* kBassBoost = "com.lumentide.orvo3d.bassboost";
constexpr std::array<const char*, 3> kAdjustmentSettings = {kBandAdjustment, kTranscend, kBassBoost};

// Keys inside a setting's values. The gain key also picks the gain's entry in the version info, so
// both dictionaries have to use the same name for it.
constexpr const char* kGainKey = "0";
constexpr const char* kLimiterKey = "2";
constexpr const char* kSurroundStepKey = "6";
constexpr const char* kUsbSpeakerKey = "usbSpeaker";
constexpr const char* kExternalSpeakerKey = "externalSpeaker";
constexpr const char* kCurrentVersionKey = "CurrentVersion";
constexpr const char* kFirstVersion = "1.0";
constexpr const char* kVersion4 = "4.0";
constexpr const char* kVersion5 = "5.0";

constexpr OVProfileVersionSteps::BoostGainRange kLargerMachines{3.83f, 4.1f};
constexpr OVProfileVersionSteps::BoostGainRange kSmallerMachines{2.93f, 3.2f};
constexpr int64_t kMacBookAirDeviceId = 2;
// Machines whose speakers took the smaller boost range.
constexpr std::array<const char*, 29> kSmallerBoostModels = {
    "MacBookPro1,1", "MacBookPro1,2",  "MacBookPro2,1",  "MacBookPro2,2", "MacBookPro3,1", "MacBookPro4,1",
    "MacBookPro5,1", "MacBookPro5,2",  "MacBookPro5,3",  "MacBookPro5,4", "MacBookPro5,5", "MacBookPro6,1",
    "MacBookPro6,2", "MacBookPro7,1",  "MacBookPro8,1",  "MacBookPro8,2", "MacBookPro8,3", "MacBookPro9,1",
    "MacBookPro9,2", "MacBookPro10,1", "MacBookPro10,2", "MacBookAir1,1", "MacBookAir2,1", "MacBookAir3,1",
    "MacBookAir3,2", "MacBookAir4,1",  "MacBookAir4,2",  "MacBookAir5,1", "MacBookAir5,2"};

// The order matters: updateDefaultProfile compares with <= to run each step from the stored
// version on, so a new entry belongs in version order before Unknown. Unknown is dealt with before
// any comparison.
enum class Steps { FromThree, FromFour, FromFive, FromSix, FromSeven, FromEight, Unknown };

// The three oldest versions share one entry, and migrateToVersion4 tells them apart by reading the
// version again. Any other text, "9.0" included, gives Unknown, which means replacement for a
// default profile whose version differs and no change for a user's profile.
Steps stepsForVersion(const std::string& version) {
    if (version == "1.0" || version == "2.0" || version == "3.0") {
        return Steps::FromThree;
    }
    if (version == "4.0") {
        return Steps::FromFour;
    }
    if (version == "5.0") {
        return Steps::FromFive;
    }
    if (version == "6.0") {
        return Steps::FromSix;
    }
    if (version == "7.0") {
        return Steps::FromSeven;
    }
    if (version == "8.0") {
        return Steps::FromEight;
    }
    return Steps::Unknown;
}

std::string identifierOf(const fnd::Value& dictionary) {
    return dictionary[kSettingIdentifierKey].stringValue();
}

const fnd::Array& settingsOf(const fnd::Value& defaultProfile) {
    static const fnd::Array none;
    const fnd::Array* settings = defaultProfile[kSettingsKey].asArray();
    return settings ? *settings : none;
}

bool hasIdentifier(const OVProfileVersionSteps::Record& setting, std::string_view identifier) {
    const fnd::Value value = setting->value(kIdentifier);
    return value.isString() && *value.asString() == identifier;
}

// The profile's settings records; records of other entities are skipped.
std::vector<OVProfileVersionSteps::Record> settingRecords(const OVProfileVersionSteps::Record& profile) {
    std::vector<OVProfileVersionSteps::Record> settings;
    for (auto& setting : profile->objects(kSettings)) {
        if (setting && setting->entity().name() == OVSettingsStore::kSettingsEntity) {
            settings.push_back(std::move(setting));
        }
    }
    return settings;
}

fnd::Value dictionaryOrEmpty(const fnd::Value& value) {
    return value.isDictionary() ? value : fnd::Value::dictionary();
}

// Accepts the shape {"0": {"CurrentVersion": "1.0"}} and refuses {"0": "1.0"}. An empty dictionary
// passes at either level, so a reader still has to check that its entry exists, as
// rescaleBoostGain does.
bool isDictionaryOfTextDictionaries(const fnd::Value& value) {
    const fnd::Dictionary* outer = value.asDictionary();
    if (!outer) {
        return false;
    }
    for (const auto& [key, inner] : *outer) {
        const fnd::Dictionary* entries = inner.asDictionary();
        if (!entries) {
            return false;
        }
        for (const auto& [innerKey, text] : *entries) {
            if (!text.isString()) {
                return false;
            }
        }
    }
    return true;
}

// For each key of the default values: the stored value when there is one, else the default's. Keys the default
// lacks are dropped.
fnd::Value mergedValues(const fnd::Value& stored, const fnd::Value& defaults) {
    // The defaults have to be a dictionary, which the callers check. For example, stored {"0": 1,
    // "9": 2} with defaults {"0": 5, "6": 3} gives {"0": 1, "6": 3}.
    fnd::Value merged = fnd::Value::dictionary();
    for (const auto& [key, value] : *defaults.asDictionary()) {
        const fnd::Value* own = stored.find(key);
        merged.set(key, own ? *own : value);
    }
    return merged;
}

bool sameKind(const fnd::Value& a, const fnd::Value& b) {
    return a.type() == b.type() || (a.isNumber() && b.isNumber());
}

} // namespace

OVProfileVersionSteps::OVProfileVersionSteps(OVProfileStore& store) : store_(store) {}

OVProfileVersionSteps::BoostGainRange OVProfileVersionSteps::currentBoostGainRange() {
    // Asked only when a gain is rescaled, which few launches ever do.
    if (!boostRange_) {
        // Set before detection so that there is a value to return even if the callback has not
        // run; the callback's answer replaces it. The result is kept for later calls.
        boostRange_ = kLargerMachines;
        OVDeviceDetecter().detectDevice(
            [this](std::shared_ptr<OVMacDevice> device) { boostRange_ = boostGainRange(device); });
    }
    return *boostRange_;
}

OVProfileVersionSteps::BoostGainRange
OVProfileVersionSteps::boostGainRange(const std::shared_ptr<OVMacDevice>& device) {
    // An undetected machine counts as a larger one. The device id is tried before the model list,
    // so a matching id gives the smaller range whatever the model name.
    if (!device) {
        return kLargerMachines;
    }
    if (device->deviceId() == kMacBookAirDeviceId) {
        return kSmallerMachines;
    }
    const bool listed = std::find_if(kSmallerBoostModels.begin(), kSmallerBoostModels.end(), [&](const char* model) {
                            return device->modelName() == model;
                        }) != kSmallerBoostModels.end();
    return listed ? kSmallerMachines : kLargerMachines;
}

// Scales the distance from 1, so a gain of 1 stays 1 and the old upper gain lands on the new one.
// With an old upper gain of 3 and a new one of 5, a gain of 2 becomes 4 / 2 * 1 + 1 = 3. The old
// upper gain must not be 1, as its distance from 1 is the divisor.
float OVProfileVersionSteps::rescaledBoostGain(float gain, BoostGainRange range) {
    return (range.newUpperGain - 1.0f) / (range.oldUpperGain - 1.0f) * (gain - 1.0f) + 1.0f;
}

// Leaves a setting the profile already has, with the user's values, so a step can be repeated
// without making duplicates. The result tells whether an insert took place.
bool OVProfileVersionSteps::insertUnlessPresent(const fnd::Value& setting, const Record& profile) {
    const std::string identifier = identifierOf(setting);
    if (OVProfileStore::settingWithIdentifier(profile, identifier)) {
        return false;
    }
    store_.insertSetting(setting, profile);
    return true;
}

// Changes the record in the context; the new version reaches the file with the next save.
void OVProfileVersionSteps::setVersion(const Record& profile, const fnd::Value& version) {
    store_.managedObjectContext()->performBlockAndWait([&] { profile->setValue(kVersion, version); });
}

void OVProfileVersionSteps::updateDefaultProfiles(const fnd::Value& defaultProfiles) {
    const fnd::Array* list = defaultProfiles.asArray();
    if (!list) {
        return;
    }
    for (const fnd::Value& profile : *list) {
        if (profile.isDictionary() && profile.size() > 0) {
            updateDefaultProfile(profile);
        }
    }
}

void OVProfileVersionSteps::updateDefaultProfile(const fnd::Value& defaultProfile) {
    const std::string* identifier = defaultProfile[kProfileIdentifierKey].asString();
    if (!identifier) {
        return;
    }
    Record stored = store_.fetchProfile(*identifier);
    if (!stored) {
        store_.insertProfile(defaultProfile);
        return;
    }
    const fnd::Value& defaultVersion = defaultProfile[kProfileVersionKey];
    if (!defaultVersion.isString()) {
        return;
    }
    const fnd::Value storedVersion = stored->value(kVersion);
    if (storedVersion == defaultVersion) {
        return;
    }
    const Steps steps = stepsForVersion(storedVersion.stringValue());
    if (steps == Steps::Unknown) {
        replaceKeepingValues(stored, defaultProfile);
        return;
    }
    // The starting point was fixed above, so writing versions along the way does not change which
    // steps run. A profile at "5.0", for example, skips the first two blocks, then gets the
    // exclusive effects, auto-EQ, the surround merge and the adjustment settings. The version is
    // written after migrateToVersion4 because that step still reads the old one.
    if (steps == Steps::FromThree) {
        migrateToVersion4(stored, defaultProfile);
        setVersion(stored, kVersion4);
        store_.save();
    }
    if (steps <= Steps::FromFour) {
        addPreampSetting(stored, defaultProfile);
        setVersion(stored, kVersion5);
    }
    if (steps <= Steps::FromFive) {
        copyExclusiveEffects(stored, defaultProfile);
        setVersion(stored, defaultVersion);
    }
    if (steps <= Steps::FromSix) {
        addAutoEQSetting(stored, defaultProfile);
        setVersion(stored, defaultVersion);
    }
    if (steps <= Steps::FromSeven) {
        mergeSurroundValues(stored, defaultProfile);
        setVersion(stored, defaultVersion);
    }
    addAdjustmentSettings(stored, defaultProfile);
    setVersion(stored, defaultVersion);
    store_.save();
}

void OVProfileVersionSteps::replaceKeepingValues(const Record& stored, const fnd::Value& defaultProfile) {
    // The user's edits of a default profile survive the replacement wherever the default still has the key.
    fnd::Value replacement = defaultProfile;
    fnd::Dictionary& entries = *replacement.asDictionary();
    if (auto found = entries.find(kSettingsKey); found != entries.end() && found->second.isArray()) {
        for (fnd::Value& setting : *found->second.asArray()) {
            const fnd::Value& defaults = setting[kSettingValuesKey];
            Record own = OVProfileStore::settingWithIdentifier(stored, identifierOf(setting));
            if (!own || !defaults.isDictionary()) {
                continue;
            }
            const fnd::Value ownValues = own->value(kValuesDict);
            fnd::Value kept = defaults;
            // Walks the default's keys, so defaults {"0": 1, "2": "a"} with stored {"0": 0.5, "2":
            // 7, "9": 1} give {"0": 0.5, "2": "a"}: the first is a number in both, the second
            // differs in kind, and the third is no longer a default key.
            for (const auto& [key, value] : *defaults.asDictionary()) {
                if (const fnd::Value* mine = ownValues.find(key); mine && sameKind(*mine, value)) {
                    kept.set(key, *mine);
                }
            }
            // Values alone are carried over; state, version info and the rest come from the
            // default profile.
            setting.set(kSettingValuesKey, std::move(kept));
        }
    }
    // The old record goes first, after its values were read, so that the identifier does not end
    // up on both the old and the new record. Nothing saves the deletion here; it is written by the
    // saves within insertProfile.
    store_.managedObjectContext()->performBlockAndWait([&] { store_.managedObjectContext()->deleteObject(stored); });
    store_.insertProfile(replacement);
}

void OVProfileVersionSteps::migrateToVersion4(const Record& profile, const fnd::Value& defaultProfile) {
    // Read before the caller writes "4.0". Profiles at "1.0" or "2.0" get their version info built
    // anew, while one at "3.0" keeps its own and gets just the boost outputs.
    const std::string version = profile->value(kVersion).stringValue();
    const bool rebuildsVersionInfo = version == "1.0" || version == "2.0";
    store_.managedObjectContext()->performBlockAndWait([&] {
        for (const Record& setting : settingRecords(profile)) {
            fnd::Value values = dictionaryOrEmpty(setting->value(kValuesDict));
            const bool isBoost = hasIdentifier(setting, kGainLift);
            if (isBoost) {
                // Both new outputs start from the effect's general values; the second copy is taken after the
                // first was added, as the stored records of that release show.
                auto generalValues = [&values] {
                    // Takes the two general keys where present. Values {"0": 2, "2": 1, "5": 3}
                    // give each output {"0": 2, "2": 1}; a missing key is left out of both.
                    fnd::Value copy = fnd::Value::dictionary();
                    for (const char* key : {kGainKey, kLimiterKey}) {
                        if (const fnd::Value* value = values.find(key)) {
                            copy.set(key, *value);
                        }
                    }
                    return copy;
                };
                values.set(kUsbSpeakerKey, generalValues());
                values.set(kExternalSpeakerKey, generalValues());
                setting->setValue(kValuesDict, values);
            }
            if (!rebuildsVersionInfo) {
                continue;
            }
            // Built from the values after the outputs were added, so the boost setting gets
            // entries for "usbSpeaker" and "externalSpeaker" as well as for its general keys.
            fnd::Value info = fnd::Value::dictionary();
            for (const auto& [key, value] : *values.asDictionary()) {
                info.set(key, fnd::Value{{kCurrentVersionKey, kFirstVersion}});
            }
            // Has to be stored before rescaleBoostGain is called, because that reads the gain's
            // version back from the record.
            setting->setValue(kVersionControlInfo, info);
            if (!isBoost) {
                continue;
            }
            const fnd::Value* defaultSetting = nullptr;
            for (const fnd::Value& candidate : settingsOf(defaultProfile)) {
                if (identifierOf(candidate) == kGainLift) {
                    defaultSetting = &candidate;
                }
            }
            if (defaultSetting && isDictionaryOfTextDictionaries((*defaultSetting)[kVersionControlInfoKey])) {
                rescaleBoostGain(setting, (*defaultSetting)[kVersionControlInfoKey]);
            }
        }
    });
}

void OVProfileVersionSteps::rescaleBoostGain(const Record& setting, const fnd::Value& defaultVersionControlInfo) {
    const fnd::Value& defaultVersion = defaultVersionControlInfo[kGainKey][kCurrentVersionKey];
    const fnd::Value storedVersion = setting->value(kVersionControlInfo)[kGainKey][kCurrentVersionKey];
    // The stored version is the "1.0" written just before, so the gain is rescaled when the
    // default gives it another version. Equal or missing versions leave the number as it is.
    if (!defaultVersion.isString() || !storedVersion.isString() || defaultVersion == storedVersion) {
        return;
    }
    fnd::Value values = setting->value(kValuesDict);
    const fnd::Value& gain = values[kGainKey];
    if (!gain.isNumber()) {
        return;
    }
    values.set(kGainKey, rescaledBoostGain(static_cast<float>(gain.doubleValue()), currentBoostGainRange()));
    setting->setValue(kValuesDict, values);
}

// Two changes belong to this step: the preamp setting is added if missing, and key "6" of the
// surround values is brought in line with the default.
void OVProfileVersionSteps::addPreampSetting(const Record& profile, const fnd::Value& defaultProfile) {
    for (const fnd::Value& setting : settingsOf(defaultProfile)) {
        const std::string identifier = identifierOf(setting);
        if (identifier == kPreampGain) {
            insertUnlessPresent(setting, profile);
        } else if (identifier == kSurroundSound && setting[kSettingValuesKey].isDictionary()) {
            const fnd::Value* step = setting[kSettingValuesKey].find(kSurroundStepKey);
            store_.managedObjectContext()->performBlockAndWait([&] {
                for (const Record& stored : settingRecords(profile)) {
                    if (!hasIdentifier(stored, kSurroundSound)) {
                        continue;
                    }
                    fnd::Value values = dictionaryOrEmpty(stored->value(kValuesDict));
                    // Here the default wins over the user's value, unlike in mergedValues: its
                    // entry for "6" is written over the stored one, and a default without that
                    // entry removes it. Other keys stay.
                    if (step) {
                        values.set(kSurroundStepKey, *step);
                    } else {
                        values.erase(kSurroundStepKey);
                    }
                    stored->setValue(kValuesDict, values);
                }
            });
        }
    }
}

void OVProfileVersionSteps::copyExclusiveEffects(const Record& profile, const fnd::Value& defaultProfile) {
    store_.managedObjectContext()->performBlockAndWait([&] {
        for (const fnd::Value& setting : settingsOf(defaultProfile)) {
            const fnd::Array* exclusive = setting[kExclusiveEffectsKey].asArray();
            // An empty array passes this check and so empties the stored list, while a single
            // entry that is not text makes the step skip the setting.
            if (!setting[kSettingIdentifierKey].isString() || !exclusive ||
                !std::all_of(exclusive->begin(), exclusive->end(), [](const fnd::Value& v) { return v.isString(); })) {
                continue;
            }
            for (const Record& stored : settingRecords(profile)) {
                if (hasIdentifier(stored, identifierOf(setting))) {
                    stored->setValue(kExclusiveEffects, setting[kExclusiveEffectsKey]);
                }
            }
        }
    });
}

void OVProfileVersionSteps::addAutoEQSetting(const Record& profile, const fnd::Value& defaultProfile) {
    for (const fnd::Value& setting : settingsOf(defaultProfile)) {
        if (identifierOf(setting) == kAutoEQ) {
            insertUnlessPresent(setting, profile);
        }
    }
}

void OVProfileVersionSteps::mergeSurroundValues(const Record& profile, const fnd::Value& defaultProfile) {
    Record surround = OVProfileStore::settingWithIdentifier(profile, kSurroundSound);
    if (!surround) {
        return;
    }
    store_.managedObjectContext()->performBlockAndWait([&] {
        for (const fnd::Value& setting : settingsOf(defaultProfile)) {
            // Read again on each pass, so a second surround entry in the defaults merges into the
            // result of the first. The return below leaves the whole block, not just this pass.
            const fnd::Value stored = surround->value(kValuesDict);
            if (!stored.isDictionary()) {
                return;
            }
            if (identifierOf(setting) == kSurroundSound && setting[kSettingValuesKey].isDictionary()) {
                surround->setValue(kValuesDict, mergedValues(stored, setting[kSettingValuesKey]));
            }
        }
    });
}

void OVProfileVersionSteps::addAdjustmentSettings(const Record& profile, const fnd::Value& defaultProfile) {
    for (const fnd::Value& setting : settingsOf(defaultProfile)) {
        const std::string identifier = identifierOf(setting);
        if (std::find(kAdjustmentSettings.begin(), kAdjustmentSettings.end(), identifier) !=
            kAdjustmentSettings.end()) {
            insertUnlessPresent(setting, profile);
        }
    }
}

void OVProfileVersionSteps::updateUserProfiles() {
    Record defaultRecord = store_.fetchProfile(OVSettingsStore::kDefaultProfileIdentifier);
    if (!defaultRecord) {
        return;
    }
    // The list can include the default profile itself; copying from it adds nothing, as it already
    // has each setting it offers.
    for (const Record& profile : store_.allProfiles()) {
        updateUserProfile(profile, defaultRecord);
    }
}

void OVProfileVersionSteps::updateUserProfile(const Record& profile, const Record& defaultRecord) {
    // allProfiles gave the last record of the identifier already.
    const Record& stored = profile;
    const Steps steps = stepsForVersion(stored->value(kVersion).stringValue());
    // An unrecognised version is left untouched here, while a default profile would be replaced: a
    // user's profile has no dictionary to be rebuilt from. This also covers the profiles that
    // createProfile makes at "9.0".
    if (steps == Steps::Unknown) {
        return;
    }
    // A copy of the default profile's setting, switched off; none when it lacks the setting or its values.
    auto insertCopy = [&](const char* identifier) {
        Record source = OVProfileStore::settingWithIdentifier(defaultRecord, identifier);
        if (!source) {
            return;
        }
        const fnd::Value values = source->value(kValuesDict);
        if (!values.isDictionary()) {
            return;
        }
        fnd::Value copy{{kSettingIdentifierKey, identifier}, {kSettingValuesKey, values}, {kSettingStateKey, false}};
        if (fnd::Value info = source->value(kVersionControlInfo); !info.isNull()) {
            copy.set(kVersionControlInfoKey, std::move(info));
        }
        if (fnd::Value exclusive = source->value(kExclusiveEffects); !exclusive.isNull()) {
            copy.set(kExclusiveEffectsKey, std::move(exclusive));
        }
        insertUnlessPresent(copy, stored);
    };
    auto mergeSurround = [&] {
        Record defaults = OVProfileStore::settingWithIdentifier(defaultRecord, kSurroundSound);
        Record own = OVProfileStore::settingWithIdentifier(profile, kSurroundSound);
        if (!defaults || !own) {
            return;
        }
        store_.managedObjectContext()->performBlockAndWait([&] {
            // The user's own surround values win; the default adds the keys the profile lacks and
            // decides which keys remain.
            const fnd::Value defaultValues = defaults->value(kValuesDict);
            const fnd::Value ownValues = own->value(kValuesDict);
            if (defaultValues.isDictionary() && ownValues.isDictionary()) {
                own->setValue(kValuesDict, mergedValues(ownValues, defaultValues));
            }
        });
    };
    setVersion(stored, defaultRecord->value(kVersion));
    // A profile at "6.0" gets auto-EQ, the surround merge and the adjustment settings; one at
    // "8.0" gets the adjustment settings alone.
    if (steps != Steps::FromEight) {
        // From "7.0" on the profile may have its own auto-EQ setting already; the copy skips it either way.
        insertCopy(kAutoEQ);
        mergeSurround();
    }
    for (const char* identifier : kAdjustmentSettings) {
        insertCopy(identifier);
    }
    // Needed although inserts save by themselves: when the profile lacked no setting, the new
    // version and the merged values would otherwise stay in the context.
    store_.save();
}
