#pragma once

#include "app/director/OVSystemPlayer.h"
#include "app/director/OVSystemPlayerDirector.h"
#include "platform/audio/hal/PropertyListenerRegistration.h"
#include "platform/audio/hal/Types.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OVAppwideVolumeController;
class OVDeviceProfileHdphTypeHandler;
class OVSurroundEffect;
class OrvoMediaPlayer;
class OrvoAudioSystem;
class OrvoDeviceManager;

// The coordinator of the audio side, one object for the life of the process. It owns the effect registry and the
// system-wide player, ties them to the device manager and per-application volume, decides whether the whole
// desktop's sound is processed or only the program's own player, keeps the effects muted or live with the product's
// on/off state and reacts to output-device events. Main thread only.
//
// Its definitions are split by job: OrvoDirector.cpp (life cycle, system-wide mode, effect state, pre-amplifier and
// output-device events), OrvoDirectorSurround.cpp (the surround-type effects' support after an output change, the
// effect interruption while the output is mono, the capture approach's surround mode, applying and announcing a new
// profile) and OrvoDirectorProcesses.cpp (the processes a tap captures, the driver's left and right volume, soft
// rendering, the player's silence and the radio reset on sign-out). An unreadable output format never interrupts
// the effects, and a second interruption moves the one clearance listener rather than adding another.
class OrvoDirector : public OVSystemPlayerDirector {
public:
    static constexpr const char* kAudioEngineEffectInterruptedNotification =
        "OVAudioEngineEffectInterruptedNotification";
    static constexpr const char* kAudioEngineEffectInterruptionClearedNotification =
        "OVAudioEngineEffectInterruptionClearedNotification";
    static constexpr const char* kAudioEngineInterruptedEffectId = "OVAudioEngineInterruptedEffectId";
    static constexpr const char* kAudioProfileChangeNotification = "OVAudioProfileChangeNotification";
    static constexpr const char* kPlaythroughApproachDidChangeNotification =
        "OVPlaythroughApproachDidChangeNotification";
    static constexpr const char* kDriverVolumeUpdateNotification = "LTDriverVolumeUpdateNotification";
    static constexpr const char* kActiveAccountSetNotification = "OVActiveAccountSetNotification";
    static constexpr const char* kOrvoDeviceUninstalledNotification = "OrvoDeviceUninstalledNotification";
    static constexpr const char* kOutputDeviceSwitchNotification = "ovOutputDeviceSwitchNotification";
    static constexpr const char* kDeviceIDKey = "DeviceID";
    // Posted by the desktop's accessibility side on the workspace centre; the Boolean "MonoChannelState" is YES
    // when the output may be stereo again.
    static constexpr const char* kWorkspaceMonoChannelStateChangeNotification = "MonoChannelStateChangeNotification";
    static constexpr const char* kMonoChannelStateKey = "MonoChannelState";
    static constexpr const char* kSurroundTypeFXSupportStateChangedNotification =
        "ovSurroundTypeFXSupportStateChangedNotification";
    static constexpr const char* kFXSelectionNotification = "ovFXSelectionNotification";
    static constexpr const char* kEffectIdentifiersKey = "ovEffectIdentifiers";
    static constexpr const char* kAutoEQPropertyDidUpdateNotification = "OVAutoEQPropertyDidUpdateNotification";
    // The driver's separate left and right volumes, as numbers.
    static constexpr const char* kLeftVolumeInfoKey = "LTLeftVolumeInfoKey";
    static constexpr const char* kRightVolumeInfoKey = "LTRightVolumeInfoKey";
    // The action event that announces a freshly applied profile.
    static constexpr int64_t kProfileAppliedActionEvent = 7;

    static constexpr const char* kOrvoState = "kOrvoState";
    static constexpr const char* kRemoteEnabled = "RemoteEnabled";
    static constexpr const char* kAutoSwitchState = "kAutoSwitchState";
    static constexpr const char* kShouldHideDriverOnAppQuit = "ShouldHideDriverOnAppQuit";
    static constexpr const char* kKeepHelperRunningState = "KeepHelperRunningState";
    static constexpr const char* kApplicationWideVolumeState = "ApplicationWideVolumeState";
    static constexpr const char* kSofRenderingState = "kSofRenderingState";
    static constexpr const char* kCachedTransportType = "CachedTransportType";
    static constexpr const char* kCachedDeviceName = "CachedDeviceName";
    static constexpr const char* kShowOrvoAtLoginWebsite = "ShowOrvoAtLoginWebsite";
    static constexpr const char* kLockCenterBalanceState = "LockCenterBalanceState";
    static constexpr const char* kShouldApplyFXNotAppliedFix = "shouldApplyFXNotAppliedFix";
    static constexpr const char* kBalanceResetOnAppUpdate = "BalanceResetOnAppUpdate";
    static constexpr const char* kSelectedCollectionIdentifier = "ASelectedCollectionIdentifier";
    static constexpr const char* kActiveRadioItem = "ActiveRadioItem";
    // The version whose update centres the balance once.
    static constexpr const char* kBalanceResetVersion = "2.2";
    // The library collection type of radio stations, and the collection the browser falls back to.
    static constexpr int64_t kRadioCollectionType = 3;
    static constexpr const char* kAllSongsCollection = "All Songs";

    // The music player's gain part without a pre-amplifier setting.
    static constexpr double kDefaultMediaPlayerGainPart = 0.932;
    // Seconds before a wireless headphone that did not take the default role is selected again.
    static constexpr double kWirelessReselectDelay = 3.0;
    // Seconds between checks that another application's virtual output still accepts the default role.
    static constexpr double kNonSwitchableCheckInterval = 120.0;
    // Seconds an output the user chose is waited for once it went away (a sound server's restart, a device
    // unplugged for a moment): playthrough meanwhile goes to a stand-in, and returns to the user's output as soon as
    // it is listed again under its UID. After that the stand-in counts as the user's choice.
    static constexpr double kUserOutputReturnWindow = 30.0;
    static constexpr const char* kUnsupportedDriverNonSwitchableStateNotification =
        "OVUnsupportedDriverNonSwitchableStateNotification";
    // Posted when processing is on but cannot start because the default output is another application's virtual
    // device and switching away from it is not allowed: once per such output, naming it under kDeviceIDKey and
    // kDeviceNameKey. allowVirtualOutputSwitch() is the answer that lets processing start.
    static constexpr const char* kVirtualOutputNeedsSwitchPermissionNotification =
        "OVVirtualOutputNeedsSwitchPermissionNotification";
    static constexpr const char* kDeviceNameKey = "DeviceName";

    // What the director works with besides itself; every member may be left empty, its steps then take the default
    // the comment gives.
    struct Links {
        // Empty: the process's device manager.
        std::shared_ptr<OrvoDeviceManager> manager;
        // The system-wide player's links; the director fills in itself.
        OVSystemPlayer::Links player;
        // The component installer's driver check. Empty: installed.
        std::function<bool()> installComponents;
        // The output's own volume follower start (the speaker) and the driver-server information. Empty: nothing.
        std::function<void()> startSpeaker;
        std::function<void()> loadDriverServerInfo;
        // The remote service's start. Empty: nothing.
        std::function<void()> startRemoteService;
        // The helper link's end at quit. Empty: nothing.
        std::function<void()> endHelperCommunication;
        // The playback sessions' end at tear-down. Empty: nothing.
        std::function<void()> concludeEndSessions;
        // The music queue's restore at begin and save at end. Empty: the shared music queue's.
        std::function<void()> restoreQueue;
        std::function<void()> saveQueue;
        // Per-application volume over the virtual device. Empty: the volume library's controller.
        std::function<std::shared_ptr<OVAppwideVolumeController>(hal::ObjectID virtualDevice)> makeVolumeController;
        // The recovery when the virtual device vanished during sleep. Empty: logged.
        std::function<void()> relaunchApp;
        // The application's short version, which decides the one-off balance reset. Empty: none.
        std::function<std::string()> applicationShortVersion;
        // Centres the balance once for users updating to the reset version. Empty: the balance monitor's.
        std::function<void()> resetBalanceForUpdate;
        // Whether an account is signed in. Empty: the application state registry's answer.
        std::function<bool()> isAccountSignedIn;
        // Whether radio playback needs a signed-in account in this build. Empty: the build configuration's answer.
        std::function<bool()> isRadioLoginBased;
        // The music queue plays its next item, or stops, after the radio stopped. Empty: the shared music queue.
        std::function<void()> playNextOrStop;
        // The radio station stored under "ActiveRadioItem" becomes the active one again, prepared but not started.
        // Empty: the shared radio queue's restore.
        std::function<void(const fnd::Value& storedItem)> restoreActiveRadio;
        // Sets the automatic equalizer to the state it reports at begin. Empty: the audio system's equalizer.
        std::function<void()> restoreAutoEQState;
    };

    static OrvoDirector& director();
    // A director of its own, for tests.
    OrvoDirector();
    ~OrvoDirector() override;
    OrvoDirector(const OrvoDirector&) = delete;
    OrvoDirector& operator=(const OrvoDirector&) = delete;

    // Set before begin.
    void setLinks(Links links);
    const Links& links() const { return links_; }

    // ---- Life cycle.
    void begin();
    void resume();
    // Takes the audio side down; only after begin, so that quitting early never saves over unrestored state.
    void end();
    void restartPlaythrough();
    void tearDownForRestart();
    bool hasBegun() const { return begun_; }

    // ---- System-wide mode, effect state and pre-amplifier.
    void muteEffects();
    void unmuteEffects();
    void unmuteEffects(std::function<void(bool)> completion);
    void applyOrvoState();
    void enableEffect(const std::string& identifier);
    void didUpdateAutoEQPreamp();
    void applyPreampGain() override;
    void updateMediaPlayerPreamp();
    void enableSystemWidePlayback();
    void disableSystemWidePlayback();
    void applyDeviceAccess(bool granted);
    // With true: makes the headphone-type handler when missing, refreshes it and follows the virtual device's
    // removal (once, however often it is asked); with false: stops following the removal.
    void observeDeviceUninstall(bool follow);
    void orvoDeviceUninstalled();
    bool shouldEnableSystemwidePlayback();
    // Stores "DriverSwitchAllowed" and starts system-wide processing over the current output when access allows.
    void allowVirtualOutputSwitch();
    int64_t systemwideOutputDeviceSupportState() const;
    bool isPlayingthrough() const;
    void startAppwideVolumeService();
    void postDeviceProfileChange() override;

    // The factor the music player takes: 1.0 while system-wide playback is possible, else p(g)·q (0.932·q without
    // a pre-amplifier setting).
    static double mediaPlayerPreampFactor(bool systemwidePossible, bool surroundLive, std::optional<float> gainDb,
                                          bool applyAutoEQ, float medianDb);

    // ---- Surround support, mono output and effect interruption.
    // Marks the surround-type effects supported again, switching off those that were left on while unsupported;
    // answers whether the 3D surround effect had been unsupported.
    bool refreshSurroundTypeFXSupport();
    bool shouldShowSurroundTypeFXnotificationFor5_1(const std::vector<std::string>& identifiers);
    bool shouldEnableSurroundTypeFX() const { return true; }
    bool areSurroundTypeFXTurnedOn();
    static bool isSurroundTypeFX(std::string_view identifier);
    bool shouldWeDisable3D() const;
    bool isMultichannelOutput();
    void monoChannelStateDidChange(const fnd::Value& userInfo);
    void interruptEffectsForMonoOutput();
    void restoreInterruptedEffects(hal::ObjectID device);
    void playthroughApproachDidChange();
    // After the settings store activated a profile: every model takes its setting from it, then the effects
    // play again and the profile is announced.
    void applyProfileChange();
    void announceProfileApplied();
    // The device whose format change ends the interruption; none while no interruption listens.
    std::optional<hal::ObjectID> fxInterruptionClearanceDevice() const;

    // ---- Audio processes, driver volume, soft rendering and account change.
    std::optional<fnd::Value> getAudioProcessInfo() const;
    void updateAudioProcessInfo(const fnd::Value& info);
    std::optional<std::vector<hal::ObjectID>> ordereredAudioProcessList() const;
    void updateDriverVolume(const fnd::Value& userInfo);
    void updateSoftRendering(bool value);
    bool softRenderingValue() const { return softRenderingValue_; }
    // False only while the system audio player plays and was audible within the last second.
    bool playerSilenceState() const;
    void accountUpdated();

    // ---- Output-device events.
    void handleDeviceMonitorState(uint64_t state, hal::ObjectID device);
    void applicationIsShutdownOrRebooted();
    void fixWirelessNoAudio(hal::ObjectID device);
    void stopDeviceMonitoring() override;
    void startDeviceMonitoring() override;
    void scheduleNonSwitchableDeviceCheck(hal::ObjectID device) override;
    void rememberLastActiveDevice(hal::ObjectID device) override;
    void relaunchApp() override;
    bool isExternalOutputDevice() const;
    // When the status item is used: playthrough that lost the default role is restarted.
    void verifyPlaythroughRouting();
    // The UID of the output the user chose last (empty before any), and whether it is gone and waited for.
    const std::string& userOutputUID() const { return userOutputUID_; }
    bool isAwaitingUserOutput() const { return awaitingUserOutput_; }

    bool isSystemWideEnabled() const { return isSystemWideEnabled_; }
    OrvoAudioSystem& audioSystem();
    const std::shared_ptr<OVSystemPlayer>& systemPlayer() const { return systemPlayer_; }
    // The music player, made on first use over the music list's effect models.
    OrvoMediaPlayer& mediaPlayer();
    void setMediaPlayer(std::shared_ptr<OrvoMediaPlayer> player) { mediaPlayer_ = std::move(player); }
    const std::shared_ptr<OVAppwideVolumeController>& appwideVolumeController() const {
        return appwideVolumeController_;
    }
    bool isEffectsInterrupted() const { return isEffectsInterrupted_; }
    void setIsEffectsInterrupted(bool interrupted) { isEffectsInterrupted_ = interrupted; }
    const std::optional<std::vector<std::string>>& interruptedEffectIds() const { return interruptedEffectIds_; }
    void setInterruptedEffectIds(std::optional<std::vector<std::string>> ids) {
        interruptedEffectIds_ = std::move(ids);
    }
    const std::shared_ptr<OVDeviceProfileHdphTypeHandler>& hdphTypeHandler() const { return hdphTypeHandler_; }
    // How many observers of `name` the director holds on its centres (0 or 1).
    size_t observerCount(const std::string& name) const { return observations_.count(name); }

    // Back to the state of a fresh process (tests): drops the player, the observers and the links.
    void reset();

private:
    OrvoDeviceManager& manager();
    void observe(fnd::NotificationCenter& center, const char* name, void (OrvoDirector::*handler)());
    void observe(fnd::NotificationCenter& center, const char* name,
                 void (OrvoDirector::*handler)(const fnd::Value& userInfo));
    void stopObserving(const char* name);
    // Makes the headphone-type handler when missing and has it apply the stored kind.
    void refreshHdphTypeHandler();
    void addRunningObservers(bool withPowerOff);
    void removeRunningObservers();
    void setUpSystemPlayer();
    void applyComponentSteps();
    void registerDeviceMonitor();
    void tearDown();
    void restoreCachedOutputDevice();
    void restorePlayerQueues();
    void handBackOutputDevice();
    void didInterruptPlaythrough();
    void resetBalanceAfterUpdate();
    void restoreAutoEQState();
    void resetBalanceIfLocked();
    // The active list holds the 3D surround model and its engine effect plays.
    bool isActiveSurroundLive();
    // The surround mode both players take at begin and resume.
    void applyCurrentSurroundMode();
    // The active list's 3D surround model; none when that list has another kind of model or none.
    OVSurroundEffect* activeSurroundEffect();
    // The mode stored in the model's setting, whatever the spatial switch says.
    static int64_t storedSurroundMode(const OVSurroundEffect& surround);
    // Brings a player's surround mode in line with the effect's: `switchTo` takes the new mode.
    void reconcileSurroundMode(uint64_t playerMode, const std::function<void(uint64_t mode)>& switchTo);
    void switchSystemPlayerSurroundMode(uint64_t mode);
    // Channels of the device's output format; none when it does not read.
    static std::optional<uint32_t> outputChannels(hal::ObjectID device);
    // Restarts the system player's playthrough when the 3D surround effect came back on a multichannel output.
    void restartForRegainedSurround(hal::ObjectID device);
    void startFXInterruptionClearanceListener(hal::ObjectID device);
    void stopFXInterruptionClearanceListener();
    void executeEffectsState(bool state, std::optional<std::string> identifier);
    void restartPlaythroughOn(hal::ObjectID device);
    void newDeviceInstalled(hal::ObjectID device);
    // After the sound server came back (a crash, a restart) every output it had returns under a new id. When the
    // one in use is gone and its loss left nothing to play on, the user's own output takes its place when it is
    // listed again, else the first usable output to appear stands in: otherwise playthrough would stay silent until
    // the user chose an output, as the server may make the virtual device the default again before it lists any
    // other output, and may never say that an output it listed anew is the default.
    bool adoptOutputAfterLoss(hal::ObjectID device);
    // Whether playthrough could play on the device: listed, neither the virtual device nor the capture device, able
    // to be the default output and with output channels.
    bool isUsableOutput(hal::ObjectID device);
    // The UID of a listed device; empty for one not listed.
    std::string uidOf(hal::ObjectID device);
    // Records the device as the output the user chose, unless it is the program's own.
    void rememberUserOutput(hal::ObjectID device);
    // The user's output went away: it is waited for (kUserOutputReturnWindow) while a stand-in plays.
    void awaitUserOutput();
    // The user's output when it is listed and playthrough could play on it; 0 otherwise.
    hal::ObjectID listedUserOutput();
    // Plays on an output the program chose itself (the user's returned output, or a stand-in). While system-wide
    // playback runs it is followed at once and the program's device stays the default output, so the desktop's
    // sound never passes unprocessed on the way; otherwise the output becomes the default.
    void takeOutput(hal::ObjectID device);
    // The wait for the user's output ends once it plays again with the program's device the default: until then
    // the server may still name its own pick of an output the default, which must not pass for the user's choice.
    void settleUserOutput();
    // Playthrough moves to the device (state 3's switch, without the re-select): the effects' interruption and
    // surround follow it, and the switch is announced.
    void followOutput(hal::ObjectID device);
    void deviceRemoved(hal::ObjectID device);
    void dataSourceChanged(hal::ObjectID device);
    void defaultOutputChanged(hal::ObjectID device);
    // The program's own device became the default output (the user may pick it as any other): what plays into it
    // must then come out processed (or with the effects muted while the product is off), so playthrough starts on
    // the active output if it does not run.
    void ownDeviceBecameDefault();
    bool reconnectCachedOutputDevice(hal::ObjectID device);
    hal::ObjectID cachedOutputDevice();
    bool isListed(hal::ObjectID device);
    void postOutputDeviceSwitch(hal::ObjectID device);
    void validateDeviceNonSwitchableState(uint64_t generation);
    // Playthrough lost the default role to another output: restart it there.
    void restartPlaythroughAwayFromDefault();
    int64_t outputStateOf(hal::ObjectID device) const;
    // Tells why processing that is on does not start, once per virtual output that blocks it.
    void announceBlockingVirtualOutput(hal::ObjectID output);

    Links links_;
    bool begun_ = false;
    bool isSystemWideEnabled_ = false;
    bool isEffectsInterrupted_ = false;
    std::optional<std::vector<std::string>> interruptedEffectIds_;
    std::unique_ptr<OrvoAudioSystem> audioSystem_;
    std::shared_ptr<OrvoMediaPlayer> mediaPlayer_;
    std::shared_ptr<OVSystemPlayer> systemPlayer_;
    std::shared_ptr<OVAppwideVolumeController> appwideVolumeController_;
    std::shared_ptr<OVDeviceProfileHdphTypeHandler> hdphTypeHandler_;
    bool softRenderingValue_ = false;
    // The stream-format listener that ends an effect interruption, and the device it listens on.
    std::optional<hal::PropertyListenerRegistration> fxInterruptionClearance_;
    hal::ObjectID fxInterruptionClearanceDevice_ = 0;
    std::map<std::string, std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
    // Bumped to cancel a pending wireless re-select, or the running non-switchable check.
    uint64_t wirelessFixGeneration_ = 0;
    uint64_t nonSwitchableGeneration_ = 0;
    // The virtual output the user was last told blocks processing; unknown once processing could start again.
    hal::ObjectID announcedBlockingOutput_ = 0;
    // The output the user chose, by UID: devices come back under new ids after the server restarts.
    std::string userOutputUID_;
    bool awaitingUserOutput_ = false;
    // Bumped to cancel the end of a wait for the user's output.
    uint64_t userOutputGeneration_ = 0;
    // Tells the device monitor's callback, which outlives nothing, that this director is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
