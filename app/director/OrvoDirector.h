#pragma once

#include "app/director/OVSystemPlayer.h"
#include "app/director/OVSystemPlayerDirector.h"
#include "platform/audio/hal/Types.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVAppwideVolumeController;
class OrvoAudioSystem;
class OrvoDeviceManager;

// The coordinator of the audio side, one object for the life of the process. It owns the effect registry and the
// system-wide player, ties them to the device manager and per-application volume, decides whether the whole
// desktop's sound is processed or only the program's own player, keeps the effects muted or live with the product's
// on/off state and reacts to output-device events. Main thread only.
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

    // The music player's gain part without a pre-amplifier setting.
    static constexpr double kDefaultMediaPlayerGainPart = 0.932;
    // Seconds before a wireless headphone that did not take the default role is selected again.
    static constexpr double kWirelessReselectDelay = 3.0;
    // Seconds between checks that another application's virtual output still accepts the default role.
    static constexpr double kNonSwitchableCheckInterval = 120.0;
    static constexpr const char* kUnsupportedDriverNonSwitchableStateNotification =
        "OVUnsupportedDriverNonSwitchableStateNotification";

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
        // The music queue: restore answers whether a saved queue was read back. Empty: nothing is restored.
        std::function<bool()> restoreQueue;
        std::function<void()> saveQueue;
        // Per-application volume over the virtual device. Empty: the volume library's controller.
        std::function<std::shared_ptr<OVAppwideVolumeController>(hal::ObjectID virtualDevice)> makeVolumeController;
        // The recovery when the virtual device vanished during sleep. Empty: logged.
        std::function<void()> relaunchApp;
    };

    // What the director keeps for the music player until the player itself joins: the factor and states it hands
    // over.
    struct MediaPlayerState {
        double preampGainFactor = 1.0;
        bool systemwidePlaybackState = false;
        bool softRenderingState = false;
        uint64_t playerSurroundMode = 0;
    };

    static OrvoDirector& director();
    // A director of its own, for tests.
    OrvoDirector();
    ~OrvoDirector() override;
    OrvoDirector(const OrvoDirector&) = delete;
    OrvoDirector& operator=(const OrvoDirector&) = delete;

    // Set before begin.
    void setLinks(Links links);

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
    void orvoDeviceUninstalled();
    bool shouldEnableSystemwidePlayback();
    int64_t systemwideOutputDeviceSupportState() const;
    bool isPlayingthrough() const;
    void startAppwideVolumeService();
    void postDeviceProfileChange() override;

    // The factor the music player takes: 1.0 while system-wide playback is possible, else p(g)·q (0.932·q without
    // a pre-amplifier setting).
    static double mediaPlayerPreampFactor(bool systemwidePossible, bool surroundLive, std::optional<float> gainDb,
                                          bool applyAutoEQ, float medianDb);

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

    bool isSystemWideEnabled() const { return isSystemWideEnabled_; }
    OrvoAudioSystem& audioSystem();
    const std::shared_ptr<OVSystemPlayer>& systemPlayer() const { return systemPlayer_; }
    const MediaPlayerState& mediaPlayer() const { return mediaPlayer_; }
    const std::shared_ptr<OVAppwideVolumeController>& appwideVolumeController() const {
        return appwideVolumeController_;
    }
    bool isEffectsInterrupted() const { return isEffectsInterrupted_; }
    void setIsEffectsInterrupted(bool interrupted) { isEffectsInterrupted_ = interrupted; }
    const std::optional<std::vector<std::string>>& interruptedEffectIds() const { return interruptedEffectIds_; }
    void setInterruptedEffectIds(std::optional<std::vector<std::string>> ids) {
        interruptedEffectIds_ = std::move(ids);
    }
    // How many observers of `name` the director holds on its centres (0 or 1).
    size_t observerCount(const std::string& name) const { return observations_.count(name); }

    // Back to the state of a fresh process (tests): drops the player, the observers and the links.
    void reset();

private:
    OrvoDeviceManager& manager();
    void observe(fnd::NotificationCenter& center, const char* name, void (OrvoDirector::*handler)());
    void stopObserving(const char* name);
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
    void accountUpdated();
    void refreshAfterMonoChange();
    void restartPlaythroughOn(hal::ObjectID device);
    void newDeviceInstalled(hal::ObjectID device);
    void deviceRemoved(hal::ObjectID device);
    void dataSourceChanged(hal::ObjectID device);
    void defaultOutputChanged(hal::ObjectID device);
    bool reconnectCachedOutputDevice(hal::ObjectID device);
    hal::ObjectID cachedOutputDevice();
    bool isListed(hal::ObjectID device);
    void postOutputDeviceSwitch(hal::ObjectID device);
    void validateDeviceNonSwitchableState(uint64_t generation);
    int64_t outputStateOf(hal::ObjectID device) const;

    Links links_;
    bool begun_ = false;
    bool queueRestored_ = false;
    bool isSystemWideEnabled_ = false;
    bool isEffectsInterrupted_ = false;
    std::optional<std::vector<std::string>> interruptedEffectIds_;
    std::unique_ptr<OrvoAudioSystem> audioSystem_;
    MediaPlayerState mediaPlayer_;
    std::shared_ptr<OVSystemPlayer> systemPlayer_;
    std::shared_ptr<OVAppwideVolumeController> appwideVolumeController_;
    std::map<std::string, std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
    // Bumped to cancel a pending wireless re-select, or the running non-switchable check.
    uint64_t wirelessFixGeneration_ = 0;
    uint64_t nonSwitchableGeneration_ = 0;
    // Tells the device monitor's callback, which outlives nothing, that this director is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
