/*
 * Drives the user-defaults accessor against the real standard defaults, with a temporary home as
 * the fixture's surroundings. Most checks look from two sides: the typed accessor is called, and
 * the raw value under its literal key is read past it, so a wrong key or stored type shows even
 * when getter and setter agree with each other. Long lists of accessors are run as tables whose
 * rows share one domain, so what one row leaves behind can alter the next. Other tests plant raw
 * values first, to reach fallbacks, conditions and the headphone migration that setters alone
 * would not produce.
 */
#include "app/settings/OVDefaults.h"

#include "app/settings/OVSettingsEnvironment.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using settings::test::TemporaryHome;

// Members are built in declaration order and destroyed in reverse, so the temporary home is in
// place before the accessor exists and goes after it. Keep home_ first.
class OVDefaultsTest : public testing::Test {
protected:
    // Reads past the accessors and registers nothing, so a null answer proves that the key is
    // missing. Checking through a registering getter would create the very key being looked for.
    static fnd::Value stored(std::string_view key) { return fnd::UserDefaults::standardUserDefaults()->object(key); }
    // Plants a value without the accessors' help, which allows wrong types and keys that have no
    // setter.
    static void store(std::string_view key, fnd::Value value) {
        fnd::UserDefaults::standardUserDefaults()->setObject(key, std::move(value));
    }

    // Lets several cases run inside one test. The migration leaves an existing record alone, so
    // without this a second case would find the first one's record and never be migrated.
    static void clearDomain() {
        auto defaults = fnd::UserDefaults::standardUserDefaults();
        for (const auto& [key, value] : defaults->dictionaryRepresentation()) {
            defaults->removeObject(key);
        }
    }

    TemporaryHome home_;
    OVDefaults defaults_;
};

// One row of the table of registering reads. The lambda wraps the result in a Value so that
// Boolean, integer and floating-point accessors fit the same table, and expected serves twice: as
// the answer and as what must be stored afterwards.
struct RegisteringRead {
    const char* key;
    std::function<fnd::Value(OVDefaults&)> read;
    fnd::Value expected;
};

// A row requires its key to be missing beforehand, so a key can appear only once and no earlier
// row may register it as a side effect.
TEST_F(OVDefaultsTest, RegisteringReadsStoreTheirDefaultOnAFreshDomain) {
    // Some rows lean on other state: the input monitor answers true only while microphone
    // recording is off, and the update check only in an edition that has updates. The bass
    // multiple is read as a float; 0.5 is exact in both precisions, so the comparison needs no
    // tolerance, which a default such as 0.3 would.
    const std::vector<RegisteringRead> cases = {
        {"hasDistortionMode", [](OVDefaults& d) { return fnd::Value(d.hasDistortionMode()); }, true},
        {"kOrvoState", [](OVDefaults& d) { return fnd::Value(d.orvoState()); }, false},
        {"KeepHelperRunningState", [](OVDefaults& d) { return fnd::Value(d.keepHelperRunningState()); }, true},
        {"ShouldHideDriverOnAppQuit", [](OVDefaults& d) { return fnd::Value(d.shouldHideDriverOnAppQuit()); }, true},
        {"ShowOrvoAtLoginWebsite", [](OVDefaults& d) { return fnd::Value(d.showOrvoAtLoginState()); }, true},
        {"ExternlSoundDeviceFixForSleepWakev2",
         [](OVDefaults& d) { return fnd::Value(d.enableExternalDeviceFixForSleepWake()); }, true},
        {"PlayStereoAs5_1In5_1Device",
         [](OVDefaults& d) { return fnd::Value(d.shouldEnhanceStereoAsSurroundForSurround()); }, true},
        {"KeepHelperRunningAlertState", [](OVDefaults& d) { return fnd::Value(d.showHelperRunningAlertOnquit()); },
         true},
        {"ApplicationWideVolumeState", [](OVDefaults& d) { return fnd::Value(d.applicationWideVolumeState()); }, true},
        {"InputDeviceMonitorState", [](OVDefaults& d) { return fnd::Value(d.shouldMonitorInputDevice()); }, true},
        {"UserBlocked", [](OVDefaults& d) { return fnd::Value(d.isUserBlocked()); }, false},
        {"ovcheckForUpdateState", [](OVDefaults& d) { return fnd::Value(d.isCheckForUpdateEnabled()); }, true},
        {"kWhatsNewPendingState", [](OVDefaults& d) { return fnd::Value(d.whatsNewShownState()); }, true},
        {"kPostTrackingState", [](OVDefaults& d) { return fnd::Value(d.isPostTrackingPending()); }, true},
        {"ProductionModeSubscriptionBuild",
         [](OVDefaults& d) { return fnd::Value(d.isProductionModeSubscriptionBuild()); }, true},
        {"ViewedTipsVersion", [](OVDefaults& d) { return fnd::Value(d.viewedTipsSchemaVersion()); }, 1},
        {"OutputDeviceSettingTabType", [](OVDefaults& d) { return fnd::Value(d.outputDeviceTabType()); }, 0},
        {"BluetoothSwicthRequired",
         [](OVDefaults& d) { return fnd::Value(d.integerForKey("BluetoothSwicthRequired", 1)); }, 1},
        {"CachedVirtualVolumeLevel", [](OVDefaults& d) { return fnd::Value(d.cachedVirtualVolumeLevel()); }, 1.0},
        {"SpatialSurroundBassMultiple",
         [](OVDefaults& d) { return fnd::Value(d.spatialSurrounBassSliderInternalMultiple()); }, 0.5},
    };
    for (const RegisteringRead& c : cases) {
        SCOPED_TRACE(c.key);
        // Must come before the read, which creates the key. Afterwards nothing could tell a
        // registered default from a value that was already there.
        EXPECT_TRUE(stored(c.key).isNull());
        EXPECT_EQ(c.read(defaults_), c.expected);
        EXPECT_EQ(stored(c.key), c.expected);
    }
    // Its default goes in as a number, not a Boolean.
    EXPECT_FALSE(defaults_.shouldShowSettings());
    // Kept out of the table because the two sides differ: the accessor answers false while the
    // store holds the number 0, and a row has just one expected value for both.
    EXPECT_EQ(stored("kShouldShowSettings"), fnd::Value(0));
}

// The first read registers true and the setter then replaces it with false. If a later launch
// applied the default again, the final reads would answer true.
TEST_F(OVDefaultsTest, AStoredValueOutlivesTheLaunchAndTheDefaultIsNotAppliedAgain) {
    EXPECT_TRUE(defaults_.hasDistortionMode());
    defaults_.setHasDistortionModeWithState(false);
    home_.relaunch();
    // A new instance and the shared one are both asked, so the answer has to come from the stored
    // value and not from anything held by defaults_.
    EXPECT_FALSE(OVDefaults().hasDistortionMode());
    EXPECT_FALSE(OVDefaults::sharedDefaults()->hasDistortionMode());
}

// Pairs a getter and setter with the key they must share. The pointer types are for non-const
// getters, so the const in-memory ones cannot be listed here.
struct BoolAccessor {
    const char* key;
    bool (OVDefaults::*get)();
    void (OVDefaults::*set)(bool);
};

// Every row writes both states, so a getter stuck on its default fails whichever default it has.
TEST_F(OVDefaultsTest, BooleanAccessorsRoundTripThroughTheirKey) {
    const std::vector<BoolAccessor> accessors = {
        {"hasDistortionMode", &OVDefaults::hasDistortionMode, &OVDefaults::setHasDistortionModeWithState},
        {"hasAdvancedEQMode", &OVDefaults::hasAdvancedEQState, &OVDefaults::setHasAdvancedEQStateWithState},
        {"PlayStereoAs5_1In5_1Device", &OVDefaults::shouldEnhanceStereoAsSurroundForSurround,
         &OVDefaults::setPlayStereoAs5_1In5_1Device},
        {"SurroundModeAutoSwitchNotificationState", &OVDefaults::surroundModeAutoSwitchNotificationShowState,
         &OVDefaults::setSurroundModeAutoSwitchNotificationShowState},
        {"PitchCorrectionAppliedState", &OVDefaults::pitchCorrectionAppliedState,
         &OVDefaults::setPitchCorrectionAppliedState},
        {"EnableAutoSwitchToLastPreset", &OVDefaults::enableAutoSwitchToLastPreset,
         &OVDefaults::setEnableAutoSwitchToLastPreset},
        {"ShouldUseTapPlaythrough", &OVDefaults::shouldUseTapInput, &OVDefaults::setShouldUseTapInputWithState},
        {"kUserActionStateUseTapPlaythrough", &OVDefaults::userSettingsStateForTapInput,
         &OVDefaults::setUserSettingsStateForTapInputWithState},
        {"EnablePreventSleep", &OVDefaults::isPreventSleepEnabled, &OVDefaults::setEnablePreventSleep},
        {"InputDeviceMonitorState", &OVDefaults::shouldMonitorInputDevice,
         &OVDefaults::setMonitorInputDeviceSwitchStateWithState},
        {"MonitorPlaythroughSilenceState", &OVDefaults::shouldMonitorSilencePlaythrough,
         &OVDefaults::setMonitorSilencePlaythroughStateWithState},
        {"EnableOrvoAudioMicrohoneRecording", &OVDefaults::shouldEnableMicrophoneRecordingUsingOrvoAudio,
         &OVDefaults::setShouldEnableMicrophoneRecordingUsingOrvoAudioStateWithState},
        {"ShouldHideDriverOnAppQuit", &OVDefaults::shouldHideDriverOnAppQuit,
         &OVDefaults::setShouldHideDriverOnAppQuit},
        {"EnableBluetoothSyncFixState", &OVDefaults::enableBluetoothSyncFixState,
         &OVDefaults::setEnableBluetoothSyncFixState},
        {"CachedVirtualVolumeMuteState", &OVDefaults::cachedVirtualVolumeMuteState,
         &OVDefaults::setCachedVirtualVolumeMuteStateWithMuteState},
        {"ApplicationWideVolumeState", &OVDefaults::applicationWideVolumeState,
         &OVDefaults::setApplicationWideVolumeState},
        {"NotificationSoundControlState", &OVDefaults::shouldSupportNotificationSoundControl,
         &OVDefaults::setSupportsNotificationSoundControlWithShouldShow},
        {"BalanceResetOnAppUpdate", &OVDefaults::isBalanceResetOnAppUpdate,
         &OVDefaults::setIsBalanceResetOnAppUpdateWithState},
        {"LockCenterBalanceState", &OVDefaults::lockBalanceToCenterState,
         &OVDefaults::setLockBalanceToCenterStateWithState},
        {"KeepHelperRunningState", &OVDefaults::keepHelperRunningState, &OVDefaults::setKeepHelperRunningState},
        {"ShowOrvoAtLoginWebsite", &OVDefaults::showOrvoAtLoginState, &OVDefaults::setShowOrvoAtLoginWebsite},
        {"ovVisibilityOfDock", &OVDefaults::isDockModeHidden, &OVDefaults::setIsDockModeHidden},
        {"kShouldShowSettings", &OVDefaults::shouldShowSettings, &OVDefaults::setShouldShowSettings},
        {"kWhatsNewPendingState", &OVDefaults::whatsNewShownState, &OVDefaults::setWhatsNewShownStateWithState},
        {"DiscordPromptShown", &OVDefaults::discordPromptShown, &OVDefaults::setDiscordPromptShownWithState},
        {"HideMicrohoneIndicatorPromptShown", &OVDefaults::isHideMicrophoneIndicatorServiceShown,
         &OVDefaults::setHideMicrophoneIndicatorServiceShownWithState},
        {"EnableHideMicrophoneIndicatorService", &OVDefaults::enableHideMicrophoneIndicatorService,
         &OVDefaults::setEnabledHideMicrophoneIndicatorServiceWithState},
        {"ShownLogInAlert", &OVDefaults::isLogInAlertShown, &OVDefaults::setLogInAlertShownWithState},
        {"ovcrossfadeState", &OVDefaults::isCrossfadeEnabled, &OVDefaults::setCrossfadeEnabled},
        {"UserBlocked", &OVDefaults::isUserBlocked, &OVDefaults::setIsUserBlockedState},
        {"ovIsNotificationServiceOptedOut", &OVDefaults::isNotificationServiceOptedOut,
         &OVDefaults::setIsNotificationServiceOptedOut},
        {"ovIsAnalyticsServiceOptedOut", &OVDefaults::isAnalyticsServiceOptedOut,
         &OVDefaults::setIsAnalyticsServiceOptedOut},
        {"kPostTrackingState", &OVDefaults::isPostTrackingPending, &OVDefaults::setPostLaunchTrackingWithState},
        {"TrackAppAudioSession", &OVDefaults::shouldTrackAppAudioSession,
         &OVDefaults::setShouldTrackAppAudioSessionWithState},
        {"ovcheckForUpdateState", &OVDefaults::isCheckForUpdateEnabled, &OVDefaults::setCheckForUpdateEnabled},
        {"EnableUpdateDebugLogs", &OVDefaults::shouldEnableUpdateDebugLogs,
         &OVDefaults::setEnableUpdateDebugLogsWithShouldEnable},
    };
    for (const BoolAccessor& a : accessors) {
        SCOPED_TRACE(a.key);
        // Writing true a second time also proves the way back from false. It leaves each key at
        // true, which is why the key is removed after the loop.
        for (bool value : {true, false, true}) {
            (defaults_.*a.set)(value);
            // Checked before the getter runs, because a registering getter could otherwise store a
            // default and hide a setter that wrote to another key.
            EXPECT_EQ(stored(a.key), fnd::Value(value));
            EXPECT_EQ((defaults_.*a.get)(), value);
        }
        // Needed for the rows that depend on one another. ShouldUseTapPlaythrough ends at true,
        // and if it stayed, isPreventSleepEnabled would answer false in its own row whatever had
        // been stored.
        fnd::UserDefaults::standardUserDefaults()->removeObject(a.key);
    }
}

TEST_F(OVDefaultsTest, OtherTypedAccessorsRoundTrip) {
    // Each setter gets a different number, and all four run before the first read, so two
    // accessors sharing a key by mistake would show up as a wrong value.
    defaults_.setOutputDeviceTabType(2);
    defaults_.setActiveEQPresetTab(3);
    defaults_.setViewedTipsSchemaVersion(4);
    defaults_.setUpdateAvailabilityState(5);
    EXPECT_EQ(defaults_.outputDeviceTabType(), 2);
    EXPECT_EQ(defaults_.activeEQPresetTab(), 3);
    EXPECT_EQ(defaults_.viewedTipsSchemaVersion(), 4);
    EXPECT_EQ(defaults_.updateAvailabilityState(), 5);

    defaults_.setCachedVirtualVolumeLevelWithVolumeLevel(0.3);
    // The level is stored as a double but read as a float, so 0.3 comes back as about 0.300000012.
    // Comparing with the double 0.3 would fail.
    EXPECT_EQ(defaults_.cachedVirtualVolumeLevel(), static_cast<double>(0.3f));

    // A fixed date, not the current one, so that launchDate falling back to now cannot pass for a
    // stored value.
    const fnd::Date date(800000000.0);
    defaults_.setPrivacyDownload(date);
    defaults_.setLaunchWithDate(date);
    defaults_.setModalAlertShownWithDate(date);
    EXPECT_EQ(defaults_.privacyDownloadDate(), date);
    EXPECT_EQ(defaults_.launchDate(), date);
    EXPECT_EQ(defaults_.modalAlertShownDate(), date);

    // Differs from the fallback selection in both entries, so the read below cannot succeed by
    // answering the default.
    const fnd::Dictionary collection{{"CollectionType", 2}, {"Identifier", "Playlist 7"}};
    defaults_.setSelectedCollectionItem(collection);
    defaults_.saveVolumeToCache({{"com.example.player", 0.5}});
    defaults_.saveSystemUserIdWithUserId("user-42");
    EXPECT_EQ(defaults_.selectedCollectionItem(), collection);
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(defaults_.readVolumeFromCache(), (fnd::Dictionary{{"com.example.player", 0.5}}));
    EXPECT_EQ(defaults_.readSystemUserId(), "user-42");

    // Planted directly, since the class offers no setter for either list.
    store("MusicPlayerOrderList", fnd::Array{"a", "b"});
    store("MusicPlayerOriginalOrderList", fnd::Array{"a", 7});
    EXPECT_EQ(defaults_.musicPlayerOrderList(), (std::vector<std::string>{"a", "b"}));
    // One element that is not a string empties the whole list: {"a", 7} gives nothing, not {"a"}.
    EXPECT_TRUE(defaults_.musicPlayerOriginalOrderList().empty());
}

// Only non-registering reads belong here. A registering one would store its default and break the
// check of the whole domain at the end.
TEST_F(OVDefaultsTest, PlainReadsAnswerTheirFallbackAndStoreNothing) {
    EXPECT_EQ(defaults_.selectedCollectionItem(),
              (fnd::Dictionary{{"CollectionType", 0}, {"Identifier", "All Songs"}}));
    // Taken before the call, so the fallback to the current date must be equal or later. An exact
    // comparison could not hold, as time passes between the two.
    const fnd::Date before = fnd::Date::now();
    EXPECT_GE(defaults_.launchDate(), before);
    EXPECT_FALSE(defaults_.tipsRefreshTime());
    EXPECT_FALSE(defaults_.musicPlayerActiveItemIdentifier());
    EXPECT_TRUE(defaults_.musicPlayerOrderList().empty());
    EXPECT_EQ(defaults_.musicQueueSectionType(), 0);
    EXPECT_FALSE(defaults_.cachedDeviceInfoOnBalanceShift());
    EXPECT_TRUE(defaults_.cachedUpdateInfo().empty());
    // Covers all the reads above at once: a single key stored by any of them makes this fail.
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->dictionaryRepresentation().empty());
}

// The same check for setters that take an optional: a value creates the key and nothing removes
// it, rather than leaving an empty value behind.
TEST_F(OVDefaultsTest, OptionalSettersRemoveTheirKeyWhenGivenNothing) {
    struct Case {
        const char* key;
        std::function<void(bool present)> set;
    };
    // The lambdas below capture this by reference, so it has to be declared before the table and
    // outlive it.
    const fnd::Date date(700000000.0);
    const std::vector<Case> cases = {
        {"previousInstalledDriverVersion",
         [&](bool p) {
             // The first branch spells out the optional because a string literal and nullopt have
             // no common type for the conditional.
             defaults_.setPreviousInstalledDriverVersion(p ? std::optional<std::string>("2.1") : std::nullopt);
         }},
        {"MusicPlayerActiveItemIden",
         [&](bool p) {
             defaults_.setMusicPlayerActiveItemIdentifier(p ? std::optional<std::string>("x") : std::nullopt);
         }},
        {"cachedDeviceInfoOnBalanceShift",
         [&](bool p) {
             defaults_.setCachedDeviceInfoOnBalanceShift(p ? std::optional(fnd::Dictionary{{"a", 1}}) : std::nullopt);
         }},
        {"TipsRefreshTime", [&](bool p) { defaults_.setTipsRefreshTime(p ? std::optional(date) : std::nullopt); }},
        {"ScheduledEventPostTime",
         [&](bool p) { defaults_.setScheduledEventPostTime(p ? std::optional(date) : std::nullopt); }},
        {"LastAnalyticsCleanupTime",
         [&](bool p) { defaults_.setLastAnalyticsCleanupTime(p ? std::optional(date) : std::nullopt); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        c.set(true);
        // Shows that the key was really there. Without it, a setter that did nothing at all would
        // pass the removal check.
        EXPECT_FALSE(stored(c.key).isNull());
        c.set(false);
        EXPECT_TRUE(stored(c.key).isNull());
    }
    EXPECT_FALSE(defaults_.lastAnalyticsCleanupTime());
}

// Looks at both sides of a guard: a stored yes is overruled while the condition holds, and a
// missing key is not registered by a read that the condition cut short.
TEST_F(OVDefaultsTest, ConditionsInFrontOfAKeyAnswerNoWithoutTouchingIt) {
    store("EnableOrvoAudioMicrohoneRecording", true);
    // Stored as true so that the no below can come only from the recording condition.
    // InputDeviceMonitorState is left missing on purpose, to see that it stays missing.
    store("MonitorPlaythroughSilenceState", true);
    EXPECT_FALSE(defaults_.shouldMonitorInputDevice());
    EXPECT_FALSE(defaults_.shouldMonitorSilencePlaythrough());
    EXPECT_TRUE(stored("InputDeviceMonitorState").isNull());

    store("ShouldUseTapPlaythrough", true);
    EXPECT_FALSE(defaults_.isPreventSleepEnabled());
    EXPECT_TRUE(stored("EnablePreventSleep").isNull());
    // With the key now stored as true, the answer is still no, so tap playthrough outranks the
    // user's choice.
    store("EnablePreventSleep", true);
    EXPECT_FALSE(defaults_.isPreventSleepEnabled());
    store("ShouldUseTapPlaythrough", false);
    // Turning tap playthrough off brings the stored choice back, which shows that the guarded
    // reads did not overwrite it.
    EXPECT_TRUE(defaults_.isPreventSleepEnabled());
}

TEST_F(OVDefaultsTest, SettersPostTheirNotificationAfterStoring) {
    // Declared before the observations. Locals are destroyed in reverse order, so the variables
    // the callbacks refer to outlive the observation handles.
    int preventSleepPosts = 0;
    std::vector<bool> updateStatesSeen;
    auto& center = fnd::NotificationCenter::defaultCenter();
    auto sleepObservation = center.addObserver(OVDefaults::kPreventSleepStateChange, nullptr, nullptr,
                                               [&](const auto&) { ++preventSleepPosts; });
    auto updateObservation =
        center.addObserver(OVDefaults::kCheckForUpdateStateChangeNotification, nullptr, nullptr,
                           [&](const auto&) { updateStatesSeen.push_back(OVDefaults().isCheckForUpdateEnabled()); });

    defaults_.setEnablePreventSleep(true);
    // Repeats the same value on purpose: a post is due on every call, not just on a change, hence
    // the count of 2 below.
    defaults_.setEnablePreventSleep(true);
    defaults_.setCheckForUpdateEnabled(false);
    defaults_.setCheckForUpdateEnabled(true);

    EXPECT_EQ(preventSleepPosts, 2);
    // The observer reads the setting during the post. Were the post sent before storing, the first
    // callback would see the registered default and the second the earlier false, giving {true,
    // false} instead.
    EXPECT_EQ(updateStatesSeen, (std::vector<bool>{false, true}));
}

TEST_F(OVDefaultsTest, SupportsTapInputFollowsTheSystemVersion) {
    // The two versions lie on either side of the limit: 14.7.2 is refused although its minor and
    // patch numbers are higher, and 15.0.0 is the first accepted.
    for (auto [version, expected] : {std::pair{OVSettingsEnvironment::OperatingSystemVersion{14, 7, 2}, false},
                                     std::pair{OVSettingsEnvironment::OperatingSystemVersion{15, 0, 0}, true}}) {
        // Captures the version by value, so the installed function does not depend on a loop
        // variable that ends with the iteration.
        OVSettingsEnvironment::setOperatingSystemVersion([version] { return version; });
        EXPECT_EQ(defaults_.supportsTapInput(), expected) << version.major;
    }
}

// A migration case: before is planted in an empty domain, record is the exact dictionary expected,
// and the two key lists say which keys must exist or be missing afterwards.
struct Migration {
    const char* name;
    fnd::Dictionary before;
    fnd::Dictionary record;
    std::vector<const char*> keysAfter;
    std::vector<const char*> keysGone;
};

TEST_F(OVDefaultsTest, HeadphoneTypeMigration) {
    // With the switch key missing, its default of 1 is registered, and usb and bluetooth get 7 and
    // 4 whatever the old type was. An old 5 goes to the external speaker but leaves the headphone
    // at 0, while an old 3 goes to both. With the switch at 0, the earlier type is copied to all
    // profiles but the internal speaker, which is 5 in every case. The old key is removed once
    // used; the newer one stays.
    const std::vector<Migration> cases = {
        {"old key 5, switch key missing",
         {{"ActiveHeadphoneType", 5}},
         {{"internalSpeaker", 5}, {"usbSpeaker", 7}, {"bluetoothSpeaker", 4}, {"externalSpeaker", 5}, {"headphone", 0}},
         {"BluetoothSwicthRequired"},
         {"ActiveHeadphoneType"}},
        {"newer key 2, switch not required",
         {{"ActiveHeadphoneTypeNew", 2}, {"BluetoothSwicthRequired", 0}},
         {{"internalSpeaker", 5}, {"usbSpeaker", 2}, {"bluetoothSpeaker", 2}, {"externalSpeaker", 2}, {"headphone", 2}},
         {"ActiveHeadphoneTypeNew"},
         {}},
        {"nothing earlier",
         {{"BluetoothSwicthRequired", 0}},
         {{"internalSpeaker", 5}, {"usbSpeaker", 0}, {"bluetoothSpeaker", 0}, {"externalSpeaker", 0}, {"headphone", 0}},
         {},
         {}},
        {"record of another type is rebuilt",
         {{"HeadPhoneMigrationVersion_1.0", "broken"}, {"ActiveHeadphoneType", 3}},
         {{"internalSpeaker", 5}, {"usbSpeaker", 7}, {"bluetoothSpeaker", 4}, {"externalSpeaker", 3}, {"headphone", 3}},
         {},
         {"ActiveHeadphoneType"}},
    };
    for (const Migration& c : cases) {
        SCOPED_TRACE(c.name);
        clearDomain();
        for (const auto& [key, value] : c.before) {
            store(key, value);
        }
        defaults_.migrateHeadphoneTypes();
        EXPECT_EQ(stored("HeadPhoneMigrationVersion_1.0"), fnd::Value(c.record));
        for (const char* key : c.keysAfter) {
            EXPECT_FALSE(stored(key).isNull()) << key;
        }
        for (const char* key : c.keysGone) {
            EXPECT_TRUE(stored(key).isNull()) << key;
        }
        // Plants a fresh old-style key to tempt a second migration. In the first case a rebuild
        // would turn the external speaker from 5 into 1, so an unchanged record proves that it is
        // built once.
        store("ActiveHeadphoneType", 1);
        defaults_.migrateHeadphoneTypes();
        EXPECT_EQ(stored("HeadPhoneMigrationVersion_1.0"), fnd::Value(c.record)) << "a second run changes nothing";
    }
}

TEST_F(OVDefaultsTest, HeadphoneTypeFollowsTheCurrentDeviceProfile) {
    int64_t profile = 0;
    // The profile is captured by reference, so assigning to the local switches the current device
    // for the calls that follow.
    OVSettingsEnvironment::setActiveDeviceProfile([&profile] { return profile; });
    defaults_.migrateHeadphoneTypes();
    // Taken after the migration, as the record to compare with once a refused write has been
    // tried.
    const fnd::Value migrated = stored("HeadPhoneMigrationVersion_1.0");

    // Profile 0 is the internal speaker, whose type is fixed: the 2 is dropped without an error
    // and the read still answers 5.
    defaults_.setActiveHeadphoneType(2);
    EXPECT_EQ(stored("HeadPhoneMigrationVersion_1.0"), migrated) << "the internal speaker keeps its type";
    EXPECT_EQ(defaults_.activeHeadphoneType(), 5);

    // Profile 3 maps to the bluetoothSpeaker entry. Only that entry may change, so the internal
    // speaker is checked again below.
    profile = 3;
    defaults_.setActiveHeadphoneType(6);
    EXPECT_EQ(defaults_.activeHeadphoneType(), 6);
    EXPECT_EQ(stored("HeadPhoneMigrationVersion_1.0")["bluetoothSpeaker"], fnd::Value(6));
    EXPECT_EQ(stored("HeadPhoneMigrationVersion_1.0")["internalSpeaker"], fnd::Value(5));
}

TEST_F(OVDefaultsTest, ApplicationSupportFolderIsCreatedAndAnsweredEvenWhenItCannotBe) {
    const std::string folder = defaults_.applicationSupportFolder();
    EXPECT_EQ(folder, home_.dataHome() + "/Orvo3D");
    EXPECT_TRUE(fnd::FileSystem::isDirectory(folder));
    // The second call meets a folder that already exists and must answer the same path.
    EXPECT_EQ(defaults_.applicationSupportFolder(), folder);

    // A file where the data folder should be: the folder cannot be made.
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(home_.path() + "/blocked", std::string_view("x")).ok());
    // The blocked path is a regular file, so no folder can be created beneath it. The same
    // instance must notice the new value, which means the variable is read again on each call.
    setenv("XDG_DATA_HOME", (home_.path() + "/blocked").c_str(), 1);
    EXPECT_EQ(defaults_.applicationSupportFolder(), home_.path() + "/blocked/Orvo3D");
}

TEST_F(OVDefaultsTest, InMemoryValuesArePerInstanceButTheBandTyping) {
    defaults_.setUpdateInProgress(true);
    defaults_.setHasEQValueEditMode(true);
    defaults_.tempEqName = "Edited";
    // Created after the values were set, so a plain member starts from its initializer here while
    // the static edit-mode flag is already true.
    OVDefaults other;
    EXPECT_FALSE(other.isUpdateInProgress());
    // Band-value typing is the program's, not an instance's.
    EXPECT_TRUE(other.hasEQValueEditMode());
    // Besides checking that clearing is seen by the other instance, this resets a static flag that
    // would otherwise stay true for later tests in the same process.
    defaults_.setHasEQValueEditMode(false);
    EXPECT_FALSE(other.hasEQValueEditMode());
    EXPECT_TRUE(other.showBandLabel());
    EXPECT_FALSE(other.tempEqName);
    // None of the in-memory setters may reach the stored defaults, so the domain is still empty.
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->dictionaryRepresentation().empty());
}

} // namespace
