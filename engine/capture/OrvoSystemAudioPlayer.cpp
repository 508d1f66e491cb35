/*
 * Plays audio captured from a device, a shared-memory ring or a process tap through an effect
 * chain to an output device. The capturer's thread enters didRenderAudio, which stores into a ring
 * buffer, and the render thread enters pullData, which reads that ring through the aligner or, in
 * shared-memory mode, asks the reader directly. prepareWithEffects builds the chain and the ring
 * and must succeed before play; stop releases the capturer and the callbacks for good. Audio
 * threads only raise flags and fill queues, which pollRestartSignal later empties. A restart is
 * not done here: the player halts itself and tells its owner through the error callback.
 */
#include "engine/capture/OrvoSystemAudioPlayer.h"

#include "engine/capture/CaptureLog.h"
#include "engine/capture/OrvoDeviceAudioInput.h"
#include "engine/capture/OrvoDeviceSharedMemoryReader.h"
#include "engine/capture/OrvoFormatConverter.h"
#include "engine/capture/SystemAudioTapInput.h"
#include "engine/chain/LTMusicSystem.h"
#include "engine/chain/LTOutputUnit.h"
#include "engine/chain/MusicSystemForwarding.h"
#include "engine/chain/OrvoPlayerStatus.h"
#include "engine/effects/LTDeviceDetector.h"
#include "engine/effects/LTOrvo3DEffect.h"
#include "engine/units/LTAudioChannelLayout.h"
#include "engine/units/LTQualityConsultant.h"
#include "engine/units/LTUnitType.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/StreamChannels.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/units/ChannelLayout.h"
#include "platform/audio/units/FourCC.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchTimerSource.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr hal::PropertySelector kSharedMemoryProperty = au::fourcc("shms");
// Holds an array of channel labels: syncChannelLayoutFromOutputDevice writes it to the capture
// device, and generateAudioChannelLayoutForDevice reads it back.
constexpr hal::PropertySelector kChannelLabelsProperty = au::fourcc("cldf");

hal::PropertyAddress address(hal::PropertySelector selector,
                             hal::PropertyScope scope = hal::kAudioObjectPropertyScopeGlobal) {
    return {selector, scope, hal::kAudioObjectPropertyElementMain};
}

// The status is not passed on, so a failed read that leaves rate untouched comes back as 0.
double nominalSampleRate(hal::ObjectID device) {
    double rate = 0;
    hal::System::shared().getProperty(device, address(hal::kAudioDevicePropertyNominalSampleRate), rate);
    return rate;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Construction

std::shared_ptr<OrvoSystemAudioPlayer> OrvoSystemAudioPlayer::initWithInputDevice(hal::ObjectID inputDevice,
                                                                                  hal::ObjectID outputDevice,
                                                                                  bool useTapInput,
                                                                                  bool useSharedMemoryApproach) {
    // The tap is tested first, so it wins when both flags are set, and it is built on the output
    // device, while the other two capturers are built on the input device.
    std::unique_ptr<DeviceInput> capturer;
    if (useTapInput) {
        capturer = std::make_unique<SystemAudioTapInput>(outputDevice);
    } else if (!useSharedMemoryApproach) {
        capturer = std::make_unique<OrvoDeviceAudioInput>(inputDevice);
    } else {
        auto reader = std::make_unique<OrvoDeviceSharedMemoryReader>(inputDevice);
        // The channel mode is set while the pointer still has its concrete type; afterwards the
        // reader is handled as a plain DeviceInput.
        reader->setChannelMode(
            static_cast<int32_t>(totalChannelCount(inputDevice, hal::kAudioObjectPropertyScopeOutput)));
        capturer = std::move(reader);
    }
    return std::make_shared<OrvoSystemAudioPlayer>(inputDevice, outputDevice, useTapInput, useSharedMemoryApproach,
                                                   std::move(capturer));
}

OrvoSystemAudioPlayer::OrvoSystemAudioPlayer(hal::ObjectID inputDevice, hal::ObjectID outputDevice, bool useTapInput,
                                             bool useSharedMemoryApproach, std::unique_ptr<DeviceInput> capturer)
    : inputDevice_(inputDevice), outputDevice_(outputDevice), shouldUseTapInputDevice_(useTapInput),
      useSharedMemoryApproach_(useSharedMemoryApproach),
      aligner_(inputDevice, outputDevice, useTapInput, useSharedMemoryApproach, restarts_),
      silence_(/*reportsSilentAudio=*/!useTapInput), deviceDataCapturer_(std::move(capturer)) {
    // A second, non-owning pointer to the capturer with its concrete type, atomic because the
    // render thread loads it in pullData. It stays null in the other modes, and destroyPlayer must
    // clear it before the capturer is freed.
    if (useSharedMemoryApproach_ && !shouldUseTapInputDevice_) {
        sharedMemoryReader_.store(dynamic_cast<OrvoDeviceSharedMemoryReader*>(deviceDataCapturer_.get()));
    }
    aligner_.setHasT2SecurityChip(LTDeviceDetector::hasT2SecurityChip());
    fnd::Log::writef(fnd::LogLevel::Info, kCaptureLogComponent, "Orvo : HasT2SecurityChip - %d",
                     int(aligner_.hasT2SecurityChip()));
}

OrvoSystemAudioPlayer::~OrvoSystemAudioPlayer() {
    // First of all: no audio thread may enter this player once its destruction has begun.
    detachAudioThreads();
    stopComputeVarispeedRate();
    // After stop() the status is Completed and the chain has been destroyed already; the test
    // avoids destroying it a second time. destroyPlayer then runs in either case and tolerates
    // members that are already released.
    if (audioSystem_ && playerStatus_.load() != kOrvoPlayerStatusCompleted) {
        audioSystem_->pause();
        audioSystem_->destroySystem();
    }
    destroyPlayer();
}

uint32_t OrvoSystemAudioPlayer::totalChannelCount(hal::ObjectID device, hal::PropertyScope scope) {
    return hal::streamChannelCount(device, scope);
}

// ---------------------------------------------------------------------------------------------------------------
// Preparation

void OrvoSystemAudioPlayer::prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                                               StatusCompletion completion) {
    // The flag is raised before the chain has reported, so a call made while preparation is still
    // pending is also answered with 0, and its effects are not used. A failure of the capturer or
    // of the chain lowers the flag again.
    if (isPrepared_) {
        if (completion) {
            completion(0);
        }
        return;
    }
    isPrepared_ = true;
    // Needs a shared_ptr to own the player already, as initWithInputDevice arranges; the chain and
    // the units are handed this pointer as their provider and delegate.
    auto self = shared_from_this();

    sourceUnit_ = OrvoFormatConverter::initWithDataProvider(self);
    // The aligner gets a bare pointer, so the source unit must outlive the aligner's use of it,
    // and a newly made unit has to be handed over again.
    aligner_.setVarispeed(sourceUnit_.get());
    // The screen reader may come and go while playing: the dynamics stage is made with the nodes either way.
    sourceUnit_->setDrcAvailable(true);
    // The setters at the end of the class may run before any unit exists and then only keep their
    // value in a member. From here on those values are replayed into the new units: a
    // setStereoWidth(0.5) made before preparation takes effect through stereoWidth_.
    sourceUnit_->setEnableDRC(isVoiceOverAppRunning_);
    sourceUnit_->setAudioDuckingEnabled(isVoiceOverRunning_);
    sourceUnit_->setStereoWidth(static_cast<float>(stereoWidth_));
    destinationUnit_ = std::make_shared<LTOutputUnit>(kUnitTypeOutput);
    destinationUnit_->setMaxChannelsSupported(maxChannelsSupported_);
    destinationUnit_->setOutputDeviceId(outputDevice_);
    destinationUnit_->setShouldUseTapInput(shouldUseTapInputDevice_);
    destinationUnit_->setEnable5_1OutptudevicePlayback(enable5_1OutptudevicePlayback_);
    destinationUnit_->setEnableStereoPlaybackAs5_1(enableStereoPlaybackAs5_1_);

    // Ends up true if at least one effect supports 3D. With the effects null, A and B, where A and
    // B both support 3D, null is skipped, A is given the tap setting if it is an LTOrvo3DEffect,
    // and B is not touched.
    bool supports3D = false;
    for (const auto& effect : effects) {
        if (!effect || !effect->supports3D()) {
            continue;
        }
        // Only the first 3D effect plays through the network that a process tap's format needs.
        if (!supports3D) {
            if (auto* surround = dynamic_cast<LTOrvo3DEffect*>(effect.get())) {
                surround->setUseTapBasedUnit(shouldUseTapInputDevice_);
            }
        }
        supports3D = true;
    }

    audioSystem_ = LTMusicSystem::initWithSourceUnit(sourceUnit_, destinationUnit_);
    audioSystem_->setUseAVAudioEngine(shouldUseTapInputDevice_);
    audioSystem_->setConnectMutedEffect(connectMuteFXState_);
    audioSystem_->setRenderDelegate(self);
    // The chain only takes off or on here: modes 1, 2 and 3 all arrive as 1.
    audioSystem_->setSurroundMode(surroundMode_ != 0 ? 1 : 0);
    if (const auto& consultant = audioSystem_->qualityConsultant()) {
        consultant->setDeviceProfile(activeDeviceProfile_);
        consultant->setSystemProfile(activeSystemAudioProfile_);
        consultant->setRequiresDistortionControl(requiresDistortionControl_);
        consultant->setPreampGainFactor(static_cast<float>(preampGainFactor_));
        consultant->setSupports3D(supports3D);
    }
    audioSystem_->setEnableDynamicGainHandling(true);

    // The condition covers both tests before the choice is made: the capture device's rate is used
    // only without a tap and with useCaptureDeviceSampleRate_ set; otherwise the output device's
    // rate is.
    const double rate =
        nominalSampleRate(!shouldUseTapInputDevice_ && useCaptureDeviceSampleRate_ ? inputDevice_ : outputDevice_);
    // Without a capturer this step counts as a success and the chain gets a default format. With
    // one, a non-zero status is passed to the completion unchanged, while a failure of the chain
    // further down is reported as 1.
    const int32_t capturerStatus = deviceDataCapturer_ ? deviceDataCapturer_->prepareWithOutputSampleRate(rate) : 0;
    if (capturerStatus != 0) {
        // Not prepared: the owner may try again.
        isPrepared_ = false;
        if (completion) {
            completion(capturerStatus);
        }
        return;
    }
    const au::StreamDescription format =
        deviceDataCapturer_ ? deviceDataCapturer_->deviceStreamDescription() : au::StreamDescription{};
    // Both ends of the chain are given the capturer's format, read only after
    // prepareWithOutputSampleRate so that it describes the prepared capturer.
    audioSystem_->setInputFormatDescription(format);
    audioSystem_->setOutputFormatDescription(format);

    if (!shouldUseTapInputDevice_) {
        // One layout object is shared by the source unit, the effects and the output unit, so they
        // agree on which channel is which. If the device yields none, they are left as they are.
        if (auto layout = generateAudioChannelLayoutForDevice(inputDevice_)) {
            sourceUnit_->configureInputChannelLayout(layout);
            for (const auto& effect : effects) {
                if (effect) {
                    effect->configureInputChannelLayout(layout);
                }
            }
            destinationUnit_->configureInputChannelLayout(layout);
        }
    }
    const uint32_t outputChannels = totalChannelCount(outputDevice_, hal::kAudioObjectPropertyScopeOutput);
    sourceUnit_->setPlayerChannelCount(outputChannels);
    audioSystem_->setOutputDeviceChannelCount(static_cast<int32_t>(outputChannels));

    // These two sets of listeners are in place before the chain has finished preparing, so a
    // device that vanishes meanwhile is noticed. The sample-rate listeners are added only once the
    // chain has reported.
    addChannelLayoutChangeListeners();
    addDeviceAliveListeners();
    sourceUnit_->setTestConfigInfo(testConfigInfo_);
    destinationUnit_->setTestConfigInfo(testConfigInfo_);
    for (const auto& effect : effects) {
        if (effect) {
            effect->setTestConfigInfo(testConfigInfo_);
        }
    }

    // A weak pointer keeps a pending preparation from holding the player alive. If the player is
    // gone when the chain reports, the completion is not called at all, so an owner must not wait
    // for it after letting the player go.
    std::weak_ptr<OrvoSystemAudioPlayer> weak = self;
    audioSystem_->prepareSystemWithEffects(effects, [weak, completion](bool success) {
        auto player = weak.lock();
        if (!player) {
            return;
        }
        // stop() may have come while the chain was preparing. Its Completed status then keeps this
        // block from setting delegates, a ring and listeners on a player that has already been
        // taken down.
        if (player->playerStatus_.load() != kOrvoPlayerStatusCompleted && player->audioSystem_) {
            player->audioSystem_->setSourceUnitDelegate(player);
            player->audioSystem_->set3DEffectDelegate(player);
            // Comes before aligner_.initialize() because constructBuffers also tells the aligner
            // how many frames a capture cycle has.
            player->constructBuffers();
            player->aligner_.initialize();
            if (player->handleSampleRateSwitch_) {
                player->addSampleRateChangeListeners(player->outputDevice_);
            }
            player->addCaptureSampleRateListener();
        }
        if (!success) {
            player->isPrepared_ = false;
        }
        if (completion) {
            completion(success ? 0 : 1);
        }
    });
}

// Makes the ring that joins the capture thread to the render thread, sized in whole capture
// cycles: with 512 frames a cycle it holds kRingBufferCycles times 512 frames. Without a capturer
// renderRing_ is left as it was.
void OrvoSystemAudioPlayer::constructBuffers() {
    if (!deviceDataCapturer_) {
        return;
    }
    const au::StreamDescription format = deviceDataCapturer_->deviceStreamDescription();
    auto ring = std::make_unique<CARingBuffer>();
    ring->allocate(static_cast<int32_t>(format.channelsPerFrame), format.bytesPerFrame,
                   kRingBufferCycles * deviceDataCapturer_->bufferframeSize());
    ring->interleavedSource = shouldUseTapInputDevice_;
    aligner_.setCaptureFrames(deviceDataCapturer_->bufferframeSize());
    // Audio threads find the ring only through renderRing_. It is cleared first because the move
    // below frees the previous ring, and set last, with release order, so that a thread that sees
    // the pointer also sees the finished allocation. Clearing it does not wait for a thread that
    // has loaded the old pointer, so capture and rendering must be halted when a ring is replaced.
    renderRing_.store(nullptr, std::memory_order_release);
    ringBuffer_ = std::move(ring);
    renderRing_.store(ringBuffer_.get(), std::memory_order_release);
}

std::shared_ptr<LTAudioChannelLayout>
OrvoSystemAudioPlayer::generateAudioChannelLayoutForDevice(hal::ObjectID device) const {
    hal::System& system = hal::System::shared();
    // A device that has the label property is judged by it alone: if the value cannot be read or
    // is not an array, the result is null, without falling back to the stereo pair.
    if (system.hasProperty(device, address(kChannelLabelsProperty))) {
        fnd::Value labels;
        if (system.getPropertyValue(device, address(kChannelLabelsProperty), labels) != 0 || !labels.isArray()) {
            return nullptr;
        }
        std::vector<uint32_t> list;
        for (size_t i = 0; i < labels.size(); ++i) {
            list.push_back(static_cast<uint32_t>(labels[i].intValue()));
        }
        return std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels(list));
    }
    // The device's preferred stereo channel numbers serve directly as labels. The usual pair {1,
    // 2} gives labels 1 and 2, which are left and right in Core Audio.
    std::array<uint32_t, 2> stereo{};
    if (system.getProperty(
            device, address(hal::kAudioDevicePropertyPreferredChannelsForStereo, hal::kAudioObjectPropertyScopeOutput),
            stereo) != 0) {
        return nullptr;
    }
    return std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels({stereo[0], stereo[1]}));
}

// ---------------------------------------------------------------------------------------------------------------
// Play, pause, stop

void OrvoSystemAudioPlayer::play() {
    if (!shouldUseTapInputDevice_ && !useSharedMemoryApproach_) {
        // The virtual device serves its input stream only out of shared-memory mode.
        hal::System::shared().setPropertyValue(
            inputDevice_, address(kSharedMemoryProperty, hal::kAudioObjectPropertyScopeOutput), fnd::Value("0"));
    }
    // The exchange returns the state being left, which decides below between resume() and start():
    // only a paused player resumes.
    const int64_t previous = playerStatus_.exchange(kOrvoPlayerStatusPlaying);
    // Times noted before the pause or the last run belong to a stream that has ended, so they go
    // before capture starts again and supplies new ones.
    aligner_.clearInputTimes();
    if (previous == kOrvoPlayerStatusPaused && renderRing_.load()) {
        // Capture stopped during the pause, so the clocks are aligned afresh; nothing captures or renders yet.
        aligner_.initialize();
    }
    startOutputRest();
    if (deviceDataCapturer_) {
        deviceDataCapturer_->startAudio(weak_from_this());
    }
    if (audioSystem_) {
        if (previous == kOrvoPlayerStatusPaused) {
            // Only start() returns a result here. Its failure goes to the owner as an error
            // callback without an error value, the same signal restartPlayer gives.
            audioSystem_->resume();
        } else if (!audioSystem_->start() && errorCallback_) {
            errorCallback_(std::nullopt);
        }
    }
    // The blocks given to timers, queues and listeners throughout the class hold weak pointers, so
    // none of them keeps the player alive or runs on a destroyed one.
    restarts_.start([weak = weak_from_this()] {
        if (auto player = weak.lock()) {
            player->pollRestartSignal();
        }
    });
    // A capture-rate change during preparation came before its listener: the shared ring would stay silent.
    if (OrvoDeviceSharedMemoryReader* reader = sharedMemoryReader_.load(std::memory_order_relaxed);
        reader && reader->deviceRateDiffers()) {
        restartPlayerOnMainThread();
    }
    // The synchronised pull and the shared ring both hold a distance to the capture side that drift would wear away.
    if (aligner_.enableBluetoothSyncFix() || useSharedMemoryApproach_) {
        std::weak_ptr<OrvoSystemAudioPlayer> weak = weak_from_this();
        fnd::DispatchQueue::main()->after(0.002, [weak] {
            if (auto player = weak.lock()) {
                player->startComputeVarispeedRate();
            }
        });
    }
}

// The status changes first, because restOutput, wakeOutput and needsRestart act only while it says
// Playing. The rest watch is stopped before the chain is paused, so that a sound captured just now
// does not resume the output again. Chain, ring and capturer are kept for the next play().
void OrvoSystemAudioPlayer::pause() {
    playerStatus_.store(kOrvoPlayerStatusPaused);
    rest_.stop();
    restarts_.setResting(false);
    cancelScheduledRestart();
    if (deviceDataCapturer_) {
        deviceDataCapturer_->stopAudio();
    }
    if (audioSystem_) {
        audioSystem_->pause();
    }
    stopComputeVarispeedRate();
}

// Unlike pause(), this is final: destroyPlayer releases the capturer handed to the constructor and
// clears the callbacks. A second call finds the status Completed and only makes sure that the
// drift timer is gone.
void OrvoSystemAudioPlayer::stop() {
    if (playerStatus_.load() != kOrvoPlayerStatusCompleted) {
        playerStatus_.store(kOrvoPlayerStatusCompleted);
        rest_.stop();
        cancelScheduledRestart();
        if (audioSystem_) {
            audioSystem_->pause();
            audioSystem_->destroySystem();
        }
        if (deviceDataCapturer_) {
            deviceDataCapturer_->stopAudio();
        }
        isPrepared_ = false;
        destroyPlayer();
    }
    stopComputeVarispeedRate();
}

// Closes the two ways audio threads enter the player: pulls through the source unit and deliveries
// from the capturer. The destructor calls this and then destroyPlayer, which calls it again, so
// detachDataSource and stopAudio must accept being called when there is nothing left to stop.
void OrvoSystemAudioPlayer::detachAudioThreads() {
    if (sourceUnit_) {
        sourceUnit_->detachDataSource();
    }
    if (deviceDataCapturer_) {
        deviceDataCapturer_->stopAudio();
    }
}

// Works from the outside in: first the audio threads are shut out, then the chain forgets its
// delegates, and only then are the capturer and the ring freed. Moving a release further up could
// leave an audio thread with a dangling pointer.
void OrvoSystemAudioPlayer::destroyPlayer() {
    detachAudioThreads();
    if (audioSystem_) {
        audioSystem_->setSourceUnitDelegate(nullptr);
        audioSystem_->set3DEffectDelegate(nullptr);
        audioSystem_->setRenderDelegate(nullptr);
    }
    if (deviceDataCapturer_) {
        deviceDataCapturer_->stopAudio();
        // Cleared before the capturer is freed, since it points at the same object; from then on
        // pullData in shared-memory mode gives silence.
        sharedMemoryReader_.store(nullptr, std::memory_order_release);
        deviceDataCapturer_->destroy();
        deviceDataCapturer_.reset();
    }
    // As with the reader, the pointer the audio threads load is cleared before the ring behind it
    // is deallocated.
    renderRing_.store(nullptr, std::memory_order_release);
    if (ringBuffer_) {
        ringBuffer_->deallocate();
        ringBuffer_.reset();
    }
    removeChannelLayoutChangeListeners();
    removeDeviceAliveListeners();
    if (handleSampleRateSwitch_) {
        removeSampleRateChangeListeners(outputDevice_);
    }
    captureSampleRateWatch_.reset();
    rest_.stop();
    restarts_.stop();
    // Dropping the callbacks also releases whatever they captured, which may include the owner.
    // Code that runs later tests each callback before calling it.
    silence_.clearCallbacks();
    playDataCallback_ = nullptr;
    interruptionCallback_ = nullptr;
    playthroughTerminateCallback_ = nullptr;
    errorCallback_ = nullptr;
    sourceModeChangeCallback_ = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Device listeners

void OrvoSystemAudioPlayer::addSampleRateChangeListeners(hal::ObjectID device) {
    std::weak_ptr<OrvoSystemAudioPlayer> weak = weak_from_this();
    // Assigning replaces an earlier registration, so preparing again does not leave two listeners
    // that would each restart the player.
    sampleRateWatch_ = hal::PropertyListenerRegistration(
        device, address(hal::kAudioDevicePropertyNominalSampleRate), fnd::DispatchQueue::main(),
        hal::PropertyListenerBlock([weak](const std::vector<hal::PropertyAddress>&) {
            if (auto player = weak.lock()) {
                player->onSampleRateChange();
            }
        }));
    // A failed registration is reported but does not stop playback; the player then simply does
    // not hear of rate changes through this listener.
    if (const int32_t status = sampleRateWatch_.status(); status != 0) {
        std::fprintf(stderr, "Error %ld returned from AudioObjectAddPropertyListenerBlock\n", long(status));
    }
}

// The registration knows its own device; the argument serves only the log message.
void OrvoSystemAudioPlayer::removeSampleRateChangeListeners(hal::ObjectID device) {
    if (const int32_t status = sampleRateWatch_.reset(); status != 0) {
        fnd::Log::writef(fnd::LogLevel::Error, kCaptureLogComponent,
                         "Playthrough Error: removeSampleRateChangeListeners: %d %d", int(status), int(device));
    }
}

// A rate change normally ends in a restart. When the output has dropped to one channel and
// enableInterruptionCallback_ is set, the player halts and informs the owner instead. If the
// format cannot be read, the output does not count as one-channel, so the player restarts.
void OrvoSystemAudioPlayer::onSampleRateChange() {
    au::StreamDescription format;
    const bool oneChannel =
        hal::System::shared().getProperty(
            outputDevice_, address(hal::kAudioDevicePropertyStreamFormat, hal::kAudioObjectPropertyScopeOutput),
            format) == 0 &&
        format.channelsPerFrame == 1;
    if (oneChannel && enableInterruptionCallback_) {
        cancelScheduledRestart();
        if (deviceDataCapturer_) {
            deviceDataCapturer_->stopAudio();
        }
        if (audioSystem_) {
            audioSystem_->pause();
        }
        if (interruptionCallback_) {
            // The callback is copied into the block, so clearing the member before the main queue
            // gets there does not affect this call.
            fnd::DispatchQueue::main()->async([callback = interruptionCallback_] { callback(); });
        }
        return;
    }
    restartPlayer();
}

// Only the shared-memory reader needs this watch; with the other capturers the pointer is null and
// nothing is registered.
void OrvoSystemAudioPlayer::addCaptureSampleRateListener() {
    if (!sharedMemoryReader_.load(std::memory_order_relaxed)) {
        return;
    }
    std::weak_ptr<OrvoSystemAudioPlayer> weak = weak_from_this();
    captureSampleRateWatch_ = hal::PropertyListenerRegistration(
        inputDevice_, address(hal::kAudioDevicePropertyNominalSampleRate), fnd::DispatchQueue::main(),
        hal::PropertyListenerBlock([weak](const std::vector<hal::PropertyAddress>&) {
            if (auto player = weak.lock()) {
                player->onCaptureSampleRateChange();
            }
        }));
    if (const int32_t status = captureSampleRateWatch_.status(); status != 0) {
        std::fprintf(stderr, "Error %ld returned from AudioObjectAddPropertyListenerBlock\n", long(status));
    }
}

// A notification alone is not enough: the reader must find that the device's rate differs from the
// one it was prepared for. A change from 48000 to 44100 and back before this runs therefore causes
// no restart.
void OrvoSystemAudioPlayer::onCaptureSampleRateChange() {
    OrvoDeviceSharedMemoryReader* reader = sharedMemoryReader_.load(std::memory_order_relaxed);
    if (!reader || !reader->deviceRateDiffers()) {
        return;
    }
    // Meanwhile the reader is silent: it reads nothing at a rate it was not prepared for.
    reader->refreshMapping();
    fnd::Log::info(kCaptureLogComponent, "RestartingAudioProcessor: the capture device's rate changed");
    restartPlayer();
}

void OrvoSystemAudioPlayer::addChannelLayoutChangeListeners() {
    std::weak_ptr<OrvoSystemAudioPlayer> weak = weak_from_this();
    const hal::PropertyListenerBlock terminate([weak](const std::vector<hal::PropertyAddress>&) {
        auto player = weak.lock();
        // The callback is looked up when the change arrives, not when the listener is made, so one
        // set or replaced after preparation is still honoured.
        if (player && player->playthroughTerminateCallback_) {
            fnd::DispatchQueue::main()->async([callback = player->playthroughTerminateCallback_] { callback(); });
        }
    });
    channelLayoutWatch_.clear();
    for (const hal::ObjectID device : watchedDevices()) {
        for (const hal::PropertySelector selector :
             {hal::kAudioDevicePropertyPreferredChannelLayout, hal::kAudioDevicePropertyPreferredChannelsForStereo}) {
            // Each watched device gets one registration for each selector: four with a capture
            // device, two with a tap.
            channelLayoutWatch_.emplace_back(device, address(selector, hal::kAudioObjectPropertyScopeOutput),
                                             fnd::DispatchQueue::main(), terminate);
        }
    }
}

void OrvoSystemAudioPlayer::removeChannelLayoutChangeListeners() {
    channelLayoutWatch_.clear();
}

// With a tap there is no separate capture device to follow, so only the output device is listed.
// The layout listeners, the alive listeners and onDeviceAliveChange all go by this list and
// therefore agree.
std::vector<hal::ObjectID> OrvoSystemAudioPlayer::watchedDevices() const {
    std::vector<hal::ObjectID> devices{outputDevice_};
    if (!shouldUseTapInputDevice_) {
        devices.push_back(inputDevice_);
    }
    return devices;
}

void OrvoSystemAudioPlayer::addDeviceAliveListeners() {
    std::weak_ptr<OrvoSystemAudioPlayer> weak = weak_from_this();
    const hal::PropertyListenerBlock alive([weak](const std::vector<hal::PropertyAddress>&) {
        if (auto player = weak.lock()) {
            player->onDeviceAliveChange();
        }
    });
    deviceAliveWatch_.clear();
    for (const hal::ObjectID device : watchedDevices()) {
        deviceAliveWatch_.emplace_back(device, address(hal::kAudioDevicePropertyDeviceIsAlive),
                                       fnd::DispatchQueue::main(), alive);
    }
}

void OrvoSystemAudioPlayer::removeDeviceAliveListeners() {
    deviceAliveWatch_.clear();
}

// The notification does not say which device it concerns, so the list is asked again. A device
// whose property cannot be read counts as gone. The loop returns at the first one, so the owner
// gets one error from this call even if both devices have vanished.
void OrvoSystemAudioPlayer::onDeviceAliveChange() {
    for (const hal::ObjectID device : watchedDevices()) {
        uint32_t alive = 0;
        if (hal::System::shared().getProperty(device, address(hal::kAudioDevicePropertyDeviceIsAlive), alive) == 0 &&
            alive != 0) {
            continue;
        }
        cancelScheduledRestart();
        if (deviceDataCapturer_) {
            deviceDataCapturer_->stopAudio();
        }
        if (audioSystem_) {
            audioSystem_->pause();
        }
        informDeviceError();
        return;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Capture path

// real-time
int32_t OrvoSystemAudioPlayer::didRenderAudio(const au::BufferList& buffers, uint32_t frames,
                                              const au::TimeStamp& timeStamp) noexcept {
    // Leaves before willStore, so that willStore and didStore stay paired for the aligner; keep
    // later exits from coming between the two.
    if (buffers.count() == 0) {
        return 0;
    }
    const double t = timeStamp.sampleTime;
    aligner_.willStore(t);
    // The volume is applied before the store, so the ring, the silence check and the rest watch
    // all work on the scaled signal. A factor of 0.5 turns a peak of 0.8 into 0.4, and a factor of
    // 0 makes any finite signal count as silence.
    if (useSystemVolumeFactor_.load(std::memory_order_relaxed)) {
        // The capturer's buffers are the capturer's to change during the call.
        const_cast<au::BufferList&>(buffers).scale(
            static_cast<float>(systemVolumeFactor_.load(std::memory_order_relaxed)), frames);
    }
    int32_t status = 0;
    // Before the ring is published, or after it is withdrawn, the block is dropped and the status
    // stays 0. The ring is addressed in whole frames, so the cast cuts a fraction off: 1024.7 is
    // stored at 1024.
    if (CARingBuffer* ring = renderRing_.load(std::memory_order_acquire)) {
        status = ring->store(buffers, frames, static_cast<int64_t>(t));
        checkForSilent(buffers);
        if (rest_.isWatching()) {
            rest_.noteCaptured(t, buffers.peakMagnitude());
        }
    }
    aligner_.didStore(t);
    return status;
}

// real-time
void OrvoSystemAudioPlayer::checkForSilent(const au::BufferList& buffers) noexcept {
    silence_.check(buffers, deviceDataCapturer_ ? deviceDataCapturer_->frameDuration() : 0.0);
}

// real-time
void OrvoSystemAudioPlayer::handleSilent(float peak) noexcept {
    silence_.handle(peak, deviceDataCapturer_ ? deviceDataCapturer_->frameDuration() : 0.0);
}

// Hands over what the audio threads left behind, called from pollRestartSignal. Blocks are popped
// even when nobody listens, so the queue does not fill up with old audio that a callback set later
// would then receive.
void OrvoSystemAudioPlayer::deliverAudioThreadFindings() {
    silence_.deliver();
    au::BufferList list;
    while (const auto block = playedBlocks_.pop()) {
        if (!playDataCallback_) {
            continue;
        }
        list.resize(block->channels);
        for (uint32_t c = 0; c < block->channels; ++c) {
            // The list points into the popped block, which lives only for this turn of the loop,
            // so a callback that wants to keep the samples must copy them. Each channel begins at
            // a multiple of kPlayedBlockFrames, however few frames the block holds.
            list[c] = {1, block->frames * uint32_t(sizeof(float)),
                       const_cast<float*>(block->samples.data() + size_t(c) * kPlayedBlockFrames)};
        }
        playDataCallback_(list);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Pull path

// real-time
int32_t OrvoSystemAudioPlayer::pullData(au::BufferList& buffers, uint32_t frames,
                                        const au::TimeStamp& timeStamp) noexcept {
    // Besides the frames rendered, the rest watch is told whether the capture device's clock could
    // be read just now.
    if (rest_.isWatching()) {
        au::TimeStamp captureNow;
        rest_.noteRendered(frames, hal::System::shared().getCurrentTime(inputDevice_, captureNow) == 0);
    }
    // In this mode the ring belongs to the capture device, so renderRing_ is not used. The reader
    // fills the buffers itself and its distance from the writer goes to the aligner for the drift
    // control. If the reader has been withdrawn, the buffers are zeroed so that the chain does not
    // play stale samples.
    if (useSharedMemoryApproach_) {
        if (OrvoDeviceSharedMemoryReader* reader = sharedMemoryReader_.load(std::memory_order_acquire)) {
            reader->fillAudioBuffer(buffers, static_cast<int64_t>(timeStamp.sampleTime), frames);
            if (const auto read = reader->readDistance()) {
                aligner_.noteSharedRingDistance(read->frames, read->target);
            }
        } else {
            buffers.zero();
        }
        return 0;
    }
    // The acquire load matches the release store in constructBuffers. The pointer may be null here
    // and is handed on as it is.
    return aligner_.pull(buffers, frames, timeStamp.sampleTime, renderRing_.load(std::memory_order_acquire));
}

// ---------------------------------------------------------------------------------------------------------------
// Drift control

void OrvoSystemAudioPlayer::startComputeVarispeedRate() {
    // Ends an earlier timer first, so calling play() repeatedly leaves one timer running and not
    // several.
    stopComputeVarispeedRate();
    auto timer = fnd::DispatchTimerSource::make(fnd::DispatchQueue::global(fnd::QoS::Utility));
    std::weak_ptr<OrvoSystemAudioPlayer> weak = weak_from_this();
    // Runs on a global utility queue about ten times a second, so computeVarispeedRate works
    // alongside both the main thread and the audio threads.
    timer->setEventHandler([weak] {
        if (auto player = weak.lock()) {
            player->computeVarispeedRate();
        }
    });
    timer->setCancelHandler([] { fnd::Log::info(kCaptureLogComponent, "Timer cancelled handler executed"); });
    timer->schedule(0, 0.1, 0.1);
    timer->resume();
    computeVarispeedRateTimer_ = std::move(timer);
}

// Does nothing without a timer, which lets pause, stop and the destructor call it whatever the
// state.
void OrvoSystemAudioPlayer::stopComputeVarispeedRate() {
    if (computeVarispeedRateTimer_) {
        computeVarispeedRateTimer_->cancel();
        computeVarispeedRateTimer_.reset();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Idle

bool OrvoSystemAudioPlayer::restsOutput() const {
    // The tap captures through the output device itself, the shared ring is read from the render side, and the
    // synchronisation fix holds a distance that a rest would break: only the device input's capture goes on alone.
    // Off for now: on the desktop's servers an output woken for the next sound loses that sound, whole or its start,
    // while its stream starts anew; the output renders on through quiet instead.
    constexpr bool kRestWhenQuiet = false;
    // As long as the constant is false the result is false, and the remaining conditions matter
    // only once it is switched on. The last one also guards startOutputRest, which uses the
    // capturer without a test of its own.
    return kRestWhenQuiet && !shouldUseTapInputDevice_ && !useSharedMemoryApproach_ &&
           !aligner_.enableBluetoothSyncFix() && deviceDataCapturer_ != nullptr;
}

void OrvoSystemAudioPlayer::startOutputRest() {
    // Cleared even when no rest is going to be watched, so that a resting state left from an
    // earlier run does not carry over.
    restarts_.setResting(false);
    if (!restsOutput()) {
        return;
    }
    const double rate = deviceDataCapturer_->deviceStreamDescription().sampleRate;
    std::weak_ptr<OrvoSystemAudioPlayer> weak = weak_from_this();
    rest_.start(
        rate,
        [weak] {
            if (auto player = weak.lock()) {
                player->restOutput();
            }
        },
        [weak](int64_t onset) {
            if (auto player = weak.lock()) {
                player->wakeOutput(onset);
            }
        });
}

// Only the chain is paused; the capturer keeps running, because the next sound can only be noticed
// in what it delivers. The status is tested because the player may have been paused or stopped
// before this call.
void OrvoSystemAudioPlayer::restOutput() {
    if (playerStatus_.load() != kOrvoPlayerStatusPlaying || !audioSystem_) {
        return;
    }
    fnd::Log::writef(fnd::LogLevel::Info, kCaptureLogComponent,
                     "Playthrough output rests: no sound captured for %.0f s", OutputRest::kQuietSeconds);
    audioSystem_->pause();
    restarts_.setResting(true);
}

void OrvoSystemAudioPlayer::wakeOutput(int64_t onset) {
    if (playerStatus_.load() != kOrvoPlayerStatusPlaying || !audioSystem_) {
        return;
    }
    // Must come before resume(), since rendering may pull at once and has to find the aligner
    // already set to where the sound began.
    aligner_.resumeFrom(onset);
    audioSystem_->resume();
    restarts_.setResting(false);
    // resume() gives no result to test here, so the engine itself is asked. A missing engine
    // counts as a failed start.
    if (const auto& engine = audioSystem_->audioEngine(); !engine || !engine->isRunning()) {
        // The output is gone or its server restarts: the owner builds playthrough anew.
        fnd::Log::error(kCaptureLogComponent, "Playthrough output could not start again for sound");
        restartPlayerOnMainThread();
        return;
    }
    fnd::Log::info(kCaptureLogComponent, "Playthrough output resumes for sound");
}

// ---------------------------------------------------------------------------------------------------------------
// Restarts

void OrvoSystemAudioPlayer::restartPlayerOnMainThread() noexcept {
    if (aligner_.requestRestart() && fnd::DispatchQueue::isMainThread()) {
        pollRestartSignal();
    }
}

void OrvoSystemAudioPlayer::pollRestartSignal() {
    deliverAudioThreadFindings();
    // A device re-creates its shared ring without always saying so; the reader compares the object it mapped.
    if (OrvoDeviceSharedMemoryReader* reader = sharedMemoryReader_.load(std::memory_order_relaxed)) {
        reader->refreshMapping();
    }
    // The watch decides whether a request is pending and when to act on it; the block it is given
    // only carries the restart out.
    restarts_.poll([weak = weak_from_this()] {
        if (auto player = weak.lock()) {
            player->restartPlayer();
        }
    });
}

void OrvoSystemAudioPlayer::cancelScheduledRestart() {
    restarts_.cancelScheduled();
}

// Halts the rest watch, the chain and the capturer, then leaves rebuilding to the owner. Without
// an error callback nobody could rebuild, so nothing is halted. The empty error marks a restart,
// whereas informDeviceError passes a real one. The request is cleared last, so requests raised
// while the player was being halted are dropped too.
void OrvoSystemAudioPlayer::restartPlayer() {
    if (!errorCallback_) {
        return;
    }
    rest_.stop();
    cancelScheduledRestart();
    if (audioSystem_) {
        audioSystem_->pause();
    }
    if (deviceDataCapturer_) {
        deviceDataCapturer_->stopAudio();
    }
    errorCallback_(std::nullopt);
    restarts_.clearRequest();
}

// A request that arrives while the player is paused or stopped is ignored, because restartPlayer
// would make the owner rebuild playback nobody is hearing.
void OrvoSystemAudioPlayer::needsRestart() {
    if (playerStatus_.load() == kOrvoPlayerStatusPlaying) {
        restartPlayer();
    }
}

// Delivered later on the main queue, and the callback is looked up only then: if the player has
// been destroyed or taken down meanwhile, no error is reported.
void OrvoSystemAudioPlayer::informDeviceError() {
    std::weak_ptr<OrvoSystemAudioPlayer> weak = weak_from_this();
    fnd::DispatchQueue::main()->async([weak] {
        auto player = weak.lock();
        if (player && player->errorCallback_) {
            player->errorCallback_(fnd::Error(kDeviceErrorDomain, kDeviceErrorCode));
        }
    });
}

// The chain reports from the render thread, which may be the main thread when a test runs the devices' cycles: only the
// flags are raised, and the restart watch schedules the restart. // real-time
void OrvoSystemAudioPlayer::audioPlaybackDidInteruptedDuetoError() {
    aligner_.requestRestart();
}

// Copies what was played, in blocks, for the main thread; a full queue drops the newest. // real-time
void OrvoSystemAudioPlayer::didPlayAudioData(const au::BufferList& buffers, int64_t) {
    if (!wantsPlayedData_.load(std::memory_order_relaxed) || buffers.count() == 0) {
        return;
    }
    // The block is a member reused for each push, so nothing is allocated on the render thread.
    // That also means only one thread at a time may run this method.
    PlayedBlock& block = playedScratch_;
    // Channels beyond kPlayedBlockChannels are left out of the copy.
    const uint32_t channels = std::min(buffers.count(), kPlayedBlockChannels);
    uint32_t frames = 0;
    for (uint32_t c = 0; c < channels; ++c) {
        // The longest buffer sets the length, and shorter ones are padded below, so the channels
        // of a block stay in step.
        frames = std::max(frames, buffers[c].floatCount());
    }
    // If a block held 512 frames, 1200 played frames would go out as blocks of 512, 512 and 176.
    for (uint32_t from = 0; from < frames; from += kPlayedBlockFrames) {
        block.frames = std::min(kPlayedBlockFrames, frames - from);
        block.channels = channels;
        for (uint32_t c = 0; c < channels; ++c) {
            const au::AudioBuffer& buffer = buffers[c];
            float* out = block.samples.data() + size_t(c) * kPlayedBlockFrames;
            // Tests the length before subtracting, because the counts are unsigned and would wrap.
            // With 512-frame blocks, a 600-sample buffer beside a 1200-sample one has 88 samples
            // left at from = 512; those are copied and the other 424 become zero, which also wipes
            // what the reused block held before.
            const uint32_t available = buffer.data && buffer.floatCount() > from ? buffer.floatCount() - from : 0;
            const uint32_t n = std::min(block.frames, available);
            if (n > 0) {
                std::memcpy(out, buffer.floats() + from, n * sizeof(float));
            }
            std::fill(out + n, out + block.frames, 0.0f);
        }
        if (!playedBlocks_.push(block)) {
            return;
        }
    }
}

void OrvoSystemAudioPlayer::didUpdateSourceMode() {
    if (sourceModeChangeCallback_) {
        fnd::DispatchQueue::main()->async([callback = sourceModeChangeCallback_] { callback(); });
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Settings and forwarding

void OrvoSystemAudioPlayer::informSilentAudio(FlagCallback callback) {
    // The callback is set before detection is switched on, so the detector does not start working
    // without one.
    silence_.setSilentAudioCallback(std::move(callback));
    silence_.setEnabled(true);
}

// This and the forwarding calls below pass audioSystem_ on without a test, so
// MusicSystemForwarding has to cope with a null system before prepareWithEffects has made one.
void OrvoSystemAudioPlayer::muteAllEffects() {
    MusicSystemForwarding::muteAllEffects(audioSystem_);
}

void OrvoSystemAudioPlayer::unMuteAllEffects() {
    MusicSystemForwarding::unMuteAllEffects(audioSystem_);
}

void OrvoSystemAudioPlayer::muteEffect(const std::shared_ptr<OrvoEffect>& effect) {
    MusicSystemForwarding::muteEffect(audioSystem_, effect);
}

void OrvoSystemAudioPlayer::unMuteEffect(const std::shared_ptr<OrvoEffect>& effect) {
    MusicSystemForwarding::unMuteEffect(audioSystem_, effect);
}

void OrvoSystemAudioPlayer::updateEffectStates(const LTEffectStateBatch& batch, Completion completion) {
    MusicSystemForwarding::updateEffectStates(audioSystem_, batch, std::move(completion));
}

void OrvoSystemAudioPlayer::reloadEffects() {
    MusicSystemForwarding::reloadEffects(audioSystem_);
}

void OrvoSystemAudioPlayer::reloadChainEffects(Completion completion) {
    MusicSystemForwarding::reloadEffectsWithCompletion(audioSystem_, std::move(completion));
}

void OrvoSystemAudioPlayer::updateChainSurroundMode(uint64_t mode, Completion completion) {
    MusicSystemForwarding::updateSurroundMode(audioSystem_, mode, std::move(completion));
}

uint64_t OrvoSystemAudioPlayer::audioContentSourceType() const {
    const uint64_t type = audioSystem_ ? audioSystem_->audioContentSourceType() : 0;
    // Only types 1 to 3 are passed on; a value such as 4 is reported as 0, just like a missing
    // chain.
    return type >= 1 && type <= 3 ? type : 0;
}

bool OrvoSystemAudioPlayer::requiresOptmizationForMutedFXConnectionState() const {
    return audioSystem_ && audioSystem_->requiresOptmizationForMutedFXConnectionState();
}

void OrvoSystemAudioPlayer::setConnectMuteFXState(bool value) {
    // Kept even without a chain, because prepareWithEffects hands the value to the one it makes.
    connectMuteFXState_ = value;
    if (audioSystem_) {
        audioSystem_->setConnectMutedEffect(value);
    }
}

void OrvoSystemAudioPlayer::setPreampGainFactor(double factor) {
    // An unchanged value returns before the consultant is touched. The comparison is made in
    // double, before the value is narrowed to float.
    if (factor == preampGainFactor_) {
        return;
    }
    preampGainFactor_ = factor;
    if (audioSystem_ && audioSystem_->qualityConsultant()) {
        audioSystem_->qualityConsultant()->setPreampGainFactor(static_cast<float>(factor));
    }
}

void OrvoSystemAudioPlayer::setRequiresDistortionControl(bool value) {
    if (value == requiresDistortionControl_) {
        return;
    }
    requiresDistortionControl_ = value;
    if (audioSystem_ && audioSystem_->qualityConsultant()) {
        audioSystem_->qualityConsultant()->setRequiresDistortionControl(value);
    }
}

void OrvoSystemAudioPlayer::setSystemAudioProfile(int64_t profile) {
    // Unlike the preamp factor, a profile is forwarded even when it is unchanged.
    activeSystemAudioProfile_ = profile;
    if (audioSystem_ && audioSystem_->qualityConsultant()) {
        audioSystem_->qualityConsultant()->setSystemProfile(profile);
    }
}

void OrvoSystemAudioPlayer::setDeviceProfile(int64_t profile) {
    activeDeviceProfile_ = profile;
    if (audioSystem_ && audioSystem_->qualityConsultant()) {
        audioSystem_->qualityConsultant()->setDeviceProfile(profile);
    }
}

void OrvoSystemAudioPlayer::setSoftRendering(bool value) {
    if (value == softRendering_) {
        return;
    }
    softRendering_ = value;
    if (audioSystem_) {
        audioSystem_->setSoftRendering(value);
    }
}

void OrvoSystemAudioPlayer::setStereoWidth(double width) {
    if (width == stereoWidth_) {
        return;
    }
    stereoWidth_ = width;
    if (sourceUnit_) {
        sourceUnit_->setStereoWidth(static_cast<float>(width));
    }
}

void OrvoSystemAudioPlayer::setEnableStereoPlaybackAs5_1(bool value) {
    enableStereoPlaybackAs5_1_ = value;
    if (destinationUnit_) {
        destinationUnit_->setEnableStereoPlaybackAs5_1(value);
    }
}

void OrvoSystemAudioPlayer::setTestConfigInfo(const fnd::Value& info) {
    // Replaces the whole configuration, then passes it to the units and, through the chain, to the
    // effects; prepareWithEffects repeats this for newly made ones.
    testConfigInfo_ = info;
    if (sourceUnit_) {
        sourceUnit_->setTestConfigInfo(info);
    }
    if (destinationUnit_) {
        destinationUnit_->setTestConfigInfo(info);
    }
    if (audioSystem_) {
        audioSystem_->setTestConfifForEffects(info);
    }
}

void OrvoSystemAudioPlayer::setIsVoiceOverAppIsRunning(bool running) {
    if (running == isVoiceOverAppRunning_) {
        return;
    }
    if (sourceUnit_ && audioSystem_) {
        // The chain is held while the dynamics stage is switched, so no rendering runs across the
        // change. The stage itself exists already, because preparation calls setDrcAvailable(true)
        // regardless of the screen reader.
        audioSystem_->pauseSystem();
        sourceUnit_->setEnableDRC(running);
        audioSystem_->resumeSystem();
    }
    isVoiceOverAppRunning_ = running;
}

void OrvoSystemAudioPlayer::setIsVoiceOverRunning(bool running) {
    if (running == isVoiceOverRunning_) {
        return;
    }
    // Ducking is changed while the chain runs on, without the pause that the dynamics stage gets.
    if (sourceUnit_) {
        sourceUnit_->setAudioDuckingEnabled(running);
    }
    isVoiceOverRunning_ = running;
}

void OrvoSystemAudioPlayer::beginRecording(const fnd::Url& fileURL) {
    if (destinationUnit_) {
        destinationUnit_->beginRecording(fileURL);
    }
}

void OrvoSystemAudioPlayer::endRecording() {
    if (destinationUnit_) {
        destinationUnit_->endRecording();
    }
}

void OrvoSystemAudioPlayer::pauseTapInput() {
    // Goes to whichever capturer is in use, not only to a tap, and leaves playerStatus_ alone, so
    // the player still counts as playing.
    if (deviceDataCapturer_) {
        deviceDataCapturer_->pause();
    }
}

void OrvoSystemAudioPlayer::resumeTapInput() {
    if (deviceDataCapturer_) {
        deviceDataCapturer_->resume();
    }
}

fnd::Value OrvoSystemAudioPlayer::getAudioProcessInfo() const {
    // The cast gives null for another kind of capturer and also after destroyPlayer has released
    // it; the result is then an empty value.
    if (auto* tap = dynamic_cast<SystemAudioTapInput*>(deviceDataCapturer_.get())) {
        return tap->getAsudioProcessInfo();
    }
    return {};
}

std::optional<std::vector<hal::ObjectID>> OrvoSystemAudioPlayer::ordereredAudioProcessList() const {
    if (auto* tap = dynamic_cast<SystemAudioTapInput*>(deviceDataCapturer_.get())) {
        return tap->ordereredAudioProcessList();
    }
    // No value means there is no tap to ask, which a caller can tell apart from a tap whose list
    // is empty.
    return std::nullopt;
}

void OrvoSystemAudioPlayer::updateAudioProcessInfo(const fnd::Value& info) {
    if (auto* tap = dynamic_cast<SystemAudioTapInput*>(deviceDataCapturer_.get())) {
        tap->updateAudioprocessInfo(info);
    }
}

// Copies the output device's channel labels to the capture device. It works on its arguments alone
// and not on the player's own devices. A prepared chain keeps the layout it was given, so the copy
// has to be made before prepareWithEffects for the chain to pick it up.
void OrvoSystemAudioPlayer::syncChannelLayoutFromOutputDevice(hal::ObjectID outputDevice, hal::ObjectID inputDevice,
                                                              uint32_t channelCount) {
    hal::System& system = hal::System::shared();
    const hal::PropertyAddress layoutAddress =
        address(hal::kAudioDevicePropertyPreferredChannelLayout, hal::kAudioObjectPropertyScopeOutput);
    uint32_t size = 0;
    if (system.getPropertyDataSize(outputDevice, layoutAddress, size) != 0) {
        // If the device does not tell the size, room is made for a layout of channelCount channels
        // and the read is tried all the same.
        size = au::ChannelLayout::byteSize(channelCount);
    }
    std::vector<uint8_t> bytes(size);
    if (system.getPropertyData(outputDevice, layoutAddress, size, bytes.data()) != 0) {
        return;
    }
    const auto layout = au::ChannelLayout::fromBytes(bytes.data(), size);
    if (!layout) {
        return;
    }
    // The labels keep the order of the layout's descriptions, so the position in the array is the
    // channel's index. generateAudioChannelLayoutForDevice reads them back in that order.
    fnd::Value labels = fnd::Value::array();
    for (const auto& description : layout->descriptions()) {
        labels.push_back(static_cast<int64_t>(description.label));
    }
    const int32_t status = system.setPropertyValue(inputDevice, address(kChannelLabelsProperty), labels);
    fnd::Log::writef(status == 0 ? fnd::LogLevel::Info : fnd::LogLevel::Error, kCaptureLogComponent,
                     "Playthrough syncChannelLayout %s %d", status == 0 ? "succeeded" : "failed", int(status));
}
