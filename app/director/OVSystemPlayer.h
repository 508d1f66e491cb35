#pragma once

#include "app/devices/Device.h"
#include "app/director/OVPlaythroughEngine.h"
#include "app/director/OVSystemwideOutputDeviceState.h"
#include "app/effects/OrvoEffectsPlayer.h"
#include "platform/audio/hal/Types.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LTVolumeLeveller;
class OVAudioDataAnalyzer;
class OVAudioFilter;
class OVAudioHelperUtility;
class OVOrvoHelperLink;
class OVPlaybackSessionTracker;
class OVSilenceMonitor;
class OVSystemPlayerDirector;
class OrvoDeviceManager;

namespace sys {
class SleepInhibitor;
}

// The main program's system-wide playthrough player. It owns at most one engine object at a time, which captures
// what every application plays into the virtual device, runs it through the effects and plays it on the real
// output device; it decides when that object is made, prepared, started and dropped, tells the helper program and
// the virtual device that playthrough runs, carries the virtual device's volume over to the real device, stops
// before the computer sleeps and finds the user's device again after it wakes.
//
// Threads: main thread only. Engine callbacks, volume-follower notices and I/O-state changes are moved to the main
// queue before they touch anything here.
class OVSystemPlayer : public OrvoEffectsPlayer, public std::enable_shared_from_this<OVSystemPlayer> {
public:
    // ---- Posted on the default centre (no object, no user info unless noted).
    static constexpr const char* kSystemPlaythroughWillStartNotification = "OVSystemPlaythroughWillStartNotification";
    static constexpr const char* kPlaythroughInterruptedNotification = "OVPlaythroughInterruptedNotification";
    static constexpr const char* kPlaythroughAudioSourceChangeNotification =
        "OVPlaythroughAudioSourceChangeNotification";
    static constexpr const char* kMediaPlayerPlayStartNotification = "OVMediaPlayerPlayStartNotiification";
    static constexpr const char* kPlaythroughSilenceNotification = "OVPlaythroughSilenceNotification";
    static constexpr const char* kTapPlaythroughSilenceNotification = "OVTapPlaythroughSilenceNotification";
    static constexpr const char* kPlaythroughIOPlaybackNotification = "OVPlaythroughIOPlaybackNotification";
    // This player as object, the follower's user info.
    static constexpr const char* kDeviceBalanceShiftNotification = "OVDeviceBalanceShiftNotification";

    // ---- Observed on the default centre.
    static constexpr const char* kPreventSleepStateChange = "kPreventSleepStateChange";
    static constexpr const char* kMonoChannelStateChangeNotification = "kMonoChannelStateChangeNotification";
    static constexpr const char* kMonoChannelStateKey = "MonoChannelState";

    // ---- Settings.
    static constexpr const char* kShouldUseTapPlaythrough = "ShouldUseTapPlaythrough";
    static constexpr const char* kEnableBluetoothSyncFixState = "EnableBluetoothSyncFixState";
    static constexpr const char* kPlayStereoAs5_1In5_1Device = "PlayStereoAs5_1In5_1Device";
    static constexpr const char* kCachedVirtualVolumeMuteState = "CachedVirtualVolumeMuteState";
    static constexpr const char* kCachedVirtualVolumeLevel = "CachedVirtualVolumeLevel";
    static constexpr const char* kOrvoState = "kOrvoState";
    static constexpr const char* kMonitorPlaythroughSilenceState = "MonitorPlaythroughSilenceState";
    static constexpr const char* kEnableOrvoAudioMicrohoneRecording = "EnableOrvoAudioMicrohoneRecording";
    static constexpr const char* kMonoChannelFormatForBluetoothState = "OVMonoChannelFormatForBluetoothState";
    static constexpr const char* kLockCenterBalanceState = "LockCenterBalanceState";
    static constexpr const char* kApplyContinuousVolumeChangeFixState = "ApplyContinuousVolumeChangeFixState";
    static constexpr const char* kDriverSwitchAllowed = "DriverSwitchAllowed";
    static constexpr const char* kExternalSoundDeviceFixForSleepWake = "ExternlSoundDeviceFixForSleepWakev2";
    static constexpr const char* kAutoSwitchExternalDisplaySoundOutputState =
        "kAutoSwitchExternalDisplaySoundOutputState";
    static constexpr const char* kAutoSwitchUSBOutputState = "kAutoSwitchUSBOutputState";
    static constexpr const char* kAutoSwitchBTSoundOutputState = "kAutoSwitchBTSoundOutputState";
    static constexpr const char* kAutoSwitchState = "kAutoSwitchState";

    // ---- Timing, in seconds on the main queue.
    // A preparation that fails is tried again after each of these delays in turn, then left until the next device
    // event or user action.
    static constexpr double kPreparationRetryDelays[] = {1.0, 2.0, 4.0, 8.0, 16.0};
    static constexpr double kTapSilenceTolerance = 60.0;
    static constexpr double kTapResumeDelay = 1.0;
    static constexpr double kWakeReconnectDelay = 1.0;
    static constexpr double kClearSleepStateDelay = 15.0;
    static constexpr double kAutoSwitchStateDuration = 15.0;

    // What the player works with besides the devices; every member may be left empty, its steps are then skipped.
    struct Links {
        // Not owned: the director owns the player.
        OVSystemPlayerDirector* director = nullptr;
        std::shared_ptr<OVOrvoHelperLink> helper;
        std::shared_ptr<OVPlaybackSessionTracker> sessions;
        // Empty: a level analyser of the player's own, made with it, which feeds the program's level meters.
        std::shared_ptr<OVAudioDataAnalyzer> analyzer;
        // Empty: the product's silent observer (`OVSilenceMonitor::silentObserver`).
        std::function<std::unique_ptr<OVSilenceMonitor>(hal::ObjectID captureDevice)> makeSilentObserver;
        // Empty: the engine's system audio player.
        OVPlaythroughEngineFactory makeEngine;
        // Keeps the computer awake while prevent sleep is on and playthrough runs; null when logind refused.
        // Empty: logind on the system bus.
        std::function<std::unique_ptr<sys::SleepInhibitor>()> keepAwake;
    };

    // Becomes the device manager's judge of output devices for as long as it lives.
    static std::shared_ptr<OVSystemPlayer> create(std::shared_ptr<OrvoDeviceManager> manager, Links links);
    ~OVSystemPlayer() override;
    OVSystemPlayer(const OVSystemPlayer&) = delete;
    OVSystemPlayer& operator=(const OVSystemPlayer&) = delete;

    // ---- Playthrough.
    // The effect models are not owned: the audio system keeps them for the program's life.
    void startWithEffects(std::vector<OVAudioFilter*> effects);
    void startPlaythrough();
    void stopPlaythrough();
    // Final stop at shut-down, power-off and session end; gives the real device back as the default output.
    void endSystemwidePlayback();
    std::vector<std::shared_ptr<OrvoEffect>> engineEffects() const;

    // ---- OrvoEffectsPlayer.
    void muteAllEffects() override;
    void muteEffect(OVAudioFilter& effect) override;
    void unMuteEffect(OVAudioFilter& effect) override;
    void reloadEffects() override;
    void reloadEffectsWithCompletion(std::function<void(bool)> completion) override;
    void setSoftRendering(bool on) override;
    void setRequiresDistortionControl(bool on) override;
    void updateEffectStates(const std::map<std::string, EffectState>& states,
                            std::function<void()> completion) override;

    // ---- Output devices, sleep and wake.
    OVSystemwideOutputDeviceState systemwideOutputDeviceState(hal::ObjectID device) const;
    bool shouldSwitchToNewDevice(hal::ObjectID device);
    void ov_systemWillSleep();
    void ov_systemWillWake();
    void ov_systemPowerOff();
    void ov_systemBecomeActive();
    void reconnectAfterWake();
    void clearSleepState();

    // ---- Volume.
    void startVolumeControl();
    void stopVolumeControl();

    // ---- Surround.
    void setStereoSurroundMode(std::function<void(bool)> completion);
    void setMultichannelSurroundMode(std::function<void(bool)> completion);
    void updateSurroundMode(uint64_t mode, std::function<void(bool)> completion);
    void applySystemAudioProfile();
    // The engine profile for a stored headphone or speaker type.
    static int64_t systemAudioProfileForType(int64_t storedType);

    // ---- State.
    double preampGain() const { return preampGain_; }
    void setPreampGain(double gain) { preampGain_ = gain; }
    const std::shared_ptr<OVPlaythroughEngine>& systemPlayer() const { return systemPlayer_; }
    // The output the engine object in use plays on; 0 while there is none.
    hal::ObjectID playthroughOutput() const { return systemPlayer_ ? playthroughOutput_ : 0; }
    const fnd::Value& testConfig() const { return testConfig_; }
    void setTestConfig(fnd::Value config);
    uint64_t playerSurroundMode() const { return playerSurroundMode_; }
    void setPlayerSurroundMode(uint64_t mode) { playerSurroundMode_ = mode; }
    bool useSharedMemoryApproach() const { return useSharedMemoryApproach_; }
    void setUseSharedMemoryApproach(bool value) { useSharedMemoryApproach_ = value; }
    bool requiresDistortionControl() const { return requiresDistortionControl_; }
    bool softRenderingState() const { return sofRenderingState_; }
    LTVolumeLeveller* volumeControl() const { return volumeControl_.get(); }
    OVAudioHelperUtility& audioUtility() { return *audioUtility_; }
    // Takes every buffer the engine object plays.
    const std::shared_ptr<OVAudioDataAnalyzer>& audioDataAnalyzer() const { return links_.analyzer; }
    // Keeps the capture device's I/O running while playthrough runs; none before the first start or after a stop.
    OVSilenceMonitor* silenceObserver() const { return silenceObserver_.get(); }
    bool isSystemInSleep() const { return isSystemInSleep_; }
    bool shouldAutoConnect() const { return shouldAutoConnect_; }
    hal::ObjectID intermediateOutputDeviceID() const { return intermediateOutputDeviceID_; }
    const std::optional<std::string>& cachedActiveDeviceNameOnSleep() const { return cachedActiveDeviceNameOnSleep_; }
    const std::optional<std::string>& lastActiveDeviceBeforeSleep() const { return lastActiveDeviceBeforeSleep_; }
    size_t cachedDeviceCountOnSleep() const { return cachedDevicesOnSleep_.size(); }
    // Failed preparations since the last start from outside; retries stop after the last delay.
    int failedPreparations() const { return failedPreparations_; }
    // Whether the computer is kept from sleeping now (prevent sleep on while playthrough runs).
    bool keepsComputerAwake() const { return sleepInhibitor_ != nullptr; }
    // Recording to a file is not offered.
    void beginRecording() {}
    bool isRecording() const { return false; }

private:
    OVSystemPlayer(std::shared_ptr<OrvoDeviceManager> manager, Links links);
    void install();

    // Playthrough steps.
    void startPlaythroughAttempt();
    void createAndPrepareEngine(bool shouldPlay, std::function<void()> completion);
    void enginePrepared(int32_t status, const std::shared_ptr<OVPlaythroughEngine>& engine, bool isUSB,
                        bool isBluetooth, const std::vector<std::shared_ptr<OrvoEffect>>& effects, bool shouldPlay,
                        const std::function<void()>& completion);
    void preparationFailed();
    void registerEngineCallbacks(const std::shared_ptr<OVPlaythroughEngine>& engine);
    void startSilenceObserver();
    void startPlaybackSession();
    void endPlaybackSession();
    void handleSilentAudio();
    void waitForDeviceIO();
    void resumeAfterDeviceIO();
    void handlePlaythroughError(const std::optional<fnd::Error>& error);
    void nonSilentAudioArrived();
    void preventSleepStateChange();
    // Takes or lets go the sleep inhibitor as prevent sleep and the running playthrough now ask.
    void updateSleepInhibitor();
    bool isTapMode() const;
    hal::ObjectID captureDevice() const;
    hal::ObjectID activeDevice() const;
    // Runs `block` on the main queue later, unless this player is gone by then.
    void onMain(std::function<void(OVSystemPlayer&)> block);
    void afterOnMain(double seconds, std::function<void(OVSystemPlayer&)> block);

    // Sleep and wake.
    void observeSleepAndPowerOff();
    void stopObservingSleepAndPowerOff();
    void observeWakeAndActivation();
    void stopObservingWakeAndActivation();
    void restartDeviceMonitoring();
    void startPlaythroughAfterWake();
    void returnToSleepTimeDevice();
    void makeDefaultOutputAfterWake(hal::ObjectID device);
    bool isActiveDeviceTheSleepTimeDevice();

    // Volume.
    void observeVolumeNotifications();
    void volumeChanged();
    void didReceiveBalanceShift(const fnd::Value& userInfo);
    void didUpdateMonoChannelState(const fnd::Value& userInfo);

    // Surround.
    void applyStereoAs5_1Rule();
    // What switching the 3D surround effect on or off means for the stereo upmix; other effects change nothing.
    void surroundEffectSwitched(const std::string& identifier, bool enabled);
    void apply3DProcessingRule(const std::shared_ptr<OrvoEffect>& effect);

    std::shared_ptr<OrvoDeviceManager> manager_;
    Links links_;

    double preampGain_ = 1.0;
    std::shared_ptr<OVPlaythroughEngine> systemPlayer_;
    hal::ObjectID playthroughOutput_ = 0;
    std::vector<OVAudioFilter*> effectslist_;
    bool requiresDistortionControl_ = false;
    std::unique_ptr<LTVolumeLeveller> volumeControl_;
    std::unique_ptr<OVAudioHelperUtility> audioUtility_;
    std::unique_ptr<OVSilenceMonitor> silenceObserver_;
    bool isSystemInSleep_ = false;
    bool isHDMIDisplayPortConnected_ = false;
    bool isUSBPortConnected_ = false;
    bool isBluetoothDeviceConnected_ = false;
    bool isHeadphoneConnected_ = false;
    bool isInternalspeaker_ = false;
    bool sofRenderingState_ = false;
    hal::ObjectID intermediateOutputDeviceID_ = 0;
    std::optional<std::string> cachedActiveDeviceNameOnSleep_;
    std::optional<std::string> lastActiveDeviceBeforeSleep_;
    std::optional<uint32_t> cachedTransporttype_;
    std::vector<Device> cachedDevicesOnSleep_;
    bool shouldAutoConnect_ = false;
    fnd::Value testConfig_;
    uint64_t playerSurroundMode_ = 0;
    bool useSharedMemoryApproach_ = false;

    // Between a start of playthrough and its stop, whether or not the engine object is prepared yet.
    bool playthroughRunning_ = false;
    std::unique_ptr<sys::SleepInhibitor> sleepInhibitor_;

    // Silence was reported and playthrough waits for the virtual device to run again.
    bool waitingForSound_ = false;

    // Preparation retries: a newer start makes older scheduled retries stale.
    int failedPreparations_ = 0;
    uint64_t retryGeneration_ = 0;

    // Observations; each kind is held once, so a repeated start replaces rather than adds.
    std::shared_ptr<fnd::NotificationCenter::Observation> preventSleepObservation_;
    std::shared_ptr<fnd::NotificationCenter::Observation> monoChannelObservation_;
    std::shared_ptr<fnd::NotificationCenter::Observation> volumeChangeObservation_;
    std::shared_ptr<fnd::NotificationCenter::Observation> balanceShiftObservation_;
    std::shared_ptr<fnd::NotificationCenter::Observation> driverVolumeCheckObservation_;
    std::shared_ptr<fnd::NotificationCenter::Observation> keepAwakeObservation_;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> sleepObservations_;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> wakeObservations_;
};
