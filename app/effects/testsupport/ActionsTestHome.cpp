/*
 * Builds the surroundings that actions run in, and reads back what they did. The constructor works
 * from the bottom up: cleared environments, settings store, presets, profile, audio system and
 * finally the notification observers, which fill posted_ from then on. The environment's callbacks
 * capture this object, so the destructor has to clear them before the members go. The query
 * methods read the notification log, the stores, the user defaults or the equalizer's engine unit,
 * so tests can compare an action's notifications with its effects.
 */
#include "app/effects/testsupport/ActionsTestHome.h"

#include "app/core/OVCoreDataService.h"
#include "app/core/OVDataStore.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVActionEvents.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVEqualizer.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectslist.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVEQPresetType.h"
#include "app/presets/OVPresetStore.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/presets/OVPresetsStartup.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "engine/effects/OrvoGraphicEQEffect.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"

#include <any>

namespace effectstest {

namespace {

using namespace oveffects;

fnd::Value preset(const char* identifier, const char* name, double gain) {
    return fnd::Value{{"PresetIdentifier", identifier},
                      {"PresetName", name},
                      {"PresetVersion", "1"},
                      {"PresetGainList", fnd::Value{{"CommonPresetValues", fnd::Value{{"2", gain}, {"5", gain}}}}}};
}

// Wraps one effect's values and on/off state in the shape the profile's "Settings" array holds.
fnd::Value setting(const char* identifier, fnd::Value values, bool state) {
    return fnd::Value{{"SettingIdentifier", identifier}, {"SettingValues", std::move(values)}, {"SettingState", state}};
}

} // namespace

ActionsTestHome::ActionsTestHome() {
    OVCoreDataService::registerDictionaryTransformer();
    OVPresetsEnvironment::reset();
    OVEffectsEnvironment::reset();
    remote_ = std::make_unique<RecordingRemote>();
    // An empty bundle: no built-in presets, only the ones installed here.
    const std::string bundle = home_.path() + "/empty-bundle";
    fnd::FileSystem::createDirectories(bundle + "/Resources");
    OVPresetsStartup::install(std::make_shared<OVDataStore>(fnd::Bundle::withPath(bundle)));
    store_ = std::make_shared<OVSettingsStore>();
    // Both callbacks look up store_ when called and capture this, so they are valid only until the
    // destructor resets the environment.
    OVEffectsEnvironment::setSettingsStore([this] { return store_; });
    OVEffectsEnvironment::setSaveSettings([this] { store_->save(); });
    // The device profile is shared by the whole process. It and the product switch are set before
    // the audio system is made, so they are in place when its constructor runs. The gain lift
    // setting below is keyed by "headphone" to go with this device.
    OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::headphone);
    fnd::UserDefaults::standardUserDefaults()->setBool("kOrvoState", true);

    OVPresetStore& presetStore = presets();
    // Each preset has a gain of its own, so gains read back through sentEqualizerGains() tell
    // which one was applied: 0.0 for "device01", 4.0 for "rock", 2.0 for "jazz" and -2.0 for
    // "Custom-mine".
    presetStore.installPreset(preset("device01", "Device", 0.0), OVEQPresetType::factory);
    presetStore.installPreset(preset("rock", "Rock", 4.0), OVEQPresetType::factory);
    presetStore.installPreset(preset("jazz", "Jazz", 2.0), *presetTypeFromRawValue(1));
    presetStore.installPreset(preset("Custom-mine", "Mine", -2.0), OVEQPresetType::user);

    // Five settings start on and six off, so tests can switch effects in both directions. The
    // equalizer's value "device01" must match the identifier of a preset installed above. Band
    // adjustment has a setting, yet OrvoEffectslist builds no model for it.
    fnd::Array settings{
        setting(kEqualizerIdentifier, fnd::Value{{"0", "device01"}}, true),
        setting(kSurroundSoundIdentifier, fnd::Value{{"200", 0.5}}, true),
        setting(kGainLiftIdentifier, fnd::Value{{"headphone", fnd::Value{{"0", 1.5}}}}, true),
        setting(kDrcIdentifier, fnd::Value{{"0", 0.2}}, false),
        setting(kSpatialIdentifier, fnd::Value::dictionary(), false),
        setting(kAmbienceIdentifier, fnd::Value{{"0", 0.3}}, false),
        setting(kPitchIdentifier, fnd::Value{{"0", 0.0}}, true),
        setting(kFidelityIdentifier, fnd::Value{{"0", 0.4}}, false),
        setting(kAutoEQIdentifier, fnd::Value::dictionary(), false),
        setting(kPreampGainIdentifier, fnd::Value{{"0", -3.0}}, true),
        setting(kBandAdjustmentIdentifier, fnd::Value::dictionary(), false),
    };
    // Inserted before the audio system is made, because OrvoEffectslist::create() reads the active
    // profile at the moment it is called; a list made earlier would have no models to look up.
    store_->profileStore()->insertProfile(fnd::Value{{"ProfileIdentifier", "Profile_01"},
                                                     {"ProfileName", "Default"},
                                                     {"ProfileVersion", "9.0"},
                                                     {"Settings", std::move(settings)}});
    audioSystem_ = std::make_unique<OrvoAudioSystem>();
    // The pointer is fetched on each call, so once the destructor has reset audioSystem_ the
    // callback returns null instead of a dangling pointer.
    OVEffectsEnvironment::setAudioSystem([this] { return audioSystem_.get(); });

    // Observing starts last, which keeps notifications posted during the setup above out of
    // posted_.
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const char* name : {OVActionEvents::kActionExecutedNotification,
                             OVActionEvents::kActionWillExecuteNotification, "DidUpdateProfilesNotification"}) {
        observations_.push_back(center.addObserver(name, nullptr, nullptr, [this](const auto& notification) {
            // A notification without an action event in its userInfo is logged with -1. The object
            // is kept as a bare pointer, fit for comparing identity but not for keeping the object
            // alive.
            const auto event = OVActionEvents::actionEventEnum(notification.userInfo);
            posted_.push_back(Posted{notification.name, event ? static_cast<int64_t>(*event) : -1, notification.object,
                                     notification.userInfo});
        }));
    }
}

// Observers go first, so nothing posted during teardown is logged. The audio system is destroyed
// while the store, the remote and the environment callbacks still exist. The device profile
// outlives this object, so it is set back to the internal speaker for whatever runs next.
ActionsTestHome::~ActionsTestHome() {
    observations_.clear();
    audioSystem_.reset();
    remote_.reset();
    OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::internalSpeaker);
    OVEffectsEnvironment::reset();
    OVPresetsEnvironment::reset();
}

OVPresetStore& ActionsTestHome::presets() {
    return *store_->presetStore();
}

// Keeps executed notifications only. If an action posts a will-execute and then an executed
// notification, this returns one number while names() returns both names.
std::vector<int64_t> ActionsTestHome::events() const {
    std::vector<int64_t> list;
    for (const Posted& post : posted_) {
        if (post.name == OVActionEvents::kActionExecutedNotification) {
            list.push_back(post.event);
        }
    }
    return list;
}

std::vector<std::string> ActionsTestHome::names() const {
    std::vector<std::string> list;
    for (const Posted& post : posted_) {
        list.push_back(post.name);
    }
    return list;
}

// Counting instead of searching lets a test notice duplicates: 0 means no such profile, 2 means it
// was stored twice.
size_t ActionsTestHome::profileCount(const std::string& identifier) {
    size_t count = 0;
    for (const auto& record : store_->profileStore()->allProfiles()) {
        count += record->value("identifier") == fnd::Value(identifier) ? 1 : 0;
    }
    return count;
}

// Returns an empty string when no preset is active.
std::string ActionsTestHome::activePresetIdentifier() {
    const auto active = presets().activePreset(*store_);
    return active ? active->presetIdentifier() : std::string();
}

// Reads the gains from the engine unit behind the active list's equalizer model, so it shows what
// reached the unit and not what the profile stores. An empty Value comes back if the list has no
// equalizer, the unit is of another type or the parameter holds something other than a Value.
fnd::Value ActionsTestHome::sentEqualizerGains() {
    const auto& equalizer = audioSystem_->activeList().equalizerEffect();
    const auto* unit = equalizer ? dynamic_cast<OrvoGraphicEQEffect*>(equalizer->effect().get()) : nullptr;
    if (!unit) {
        return {};
    }
    const std::any value = unit->customValueForParameterId(OVEqualizer::kBandGainsParameter);
    // The pointer form of any_cast gives null on a type mismatch instead of throwing. The result
    // points into the local value, so it is copied out on return.
    const auto* gains = std::any_cast<fnd::Value>(&value);
    return gains ? *gains : fnd::Value();
}

// Read from the user defaults on each call and not cached, so a change made by an action shows up
// at once.
bool ActionsTestHome::shouldShowTempProfile() const {
    return fnd::UserDefaults::standardUserDefaults()->boolForKey("ShouldShowTempProfile");
}

} // namespace effectstest
