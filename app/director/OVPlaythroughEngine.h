#pragma once

#include "engine/chain/LTDefaultAudioSystem.h"
#include "platform/audio/hal/Types.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class OrvoEffect;
namespace au {
class BufferList;
}

// The capture-and-process object as the system-wide player drives it: one per start, never reused after `stop`.
// The real one wraps the engine's system audio player; tests script a recording one, so that failures, silence and
// device errors can be made to happen on demand. Main thread, except where a callback says otherwise.
class OVPlaythroughEngine {
public:
    using StatusCompletion = std::function<void(int32_t status)>;
    using Completion = std::function<void(bool success)>;
    using FlagCallback = std::function<void(bool)>;
    using Callback = std::function<void()>;
    using BuffersCallback = std::function<void(const au::BufferList&)>;
    using ErrorCallback = std::function<void(std::optional<fnd::Error>)>;

    // The engine's status while it plays.
    static constexpr int64_t kPlayingStatus = 4;

    virtual ~OVPlaythroughEngine() = default;

    // ---- Life.
    virtual void prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                                    StatusCompletion completion) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual int64_t playerStatus() const = 0;
    // The channel layout the captured sound reports (1 mono, 2 stereo, 3 5.1, 0 other or not yet known).
    virtual uint64_t audioContentSourceType() const { return 0; }
    // Seconds since the captured sound was last audible.
    virtual double silenceDuration() const = 0;

    // ---- Processes offered for capture by process tap: the settings per process, and the producing processes in
    // order; none while the engine captures through the virtual device.
    virtual std::optional<fnd::Value> getAudioProcessInfo() const = 0;
    virtual void updateAudioProcessInfo(const fnd::Value& info) = 0;
    virtual std::optional<std::vector<hal::ObjectID>> ordereredAudioProcessList() const = 0;

    // ---- Effects.
    virtual void muteAllEffects() = 0;
    virtual void muteEffect(const std::shared_ptr<OrvoEffect>& effect) = 0;
    virtual void unMuteEffect(const std::shared_ptr<OrvoEffect>& effect) = 0;
    virtual void reloadEffects() = 0;
    virtual void reloadEffectsWithCompletion(Completion completion) = 0;
    virtual void updateSurroundMode(uint64_t mode, Completion completion) = 0;
    virtual void updateEffectStates(const LTEffectStateBatch& batch, Completion completion) = 0;
    // The process-wide channel layout number for one effect of the chain.
    virtual void setChannelLayout(const std::shared_ptr<OrvoEffect>& effect, float layout) = 0;

    // ---- Configuration.
    virtual void setTestConfigInfo(const fnd::Value& info) = 0;
    virtual void setPreampGainFactor(double factor) = 0;
    virtual void setSurroundMode(uint64_t mode) = 0;
    virtual void setEnableBluetoothSyncFix(bool value) = 0;
    virtual void setMaxChannelsSupported(int32_t count) = 0;
    virtual void setSilenceDurationTolerance(float seconds) = 0;
    virtual void setEnable5_1OutptudevicePlayback(bool value) = 0;
    virtual void setEnableStereoPlaybackAs5_1(bool value) = 0;
    virtual void setDeviceProfile(int64_t profile) = 0;
    virtual void setSystemAudioProfile(int64_t profile) = 0;
    virtual bool useSystemVolumeFactor() const = 0;
    virtual void setUseSystemVolumeFactor(bool value) = 0;
    virtual void setSystemVolumeFactor(double value) = 0;
    virtual void setRequiresDistortionControl(bool value) = 0;
    virtual void setUseOutputDeviceRate(bool value) = 0;
    virtual void setEnableInterruptionCallback(bool value) = 0;
    virtual void setSoftRendering(bool value) = 0;
    virtual void pauseTapInput() = 0;
    virtual void resumeTapInput() = 0;

    // ---- Callbacks. They may arrive on any thread; the player moves each to the main queue. didPlayAudio runs on
    // an audio thread and must only hand the buffers on.
    virtual void informSilentAudio(FlagCallback callback) = 0;
    virtual void informError(ErrorCallback callback) = 0;
    virtual void informPlaythroughInterruption(Callback callback) = 0;
    virtual void informPlaythroughTermination(Callback callback) = 0;
    virtual void didPlayAudio(BuffersCallback callback) = 0;
    virtual void registerAudioSourceChangeCallback(Callback callback) = 0;
    virtual void registerNonSilentAudioSampleCallback(Callback callback) = 0;
};

// Makes the engine object for one start; none when it cannot be made.
using OVPlaythroughEngineFactory = std::function<std::shared_ptr<OVPlaythroughEngine>(
    hal::ObjectID captureDevice, hal::ObjectID outputDevice, bool useTapInput, bool useSharedMemoryApproach)>;
