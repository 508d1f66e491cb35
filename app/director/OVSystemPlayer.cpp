/*
 * Runs system-wide playthrough: sound captured from the virtual device goes through the effects to
 * the active output device. A start resets the retry count, points the default output at the
 * capture device unless tap mode is on, then makes and configures an engine object and asks it to
 * prepare. The result comes back through the main queue, where success starts playback and
 * registers the engine callbacks, and failure stops everything and schedules a retry. Those
 * callbacks drive the later changes: silence ends the playback session until device I/O runs
 * again, and errors rebuild the engine object or restart playthrough. Late work is filtered by
 * three shared pieces of state: the weak player pointer, the identity of systemPlayer_ and
 * retryGeneration_.
 */
#include "app/director/OVSystemPlayer.h"

#include "app/core/OVLaunchService.h"
#include "app/devices/DeviceFunctions.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/director/OVOrvoHelperLink.h"
#include "app/director/OVPlaybackSessionTracker.h"
#include "app/director/OVSilenceMonitor.h"
#include "app/director/OVSystemAudioPlayerEngine.h"
#include "app/director/OVSystemPlayerDirector.h"
#include "app/director/OVSystemPlayerVolume.h"
#include "app/director/PlayerDeviceFacts.h"
#include "app/effects/OVAudioFilter.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"
#include "app/volume/OVAudioDataAnalyzer.h"
#include "engine/effects/OrvoMac3DEffect.h"
#include "frameworks/audiohelper/LTVolumeLeveller.h"
#include "frameworks/audiohelper/OVAudioHelperUtility.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/system/SleepInhibitor.h"

#include <algorithm>
#include <limits>

using namespace hal;
using namespace playerfacts;

namespace {

constexpr const char* kLogComponent = "systemplayer";
// Looked up on the virtual device and set to "1" at each start attempt, if the device has the
// property.
constexpr PropertySelector kDoubleBufferSelector = au::fourcc("sdbl");
// The one error code for which handlePlaythroughError rebuilds or drops only the engine object;
// other errors restart the whole of playthrough.
constexpr int64_t kDeviceErrorCode = 101;

// The engine object hands what it played one buffer per channel; the analyser reads the channels interleaved in the
// first buffer. The room is made once, so the hand-over may run on an audio thread.
class PlayedAudioInterleaver {
public:
    // The list gets its single entry here so that interleave can overwrite list_[0] without
    // allocating.
    PlayedAudioInterleaver() : samples_(OVAudioDataAnalyzer::kMaximumSamples) { list_.resize(1); }

    // real-time
    const au::BufferList& interleave(const au::BufferList& buffers) noexcept {
        // Returns either the caller's list or list_. The latter is overwritten by the next call,
        // so the result must be used before then and by one thread at a time.
        const uint32_t channels = buffers.count();
        // One buffer, or a first buffer that holds several channels, needs no rearranging and is
        // passed through uncopied.
        if (channels <= 1 || buffers[0].numberChannels != 1) {
            return buffers;
        }
        // Caps the frames so that frames times channels fits the fixed room: with room for 4096
        // samples and 2 channels, at most 2048 frames are taken and the rest of a longer buffer is
        // left out.
        uint32_t frames = static_cast<uint32_t>(samples_.size()) / channels;
        for (uint32_t c = 0; c < channels; ++c) {
            // The shortest channel sets the length. A channel without data sets it to 0, and the
            // minimum keeps it there for the channels that follow, so the result is then empty and
            // no null pointer is read.
            frames = buffers[c].data ? std::min(frames, buffers[c].floatCount()) : 0;
        }
        float* out = samples_.data();
        for (uint32_t frame = 0; frame < frames; ++frame) {
            // One sample of each channel per frame: channels a0 a1 and b0 b1 become a0 b0 a1 b1.
            for (uint32_t c = 0; c < channels; ++c) {
                *out++ = buffers[c].floats()[frame];
            }
        }
        // The size is in bytes: 512 frames of 2 channels give 512 * 2 * 4 = 4096.
        list_[0] = {channels, frames * channels * uint32_t(sizeof(float)), samples_.data()};
        return list_;
    }

private:
    std::vector<float> samples_;
    au::BufferList list_;
};

void post(const char* name) {
    fnd::NotificationCenter::defaultCenter().post(name);
}

// Runs `block` on the main queue unless the player is gone by then; safe to call from any thread.
void toMain(const std::weak_ptr<OVSystemPlayer>& weak, std::function<void(OVSystemPlayer&)> block) {
    // The pointer is locked when the block runs, not when it is queued, so waiting work does not
    // prolong the player's life. Once locked, the player stays alive until the block returns.
    fnd::DispatchQueue::main()->async([weak, block = std::move(block)] {
        if (auto self = weak.lock()) {
            block(*self);
        }
    });
}

} // namespace

// Construction takes two steps because weak_from_this is empty until a shared_ptr owns the object;
// install called from the constructor would capture dead pointers and its handlers would do
// nothing.
std::shared_ptr<OVSystemPlayer> OVSystemPlayer::create(std::shared_ptr<OrvoDeviceManager> manager, Links links) {
    std::shared_ptr<OVSystemPlayer> player(new OVSystemPlayer(std::move(manager), std::move(links)));
    player->install();
    return player;
}

OVSystemPlayer::OVSystemPlayer(std::shared_ptr<OrvoDeviceManager> manager, Links links)
    : manager_(std::move(manager)), links_(std::move(links)), audioUtility_(std::make_unique<OVAudioHelperUtility>()) {
    // Empty links are filled in here, so later code finds a factory, an analyser and a keep-awake
    // function. The director, helper and sessions links have no default and are tested at each
    // use.
    if (!links_.makeEngine) {
        links_.makeEngine = &OVSystemAudioPlayerEngine::make;
    }
    if (!links_.makeSilentObserver) {
        links_.makeSilentObserver = &OVSilenceMonitor::silentObserver;
    }
    if (!links_.analyzer) {
        links_.analyzer = std::make_shared<OVAudioDataAnalyzer>();
    }
    if (!links_.keepAwake) {
        links_.keepAwake = []() -> std::unique_ptr<sys::SleepInhibitor> {
            auto taken = sys::SleepInhibitor::take({});
            if (!taken) {
                fnd::Log::error(kLogComponent, "prevent sleep: " + taken.error().localizedDescription());
                // A refusal is logged and leaves the player without an inhibitor. Playthrough goes
                // on, and the next updateSleepInhibitor call that wants one asks again.
                return nullptr;
            }
            return std::move(taken.value());
        };
    }
    // Only the starting value; setRequiresDistortionControl replaces it later.
    requiresDistortionControl_ = OVDefaults::sharedDefaults()->hasDistortionMode();
}

void OVSystemPlayer::install() {
    // The handlers hold the player weakly. A strong pointer in an observation that the player
    // itself keeps would form a cycle and the player would never be destroyed.
    std::weak_ptr<OVSystemPlayer> weak = weak_from_this();
    OrvoDeviceManager::setOutputDeviceStateSource([weak](ObjectID device) -> std::optional<int64_t> {
        if (auto self = weak.lock()) {
            return static_cast<int64_t>(self->systemwideOutputDeviceState(device));
        }
        // No player is left to judge the device, which is told apart from any real state by the
        // empty optional.
        return std::nullopt;
    });
    // The follower asks for the product's own volume whenever it likes; one observation serves every follower
    // this player makes.
    driverVolumeCheckObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        LTVolumeLeveller::kDriverVolumeCheckNotification, nullptr, fnd::DispatchQueue::main(),
        [weak](const fnd::NotificationCenter::Notification&) {
            if (auto self = weak.lock()) {
                self->volumeChanged();
            }
        });
    // Held for the player's life, not only while system-wide playback was started from the effects: prevent sleep
    // must follow the option whenever playthrough runs.
    keepAwakeObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kPreventSleepStateChange, nullptr, fnd::DispatchQueue::main(),
        [weak](const fnd::NotificationCenter::Notification&) {
            if (auto self = weak.lock()) {
                self->updateSleepInhibitor();
            }
        });
}

OVSystemPlayer::~OVSystemPlayer() {
    // The source is set through a static function and is not tied to this object's life, so it has
    // to be taken back by hand.
    OrvoDeviceManager::setOutputDeviceStateSource({});
    if (volumeControl_) {
        volumeControl_->stopMonitoring();
    }
}

// The block is queued even when the caller is already on the main thread, so it runs after the
// current call has finished.
void OVSystemPlayer::onMain(std::function<void(OVSystemPlayer&)> block) {
    toMain(weak_from_this(), std::move(block));
}

void OVSystemPlayer::afterOnMain(double seconds, std::function<void(OVSystemPlayer&)> block) {
    std::weak_ptr<OVSystemPlayer> weak = weak_from_this();
    fnd::DispatchQueue::main()->after(seconds, [weak, block = std::move(block)] {
        if (auto self = weak.lock()) {
            block(*self);
        }
    });
}

// The setting is read afresh at each call, while an engine object is told the mode once, when it
// is made.
bool OVSystemPlayer::isTapMode() const {
    return setting(kShouldUseTapPlaythrough, false);
}
ObjectID OVSystemPlayer::captureDevice() const {
    return manager_->audioCaptureDevice();
}
ObjectID OVSystemPlayer::activeDevice() const {
    return manager_->activeDeviceId();
}

// Kept as well as passed on, because createAndPrepareEngine hands the stored value to each engine
// object it makes.
void OVSystemPlayer::setTestConfig(fnd::Value config) {
    testConfig_ = std::move(config);
    if (systemPlayer_) {
        systemPlayer_->setTestConfigInfo(testConfig_);
    }
}

// Keeps the order of effectslist_ and drops null filters and filters without an effect, so callers
// may use each entry untested.
std::vector<std::shared_ptr<OrvoEffect>> OVSystemPlayer::engineEffects() const {
    std::vector<std::shared_ptr<OrvoEffect>> effects;
    for (OVAudioFilter* filter : effectslist_) {
        if (filter && filter->effect()) {
            effects.push_back(filter->effect());
        }
    }
    return effects;
}

// ---- Starting and stopping.

void OVSystemPlayer::startWithEffects(std::vector<OVAudioFilter*> effects) {
    post(kSystemPlaythroughWillStartNotification);
    effectslist_ = std::move(effects);
    const ObjectID active = activeDevice();
    // Reads the manager's list anew at each call, which is what lets the second call see the
    // reloaded list. The active id is fixed beforehand.
    const auto isListed = [&] {
        const auto& listed = manager_->devicelist().devices();
        return std::any_of(listed.begin(), listed.end(), [&](const Device& device) { return device.id() == active; });
    };
    bool activeListed = isListed();
    if (!activeListed && active != kAudioObjectUnknown) {
        // A list read before the sound server had told of every output would pass the output in use for gone.
        manager_->reloadAudioDevicelist();
        activeListed = isListed();
    }
    if (!activeListed) {
        // Only the default output is changed on this branch; startPlaythrough is not called here.
        setDefaultOutputDevice(manager_->firstOutputDevice());
    } else {
        ObjectID virtualDevice = manager_->orvoDeviceId();
        if (virtualDevice == kAudioObjectUnknown) {
            virtualDevice = OrvoDeviceManager::virtualDeviceId();
            manager_->setOrvoDeviceId(virtualDevice);
        }
        // Must come before startPlaythrough, since the attempt and the engine set-up both read the
        // capture device back from the manager.
        manager_->setAudioCaptureDevice(virtualDevice);
        if (virtualDevice != active) {
            startPlaythrough();
        } else {
            // Playing the virtual device into itself would loop: give the user a real device first.
            setDefaultOutputDevice(manager_->firstOutputDevice());
        }
    }
    // Registered on every path, including those that did not start playthrough. This observer of
    // the prevent-sleep notice pauses tap input; the one from install deals with the inhibitor.
    std::weak_ptr<OVSystemPlayer> weak = weak_from_this();
    auto& center = fnd::NotificationCenter::defaultCenter();
    preventSleepObservation_ = center.addObserver(kPreventSleepStateChange, nullptr, fnd::DispatchQueue::main(),
                                                  [weak](const fnd::NotificationCenter::Notification&) {
                                                      if (auto self = weak.lock()) {
                                                          self->preventSleepStateChange();
                                                      }
                                                  });
    monoChannelObservation_ =
        center.addObserver(kMonoChannelStateChangeNotification, nullptr, fnd::DispatchQueue::main(),
                           [weak](const fnd::NotificationCenter::Notification& notification) {
                               if (auto self = weak.lock()) {
                                   self->didUpdateMonoChannelState(notification.userInfo);
                               }
                           });
}

void OVSystemPlayer::startPlaythrough() {
    // A start from outside (the user, a device event, wake) earns a fresh round of retries.
    failedPreparations_ = 0;
    // Makes a retry that is already scheduled stale. If it was queued under generation 5, this
    // start moves to 6 and the retry finds the mismatch and does nothing.
    ++retryGeneration_;
    // Set before updateSleepInhibitor, which reads it to decide whether the computer has to stay
    // awake.
    playthroughRunning_ = true;
    updateSleepInhibitor();
    startPlaythroughAttempt();
}

// Shared by outside starts and scheduled retries. It leaves failedPreparations_ alone, because
// resetting the count here would make the retries endless.
void OVSystemPlayer::startPlaythroughAttempt() {
    const ObjectID active = activeDevice();
    const ObjectID capture = captureDevice();
    audioUtility_->removeRunningStateChangeListeners(active);
    if (capture != kAudioObjectUnknown) {
        audioUtility_->updateHostInfoForDevice(capture);
    }
    if (links_.helper) {
        links_.helper->playthroughDidStartForDevice(active, capture);
    }
    // In tap mode the default output is left as it is.
    if (!isTapMode()) {
        // Every application then plays into the virtual device.
        setDefaultOutputDevice(capture);
    }
    startVolumeControl();
    if (volumeControl_) {
        volumeControl_->cacheDeviceVolume();
    }
    if (links_.director) {
        links_.director->postDeviceProfileChange();
        links_.director->applyPreampGain();
    }
    std::weak_ptr<OVSystemPlayer> weak = weak_from_this();
    // The silence observer starts from the completion, so a failed or superseded preparation
    // leaves none running.
    createAndPrepareEngine(true, [weak] {
        if (auto self = weak.lock()) {
            self->startSilenceObserver();
        }
    });
    // From here on the code runs before the preparation result is handled, since enginePrepared is
    // always reached through the main queue, even if the engine reports at once.
    const ObjectID virtualDevice = manager_->orvoDeviceId();
    const PropertyAddress doubleBuffer{kDoubleBufferSelector, kAudioObjectPropertyScopeGlobal, 0};
    if (virtualDevice != kAudioObjectUnknown && System::shared().hasProperty(virtualDevice, doubleBuffer)) {
        System::shared().setPropertyValue(virtualDevice, doubleBuffer, fnd::Value("1"));
    }
    if (volumeControl_) {
        volumeControl_->setDeviceVolume();
    }
}

void OVSystemPlayer::startSilenceObserver() {
    const ObjectID capture = captureDevice();
    if (capture == kAudioObjectUnknown || !links_.makeSilentObserver) {
        return;
    }
    // An earlier observer is stopped before it is replaced, so a repeated start leaves one at
    // work. The factory may return null, which leaves the member empty.
    if (silenceObserver_) {
        silenceObserver_->stopMonitor();
    }
    silenceObserver_ = links_.makeSilentObserver(capture);
    if (silenceObserver_) {
        silenceObserver_->startMonitor();
    }
}

// Replaces systemPlayer_ at once, before the new object is prepared, so reports about the previous
// one are ignored from then on. The completion runs on the main queue after a successful
// preparation only; if the object cannot be made, fails to prepare or is replaced first, it is
// dropped uncalled.
void OVSystemPlayer::createAndPrepareEngine(bool shouldPlay, std::function<void()> completion) {
    const ObjectID active = activeDevice();
    const ObjectID capture = captureDevice();
    const bool bluetoothSyncFix = setting(kEnableBluetoothSyncFixState, false);
    if (bluetoothSyncFix && capture != kAudioObjectUnknown) {
        audioUtility_->setDeviceLatency(outputLatency(active), capture);
    }
    const bool tap = isTapMode();
    systemPlayer_ = links_.makeEngine(capture, active, tap, useSharedMemoryApproach_);
    playthroughOutput_ = active;
    if (!systemPlayer_) {
        fnd::Log::error(kLogComponent, "The playthrough engine could not be made");
        return;
    }
    const std::shared_ptr<OVPlaythroughEngine> engine = systemPlayer_;
    engine->setTestConfigInfo(testConfig_);
    engine->setPreampGainFactor(preampGain_);
    engine->setSurroundMode(playerSurroundMode_);
    engine->setEnableBluetoothSyncFix(bluetoothSyncFix);
    const int64_t channels = manager_->driverChannelCount();
    // Clamped before the narrowing so that a large count cannot wrap: 5000000000 becomes
    // 2147483647, where a plain cast would give 705032704.
    engine->setMaxChannelsSupported(static_cast<int32_t>(
        std::clamp<int64_t>(channels, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
    if (tap) {
        engine->setSilenceDurationTolerance(static_cast<float>(kTapSilenceTolerance));
    }
    // Worked out once and carried into the callback, so that enginePrepared uses the transport
    // this object was configured for even if the active device changes meanwhile.
    const uint32_t transport = transportTypeOfDevice(active);
    const bool isBluetooth = isBluetoothTransport(transport);
    const bool isUSB = isUSBTransport(transport);
    engine->setEnable5_1OutptudevicePlayback(true);
    applyStereoAs5_1Rule();
    engine->setDeviceProfile(static_cast<int64_t>(OVOrvoDeviceProfile::sharedDeviceProfile().deviceProfile()));
    applySystemAudioProfile();
    // An output whose own volume cannot be set has the system volume applied by the engine as a
    // factor instead.
    engine->setUseSystemVolumeFactor(!isOutputVolumeSettable(active));
    engine->setSystemVolumeFactor(OVSystemPlayerVolume::systemVolumeFactor());
    // Both the output's transport and the stored choice must ask for it; either one alone leaves
    // it off.
    engine->setRequiresDistortionControl(wantsDistortionControl(transport) && requiresDistortionControl_);
    const std::vector<std::shared_ptr<OrvoEffect>> effects = engineEffects();
    // Done before prepareWithEffects, so the effects go into the preparation with their 3D rule
    // already applied.
    for (const auto& effect : effects) {
        apply3DProcessingRule(effect);
    }
    std::weak_ptr<OVSystemPlayer> weak = weak_from_this();
    // The engine may keep the callback it is given, and a strong pointer to itself in there would
    // keep it alive after the player dropped it.
    std::weak_ptr<OVPlaythroughEngine> weakEngine = engine;
    engine->prepareWithEffects(effects, [weak, weakEngine, isUSB, isBluetooth, effects, shouldPlay,
                                         completion = std::move(completion)](int32_t status) {
        toMain(weak, [weakEngine, status, isUSB, isBluetooth, effects, shouldPlay, completion](OVSystemPlayer& self) {
            self.enginePrepared(status, weakEngine.lock(), isUSB, isBluetooth, effects, shouldPlay, completion);
        });
    });
}

void OVSystemPlayer::enginePrepared(int32_t status, const std::shared_ptr<OVPlaythroughEngine>& engine, bool isUSB,
                                    bool isBluetooth, const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                                    bool shouldPlay, const std::function<void()>& completion) {
    // A preparation that ends after its engine object was replaced or dropped speaks for nothing that runs.
    if (!engine || engine != systemPlayer_) {
        return;
    }
    if (status != 0) {
        preparationFailed();
        return;
    }
    // A success wipes the count, so a later failure begins again with the shortest delay.
    failedPreparations_ = 0;
    if (isUSB) {
        engine->setUseOutputDeviceRate(true);
    }
    if (isBluetooth) {
        // On Bluetooth the callback is on by default and off while the mono-format setting is on.
        engine->setEnableInterruptionCallback(!setting(kMonoChannelFormatForBluetoothState, false));
    }
    if (!OVConfig::isTestBuild()) {
        for (const auto& effect : effects) {
            engine->setChannelLayout(effect, static_cast<float>(gChannelLayout.load()));
        }
    }
    const ObjectID capture = captureDevice();
    if (capture != kAudioObjectUnknown) {
        // The capture device's buffer data is reset and its I/O state set to 1 before play.
        // waitForDeviceIO sets the state back to 0 when silence comes.
        audioUtility_->resetBufferDataForDevice(capture);
        audioUtility_->updateIOState(1, capture);
    }
    if (shouldPlay) {
        engine->play();
        // Has to follow play, because a session is started only if the engine object reports that
        // it is playing.
        startPlaybackSession();
    }
    for (OVAudioFilter* filter : effectslist_) {
        if (filter) {
            filter->reloadSettings();
        }
    }
    // Registered after success only; until then a failure reaches the player through the
    // preparation status alone.
    registerEngineCallbacks(engine);
    observeSleepAndPowerOff();
    if (completion) {
        completion();
    }
}

void OVSystemPlayer::preparationFailed() {
    // Stopping also raises retryGeneration_, so the generation for the new retry has to be read
    // after this call. Read earlier, it would already be stale and the retry would never run.
    stopPlaythrough();
    if (!isAlive(activeDevice())) {
        // Retrying on an output that is gone cannot succeed; the director restarts playthrough on what replaces it.
        fnd::Log::error(kLogComponent, "System-wide playthrough could not be prepared: its output is gone");
        return;
    }
    ++failedPreparations_;
    constexpr int kRetries = static_cast<int>(std::size(kPreparationRetryDelays));
    // Failure 1 waits 1 second, failure 2 waits 2, and so on to failure 5 with 16, 31 seconds of
    // waiting in all. Failure 6 exceeds the five delays and ends the round, which also keeps the
    // array index below in range.
    if (failedPreparations_ > kRetries) {
        fnd::Log::error(kLogComponent, "System-wide playthrough could not be prepared after " +
                                           std::to_string(failedPreparations_) +
                                           " attempts; it stays off until the output changes or the user starts it");
        return;
    }
    const uint64_t generation = retryGeneration_;
    afterOnMain(kPreparationRetryDelays[failedPreparations_ - 1], [generation](OVSystemPlayer& self) {
        // Both tests matter: the generation rules out a stop or start since then, and the empty
        // systemPlayer_ rules out an engine object made by another route.
        if (self.retryGeneration_ == generation && !self.systemPlayer_) {
            self.startPlaythroughAttempt();
        }
    });
}

void OVSystemPlayer::registerEngineCallbacks(const std::shared_ptr<OVPlaythroughEngine>& engine) {
    std::weak_ptr<OVSystemPlayer> weak = weak_from_this();
    // The engine stores these callbacks, so they refer to it weakly; otherwise it would own
    // itself.
    std::weak_ptr<OVPlaythroughEngine> weakEngine = engine;
    // Only the engine object in use may act on the player; a dropped one's late reports are ignored.
    auto fromCurrent = [weak, weakEngine](std::function<void(OVSystemPlayer&)> block) {
        toMain(weak, [weakEngine, block = std::move(block)](OVSystemPlayer& self) {
            // Checked on the main queue when the block runs, so a report queued before a
            // replacement is caught too. The strong pointer also keeps the engine object alive to
            // the end of the block, even when the block makes the player drop it, as the
            // termination handler does.
            auto engine = weakEngine.lock();
            if (engine && engine == self.systemPlayer_) {
                block(self);
            }
        });
    };
    engine->informSilentAudio(
        [fromCurrent](bool) { fromCurrent([](OVSystemPlayer& self) { self.handleSilentAudio(); }); });
    engine->informError([fromCurrent](std::optional<fnd::Error> error) {
        fromCurrent([error = std::move(error)](OVSystemPlayer& self) { self.handlePlaythroughError(error); });
    });
    // This notice and the audio source one change nothing in the player, so they are posted
    // without the check for the current engine object.
    engine->informPlaythroughInterruption(
        [weak] { toMain(weak, [](OVSystemPlayer&) { post(kPlaythroughInterruptedNotification); }); });
    engine->informPlaythroughTermination([fromCurrent] {
        fromCurrent([](OVSystemPlayer& self) {
            self.stopPlaythrough();
            self.startPlaythrough();
        });
    });
    if (auto analyzer = links_.analyzer) {
        // Runs directly on the thread that calls it, without the main queue, and so touches the
        // analyser and the interleaver but not the player. The interleaver is shared because a
        // std::function must be copyable, and copies of the callback then use the same buffer.
        engine->didPlayAudio(
            [analyzer, interleaver = std::make_shared<PlayedAudioInterleaver>()](const au::BufferList& buffers) {
                analyzer->analyze(interleaver->interleave(buffers));
            });
    }
    engine->registerAudioSourceChangeCallback(
        [weak] { toMain(weak, [](OVSystemPlayer&) { post(kPlaythroughAudioSourceChangeNotification); }); });
    engine->registerNonSilentAudioSampleCallback(
        [fromCurrent] { fromCurrent([](OVSystemPlayer& self) { self.nonSilentAudioArrived(); }); });
}

void OVSystemPlayer::nonSilentAudioArrived() {
    // The status is checked again because the engine may have stopped while the report waited in
    // the queue.
    if (systemPlayer_ && systemPlayer_->playerStatus() == OVPlaythroughEngine::kPlayingStatus) {
        post(kMediaPlayerPlayStartNotification);
    }
}

// Needs a tracker, the kOrvoState setting and an engine object that is playing; otherwise it does
// nothing. It keeps no record of a running session, so repeated calls go through to the tracker.
void OVSystemPlayer::startPlaybackSession() {
    if (links_.sessions && setting(kOrvoState, false) && systemPlayer_ &&
        systemPlayer_->playerStatus() == OVPlaythroughEngine::kPlayingStatus) {
        links_.sessions->startPlaybackSession(this);
    }
}

void OVSystemPlayer::endPlaybackSession() {
    if (links_.sessions) {
        links_.sessions->endPlaybackSession(this);
    }
}

// ---- Silence, device I/O and errors.

void OVSystemPlayer::handleSilentAudio() {
    if (isTapMode()) {
        // In tap mode silence is only announced; the session and the I/O state stay as they are.
        post(kTapPlaythroughSilenceNotification);
        return;
    }
    // Silence is ignored while microphone recording is enabled or silence monitoring is switched
    // off; monitoring counts as on when the setting is absent.
    if (setting(kEnableOrvoAudioMicrohoneRecording, false) || !setting(kMonitorPlaythroughSilenceState, true)) {
        return;
    }
    // The engine object keeps playing through the silence. Stopped and replaced by a prepared one, it sounded again
    // only after the I/O-state report had reached the main thread and the new object had opened its capture and its
    // output stream (a quarter to half a second on the desktop's server, more under load), and then faded its
    // effects in: the start of the next sound was lost or heard unprocessed, all of a short one. Silence through the
    // effects costs little; the playback session and the notices still follow the silence.
    if (waitingForSound_) {
        return; // the engine reports each further stretch of the same silence
    }
    waitingForSound_ = true;
    fnd::Log::info(kLogComponent, "Silence: playthrough waits for sound");
    endPlaybackSession();
    waitForDeviceIO();
    post(kPlaythroughSilenceNotification);
}

void OVSystemPlayer::waitForDeviceIO() {
    if (isTapMode()) {
        afterOnMain(kTapResumeDelay, [](OVSystemPlayer& self) { self.resumeAfterDeviceIO(); });
        return;
    }
    const ObjectID capture = captureDevice();
    if (capture == kAudioObjectUnknown) {
        return;
    }
    // Takes back the 1 that enginePrepared set, before the player begins to listen for the device
    // to run again.
    audioUtility_->updateIOState(0, capture);
    std::weak_ptr<OVSystemPlayer> weak = weak_from_this();
    audioUtility_->addIOStateChangeCallback(
        [weak](bool running) {
            // Only the change to running matters here. The callback stays registered until the
            // resume or stopPlaythrough removes it.
            if (running) {
                toMain(weak, [](OVSystemPlayer& self) { self.resumeAfterDeviceIO(); });
            }
        },
        capture);
}

void OVSystemPlayer::resumeAfterDeviceIO() {
    // Cleared first, so that the next stretch of silence is handled as a new one.
    waitingForSound_ = false;
    fnd::Log::info(kLogComponent, "Sound again: playthrough resumes");
    if (silenceObserver_) {
        silenceObserver_->resumeMonitor();
    }
    const ObjectID capture = captureDevice();
    if (systemPlayer_) {
        // The counterpart of pauseTapInput in preventSleepStateChange.
        systemPlayer_->resumeTapInput();
        // Played through the silence, the engine object goes on as it is: a second start would restart its capture.
        if (systemPlayer_->playerStatus() != OVPlaythroughEngine::kPlayingStatus) {
            systemPlayer_->play();
        }
        startPlaybackSession();
        onMain([capture](OVSystemPlayer& self) { self.audioUtility_->removeAllIOStateChangeCallback(capture); });
    } else {
        std::weak_ptr<OVSystemPlayer> weak = weak_from_this();
        // Without an engine object a new one is made, and the I/O callback is removed only once
        // that one is prepared. The playback notice below is posted without waiting for it.
        createAndPrepareEngine(true, [weak, capture] {
            toMain(weak,
                   [capture](OVSystemPlayer& self) { self.audioUtility_->removeAllIOStateChangeCallback(capture); });
        });
    }
    post(kPlaythroughIOPlaybackNotification);
}

// Three outcomes: a device error on a dead output drops the engine object, a device error on a
// living output rebuilds it alone, and anything else, a missing error included, restarts
// playthrough completely.
void OVSystemPlayer::handlePlaythroughError(const std::optional<fnd::Error>& error) {
    if (error && error->code() == kDeviceErrorCode && !isAlive(activeDevice())) {
        // The output itself is gone (the server went down, the device was pulled): an engine object made for it
        // again would fail, and its retries would only hold up the one the director makes for its replacement.
        fnd::Log::error(kLogComponent, "System Player Error: " + error->localizedDescription() +
                                           "; the output is gone, playthrough waits for another");
        // systemPlayer_ cannot be null here or below, because the handler is called through
        // fromCurrent, which compares it with a live engine object first.
        systemPlayer_->stop();
        systemPlayer_.reset();
        endPlaybackSession();
        return;
    }
    if (error && error->code() == kDeviceErrorCode) {
        fnd::Log::error(kLogComponent, "System Player Error: " + error->localizedDescription());
        // Only the engine object is rebuilt: the helper link and the volume follower stay as they are. The old
        // object lives until its replacement is prepared.
        std::shared_ptr<OVPlaythroughEngine> old = std::move(systemPlayer_);
        old->stop();
        endPlaybackSession();
        createAndPrepareEngine(true, [old]() mutable { old.reset(); });
        return;
    }
    stopPlaythrough();
    startPlaythrough();
}

// Can be called when nothing is running: the optional parts are tested before use. The default
// output is not touched; endSystemwidePlayback gives that back.
void OVSystemPlayer::stopPlaythrough() {
    // A retry still waiting must not undo a stop.
    ++retryGeneration_;
    playthroughRunning_ = false;
    updateSleepInhibitor();
    // Otherwise the first silence after a new start would be taken for a continuation of the old
    // one and ignored.
    waitingForSound_ = false;
    stopVolumeControl();
    if (systemPlayer_) {
        systemPlayer_->stop();
        // With the pointer empty, engine reports and preparation results still in the queue no
        // longer match and are dropped.
        systemPlayer_.reset();
    }
    if (silenceObserver_) {
        silenceObserver_->stopMonitor();
        silenceObserver_.reset();
    }
    const ObjectID capture = captureDevice();
    if (capture != kAudioObjectUnknown) {
        // A callback left behind could report a running device after the stop, and
        // resumeAfterDeviceIO would then make a new engine object.
        audioUtility_->removeAllIOStateChangeCallback(capture);
    }
    manager_->removeDriverStateListeners();
    if (links_.helper) {
        links_.helper->playthroughDidEnd();
    }
    stopObservingSleepAndPowerOff();
    stopObservingWakeAndActivation();
}

void OVSystemPlayer::endSystemwidePlayback() {
    preventSleepObservation_.reset();
    monoChannelObservation_.reset();
    stopPlaythrough();
    const ObjectID active = activeDevice();
    if (systemwideOutputDeviceState(active) == OVSystemwideOutputDeviceState::usable) {
        setDefaultOutputDevice(active);
    }
    // With a usable active device 40 and an intermediate device 50, the default output goes 40,
    // 50, 40. If the active device is not usable, the first of these steps is left out.
    if (const ObjectID intermediate = manager_->getsupportedIntermediateDevice(); intermediate != kAudioObjectUnknown) {
        setDefaultOutputDevice(intermediate);
    }
    // Last, whatever the state: the output ends on the user's device.
    setDefaultOutputDevice(active);
}

// May be called at any time: it compares what is wanted with what is held. An inhibitor already
// held is kept, not taken twice, and resetting the pointer lets it go.
void OVSystemPlayer::updateSleepInhibitor() {
    const bool wanted = playthroughRunning_ && OVDefaults::sharedDefaults()->isPreventSleepEnabled();
    if (!wanted) {
        sleepInhibitor_.reset();
    } else if (!sleepInhibitor_ && links_.keepAwake) {
        sleepInhibitor_ = links_.keepAwake();
    }
}

// Acts on any change of the option, whichever way it went, and in tap mode only. The matching
// resume calls are in resumeAfterDeviceIO.
void OVSystemPlayer::preventSleepStateChange() {
    if (!isTapMode()) {
        return;
    }
    if (silenceObserver_) {
        silenceObserver_->pauseMonitor();
    }
    if (systemPlayer_) {
        systemPlayer_->pauseTapInput();
    }
}

// ---- The effects player.

void OVSystemPlayer::muteAllEffects() {
    if (systemPlayer_) {
        systemPlayer_->muteAllEffects();
        for (const auto& effect : engineEffects()) {
            if (auto surround = std::dynamic_pointer_cast<OrvoMac3DEffect>(effect)) {
                // Read after muteAllEffects, so it shows the resulting state: a muted 3D effect
                // switches the stereo upmix off, an unmuted one leaves the choice to the usual
                // rule.
                if (surround->isMute()) {
                    systemPlayer_->setEnableStereoPlaybackAs5_1(false);
                } else {
                    applyStereoAs5_1Rule();
                }
            }
        }
    }
    endPlaybackSession();
}

void OVSystemPlayer::muteEffect(OVAudioFilter& effect) {
    if (systemPlayer_) {
        systemPlayer_->muteEffect(effect.effect());
    }
    // Runs without an engine object too, and passes the filter's own enabled state rather than
    // assuming that muting means disabled.
    surroundEffectSwitched(effect.identifier(), effect.isEnabled());
}

void OVSystemPlayer::unMuteEffect(OVAudioFilter& effect) {
    if (systemPlayer_) {
        systemPlayer_->unMuteEffect(effect.effect());
    }
    surroundEffectSwitched(effect.identifier(), effect.isEnabled());
}

void OVSystemPlayer::reloadEffects() {
    if (systemPlayer_) {
        systemPlayer_->reloadEffects();
    }
    // Calls for a session after the reload; with no engine object playing, this does nothing.
    startPlaybackSession();
}

void OVSystemPlayer::reloadEffectsWithCompletion(std::function<void(bool)> completion) {
    if (!systemPlayer_) {
        // Without an engine object the completion is not called, so a caller must not wait on it.
        // The same holds if the player is gone before the reload reports back.
        return;
    }
    std::weak_ptr<OVSystemPlayer> weak = weak_from_this();
    systemPlayer_->reloadEffectsWithCompletion([weak, completion = std::move(completion)](bool success) {
        // The completion is called on the main queue, after the session has been asked for,
        // whether the reload succeeded or not.
        toMain(weak, [completion, success](OVSystemPlayer& self) {
            self.startPlaybackSession();
            if (completion) {
                completion(success);
            }
        });
    });
}

void OVSystemPlayer::setSoftRendering(bool on) {
    sofRenderingState_ = on;
    if (systemPlayer_) {
        systemPlayer_->setSoftRendering(on);
    }
}

void OVSystemPlayer::setRequiresDistortionControl(bool on) {
    // Stored first, so a choice made while no engine object exists is taken up by
    // createAndPrepareEngine when it makes the next one.
    requiresDistortionControl_ = on;
    if (systemPlayer_) {
        systemPlayer_->setRequiresDistortionControl(on);
    }
}
