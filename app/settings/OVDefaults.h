#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The program's front to its user defaults: a typed accessor with a fixed key and default for every persisted
// choice, the key names that other classes read themselves, a few values kept only in memory, and the program's
// application-support folder.
//
// Every read goes to the standard user defaults and every write straight into them; nothing is cached. A
// registering read stores the default when the key is missing and returns it, so every reader of one key must pass
// the same default. Plain reads store nothing. Optional setters remove the key when given nothing. Persisted
// accessors are safe from any thread; the in-memory values belong to the main thread.
class OVDefaults {
public:
    // Keys that other classes read with boolForKey or from the user defaults themselves.
    static constexpr const char* kXASFirstTutorialShown = "XASFirstTutorialShown";
    static constexpr const char* kXASTutorialShown = "XASTutorialShown";
    static constexpr const char* kXASFirstSongDrop = "XASFirstSongDrop";
    static constexpr const char* kXASAppControlTutorialShown = "XASAppControlTutorialShown";
    static constexpr const char* kImportTutorialShown = "ImportTutorialShown";
    static constexpr const char* kSurroundTutorialShown = "SurroundTutorialShown";
    static constexpr const char* kSurroundLaunchTutorialShown = "SurroundLaunchTutorialShown";
    static constexpr const char* kHighQualityTutorialShown = "HighQualityTutorialShown";
    static constexpr const char* kOrvoIQInfoShown = "OrvoIQInfoShown";
    static constexpr const char* kDistortionInfoShown = "OrvoDistortionInfoShown";
    static constexpr const char* kOrvoIQOffAlertShown = "OrvoIQOffAlertShown";
    static constexpr const char* kDidShowImportPresets = "DidShowImportPresets";
    static constexpr const char* kShouldApplyFXNotAppliedFix = "shouldApplyFXNotAppliedFix";
    static constexpr const char* kShouldApplyBTNoAudioFix = "shouldApplyBTNoAudioFix";
    static constexpr const char* kSuppressEffectInterruptionAlertState = "SuppressEffectInterruptionAlertState";
    static constexpr const char* kOVMonoChannelFormatForBluetoothState = "OVMonoChannelFormatForBluetoothState";
    static constexpr const char* kIsSoftRenderCoachShown = "isSoftRenderCoachShown";
    static constexpr const char* kXASSystewideTutorialShown = "XASSystewideTutorialShown";
    static constexpr const char* kRemoteTutorialShouldShow = "ovkRemoteTutorialShouldShow";
    static constexpr const char* kEqEditTutorialState = "eqEditTutorialState";
    static constexpr const char* kSelectHeadphoneTutorial = "ovSelectHeadphoneTutorial";
    static constexpr const char* kSelectOutputDeviceTutorial = "ovSelectOutputDeviceTutorial";
    static constexpr const char* kMusicRadioLibraryTutorial = "ovMusicRadioLibraryTutorial";
    static constexpr const char* kOrvoProfileTutorial = "ovOrvoProfileTutorial";
    static constexpr const char* kShowAddFavoritesTutorial = "ovShowAddFavoritesTutorial";
    static constexpr const char* kEqualiserEditTutorialShown = "EqualiserEditTutorialShown";
    static constexpr const char* kShowSurroundDeviceVolumeControlTutorial = "ShowSurroundDeviceVolumeControlTutorial";
    static constexpr const char* kWhatsNewPendingState = "kWhatsNewPendingState";
    static constexpr const char* kIsMontereyMicrophoneIndicationAlertShown = "IsMontereyMicrophoneIndicationAlertShown";
    static constexpr const char* kDiscordPromptShown = "DiscordPromptShown";
    static constexpr const char* kBalanceResetOnAppUpdate = "BalanceResetOnAppUpdate";
    static constexpr const char* kLockCenterBalanceState = "LockCenterBalanceState";
    static constexpr const char* kHideMicrohoneIndicatorPromptShown = "HideMicrohoneIndicatorPromptShown";
    static constexpr const char* kInputDeviceMonitorState = "InputDeviceMonitorState";
    static constexpr const char* kMonitorPlaythroughSilenceState = "MonitorPlaythroughSilenceState";
    static constexpr const char* kEnableOrvoAudioMicrohoneRecording = "EnableOrvoAudioMicrohoneRecording";
    static constexpr const char* kSupportsOrvoAudioMicrohoneRecording = "SupportsOrvoAudioMicrohoneRecording";
    static constexpr const char* kEnableHideMicrophoneIndicatorService = "EnableHideMicrophoneIndicatorService";

    // Posted on the default centre (no object, no user info) after the value is stored.
    static constexpr const char* kCheckForUpdateStateChangeNotification = "ovkCheckForUpdateStateChangeNotification";
    static constexpr const char* kPreventSleepStateChange = "kPreventSleepStateChange";

    // The shared instance. The service locator's orvoDefaults is an instance of its own over the same stored
    // values; only the in-memory values differ between instances.
    static std::shared_ptr<OVDefaults> sharedDefaults();

    OVDefaults() = default;

    // Writes pending changes to disk now.
    void synchronize();
    void clearEffectCache() {}

    // Registering reads.
    bool boolForKey(std::string_view key, bool defaultValue);
    int64_t integerForKey(std::string_view key, int64_t defaultValue);
    fnd::Value objectForKeyRegisteringDefault(std::string_view key, const fnd::Value& defaultValue);

    // $XDG_DATA_HOME/Orvo3D, created when missing; the path is answered even when creating it failed.
    std::string applicationSupportFolder();

    // Headphone type of the current device profile, kept per profile under "HeadPhoneMigrationVersion_1.0".
    int64_t activeHeadphoneType();
    void setActiveHeadphoneType(int64_t type);
    // Builds that record once from the keys of earlier versions.
    void migrateHeadphoneTypes();

    // Effects.
    bool orvoState();
    bool hasDistortionMode();
    void setHasDistortionModeWithState(bool state);
    bool hasAdvancedEQState();
    void setHasAdvancedEQStateWithState(bool state);
    void setSoftRenderingState(bool state);
    int64_t softRenderFeatureUIState();
    bool shouldEnhanceStereoAsSurroundForSurround();
    void setPlayStereoAs5_1In5_1Device(bool state);
    float spatialSurrounBassSliderInternalMultiple();
    void setAutoSwitchingStereoAndSpatial3D(bool state);
    bool surroundModeAutoSwitchNotificationShowState();
    void setSurroundModeAutoSwitchNotificationShowState(bool state);
    void setShouldShowSurroundTypeFXNotification(bool state);
    bool pitchCorrectionAppliedState();
    void setPitchCorrectionAppliedState(bool state);
    bool enableAutoSwitchToLastPreset();
    void setEnableAutoSwitchToLastPreset(bool state);

    // Playthrough and capture.
    bool shouldUseTapInput();
    void setShouldUseTapInputWithState(bool state);
    void setShouldUseTapPlaythrough(bool state) { setShouldUseTapInputWithState(state); }
    // The system offers process taps (version 15.0.0 or later).
    bool supportsTapInput();
    bool userSettingsStateForTapInput();
    void setUserSettingsStateForTapInputWithState(bool state);
    // NO while tap playthrough is on.
    bool isPreventSleepEnabled();
    // Posts kPreventSleepStateChange after storing, on every call.
    void setEnablePreventSleep(bool state);
    // Both NO while microphone recording through the virtual device is on.
    bool shouldMonitorInputDevice();
    void setMonitorInputDeviceSwitchStateWithState(bool state);
    bool shouldMonitorSilencePlaythrough();
    void setMonitorSilencePlaythroughStateWithState(bool state);
    bool shouldEnableMicrophoneRecordingUsingOrvoAudio();
    void setShouldEnableMicrophoneRecordingUsingOrvoAudioStateWithState(bool state);
    bool supportsMicrophoneRecordingUsingOrvOAudio();
    void setShowVoiceIsolationNotification(bool state);

    // Devices, driver and output switching.
    bool shouldUseStereoDriver();
    void setIsMultiChannelDriver(bool state);
    void setPreviousInstalledDriverVersion(const std::optional<std::string>& version);
    bool shouldHideDriverOnAppQuit();
    void setShouldHideDriverOnAppQuit(bool state);
    void setDriverSwitchAllowed(bool state);
    bool isNotificationMoreInfoShown();
    void setDeviceUpdateNotification(bool state);
    int64_t outputDeviceTabType();
    void setOutputDeviceTabType(int64_t type);
    void setAutoSwitchExternalDisplaySoundOutputState(bool state);
    void setAutoSwitchUSBOutputState(bool state);
    void setAutoSwitchBTSoundOutputState(bool state);
    bool enableExternalDeviceFixForSleepWake();
    bool enableBluetoothSyncFixState();
    void setEnableBluetoothSyncFixState(bool state);
    bool shouldAllowMonoChannelState();
    void setShowIncompatibleAppAlertState(bool state);

    // Volume and balance.
    // Stored as a double, read at single precision.
    double cachedVirtualVolumeLevel();
    void setCachedVirtualVolumeLevelWithVolumeLevel(double level);
    bool cachedVirtualVolumeMuteState();
    void setCachedVirtualVolumeMuteStateWithMuteState(bool muted);
    std::optional<fnd::Dictionary> readVolumeFromCache();
    void saveVolumeToCache(const fnd::Dictionary& info);
    bool applicationWideVolumeState();
    void setApplicationWideVolumeState(bool state);
    bool shouldSupportNotificationSoundControl();
    void setSupportsNotificationSoundControlWithShouldShow(bool state);
    bool playFeedbackState();
    void setIsBalanceIssueExist(bool state);
    std::optional<fnd::Date> balanceShiftAlertShownDate();
    std::optional<fnd::Dictionary> cachedDeviceInfoOnBalanceShift();
    void setCachedDeviceInfoOnBalanceShift(const std::optional<fnd::Dictionary>& info);
    bool isBalanceResetOnAppUpdate();
    void setIsBalanceResetOnAppUpdateWithState(bool state);
    bool lockBalanceToCenterState();
    void setLockBalanceToCenterStateWithState(bool state);

    // Helper program, start and dock.
    bool keepHelperRunningState();
    void setKeepHelperRunningState(bool state);
    bool showHelperRunningAlertOnquit();
    bool showOrvoAtLoginState();
    void setShowOrvoAtLoginWebsite(bool state);
    bool isDockModeHidden();
    void setIsDockModeHidden(bool hidden);

    // Windows, panels and notices.
    int64_t activeEQPresetTab();
    void setActiveEQPresetTab(int64_t tab);
    bool shouldShowSettings();
    void setShouldShowSettings(bool state);
    int64_t viewedTipsSchemaVersion();
    void setViewedTipsSchemaVersion(int64_t version);
    std::optional<fnd::Date> tipsRefreshTime();
    void setTipsRefreshTime(const std::optional<fnd::Date>& date);
    void setEnableVisualFeedback(bool state);
    bool whatsNewShownState();
    void setWhatsNewShownStateWithState(bool state);
    bool discordPromptShown();
    void setDiscordPromptShownWithState(bool state);
    bool isHideMicrophoneIndicatorServiceShown();
    void setHideMicrophoneIndicatorServiceShownWithState(bool state);
    bool enableHideMicrophoneIndicatorService();
    void setEnabledHideMicrophoneIndicatorServiceWithState(bool state);
    std::optional<fnd::Date> modalAlertShownDate();
    void setModalAlertShownWithDate(fnd::Date date);
    std::optional<fnd::Dictionary> appRaterAlertStatusInfo();
    void setAppRaterAlertStatusInfo(const std::optional<fnd::Dictionary>& info);
    bool isLogInAlertShown();
    void setLogInAlertShownWithState(bool state);

    // Music player, library and radio.
    bool isCrossfadeEnabled();
    void setCrossfadeEnabled(bool state);
    int64_t musicPlayerRepeatMode();
    std::vector<std::string> musicPlayerOrderList();
    std::vector<std::string> musicPlayerOriginalOrderList();
    std::optional<std::string> musicPlayerActiveItemIdentifier();
    void setMusicPlayerActiveItemIdentifier(const std::optional<std::string>& identifier);
    std::optional<std::string> musicPlayerActiveCollectionIdentifier();
    int64_t musicQueueSectionType();
    std::optional<fnd::Dictionary> playlistSortType();
    // {"CollectionType": 0, "Identifier": "All Songs"} (not stored) when nothing is.
    fnd::Dictionary selectedCollectionItem();
    void setSelectedCollectionItem(const fnd::Dictionary& item);
    std::optional<fnd::Dictionary> activeRadioItem();

    // Accounts. The API access token is kept by the secret store, never here.
    std::optional<std::string> readSystemUserId();
    void saveSystemUserIdWithUserId(const std::optional<std::string>& userId);
    bool isUserBlocked();
    void setIsUserBlockedState(bool state);
    bool facebookLoginFails();
    bool isProductionModeSubscriptionBuild();

    // Privacy and analytics.
    bool isNotificationServiceOptedOut();
    void setIsNotificationServiceOptedOut(bool state);
    bool isAnalyticsServiceOptedOut();
    void setIsAnalyticsServiceOptedOut(bool state);
    std::optional<fnd::Date> privacyDownloadDate();
    void setPrivacyDownload(fnd::Date date);
    std::optional<fnd::Date> privacyDeleteDate();
    void setPrivacyDelete(fnd::Date date);
    std::optional<fnd::Date> privacyEraseDate();
    void setPrivacyErase(fnd::Date date);
    bool isPostTrackingPending();
    void setPostLaunchTrackingWithState(bool state);
    // The current date (not stored) until a launch date is stored.
    fnd::Date launchDate();
    void setLaunchWithDate(fnd::Date date);
    bool shouldTrackAppAudioSession();
    void setShouldTrackAppAudioSessionWithState(bool state);
    std::optional<fnd::Date> scheduledEventPostTime();
    void setScheduledEventPostTime(const std::optional<fnd::Date>& date);
    std::optional<fnd::Date> lastAnalyticsCleanupTime();
    void setLastAnalyticsCleanupTime(const std::optional<fnd::Date>& date);

    // Updates.
    // NO without reading anything in an edition without updates.
    bool isCheckForUpdateEnabled();
    // Posts kCheckForUpdateStateChangeNotification after storing.
    void setCheckForUpdateEnabled(bool state);
    // An empty dictionary when nothing is stored.
    fnd::Dictionary cachedUpdateInfo();
    void setCachedUpdateInfo(const fnd::Dictionary& info);
    int64_t updateAvailabilityState();
    void setUpdateAvailabilityState(int64_t state);
    bool shouldEnableUpdateDebugLogs();
    void setEnableUpdateDebugLogsWithShouldEnable(bool state);

    // Kept in memory only, per instance.
    bool shouldShowReleaseNotes() const { return showReleaseNotes_; }
    void setShouldShowReleaseNotes(bool state) { showReleaseNotes_ = state; }
    bool isUpdateInProgress() const { return updateInProgress_; }
    void setUpdateInProgress(bool state) { updateInProgress_ = state; }
    bool showBandLabel() const { return showBandLabel_; }
    void setShowBandLabel(bool state) { showBandLabel_ = state; }
    // One flag for the whole program, whichever instance is asked: the dB box sets it through the service locator's
    // instance while the router, the buttons and the panel read the shared one, and a per-instance flag left the
    // typing unseen by all of them. Main thread only.
    bool hasEQValueEditMode() const { return hasEqInEditMode_; }
    void setHasEQValueEditMode(bool state) { hasEqInEditMode_ = state; }
    // The equalizer's edited band values, held as a temporary preset, and its name.
    std::optional<fnd::Dictionary> tempEqDict;
    std::optional<std::string> tempEqName;
    // Identifiers of applications found running before the program started.
    std::optional<std::vector<std::string>> incompatibleAppsLaunchedBeforeOrvo;

private:
    bool showReleaseNotes_ = false;
    bool updateInProgress_ = false;
    bool showBandLabel_ = true;
    static inline bool hasEqInEditMode_ = false;
};
