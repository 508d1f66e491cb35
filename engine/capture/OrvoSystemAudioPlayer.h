#pragma once

#include "engine/capture/CARingBuffer.h"
#include "engine/capture/DeviceInput.h"
#include "engine/capture/OrvoAudioDataSource.h"
#include "engine/capture/OrvoAudioInputObserver.h"
#include "engine/capture/OutputRest.h"
#include "engine/capture/PlaythroughAligner.h"
#include "engine/capture/RestartWatch.h"
#include "engine/capture/SilenceMonitor.h"
#include "engine/chain/LTDefaultAudioSystem.h"
#include "engine/chain/LTMusicRenderDelegate.h"
#include "engine/chain/OrvoPlayer.h"
#include "engine/chain/OrvoPlayerBase.h"
#include "engine/units/OVUnitRenderDelegate.h"
#include "engine/units/SingleProducerQueue.h"
#include "platform/audio/hal/PropertyListenerRegistration.h"
#include "platform/audio/hal/Types.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Value.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LTAudioChannelLayout;
class LTMusicSystem;
class LTOutputUnit;
class OrvoDeviceSharedMemoryReader;
class OrvoFormatConverter;
namespace fnd {
class DispatchTimerSource;
}

// System-wide playthrough: captures what applications play (from the virtual device's shared ring or its input
// stream, or through a process tap on the real output device), runs it through the effect chain and plays it on the
// real output device, keeping the two device clocks together.
//
// Threads. Everything runs on the main thread except didRenderAudio (capture I/O thread), pullData (output render
// thread) and the drift controller (a utility queue). Those share only the ring buffer and atomic alignment fields.
//
// Its parts: the aligner (where the render side reads and the varispeed), the silence monitor, the restart watch and
// the output's rest; the player wires them to the devices, the chain and the owner's callbacks.
//
// Idle. Capturing the device input in the plain mode, the output's I/O stops after seconds without captured sound
// (OutputRest) and starts again for the first sound, read from its first frame; meanwhile the player stays playing
// to its owner.
class OrvoSystemAudioPlayer : public OrvoPlayerBase<OrvoPlayer>,
                              public OrvoAudioInputObserver,
                              public OrvoAudioDataSource,
                              public LTMusicRenderDelegate,
                              public OVUnitRenderDelegate,
                              public std::enable_shared_from_this<OrvoSystemAudioPlayer> {
public:
    static constexpr const char* kDeviceErrorDomain = "LTPlaythroughDeviceError";
    static constexpr int64_t kDeviceErrorCode = 101;
    // Half a second at 256 frames: a loaded desktop hands over bursts of up to ~125 ms, and the ring must hold
    // two of them so that a burst never laps the read position.
    static constexpr uint32_t kRingBufferCycles = 96;
    static constexpr double kLowestVarispeedRate = PlaythroughAligner::kLowestVarispeedRate;
    static constexpr double kHighestVarispeedRate = PlaythroughAligner::kHighestVarispeedRate;
    static constexpr size_t kOffsetHistory = PlaythroughAligner::kOffsetHistory;

    using FlagCallback = std::function<void(bool)>;
    using Callback = std::function<void()>;
    using BuffersCallback = std::function<void(const au::BufferList&)>;
    using ErrorCallback = std::function<void(std::optional<fnd::Error>)>;

    // Chooses the capturer: the tap on the output device, else the device input on the capture device, else the
    // shared-memory reader.
    static std::shared_ptr<OrvoSystemAudioPlayer> initWithInputDevice(hal::ObjectID inputDevice,
                                                                      hal::ObjectID outputDevice, bool useTapInput,
                                                                      bool useSharedMemoryApproach);
    // With a capturer made by the caller (the flags still say which kind it is).
    OrvoSystemAudioPlayer(hal::ObjectID inputDevice, hal::ObjectID outputDevice, bool useTapInput,
                          bool useSharedMemoryApproach, std::unique_ptr<DeviceInput> capturer);
    ~OrvoSystemAudioPlayer() override;

    // ---- OrvoPlayer.
    void prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                            StatusCompletion completion) override;
    void play() override;
    void pause() override;
    void stop() override;
    void destroyPlayer();
    void muteAllEffects() override;
    void unMuteAllEffects() override;
    void muteEffect(const std::shared_ptr<OrvoEffect>& effect) override;
    void unMuteEffect(const std::shared_ptr<OrvoEffect>& effect) override;
    void reloadEffects() override;
    void updateEffectStates(const LTEffectStateBatch& batch, Completion completion);
    uint64_t audioContentSourceType() const override;
    bool requiresOptmizationForMutedFXConnectionState() const;
    void reloadPlayer() {}

    void setPreampGainFactor(double factor) override;
    void setSoftRendering(bool value) override;
    void setRequiresDistortionControl(bool value) override;
    void setSystemAudioProfile(int64_t profile) override;
    void setDeviceProfile(int64_t profile) override;
    int64_t activeSystemAudioProfile() const { return activeSystemAudioProfile_; }
    int64_t activeDeviceProfile() const { return activeDeviceProfile_; }

    // ---- Settings (main thread; most before preparation).
    bool connectMuteFXState() const { return connectMuteFXState_; }
    void setConnectMuteFXState(bool value);
    double stereoWidth() const { return stereoWidth_; }
    void setStereoWidth(double width);
    bool enableStereoPlaybackAs5_1() const { return enableStereoPlaybackAs5_1_; }
    void setEnableStereoPlaybackAs5_1(bool value);
    bool enable5_1OutptudevicePlayback() const { return enable5_1OutptudevicePlayback_; }
    void setEnable5_1OutptudevicePlayback(bool value) { enable5_1OutptudevicePlayback_ = value; }
    const fnd::Value& testConfigInfo() const { return testConfigInfo_; }
    void setTestConfigInfo(const fnd::Value& info);
    void setIsVoiceOverAppIsRunning(bool running);
    void setIsVoiceOverRunning(bool running);
    bool isVoiceOverAppRunning() const { return isVoiceOverAppRunning_; }
    bool isVoiceOverRunning() const { return isVoiceOverRunning_; }
    bool useOutputDeviceRate() const { return aligner_.useOutputDeviceRate(); }
    void setUseOutputDeviceRate(bool value) { aligner_.setUseOutputDeviceRate(value); }
    bool enableInterruptionCallback() const { return enableInterruptionCallback_; }
    void setEnableInterruptionCallback(bool value) { enableInterruptionCallback_ = value; }
    bool useSystemVolumeFactor() const { return useSystemVolumeFactor_.load(); }
    void setUseSystemVolumeFactor(bool value) { useSystemVolumeFactor_.store(value); }
    double systemVolumeFactor() const { return systemVolumeFactor_.load(); }
    void setSystemVolumeFactor(double value) { systemVolumeFactor_.store(value); }
    bool handleSampleRateSwitch() const { return handleSampleRateSwitch_; }
    void setHandleSampleRateSwitch(bool value) { handleSampleRateSwitch_ = value; }
    bool useCaptureDeviceSampleRate() const { return useCaptureDeviceSampleRate_; }
    void setUseCaptureDeviceSampleRate(bool value) { useCaptureDeviceSampleRate_ = value; }
    bool shouldUseTapInputDevice() const { return shouldUseTapInputDevice_; }
    bool useSharedMemoryApproach() const { return useSharedMemoryApproach_; }
    bool useDeviceReadInput() const { return !useSharedMemoryApproach_; }
    bool enableBluetoothSyncFix() const { return aligner_.enableBluetoothSyncFix(); }
    void setEnableBluetoothSyncFix(bool value) { aligner_.setEnableBluetoothSyncFix(value); }
    bool stopPlayerWhenNoAudio() const { return silence_.enabled(); }
    void setStopPlayerWhenNoAudio(bool value) { silence_.setEnabled(value); }
    float silenceDurationTolerance() const { return silence_.tolerance(); }
    void setSilenceDurationTolerance(float seconds) { silence_.setTolerance(seconds); }
    int32_t maxChannelsSupported() const { return maxChannelsSupported_; }
    void setMaxChannelsSupported(int32_t count) { maxChannelsSupported_ = count; }
    float spatialBassMultiple() const { return spatialBassMultiple_; }
    void setSpatialBassMultiple(float value) { spatialBassMultiple_ = value; }
    hal::ObjectID outputDevice() const { return outputDevice_; }
    hal::ObjectID inputDevice() const { return inputDevice_; }
    bool hasT2SecurityChip() const { return aligner_.hasT2SecurityChip(); }
    // The machine's answer is read at construction; tests may set another.
    void setHasT2SecurityChip(bool value) { aligner_.setHasT2SecurityChip(value); }

    // ---- Callbacks (main thread to register).
    void informSilentAudio(FlagCallback callback);
    void informSilentAudioSample(FlagCallback callback) { silence_.setSilentSampleCallback(std::move(callback)); }
    void registerNonSilentAudioSampleCallback(Callback callback) {
        silence_.setNonSilentSampleCallback(std::move(callback));
    }
    void didPlayAudio(BuffersCallback callback) {
        playDataCallback_ = std::move(callback);
        wantsPlayedData_.store(bool(playDataCallback_), std::memory_order_relaxed);
    }
    // Main thread: calls the silence and played-data callbacks with what the audio threads found since the last
    // call. The restart watch calls it while playing.
    void deliverAudioThreadFindings();
    void informPlaythroughInterruption(Callback callback) { interruptionCallback_ = std::move(callback); }
    void informPlaythroughTermination(Callback callback) { playthroughTerminateCallback_ = std::move(callback); }
    void informError(ErrorCallback callback) { errorCallback_ = std::move(callback); }
    void registerAudioSourceChangeCallback(Callback callback) { sourceModeChangeCallback_ = std::move(callback); }

    // ---- Forwarding to the output unit and the capturer.
    void beginRecording(const fnd::Url& fileURL);
    void endRecording();
    void pauseTapInput();
    void resumeTapInput();
    // The tap's process list; null values with the other capturers.
    fnd::Value getAudioProcessInfo() const;
    std::optional<std::vector<hal::ObjectID>> ordereredAudioProcessList() const;
    void updateAudioProcessInfo(const fnd::Value& info);
    // Copies the output device's channel labels to the input device's 'cldf'.
    void syncChannelLayoutFromOutputDevice(hal::ObjectID outputDevice, hal::ObjectID inputDevice,
                                           uint32_t channelCount);
    std::shared_ptr<LTAudioChannelLayout> generateAudioChannelLayoutForDevice(hal::ObjectID device) const;
    static uint32_t totalChannelCount(hal::ObjectID device, hal::PropertyScope scope);

    // ---- Capture and pull paths.
    int32_t didRenderAudio(const au::BufferList& buffers, uint32_t frames,
                           const au::TimeStamp& timeStamp) noexcept override; // real-time
    void needsRestart() override;
    int32_t pullData(au::BufferList& buffers, uint32_t frames,
                     const au::TimeStamp& timeStamp) noexcept override; // real-time

    // ---- Chain reports.
    void didPlayAudioData(const au::BufferList& buffers, int64_t numberOfFrames) override; // real-time
    void audioPlaybackDidInterupted() override {}
    void audioPlaybackDidInteruptionResumed() override {}
    void didUpdateSourceMode() override;
    void audioPlaybackDidInteruptedDuetoError() override; // real-time
    void didRenderAudio(const au::BufferList&, int64_t) override {}
    void didPlaybackInteruptedDueToError() override { audioPlaybackDidInteruptedDuetoError(); }

    // ---- Drift control, silence and restarts.
    // From the device latencies read at preparation; safe on the render thread.
    void computeOffsets() noexcept { aligner_.computeOffsets(); } // real-time
    void resetOffsets() noexcept { aligner_.resetOffsets(); }     // real-time
    void startComputeVarispeedRate();
    void stopComputeVarispeedRate();
    void computeVarispeedRate() { aligner_.computeVarispeedRate(); }
    void restartPlayer();
    // Any thread: asks for one restart on the main thread.
    void restartPlayerOnMainThread() noexcept;
    void cancelScheduledRestart();
    void informDeviceError();
    void checkForSilent(const au::BufferList& buffers) noexcept; // real-time
    void handleSilent(float peak) noexcept;                      // real-time
    double silenceDuration() const { return silence_.duration(); }
    double silenceMonitorDuration() const { return silence_.tolerance(); }
    static uint32_t safetyOffsetforDevice(hal::ObjectID device, hal::PropertyScope scope) {
        return PlaythroughAligner::safetyOffsetforDevice(device, scope);
    }
    static uint32_t bufferSizeFrames(hal::ObjectID device, hal::PropertyScope scope) {
        return PlaythroughAligner::bufferSizeFrames(device, scope);
    }

    // ---- Parts and alignment state, for owners and tests.
    DeviceInput* deviceDataCapturer() const { return deviceDataCapturer_.get(); }
    const std::shared_ptr<LTMusicSystem>& audioSystem() const { return audioSystem_; }
    const std::shared_ptr<OrvoFormatConverter>& sourceUnit() const { return sourceUnit_; }
    const std::shared_ptr<LTOutputUnit>& destinationUnit() const { return destinationUnit_; }
    const CARingBuffer* ringBuffer() const { return ringBuffer_.get(); }
    double inToOutSampleOffset() const { return aligner_.inToOutSampleOffset(); }
    double firstInputTime() const { return aligner_.firstInputTime(); }
    double firstOutputTime() const { return aligner_.firstOutputTime(); }
    double lastInputSampleTime() const { return aligner_.lastInputSampleTime(); }
    void setLastInputSampleTime(double t) { aligner_.setLastInputSampleTime(t); }
    double lastOutputSampleTime() const { return aligner_.lastOutputSampleTime(); }
    void setLastOutputSampleTime(double t) { aligner_.setLastOutputSampleTime(t); }
    double sampleOffset() const { return aligner_.sampleOffset(); }
    void setSampleOffset(double v) { aligner_.setSampleOffset(v); }
    double safetyOffset() const { return aligner_.safetyOffset(); }
    void setSafetyOffset(double v) { aligner_.setSafetyOffset(v); }
    double prevError() const { return aligner_.prevError(); }
    uint32_t errorCount() const { return aligner_.errorCount(); }
    int64_t lastReadEnd() const { return aligner_.lastReadEnd(); }
    uint32_t distanceChanges() const { return aligner_.distanceChanges(); }
    uint32_t latePulls() const { return aligner_.latePulls(); }
    const PlaythroughAligner& aligner() const { return aligner_; }
    bool restartRequested() const { return restarts_.requested(); }
    // Whether the output's I/O rests for want of sound.
    bool isOutputResting() const { return rest_.isResting(); }
    // Main thread: acts on what the audio threads found about sound and silence now, rather than at the next run-loop
    // pass (the event descriptor makes one).
    void handleOutputRest() { rest_.handle(); }
    bool isVarispeedTimerRunning() const { return computeVarispeedRateTimer_ != nullptr; }
    float currentRate() const { return aligner_.currentRate(); }

protected:
    // From preparation until stop or a failed preparation; stop destroys the chain but keeps the object.
    bool hasChain() const override { return audioSystem_ && isPrepared_; }
    void updateChainSurroundMode(uint64_t mode, Completion completion) override;
    void reloadChainEffects(Completion completion) override;

private:
    void makeCapturer();
    void constructBuffers();
    void addSampleRateChangeListeners(hal::ObjectID device);
    void removeSampleRateChangeListeners(hal::ObjectID device);
    void addChannelLayoutChangeListeners();
    void removeChannelLayoutChangeListeners();
    // A capture or output device that goes away ends playthrough with the device error.
    void addDeviceAliveListeners();
    void removeDeviceAliveListeners();
    void onDeviceAliveChange();
    std::vector<hal::ObjectID> watchedDevices() const;
    void onSampleRateChange();
    // The shared ring holds frames at the capture device's rate, which the chain was told at preparation: a change
    // of it rebuilds playthrough, reader included, as the device input does.
    void addCaptureSampleRateListener();
    void onCaptureSampleRateChange();
    // Main thread, every restart watch tick: hands over what the audio threads found, re-maps a re-created shared ring
    // and schedules a restart the audio threads asked for.
    void pollRestartSignal();
    // Whether the output rests when no sound comes (device input in the plain mode), and its rest and wake.
    bool restsOutput() const;
    void startOutputRest();
    void restOutput();
    void wakeOutput(int64_t onset);
    // Withdraws this player from the render side (the source unit's provider) and the capture side (the capturer
    // stops); waits until neither thread is inside the player. Main thread.
    void detachAudioThreads();

    hal::ObjectID inputDevice_;
    hal::ObjectID outputDevice_;
    const bool shouldUseTapInputDevice_;
    const bool useSharedMemoryApproach_;
    RestartWatch restarts_;
    PlaythroughAligner aligner_;
    SilenceMonitor silence_;
    OutputRest rest_;

    std::unique_ptr<DeviceInput> deviceDataCapturer_;
    std::shared_ptr<LTMusicSystem> audioSystem_;
    std::shared_ptr<OrvoFormatConverter> sourceUnit_;
    std::shared_ptr<LTOutputUnit> destinationUnit_;
    // Swapped only while nothing captures or renders; the audio threads read the raw pointer.
    std::unique_ptr<CARingBuffer> ringBuffer_;
    std::atomic<CARingBuffer*> renderRing_{nullptr};
    // The capturer when it is the shared-memory reader, for the render thread.
    std::atomic<OrvoDeviceSharedMemoryReader*> sharedMemoryReader_{nullptr};

    std::shared_ptr<fnd::DispatchTimerSource> computeVarispeedRateTimer_;

    // Settings.
    bool enableInterruptionCallback_ = false;
    std::atomic<bool> useSystemVolumeFactor_{false};
    std::atomic<double> systemVolumeFactor_{1.0};
    bool enable5_1OutptudevicePlayback_ = false;
    bool enableStereoPlaybackAs5_1_ = false;
    bool connectMuteFXState_ = false;
    bool handleSampleRateSwitch_ = true;
    bool useCaptureDeviceSampleRate_ = false;
    bool isVoiceOverAppRunning_ = false;
    bool isVoiceOverRunning_ = false;
    float spatialBassMultiple_ = 0;
    int32_t maxChannelsSupported_ = 6;
    double stereoWidth_ = 0.0;
    fnd::Value testConfigInfo_;
    int64_t activeDeviceProfile_ = 0;
    int64_t activeSystemAudioProfile_ = 0;

    // Listeners.
    // Each registration removes itself when cleared or destroyed.
    hal::PropertyListenerRegistration sampleRateWatch_;
    hal::PropertyListenerRegistration captureSampleRateWatch_;
    std::vector<hal::PropertyListenerRegistration> channelLayoutWatch_;
    std::vector<hal::PropertyListenerRegistration> deviceAliveWatch_;

    // What the capture and render threads found for the owner's callbacks, which run on the main thread only: an
    // owner's block may take locks or allocate.
    static constexpr uint32_t kPlayedBlockFrames = 512;
    static constexpr uint32_t kPlayedBlockChannels = 8;
    struct PlayedBlock {
        uint32_t frames = 0;
        uint32_t channels = 0;
        std::array<float, kPlayedBlockFrames * kPlayedBlockChannels> samples{}; // channel by channel
    };
    SingleProducerQueue<PlayedBlock, 16> playedBlocks_;
    PlayedBlock playedScratch_; // render thread only; too large for its stack
    std::atomic<bool> wantsPlayedData_{false};

    // Callbacks; main thread.
    BuffersCallback playDataCallback_;
    Callback interruptionCallback_;
    Callback playthroughTerminateCallback_;
    ErrorCallback errorCallback_;
    Callback sourceModeChangeCallback_;
};
