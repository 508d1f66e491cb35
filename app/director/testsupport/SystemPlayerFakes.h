/*
 * Stands in for the engine, director, helper link, session tracker, silence observer and effect
 * models that a system-wide player works with, turning calls into counters, lists and plain fields
 * a test reads afterwards. No sound is processed. FakeEngineFactory supplies the function through
 * which the player gets its engines and keeps what it made, so a test can reach an engine the
 * player created. Control also runs the other way: the player's callbacks are stored on the
 * engine, and a test calls them to act out silence, an error or an interruption.
 */
#pragma once

#include "app/volume/OVAudioDataAnalyzer.h"
#include "app/director/OVOrvoHelperLink.h"
#include "app/director/OVPlaybackSessionTracker.h"
#include "app/director/OVPlaythroughEngine.h"
#include "app/director/OVSilenceMonitor.h"
#include "app/director/OVSystemPlayerDirector.h"
#include "app/effects/OVAudioFilter.h"
#include "engine/units/OrvoEffect.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Recording stand-ins for what the system-wide player works with, for tests of the player and of the director.
namespace directortest {

// An engine object whose preparation ends as the factory scripts it and whose callbacks the test calls.
class FakeEngine : public OVPlaythroughEngine {
public:
    FakeEngine(hal::ObjectID capture, hal::ObjectID output, bool tap) : capture(capture), output(output), tap(tap) {}

    // The completion is stored before autoStatus is looked at, because finishPreparation takes it
    // from the member. With autoStatus 0 the completion receives 0 before this call returns; with
    // autoStatus empty it waits until the test calls finishPreparation, so a test can act while
    // the preparation is still open. Preparing again before that replaces the waiting completion
    // without calling it.
    void prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                            StatusCompletion completion) override {
        preparedEffects = effects;
        pendingPreparation = std::move(completion);
        if (autoStatus) {
            finishPreparation(*autoStatus);
        }
    }
    // The member is cleared before the completion runs, so a completion that prepares again can
    // store its successor without losing it here. A second call finds nothing waiting and does
    // nothing.
    void finishPreparation(int32_t status) {
        auto completion = std::move(pendingPreparation);
        pendingPreparation = nullptr;
        if (completion) {
            completion(status);
        }
    }
    // Reports playing at once, whether or not a preparation has finished. Repeated calls raise the
    // counter while the status stays the same.
    void play() override {
        ++plays;
        status = kPlayingStatus;
    }
    // Returns to 0, the status the engine starts with, and counts even when nothing was playing.
    void stop() override {
        ++stops;
        status = 0;
    }
    int64_t playerStatus() const override { return status; }
    // The answers here come from fields the test fills in beforehand; an optional one left alone
    // answers with nothing.
    double silenceDuration() const override { return silentFor; }
    std::optional<fnd::Value> getAudioProcessInfo() const override { return processInfo; }
    void updateAudioProcessInfo(const fnd::Value& info) override { processInfoUpdates.push_back(info); }
    std::optional<std::vector<hal::ObjectID>> ordereredAudioProcessList() const override { return processList; }

    void muteAllEffects() override { ++muteAlls; }
    // Holds the effect itself, so a test can compare pointers; muting the same effect twice leaves
    // two entries, and unmuting removes none.
    void muteEffect(const std::shared_ptr<OrvoEffect>& effect) override { muted.push_back(effect); }
    void unMuteEffect(const std::shared_ptr<OrvoEffect>& effect) override { unmuted.push_back(effect); }
    void reloadEffects() override { ++reloads; }
    // Answers true before returning and leaves the reloads counter alone, so that counter shows
    // plain reloadEffects calls.
    void reloadEffectsWithCompletion(Completion completion) override { completion(true); }
    // Kept apart from setSurroundMode: a switch to mode 2 appends 2 to surroundUpdates but leaves
    // surroundMode as it was. The completion runs inside the call, so the caller must be ready for
    // it before the call returns.
    void updateSurroundMode(uint64_t mode, Completion completion) override {
        surroundUpdates.push_back(mode);
        completion(true);
    }
    // One entry per call, however many effects the batch changes, so the size of batches tells
    // whether changes were sent together.
    void updateEffectStates(const LTEffectStateBatch& changes, Completion completion) override {
        batches.push_back(changes);
        completion(true);
    }
    // The effect is dropped; only the order of the layout values can be checked.
    void setChannelLayout(const std::shared_ptr<OrvoEffect>&, float layout) override {
        channelLayouts.push_back(layout);
    }

    // The plain setters from here on overwrite a field, so a test sees the last value given, not
    // how often or in what order it was set.
    void setTestConfigInfo(const fnd::Value& info) override { testConfig = info; }
    void setPreampGainFactor(double factor) override { preampGain = factor; }
    void setSurroundMode(uint64_t mode) override { surroundMode = mode; }
    void setEnableBluetoothSyncFix(bool value) override { bluetoothSyncFix = value; }
    void setMaxChannelsSupported(int32_t count) override { maxChannels = count; }
    void setSilenceDurationTolerance(float seconds) override { silenceTolerance = seconds; }
    void setEnable5_1OutptudevicePlayback(bool value) override { enable5_1Output = value; }
    void setEnableStereoPlaybackAs5_1(bool value) override { stereoAs5_1 = value; }
    void setDeviceProfile(int64_t profile) override { deviceProfile = profile; }
    void setSystemAudioProfile(int64_t profile) override { systemAudioProfile = profile; }
    // Reads back what the setter stored, so the player's own choice, or one written by the test,
    // steers what it does next.
    bool useSystemVolumeFactor() const override { return usesSystemVolumeFactor; }
    void setUseSystemVolumeFactor(bool value) override { usesSystemVolumeFactor = value; }
    void setSystemVolumeFactor(double value) override { systemVolumeFactor = value; }
    void setRequiresDistortionControl(bool value) override { distortionControl = value; }
    void setUseOutputDeviceRate(bool value) override { outputDeviceRate = value; }
    void setEnableInterruptionCallback(bool value) override { interruptionCallback = value; }
    void setSoftRendering(bool value) override { softRendering = value; }
    void pauseTapInput() override { ++tapPauses; }
    void resumeTapInput() override { ++tapResumes; }

    // Registering again replaces the earlier callback. The fake does not call these by itself; the
    // test does, and must do so after the player has registered them.
    void informSilentAudio(FlagCallback callback) override { onSilence = std::move(callback); }
    void informError(ErrorCallback callback) override { onError = std::move(callback); }
    void informPlaythroughInterruption(Callback callback) override { onInterruption = std::move(callback); }
    void informPlaythroughTermination(Callback callback) override { onTermination = std::move(callback); }
    void didPlayAudio(BuffersCallback callback) override { onPlayed = std::move(callback); }
    void registerAudioSourceChangeCallback(Callback callback) override { onSourceChange = std::move(callback); }
    void registerNonSilentAudioSampleCallback(Callback callback) override { onNonSilent = std::move(callback); }

    // Fixed at construction, so a test can check which devices the player asked for and whether it
    // wanted a tap.
    const hal::ObjectID capture;
    const hal::ObjectID output;
    const bool tap;
    // Copied from the factory when the engine is made; changing it here affects later preparations
    // of this one engine.
    std::optional<int32_t> autoStatus;
    StatusCompletion pendingPreparation;
    std::vector<std::shared_ptr<OrvoEffect>> preparedEffects;
    int64_t status = 0;
    double silentFor = 0;
    std::optional<fnd::Value> processInfo;
    std::vector<fnd::Value> processInfoUpdates;
    std::optional<std::vector<hal::ObjectID>> processList;
    int plays = 0;
    int stops = 0;
    int muteAlls = 0;
    int reloads = 0;
    int tapPauses = 0;
    int tapResumes = 0;
    std::vector<std::shared_ptr<OrvoEffect>> muted;
    std::vector<std::shared_ptr<OrvoEffect>> unmuted;
    std::vector<uint64_t> surroundUpdates;
    std::vector<LTEffectStateBatch> batches;
    std::vector<float> channelLayouts;
    fnd::Value testConfig;
    double preampGain = 0;
    uint64_t surroundMode = 0;
    bool bluetoothSyncFix = false;
    int32_t maxChannels = 0;
    // Empty until set, which tells a setting the player left alone from one it set to zero; the
    // other optional settings below do the same with false.
    std::optional<float> silenceTolerance;
    bool enable5_1Output = false;
    std::optional<bool> stereoAs5_1;
    // Starts at -1 so that a profile set to 0 can be told from one not set.
    int64_t deviceProfile = -1;
    int64_t systemAudioProfile = -1;
    bool usesSystemVolumeFactor = false;
    std::optional<double> systemVolumeFactor;
    std::optional<bool> distortionControl;
    bool outputDeviceRate = false;
    std::optional<bool> interruptionCallback;
    bool softRendering = false;
    FlagCallback onSilence;
    ErrorCallback onError;
    Callback onInterruption;
    Callback onTermination;
    BuffersCallback onPlayed;
    Callback onSourceChange;
    Callback onNonSilent;
};

// Makes FakeEngines and keeps every one it made; preparations end at once with `status` unless it is empty.
struct FakeEngineFactory {
    // Read when an engine is made, so a change reaches engines made afterwards and not those
    // already in the list.
    std::optional<int32_t> status = 0;
    // While true the player gets a null engine and nothing is added to made, so last() still names
    // the earlier engine.
    bool refuse = false;
    // Shared ownership keeps an engine readable after the player has let go of it, for instance to
    // check its stops.
    std::vector<std::shared_ptr<FakeEngine>> made;

    // The returned function holds a pointer to this factory, so the factory must stay in place and
    // outlive whoever keeps the function. The fourth argument is ignored.
    OVPlaythroughEngineFactory factory() {
        return [this](hal::ObjectID capture, hal::ObjectID output, bool tap,
                      bool) -> std::shared_ptr<OVPlaythroughEngine> {
            if (refuse) {
                return nullptr;
            }
            auto engine = std::make_shared<FakeEngine>(capture, output, tap);
            engine->autoStatus = status;
            made.push_back(engine);
            return engine;
        };
    }
    // Needs at least one engine made; on an empty list the result is undefined.
    FakeEngine& last() { return *made.back(); }
};

// Writes most calls by name into a single list, so a test can check their order relative to each
// other.
class RecordingDirector : public OVSystemPlayerDirector {
public:
    void postDeviceProfileChange() override { calls.push_back("postDeviceProfileChange"); }
    void applyPreampGain() override { calls.push_back("applyPreampGain"); }
    void stopDeviceMonitoring() override { calls.push_back("stopDeviceMonitoring"); }
    void startDeviceMonitoring() override { calls.push_back("startDeviceMonitoring"); }
    // The device is not kept, only the fact that a check was asked for.
    void scheduleNonSwitchableDeviceCheck(hal::ObjectID) override {
        calls.push_back("scheduleNonSwitchableDeviceCheck");
    }
    // Goes to a list of its own to keep the device, so its place among the named calls is not
    // recorded.
    void rememberLastActiveDevice(hal::ObjectID device) override { rememberedDevices.push_back(device); }
    void relaunchApp() override { calls.push_back("relaunchApp"); }

    std::vector<std::string> calls;
    std::vector<hal::ObjectID> rememberedDevices;
};

class RecordingHelperLink : public OVOrvoHelperLink {
public:
    void playthroughDidStartForDevice(hal::ObjectID output, hal::ObjectID capture) override {
        // The pair is output first, then capture, the reverse of FakeEngine's constructor.
        starts.push_back({output, capture});
    }
    void playthroughDidEnd() override { ++ends; }

    std::vector<std::pair<hal::ObjectID, hal::ObjectID>> starts;
    int ends = 0;
};

// Counts starts and ends without looking at the pointer, so two starts and one end read as 2 and 1
// whoever made them.
class RecordingSessions : public OVPlaybackSessionTracker {
public:
    void startPlaybackSession(const void*) override { ++starts; }
    void endPlaybackSession(const void*) override { ++ends; }

    int starts = 0;
    int ends = 0;
};

// The silence observers' calls, in order, across every observer made.
class RecordingSilentObserver : public OVSilenceMonitor {
public:
    // The log is shared and must not be null. It outlives the observer, and entries do not say
    // which observer wrote them.
    explicit RecordingSilentObserver(std::shared_ptr<std::vector<std::string>> log) : log_(std::move(log)) {}
    void startMonitor() override { log_->push_back("start"); }
    void pauseMonitor() override { log_->push_back("pause"); }
    void resumeMonitor() override { log_->push_back("resume"); }
    void stopMonitor() override { log_->push_back("stop"); }

private:
    std::shared_ptr<std::vector<std::string>> log_;
};

// An effect model over a given engine effect.
class FakeFilter : public OVAudioFilter {
public:
    FakeFilter(std::string identifier, std::shared_ptr<OrvoEffect> effect)
        : identifier_(std::move(identifier)), effect_(std::move(effect)) {}

    // Settings are ignored: a test changes the filter through its public fields.
    void updateWithSetting(std::optional<OVEffectsSetting>) override {}
    void reloadSettings() override { ++reloads; }
    const std::shared_ptr<OrvoEffect>& effect() const override { return effect_; }
    std::string identifier() const override { return identifier_; }
    bool isSupported() const override { return true; }
    void setSupportedWithState(bool) override {}
    bool isEnabled() const override { return enabled; }
    // Changes the same field a test may set directly; the engine effect is not touched.
    void setEnableWithState(bool state) override { enabled = state; }
    void setGainWithValue(float) override {}
    float gain() const override { return 0; }
    float minimumValue() const override { return 0; }
    float maximumValue() const override { return 1; }

    bool enabled = true;
    int reloads = 0;

private:
    std::string identifier_;
    std::shared_ptr<OrvoEffect> effect_;
};

} // namespace directortest
