/*
 * Reads and writes the app's saved settings in the standard user defaults store. The functions
 * here keep no copy of a value, so a change is seen by the next read. Simple getters go through
 * boolForKey or integerForKey, which save the default on the first read. Optional dates, texts,
 * lists and dictionaries go through the stored helpers, which write nothing and treat a value of
 * the wrong type as missing. Some getters also depend on another setting, the build configuration
 * or the environment. Headphone types share one dictionary, keyed by device profile, which
 * migrateHeadphoneTypes builds from older single-value keys.
 */
#include "app/settings/OVDefaults.h"

#include "app/settings/OVConfig.h"
#include "app/settings/OVSettingsEnvironment.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

#include <array>
#include <cstdio>

namespace {

// Effects.
constexpr const char* kOrvoStateKey = "kOrvoState";
constexpr const char* kHasDistortionModeKey = "hasDistortionMode";
constexpr const char* kHasAdvancedEQModeKey = "hasAdvancedEQMode";
// The string, not the constant's name, is what the store knows. Its spelling has to stay as it is,
// or values already saved under it are no longer found.
constexpr const char* kSoftRenderingStateKey = "kSofRenderingState";
constexpr const char* kSoftRenderFeatureUIKey = "softRenderFeatureUI";
constexpr const char* kPlayStereoAs5_1In5_1DeviceKey = "PlayStereoAs5_1In5_1Device";
constexpr const char* kSpatialSurroundBassMultipleKey = "SpatialSurroundBassMultiple";
constexpr const char* kAutoSwitchingStereoAndSpatial3DKey = "AutoSwitchingStereoAndSpatial3D";
constexpr const char* kSurroundModeAutoSwitchNotificationStateKey = "SurroundModeAutoSwitchNotificationState";
constexpr const char* kShouldShowSurroundTypeFXNotificationKey = "ShouldShowSurroundTypeFXNotification";
constexpr const char* kPitchCorrectionAppliedStateKey = "PitchCorrectionAppliedState";
constexpr const char* kEnableAutoSwitchToLastPresetKey = "EnableAutoSwitchToLastPreset";

// Playthrough and capture.
constexpr const char* kShouldUseTapPlaythroughKey = "ShouldUseTapPlaythrough";
constexpr const char* kUserActionStateUseTapPlaythroughKey = "kUserActionStateUseTapPlaythrough";
constexpr const char* kEnablePreventSleepKey = "EnablePreventSleep";
constexpr const char* kShowVoiceIsolationNotificationKey = "ShowVoiceIsolationNotification";

// Devices, driver and output switching.
constexpr const char* kShouldUseStereoDriverKey = "ShouldUseStereoDriver";
constexpr const char* kIsMultiChannelDriverKey = "IsMultiChannelDriver";
constexpr const char* kPreviousInstalledDriverVersionKey = "previousInstalledDriverVersion";
constexpr const char* kShouldHideDriverOnAppQuitKey = "ShouldHideDriverOnAppQuit";
constexpr const char* kDriverSwitchAllowedKey = "DriverSwitchAllowed";
constexpr const char* kDriverSwitchMoreInfoShownKey = "DriverSwitchMoreInfoShown";
constexpr const char* kDeviceUpdateNotificationKey = "DeviceUpdateNotificationv2";
constexpr const char* kOutputDeviceSettingTabTypeKey = "OutputDeviceSettingTabType";
constexpr const char* kAutoSwitchExternalDisplaySoundOutputStateKey = "kAutoSwitchExternalDisplaySoundOutputState";
constexpr const char* kAutoSwitchUSBOutputStateKey = "kAutoSwitchUSBOutputState";
constexpr const char* kAutoSwitchBTSoundOutputStateKey = "kAutoSwitchBTSoundOutputState";
constexpr const char* kExternalSoundDeviceFixKey = "ExternlSoundDeviceFixForSleepWakev2";
constexpr const char* kEnableBluetoothSyncFixStateKey = "EnableBluetoothSyncFixState";
constexpr const char* kShowIncompatibleAppAlertStateKey = "OVShowIncompatibleAppAlertState";
// Holds the dictionary of types per profile, not a version number. Its presence with valid
// contents is also what tells migrateHeadphoneTypes that there is nothing left to do.
constexpr const char* kHeadphoneTypesKey = "HeadPhoneMigrationVersion_1.0";
// This key and the next hold a single type for all devices. They are read only by the migration,
// which removes this one after use and leaves the next in place.
constexpr const char* kActiveHeadphoneTypeKey = "ActiveHeadphoneType";
constexpr const char* kActiveHeadphoneTypeNewKey = "ActiveHeadphoneTypeNew";
constexpr const char* kBluetoothSwitchRequiredKey = "BluetoothSwicthRequired";

// Volume and balance.
constexpr const char* kCachedVirtualVolumeLevelKey = "CachedVirtualVolumeLevel";
constexpr const char* kCachedVirtualVolumeMuteStateKey = "CachedVirtualVolumeMuteState";
constexpr const char* kClientCachedVolumeInfoKey = "OVClientCachedVolumeInfo";
constexpr const char* kApplicationWideVolumeStateKey = "ApplicationWideVolumeState";
constexpr const char* kNotificationSoundControlStateKey = "NotificationSoundControlState";
constexpr const char* kPlayFeedbackKey = "PlayFeedback";
constexpr const char* kIsBalanceIssueExistKey = "IsBalanceIssueExist";
constexpr const char* kBalanceShiftAlertShownDateKey = "BalanceShiftAlertShownDate";
constexpr const char* kCachedDeviceInfoOnBalanceShiftKey = "cachedDeviceInfoOnBalanceShift";

// Helper program, start and dock.
constexpr const char* kKeepHelperRunningStateKey = "KeepHelperRunningState";
constexpr const char* kKeepHelperRunningAlertStateKey = "KeepHelperRunningAlertState";
constexpr const char* kShowOrvoAtLoginWebsiteKey = "ShowOrvoAtLoginWebsite";
// Used in place of the key above when the app is sandboxed, so the two kinds of build keep
// separate login choices.
constexpr const char* kShowOrvoAtLoginKey = "ShowOrvoAtLogin";
constexpr const char* kVisibilityOfDockKey = "ovVisibilityOfDock";

// Windows, panels and notices.
constexpr const char* kActiveEQPresetTabKey = "ActiveEQPresetTab";
constexpr const char* kShouldShowSettingsKey = "kShouldShowSettings";
constexpr const char* kViewedTipsVersionKey = "ViewedTipsVersion";
constexpr const char* kTipsRefreshTimeKey = "TipsRefreshTime";
constexpr const char* kEnableVisualFeedbackKey = "EnableVisualFeedback";
constexpr const char* kModalAlertDateKey = "ModalAlertDate";
constexpr const char* kAppRaterAlertStatusKey = "AppRaterAlertStatus";
constexpr const char* kShownLogInAlertKey = "ShownLogInAlert";
// Text printed by setModalAlertShownWithDate in test builds, not a key in the store.
constexpr const char* kModalAlertTestLine = "OVAlertQueue setModalAlertShown ";

// Music player, library and radio.
constexpr const char* kCrossfadeStateKey = "ovcrossfadeState";
constexpr const char* kMusicPlayerRepeatModeKey = "MusicPlayerRepeatMode";
constexpr const char* kMusicPlayerOrderListKey = "MusicPlayerOrderList";
constexpr const char* kMusicPlayerOriginalOrderListKey = "MusicPlayerOriginalOrderList";
constexpr const char* kMusicPlayerActiveItemKey = "MusicPlayerActiveItemIden";
constexpr const char* kMusicPlayerActiveCollectionKey = "MusicPlayerActiveCollectionIden";
constexpr const char* kMusicQueueSectionTypeKey = "MusicQueueSectionType";
constexpr const char* kPlaylistSortTypeKey = "PlaylistSortType";
constexpr const char* kSelectedCollectionKey = "ASelectedCollectionIdentifier";
// This and the next constant name fields inside the dictionary saved under kSelectedCollectionKey.
// They are not keys of the store itself.
constexpr const char* kCollectionTypeKey = "CollectionType";
constexpr const char* kIdentifierKey = "Identifier";
constexpr const char* kAllSongs = "All Songs";
constexpr const char* kActiveRadioItemKey = "ActiveRadioItem";

// Accounts.
constexpr const char* kSystemUserIdKey = "SystemUserId";
constexpr const char* kUserBlockedKey = "UserBlocked";
constexpr const char* kFacebookLoginFailsKey = "FacebookLoginFails";
constexpr const char* kProductionModeSubscriptionBuildKey = "ProductionModeSubscriptionBuild";

// Privacy and analytics.
constexpr const char* kNotificationServiceOptedOutKey = "ovIsNotificationServiceOptedOut";
constexpr const char* kAnalyticsServiceOptedOutKey = "ovIsAnalyticsServiceOptedOut";
constexpr const char* kPrivacyDownloadDateKey = "ovPrivacyDownloadDate";
constexpr const char* kPrivacyDeleteDateKey = "ovPrivacyDeleteDate";
constexpr const char* kPrivacyEraseDateKey = "ovPrivacyEraseDate";
constexpr const char* kPostTrackingStateKey = "kPostTrackingState";
constexpr const char* kLaunchDateKey = "LTOVlaunchDate";
constexpr const char* kTrackAppAudioSessionKey = "TrackAppAudioSession";
constexpr const char* kScheduledEventPostTimeKey = "ScheduledEventPostTime";
constexpr const char* kLastAnalyticsCleanupTimeKey = "LastAnalyticsCleanupTime";

// Updates.
constexpr const char* kCheckForUpdateStateKey = "ovcheckForUpdateState";
constexpr const char* kCachedUpdateInfoKey = "kCachedUpdateInfoKey";
constexpr const char* kUpdateAvailabilityStateKey = "kUpdateAvailabilityStateKey";
constexpr const char* kEnableUpdateDebugLogsKey = "EnableUpdateDebugLogs";

// Device-profile names, by the device code's profile number.
constexpr std::array<const char*, 5> kProfileNames = {"internalSpeaker", "headphone", "externalSpeaker",
                                                      "bluetoothSpeaker", "usbSpeaker"};
// Index of "internalSpeaker" in kProfileNames, so it must follow any reordering of that array. It
// is also the profile assumed when the environment supplies no source.
constexpr int64_t kInternalSpeakerProfile = 0;
// Headphone types that the migration writes.
constexpr int64_t kInternalSpeakerType = 5;
constexpr int64_t kUsbSpeakerType = 7;
constexpr int64_t kBluetoothSpeakerType = 4;

std::shared_ptr<fnd::UserDefaults> store() {
    return fnd::UserDefaults::standardUserDefaults();
}

// Gives the raw value, null when the key has none, and never writes a default. Callers that must
// tell "not set" from "set to false or 0" depend on that null.
fnd::Value stored(std::string_view key) {
    return store()->object(key);
}

// A null value deletes the key instead of being stored, so that the next read finds it missing.
// The optional setters use this to let callers clear a setting by passing nullopt.
void setOptional(std::string_view key, fnd::Value value) {
    if (value.isNull()) {
        store()->removeObject(key);
    } else {
        store()->setObject(key, value);
    }
}

// Checks the type before reading, so a number or text left under the key gives nullopt and not a
// made-up date.
std::optional<fnd::Date> storedDate(std::string_view key) {
    fnd::Value value = stored(key);
    return value.isDate() ? std::optional(value.dateValue()) : std::nullopt;
}

void setOptionalDate(std::string_view key, const std::optional<fnd::Date>& date) {
    setOptional(key, date ? fnd::Value(*date) : fnd::Value());
}

std::optional<std::string> storedString(std::string_view key) {
    fnd::Value value = stored(key);
    // The value stays in a named local while this pointer is in use, and the text is copied into
    // the result before the local goes away. Chaining the calls on a temporary would risk a
    // dangling pointer.
    const std::string* text = value.asString();
    return text ? std::optional(*text) : std::nullopt;
}

std::optional<fnd::Dictionary> storedDictionary(std::string_view key) {
    fnd::Value value = stored(key);
    const fnd::Dictionary* dictionary = value.asDictionary();
    return dictionary ? std::optional(*dictionary) : std::nullopt;
}

void setOptionalDictionary(std::string_view key, const std::optional<fnd::Dictionary>& dictionary) {
    setOptional(key, dictionary ? fnd::Value(*dictionary) : fnd::Value());
}

// Gives an empty list when the key is missing, when it holds no array and when the array is really
// empty, so callers cannot tell these cases apart.
std::vector<std::string> storedStrings(std::string_view key) {
    fnd::Value value = stored(key);
    std::vector<std::string> strings;
    if (const fnd::Array* array = value.asArray()) {
        for (const fnd::Value& element : *array) {
            const std::string* text = element.asString();
            if (!text) {
                // One element that is not text voids the whole list: "a", 3, "b" gives no strings
                // at all, not "a" and "b". A shortened list could otherwise pass for a complete
                // one.
                return {};
            }
            strings.push_back(*text);
        }
    }
    return strings;
}

// The record of headphone types per profile; empty when missing or not a dictionary of numbers.
std::optional<fnd::Dictionary> headphoneTypes() {
    std::optional<fnd::Dictionary> record = storedDictionary(kHeadphoneTypesKey);
    if (!record) {
        return std::nullopt;
    }
    // A single entry that is not a number rejects the whole record. The migration then builds it
    // afresh, and setActiveHeadphoneType starts from an empty one. An empty dictionary passes this
    // loop and counts as a valid record.
    for (const auto& [name, type] : *record) {
        if (!type.isNumber()) {
            return std::nullopt;
        }
    }
    return record;
}

// Turns the active device's profile number into the name used as its key in the headphone record.
// Callers must handle nullptr, which means the number has no name here.
const char* currentProfileName() {
    auto source = OVSettingsEnvironment::current().activeDeviceProfile;
    // The source may be unset, so it is tested before it is called.
    const int64_t profile = source ? source() : kInternalSpeakerProfile;
    // Both bounds are checked before indexing: 3 gives "bluetoothSpeaker", while -1 and 5 give
    // nullptr.
    return profile >= 0 && profile < static_cast<int64_t>(kProfileNames.size()) ? kProfileNames[profile] : nullptr;
}

} // namespace

std::shared_ptr<OVDefaults> OVDefaults::sharedDefaults() {
    // A function-local static is built once, on the first call, and C++ makes that step safe when
    // several threads arrive together.
    static const std::shared_ptr<OVDefaults> shared = std::make_shared<OVDefaults>();
    return shared;
}

void OVDefaults::synchronize() {
    store()->synchronize();
}

// The first read of a missing key saves the default, which then counts as the user's value. If a
// first call passes true, a later call with false as its default still returns true. Changing a
// default in the code therefore affects only stores where the key has not yet been read or set.
bool OVDefaults::boolForKey(std::string_view key, bool defaultValue) {
    fnd::Value value = stored(key);
    if (value.isNull()) {
        store()->setBool(key, defaultValue);
        return defaultValue;
    }
    // Reached only when something is stored. The default is passed on as the fallback for the
    // conversion, and the stored value is left as it is.
    return value.boolValue(defaultValue);
}

// Works as boolForKey does, including the save on first read, so a plain query can change the
// store.
int64_t OVDefaults::integerForKey(std::string_view key, int64_t defaultValue) {
    fnd::Value value = stored(key);
    if (value.isNull()) {
        store()->setInteger(key, defaultValue);
        return defaultValue;
    }
    return value.intValue(defaultValue);
}

// Leaves the whole step to the store. It serves the settings whose default is not a bool or an
// int64_t, such as the 0.5 and 1.0 used below.
fnd::Value OVDefaults::objectForKeyRegisteringDefault(std::string_view key, const fnd::Value& defaultValue) {
    return store()->objectRegisteringDefault(key, defaultValue);
}

// Creates the folder on demand and returns its path even if that fails, so getting a path back
// does not prove that the folder exists.
std::string OVDefaults::applicationSupportFolder() {
    std::string folder = fnd::Paths::applicationSupport();
    if (!fnd::FileSystem::exists(folder)) {
        // A folder that cannot be made is reported by the stores that open files in it.
        (void)fnd::FileSystem::createDirectories(folder);
    }
    return folder;
}

// Looks up the type for the device in use now, so the answer can change with the active device
// without any write. It gives 0 for an unnamed profile, a missing or invalid record, or a profile
// without an entry, and a caller cannot tell these from a stored 0.
int64_t OVDefaults::activeHeadphoneType() {
    const char* profile = currentProfileName();
    std::optional<fnd::Dictionary> record = headphoneTypes();
    if (!profile || !record) {
        return 0;
    }
    // Uses find because indexing with brackets could add an entry for a profile that has none.
    auto entry = record->find(profile);
    return entry == record->end() ? 0 : entry->second.intValue();
}

// Saves the type for the active device only and keeps the other profiles' entries. Run
// migrateHeadphoneTypes before the first call: once this has stored a record, even with one entry,
// the migration sees a valid record and returns without carrying over the older value.
void OVDefaults::setActiveHeadphoneType(int64_t type) {
    const char* profile = currentProfileName();
    // The internal speaker's type is fixed by the migration, so it is not changed here. The
    // comparison is between pointers, not texts, which works because currentProfileName returns
    // elements of this same array. With no profile source, the fallback is the internal speaker
    // and nothing is written.
    if (!profile || profile == kProfileNames[kInternalSpeakerProfile]) {
        return;
    }
    // A missing or invalid record is replaced by a new one that holds just the current profile.
    fnd::Dictionary record = headphoneTypes().value_or(fnd::Dictionary{});
    record[profile] = type;
    store()->setDictionary(kHeadphoneTypesKey, record);
}

// Builds the per-profile record from the older single value, then does nothing on later calls as
// long as the record stays valid. For example, with 3 under the first old key and no switch
// setting, it stores internalSpeaker 5, usbSpeaker 7, bluetoothSpeaker 4, externalSpeaker 3 and
// headphone 3.
void OVDefaults::migrateHeadphoneTypes() {
    if (headphoneTypes()) {
        return;
    }
    // The names written here and below must match kProfileNames letter for letter, since later
    // lookups use the names from that array.
    fnd::Dictionary record{{"internalSpeaker", kInternalSpeakerType}};
    std::optional<int64_t> earlier;
    bool fromOldestKey = false;
    // The first old key wins if both hold a number. The second is read only when the first is
    // missing or holds something else.
    if (fnd::Value old = stored(kActiveHeadphoneTypeKey); old.isNumber()) {
        earlier = old.intValue();
        fromOldestKey = true;
    } else if (fnd::Value newer = stored(kActiveHeadphoneTypeNewKey); newer.isNumber()) {
        earlier = newer.intValue();
    }
    // A missing key is saved as 1, so the fixed types are the normal case. Any other stored number
    // makes USB and Bluetooth devices take the carried value: with 0 stored and 3 carried, both
    // get 3.
    const bool fixedWirelessTypes = integerForKey(kBluetoothSwitchRequiredKey, 1) == 1;
    // With no older value in either key the carried type is 0, the same number that
    // activeHeadphoneType returns when it finds no entry.
    const int64_t carried = earlier.value_or(0);
    record["usbSpeaker"] = fixedWirelessTypes ? kUsbSpeakerType : carried;
    record["bluetoothSpeaker"] = fixedWirelessTypes ? kBluetoothSpeakerType : carried;
    record["externalSpeaker"] = carried;
    // Type 5 belongs to the internal speaker, so it is not carried over to headphones: 5 becomes
    // 0, while 3 stays 3. The external speaker entry above takes the value unchanged, even when it
    // is 5.
    record["headphone"] = carried == kInternalSpeakerType ? 0 : carried;
    if (fromOldestKey) {
        store()->removeObject(kActiveHeadphoneTypeKey);
    }
    // From here on headphoneTypes finds a valid record, which is what stops a second run from
    // overwriting later choices.
    store()->setDictionary(kHeadphoneTypesKey, record);
}

// Effects.

bool OVDefaults::orvoState() {
    return boolForKey(kOrvoStateKey, false);
}
bool OVDefaults::hasDistortionMode() {
    return boolForKey(kHasDistortionModeKey, true);
}
void OVDefaults::setHasDistortionModeWithState(bool state) {
    store()->setBool(kHasDistortionModeKey, state);
}
bool OVDefaults::hasAdvancedEQState() {
    return boolForKey(kHasAdvancedEQModeKey, false);
}
void OVDefaults::setHasAdvancedEQStateWithState(bool state) {
    store()->setBool(kHasAdvancedEQModeKey, state);
}
void OVDefaults::setSoftRenderingState(bool state) {
    store()->setBool(kSoftRenderingStateKey, state);
}
int64_t OVDefaults::softRenderFeatureUIState() {
    return integerForKey(kSoftRenderFeatureUIKey, 0);
}
// Reads the key that setPlayStereoAs5_1In5_1Device writes, although the two names differ. It is
// true until that setter stores false.
bool OVDefaults::shouldEnhanceStereoAsSurroundForSurround() {
    return boolForKey(kPlayStereoAs5_1In5_1DeviceKey, true);
}
void OVDefaults::setPlayStereoAs5_1In5_1Device(bool state) {
    store()->setBool(kPlayStereoAs5_1In5_1DeviceKey, state);
}

float OVDefaults::spatialSurrounBassSliderInternalMultiple() {
    // The default is given twice: the first 0.5 is saved when the key is missing, the second is
    // the fallback if the value found cannot be read as a number.
    return static_cast<float>(objectForKeyRegisteringDefault(kSpatialSurroundBassMultipleKey, 0.5).doubleValue(0.5));
}

void OVDefaults::setAutoSwitchingStereoAndSpatial3D(bool state) {
    store()->setBool(kAutoSwitchingStereoAndSpatial3DKey, state);
}

bool OVDefaults::surroundModeAutoSwitchNotificationShowState() {
    return boolForKey(kSurroundModeAutoSwitchNotificationStateKey, false);
}

void OVDefaults::setSurroundModeAutoSwitchNotificationShowState(bool state) {
    store()->setBool(kSurroundModeAutoSwitchNotificationStateKey, state);
}

void OVDefaults::setShouldShowSurroundTypeFXNotification(bool state) {
    store()->setBool(kShouldShowSurroundTypeFXNotificationKey, state);
}

bool OVDefaults::pitchCorrectionAppliedState() {
    return boolForKey(kPitchCorrectionAppliedStateKey, false);
}
void OVDefaults::setPitchCorrectionAppliedState(bool state) {
    store()->setBool(kPitchCorrectionAppliedStateKey, state);
}
bool OVDefaults::enableAutoSwitchToLastPreset() {
    return boolForKey(kEnableAutoSwitchToLastPresetKey, false);
}
void OVDefaults::setEnableAutoSwitchToLastPreset(bool state) {
    store()->setBool(kEnableAutoSwitchToLastPresetKey, state);
}

// Playthrough and capture.

bool OVDefaults::shouldUseTapInput() {
    return boolForKey(kShouldUseTapPlaythroughKey, false);
}
void OVDefaults::setShouldUseTapInputWithState(bool state) {
    store()->setBool(kShouldUseTapPlaythroughKey, state);
}
// Asks the environment for the system version, 15.0.0 or later, and reads no stored setting. A
// true result says nothing about whether tap input is switched on, which is shouldUseTapInput's
// answer.
bool OVDefaults::supportsTapInput() {
    return OVSettingsEnvironment::current().isOperatingSystemAtLeast(15, 0, 0);
}
// Kept under its own key, apart from shouldUseTapInput. Writing one of the two does not change the
// other, so code that needs both in step must set both.
bool OVDefaults::userSettingsStateForTapInput() {
    return boolForKey(kUserActionStateUseTapPlaythroughKey, false);
}

void OVDefaults::setUserSettingsStateForTapInputWithState(bool state) {
    store()->setBool(kUserActionStateUseTapPlaythroughKey, state);
}

bool OVDefaults::isPreventSleepEnabled() {
    // Tap input overrides this setting: while it is on the result is false, even if true is
    // stored. The second read is then skipped too, so its default is not saved until tap input is
    // off.
    return !shouldUseTapInput() && boolForKey(kEnablePreventSleepKey, false);
}

void OVDefaults::setEnablePreventSleep(bool state) {
    store()->setBool(kEnablePreventSleepKey, state);
    // Posted after the write, so that an observer that reads the setting in response gets the new
    // value. It is sent even when the state has not changed, and isPreventSleepEnabled may still
    // answer false because of tap input.
    fnd::NotificationCenter::defaultCenter().post(kPreventSleepStateChange);
}

bool OVDefaults::shouldMonitorInputDevice() {
    // Microphone recording through Orvo audio turns monitoring off without touching the stored
    // choice, which applies again once recording is disabled.
    return !shouldEnableMicrophoneRecordingUsingOrvoAudio() && boolForKey(kInputDeviceMonitorState, true);
}

void OVDefaults::setMonitorInputDeviceSwitchStateWithState(bool state) {
    // Writes only the stored choice. While microphone recording is enabled,
    // shouldMonitorInputDevice goes on returning false whatever is saved here.
    store()->setBool(kInputDeviceMonitorState, state);
}

bool OVDefaults::shouldMonitorSilencePlaythrough() {
    // Follows the same rule as shouldMonitorInputDevice, but with its own key, so the two monitors
    // can be switched separately.
    return !shouldEnableMicrophoneRecordingUsingOrvoAudio() && boolForKey(kMonitorPlaythroughSilenceState, true);
}

void OVDefaults::setMonitorSilencePlaythroughStateWithState(bool state) {
    store()->setBool(kMonitorPlaythroughSilenceState, state);
}

// Acts as a gate for both monitoring getters above: turning it on makes them return false, so a
// change here can alter three answers at once.
bool OVDefaults::shouldEnableMicrophoneRecordingUsingOrvoAudio() {
    return boolForKey(kEnableOrvoAudioMicrohoneRecording, false);
}

void OVDefaults::setShouldEnableMicrophoneRecordingUsingOrvoAudioStateWithState(bool state) {
    store()->setBool(kEnableOrvoAudioMicrohoneRecording, state);
}

// A separate flag from the one that enables recording. The enabling getter does not look at it, so
// a caller that cares about support has to ask for both.
bool OVDefaults::supportsMicrophoneRecordingUsingOrvOAudio() {
    return boolForKey(kSupportsOrvoAudioMicrohoneRecording, false);
}

void OVDefaults::setShowVoiceIsolationNotification(bool state) {
    store()->setBool(kShowVoiceIsolationNotificationKey, state);
}

// Devices, driver and output switching.

bool OVDefaults::shouldUseStereoDriver() {
    return boolForKey(kShouldUseStereoDriverKey, false);
}
void OVDefaults::setIsMultiChannelDriver(bool state) {
    store()->setBool(kIsMultiChannelDriverKey, state);
}

// Passing nullopt removes the key, which is how "no driver installed before" is kept apart from an
// empty version text.
void OVDefaults::setPreviousInstalledDriverVersion(const std::optional<std::string>& version) {
    setOptional(kPreviousInstalledDriverVersionKey, version ? fnd::Value(*version) : fnd::Value());
}

bool OVDefaults::shouldHideDriverOnAppQuit() {
    return boolForKey(kShouldHideDriverOnAppQuitKey, true);
}
void OVDefaults::setShouldHideDriverOnAppQuit(bool state) {
    store()->setBool(kShouldHideDriverOnAppQuitKey, state);
}
void OVDefaults::setDriverSwitchAllowed(bool state) {
    store()->setBool(kDriverSwitchAllowedKey, state);
}
bool OVDefaults::isNotificationMoreInfoShown() {
    return boolForKey(kDriverSwitchMoreInfoShownKey, false);
}
void OVDefaults::setDeviceUpdateNotification(bool state) {
    store()->setBool(kDeviceUpdateNotificationKey, state);
}
int64_t OVDefaults::outputDeviceTabType() {
    return integerForKey(kOutputDeviceSettingTabTypeKey, 0);
}
void OVDefaults::setOutputDeviceTabType(int64_t type) {
    store()->setInteger(kOutputDeviceSettingTabTypeKey, type);
}

void OVDefaults::setAutoSwitchExternalDisplaySoundOutputState(bool state) {
    store()->setBool(kAutoSwitchExternalDisplaySoundOutputStateKey, state);
}

void OVDefaults::setAutoSwitchUSBOutputState(bool state) {
    store()->setBool(kAutoSwitchUSBOutputStateKey, state);
}
void OVDefaults::setAutoSwitchBTSoundOutputState(bool state) {
    store()->setBool(kAutoSwitchBTSoundOutputStateKey, state);
}
bool OVDefaults::enableExternalDeviceFixForSleepWake() {
    return boolForKey(kExternalSoundDeviceFixKey, true);
}
bool OVDefaults::enableBluetoothSyncFixState() {
    return boolForKey(kEnableBluetoothSyncFixStateKey, false);
}
void OVDefaults::setEnableBluetoothSyncFixState(bool state) {
    store()->setBool(kEnableBluetoothSyncFixStateKey, state);
}
bool OVDefaults::shouldAllowMonoChannelState() {
    return boolForKey(kOVMonoChannelFormatForBluetoothState, false);
}

void OVDefaults::setShowIncompatibleAppAlertState(bool state) {
    store()->setBool(kShowIncompatibleAppAlertStateKey, state);
}

// Volume and balance.

double OVDefaults::cachedVirtualVolumeLevel() {
    const double level = objectForKeyRegisteringDefault(kCachedVirtualVolumeLevelKey, 1.0).doubleValue(1.0);
    // The level passes through float before it is returned, so a saved 0.1 comes back as about
    // 0.1000000015. Compare it with a tolerance, not for equality with the value that was set.
    return static_cast<float>(level);
}

void OVDefaults::setCachedVirtualVolumeLevelWithVolumeLevel(double level) {
    // Saved at full double precision. The rounding to float happens only when the level is read
    // back.
    store()->setDouble(kCachedVirtualVolumeLevelKey, level);
}

bool OVDefaults::cachedVirtualVolumeMuteState() {
    return boolForKey(kCachedVirtualVolumeMuteStateKey, false);
}

void OVDefaults::setCachedVirtualVolumeMuteStateWithMuteState(bool muted) {
    store()->setBool(kCachedVirtualVolumeMuteStateKey, muted);
}

std::optional<fnd::Dictionary> OVDefaults::readVolumeFromCache() {
    return storedDictionary(kClientCachedVolumeInfoKey);
}
void OVDefaults::saveVolumeToCache(const fnd::Dictionary& info) {
    // Replaces the whole dictionary and merges nothing, so the caller must pass the entries it
    // wants to keep as well as the changed ones.
    store()->setDictionary(kClientCachedVolumeInfoKey, info);
}
bool OVDefaults::applicationWideVolumeState() {
    return boolForKey(kApplicationWideVolumeStateKey, true);
}
void OVDefaults::setApplicationWideVolumeState(bool state) {
    store()->setBool(kApplicationWideVolumeStateKey, state);
}
bool OVDefaults::shouldSupportNotificationSoundControl() {
    return boolForKey(kNotificationSoundControlStateKey, false);
}

void OVDefaults::setSupportsNotificationSoundControlWithShouldShow(bool state) {
    store()->setBool(kNotificationSoundControlStateKey, state);
}

bool OVDefaults::playFeedbackState() {
    return boolForKey(kPlayFeedbackKey, false);
}
void OVDefaults::setIsBalanceIssueExist(bool state) {
    store()->setBool(kIsBalanceIssueExistKey, state);
}
std::optional<fnd::Date> OVDefaults::balanceShiftAlertShownDate() {
    return storedDate(kBalanceShiftAlertShownDateKey);
}

std::optional<fnd::Dictionary> OVDefaults::cachedDeviceInfoOnBalanceShift() {
    return storedDictionary(kCachedDeviceInfoOnBalanceShiftKey);
}

// Passing nullopt deletes the saved device information, after which the getter returns nullopt
// again.
void OVDefaults::setCachedDeviceInfoOnBalanceShift(const std::optional<fnd::Dictionary>& info) {
    setOptionalDictionary(kCachedDeviceInfoOnBalanceShiftKey, info);
}

bool OVDefaults::isBalanceResetOnAppUpdate() {
    return boolForKey(kBalanceResetOnAppUpdate, false);
}
void OVDefaults::setIsBalanceResetOnAppUpdateWithState(bool state) {
    store()->setBool(kBalanceResetOnAppUpdate, state);
}
bool OVDefaults::lockBalanceToCenterState() {
    return boolForKey(kLockCenterBalanceState, false);
}
void OVDefaults::setLockBalanceToCenterStateWithState(bool state) {
    store()->setBool(kLockCenterBalanceState, state);
}

// Helper program, start and dock.

bool OVDefaults::keepHelperRunningState() {
    // The default depends on the build: true outside the sandbox, false inside it. Once the first
    // read has saved it, the stored value decides and the sandbox check no longer matters.
    return boolForKey(kKeepHelperRunningStateKey, !OVConfig::isSandboxed());
}
void OVDefaults::setKeepHelperRunningState(bool state) {
    store()->setBool(kKeepHelperRunningStateKey, state);
}
bool OVDefaults::showHelperRunningAlertOnquit() {
    return boolForKey(kKeepHelperRunningAlertStateKey, true);
}

bool OVDefaults::showOrvoAtLoginState() {
    // The key must be chosen exactly as in setShowOrvoAtLoginWebsite, or a saved choice would not
    // be read back. The default comes from the configuration and is saved under the chosen key on
    // the first read.
    return boolForKey(OVConfig::isSandboxed() ? kShowOrvoAtLoginKey : kShowOrvoAtLoginWebsiteKey,
                      OVConfig::defaultStateForLaunchAtLogin());
}

// Despite its name it also serves sandboxed builds, where it writes the other key.
void OVDefaults::setShowOrvoAtLoginWebsite(bool state) {
    store()->setBool(OVConfig::isSandboxed() ? kShowOrvoAtLoginKey : kShowOrvoAtLoginWebsiteKey, state);
}

// True means the dock icon is hidden, although the key's text speaks of visibility. The value is
// stored and returned without being inverted.
bool OVDefaults::isDockModeHidden() {
    return boolForKey(kVisibilityOfDockKey, false);
}
void OVDefaults::setIsDockModeHidden(bool hidden) {
    store()->setBool(kVisibilityOfDockKey, hidden);
}

// Windows, panels and notices.

int64_t OVDefaults::activeEQPresetTab() {
    return integerForKey(kActiveEQPresetTabKey, 0);
}
void OVDefaults::setActiveEQPresetTab(int64_t tab) {
    store()->setInteger(kActiveEQPresetTabKey, tab);
}
// Its default goes in as the number 0, as earlier versions stored it.
bool OVDefaults::shouldShowSettings() {
    return objectForKeyRegisteringDefault(kShouldShowSettingsKey, 0).boolValue();
}
// Stores a bool where the getter registers a number, so the key can hold either kind, and the
// getter has to convert and not test for one type.
void OVDefaults::setShouldShowSettings(bool state) {
    store()->setBool(kShouldShowSettingsKey, state);
}
int64_t OVDefaults::viewedTipsSchemaVersion() {
    // Starts at 1, not 0, so a user with nothing saved counts as having viewed version 1.
    return integerForKey(kViewedTipsVersionKey, 1);
}
void OVDefaults::setViewedTipsSchemaVersion(int64_t version) {
    store()->setInteger(kViewedTipsVersionKey, version);
}
std::optional<fnd::Date> OVDefaults::tipsRefreshTime() {
    return storedDate(kTipsRefreshTimeKey);
}
// Passing nullopt clears the time, and tipsRefreshTime then reports that none is set.
void OVDefaults::setTipsRefreshTime(const std::optional<fnd::Date>& date) {
    setOptionalDate(kTipsRefreshTimeKey, date);
}
void OVDefaults::setEnableVisualFeedback(bool state) {
    store()->setBool(kEnableVisualFeedbackKey, state);
}
bool OVDefaults::whatsNewShownState() {
    // The key's constant speaks of a pending state and the methods of a shown state. Getter and
    // setter pass the value through unchanged, so check what a caller means by true before relying
    // on either name.
    return boolForKey(kWhatsNewPendingState, true);
}
void OVDefaults::setWhatsNewShownStateWithState(bool state) {
    store()->setBool(kWhatsNewPendingState, state);
}
bool OVDefaults::discordPromptShown() {
    return boolForKey(kDiscordPromptShown, false);
}
void OVDefaults::setDiscordPromptShownWithState(bool state) {
    store()->setBool(kDiscordPromptShown, state);
}
bool OVDefaults::isHideMicrophoneIndicatorServiceShown() {
    return boolForKey(kHideMicrohoneIndicatorPromptShown, false);
}

void OVDefaults::setHideMicrophoneIndicatorServiceShownWithState(bool state) {
    store()->setBool(kHideMicrohoneIndicatorPromptShown, state);
}

// Whether the service is enabled and whether its prompt has been shown are separate settings. This
// one starts as true, the other as false.
bool OVDefaults::enableHideMicrophoneIndicatorService() {
    return boolForKey(kEnableHideMicrophoneIndicatorService, true);
}

void OVDefaults::setEnabledHideMicrophoneIndicatorServiceWithState(bool state) {
    store()->setBool(kEnableHideMicrophoneIndicatorService, state);
}

std::optional<fnd::Date> OVDefaults::modalAlertShownDate() {
    return storedDate(kModalAlertDateKey);
}

void OVDefaults::setModalAlertShownWithDate(fnd::Date date) {
    // Test builds also print a fixed line to standard output. The date is saved in every build, so
    // the printing does not replace the write.
    if (OVConfig::isTestBuild()) {
        std::printf("%s\n", kModalAlertTestLine);
    }
    store()->setDate(kModalAlertDateKey, date);
}

std::optional<fnd::Dictionary> OVDefaults::appRaterAlertStatusInfo() {
    return storedDictionary(kAppRaterAlertStatusKey);
}

void OVDefaults::setAppRaterAlertStatusInfo(const std::optional<fnd::Dictionary>& info) {
    setOptionalDictionary(kAppRaterAlertStatusKey, info);
}

bool OVDefaults::isLogInAlertShown() {
    return boolForKey(kShownLogInAlertKey, false);
}
void OVDefaults::setLogInAlertShownWithState(bool state) {
    store()->setBool(kShownLogInAlertKey, state);
}

// Music player, library and radio.

bool OVDefaults::isCrossfadeEnabled() {
    return boolForKey(kCrossfadeStateKey, false);
}
void OVDefaults::setCrossfadeEnabled(bool state) {
    store()->setBool(kCrossfadeStateKey, state);
}
int64_t OVDefaults::musicPlayerRepeatMode() {
    return integerForKey(kMusicPlayerRepeatModeKey, 0);
}
std::vector<std::string> OVDefaults::musicPlayerOrderList() {
    // The current and the original order are saved under separate keys and read independently, so
    // one can be empty while the other is not.
    return storedStrings(kMusicPlayerOrderListKey);
}

std::vector<std::string> OVDefaults::musicPlayerOriginalOrderList() {
    return storedStrings(kMusicPlayerOriginalOrderListKey);
}

std::optional<std::string> OVDefaults::musicPlayerActiveItemIdentifier() {
    return storedString(kMusicPlayerActiveItemKey);
}

// Passing nullopt removes the key, so the player has no active item on the next read.
void OVDefaults::setMusicPlayerActiveItemIdentifier(const std::optional<std::string>& identifier) {
    setOptional(kMusicPlayerActiveItemKey, identifier ? fnd::Value(*identifier) : fnd::Value());
}

std::optional<std::string> OVDefaults::musicPlayerActiveCollectionIdentifier() {
    return storedString(kMusicPlayerActiveCollectionKey);
}

int64_t OVDefaults::musicQueueSectionType() {
    fnd::Value value = stored(kMusicQueueSectionTypeKey);
    // Unlike integerForKey, this saves nothing when the key is missing, and any value that is not
    // a number gives 0.
    return value.isNumber() ? value.intValue() : 0;
}

std::optional<fnd::Dictionary> OVDefaults::playlistSortType() {
    std::optional<fnd::Dictionary> sorting = storedDictionary(kPlaylistSortTypeKey);
    if (sorting) {
        for (const auto& [playlist, choice] : *sorting) {
            // One sort choice that is not a number discards them all: with 1 for one playlist and
            // a text for another, the result is nullopt. An empty dictionary is returned as it is,
            // so callers can still tell it from a missing one.
            if (!choice.isNumber()) {
                return std::nullopt;
            }
        }
    }
    return sorting;
}

// With no saved dictionary it returns collection type 0 with the identifier "All Songs". That
// fallback is built for each call and not saved. A stored dictionary is returned without checking
// that it has these two fields, so callers should look them up with care.
fnd::Dictionary OVDefaults::selectedCollectionItem() {
    return storedDictionary(kSelectedCollectionKey)
        .value_or(fnd::Dictionary{{kCollectionTypeKey, 0}, {kIdentifierKey, kAllSongs}});
}

void OVDefaults::setSelectedCollectionItem(const fnd::Dictionary& item) {
    store()->setDictionary(kSelectedCollectionKey, item);
}

std::optional<fnd::Dictionary> OVDefaults::activeRadioItem() {
    return storedDictionary(kActiveRadioItemKey);
}

// Accounts.

std::optional<std::string> OVDefaults::readSystemUserId() {
    return storedString(kSystemUserIdKey);
}

// Passing nullopt deletes the saved id, so that readSystemUserId returns nullopt and not an empty
// text.
void OVDefaults::saveSystemUserIdWithUserId(const std::optional<std::string>& userId) {
    setOptional(kSystemUserIdKey, userId ? fnd::Value(*userId) : fnd::Value());
}

bool OVDefaults::isUserBlocked() {
    return boolForKey(kUserBlockedKey, false);
}
void OVDefaults::setIsUserBlockedState(bool state) {
    store()->setBool(kUserBlockedKey, state);
}
bool OVDefaults::facebookLoginFails() {
    return boolForKey(kFacebookLoginFailsKey, false);
}
bool OVDefaults::isProductionModeSubscriptionBuild() {
    return boolForKey(kProductionModeSubscriptionBuildKey, true);
}

// Privacy and analytics.

bool OVDefaults::isNotificationServiceOptedOut() {
    return boolForKey(kNotificationServiceOptedOutKey, false);
}
void OVDefaults::setIsNotificationServiceOptedOut(bool state) {
    store()->setBool(kNotificationServiceOptedOutKey, state);
}
bool OVDefaults::isAnalyticsServiceOptedOut() {
    return boolForKey(kAnalyticsServiceOptedOutKey, false);
}
// Independent of the notification opt-out above: each has its own key, and setting one leaves the
// other alone.
void OVDefaults::setIsAnalyticsServiceOptedOut(bool state) {
    store()->setBool(kAnalyticsServiceOptedOutKey, state);
}
std::optional<fnd::Date> OVDefaults::privacyDownloadDate() {
    return storedDate(kPrivacyDownloadDateKey);
}
// Takes a plain date, as the delete and erase setters below do, so these three dates can be
// replaced through this class but not cleared.
void OVDefaults::setPrivacyDownload(fnd::Date date) {
    store()->setDate(kPrivacyDownloadDateKey, date);
}
std::optional<fnd::Date> OVDefaults::privacyDeleteDate() {
    return storedDate(kPrivacyDeleteDateKey);
}
void OVDefaults::setPrivacyDelete(fnd::Date date) {
    store()->setDate(kPrivacyDeleteDateKey, date);
}
std::optional<fnd::Date> OVDefaults::privacyEraseDate() {
    return storedDate(kPrivacyEraseDateKey);
}
void OVDefaults::setPrivacyErase(fnd::Date date) {
    store()->setDate(kPrivacyEraseDateKey, date);
}
// True until something else is saved, so tracking counts as pending on a fresh store. The setter
// keeps its argument as given: pass false to mark the work as done.
bool OVDefaults::isPostTrackingPending() {
    return boolForKey(kPostTrackingStateKey, true);
}
void OVDefaults::setPostLaunchTrackingWithState(bool state) {
    store()->setBool(kPostTrackingStateKey, state);
}
fnd::Date OVDefaults::launchDate() {
    // Falls back to the current time without saving it, so until setLaunchWithDate is called each
    // call returns a different, later date. Code that needs a fixed launch date must set it first.
    return storedDate(kLaunchDateKey).value_or(fnd::Date::now());
}
void OVDefaults::setLaunchWithDate(fnd::Date date) {
    store()->setDate(kLaunchDateKey, date);
}
bool OVDefaults::shouldTrackAppAudioSession() {
    return boolForKey(kTrackAppAudioSessionKey, true);
}
void OVDefaults::setShouldTrackAppAudioSessionWithState(bool state) {
    store()->setBool(kTrackAppAudioSessionKey, state);
}
std::optional<fnd::Date> OVDefaults::scheduledEventPostTime() {
    return storedDate(kScheduledEventPostTimeKey);
}

// Passing nullopt removes the scheduled time, which scheduledEventPostTime then reports as
// nullopt.
void OVDefaults::setScheduledEventPostTime(const std::optional<fnd::Date>& date) {
    setOptionalDate(kScheduledEventPostTimeKey, date);
}

std::optional<fnd::Date> OVDefaults::lastAnalyticsCleanupTime() {
    return storedDate(kLastAnalyticsCleanupTimeKey);
}

void OVDefaults::setLastAnalyticsCleanupTime(const std::optional<fnd::Date>& date) {
    setOptionalDate(kLastAnalyticsCleanupTimeKey, date);
}

// Updates.

bool OVDefaults::isCheckForUpdateEnabled() {
    // Builds without update support get false whatever is stored, and since the second part is
    // then skipped, no default is saved for them. In other builds the configuration supplies the
    // default for the first read.
    return OVConfig::supportsUpdate() &&
           boolForKey(kCheckForUpdateStateKey, OVConfig::autoCheckForUpdateDefaultValue());
}

void OVDefaults::setCheckForUpdateEnabled(bool state) {
    store()->setBool(kCheckForUpdateStateKey, state);
    // Comes after the write so that observers read the new state. It is sent for every call, even
    // when the value is the same or the build does not support updates.
    fnd::NotificationCenter::defaultCenter().post(kCheckForUpdateStateChangeNotification);
}

// An empty dictionary stands for "nothing cached" as well as for a value of the wrong type, so
// callers can look up fields without a null check first.
fnd::Dictionary OVDefaults::cachedUpdateInfo() {
    return storedDictionary(kCachedUpdateInfoKey).value_or(fnd::Dictionary{});
}
void OVDefaults::setCachedUpdateInfo(const fnd::Dictionary& info) {
    // Overwrites the earlier information as a whole. Passing an empty dictionary makes the getter
    // answer as if nothing were cached.
    store()->setDictionary(kCachedUpdateInfoKey, info);
}
int64_t OVDefaults::updateAvailabilityState() {
    return integerForKey(kUpdateAvailabilityStateKey, 0);
}
void OVDefaults::setUpdateAvailabilityState(int64_t state) {
    store()->setInteger(kUpdateAvailabilityStateKey, state);
}
bool OVDefaults::shouldEnableUpdateDebugLogs() {
    return boolForKey(kEnableUpdateDebugLogsKey, false);
}

void OVDefaults::setEnableUpdateDebugLogsWithShouldEnable(bool state) {
    store()->setBool(kEnableUpdateDebugLogsKey, state);
}
