#pragma once

#include "engine/units/LTAudioEngine.h"
#include "engine/units/OrvoEffect.h"
#include "platform/audio/units/StreamDescription.h"
#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LTQualityConsultant;

// Keys of an entry of an effect-state batch, for callers that describe the batch in those terms.
inline constexpr const char* kChangedFXKey = "ChangedFX";
inline constexpr const char* kChangedFXStateKey = "ChangedFXState";

// One entry of an effect-state batch: an effect and whether it was switched on.
struct LTEffectStateChange {
    std::shared_ptr<OrvoEffect> changedFX;
    bool changedFXState = false;
};
// A batch of effect-state changes; the chain does not read the keys.
using LTEffectStateBatch = std::map<std::string, LTEffectStateChange>;

// The processing chain under all playback: one source unit, the effects in the order given, and one destination
// unit, all placed in one engine (the audio-unit graph, or the engine object when the owner asks for it). The chain
// loads its units asynchronously, negotiates the stream formats from unit to unit and connects source, effects and
// destination in a line; afterwards it switches effects in and out of the line, reloads, pauses, resumes and tears
// down.
//
// A muted effect is taken out of the line, not bypassed in place; so is an effect that has no node (it could not be
// loaded), and a chain whose source or destination has no node does not prepare. Completions report what happened:
// a preparation, reload or rebuild that failed reports false.
//
// Threads. Everything runs on the main thread. Unit loads may complete elsewhere; the chain moves on on the main
// queue. Chains live in shared pointers.
class LTDefaultAudioSystem : public std::enable_shared_from_this<LTDefaultAudioSystem> {
public:
    using Completion = std::function<void(bool success)>;
    using Effects = std::vector<std::shared_ptr<OrvoEffect>>;
    using UnitCompletion = LTAudioEngine::UnitCompletion;
    using EffectsCompletion = std::function<void(std::optional<fnd::Error> error, au::StreamDescription format)>;

    // How often a rebuilt chain tries to start its engine before it gives up.
    static constexpr int kMaxEngineStartAttempts = 3;

    // Every flag false, every number 0, no units: for subclasses that set up the rest themselves.
    LTDefaultAudioSystem();
    LTDefaultAudioSystem(std::shared_ptr<OrvoEffect> sourceUnit, std::shared_ptr<OrvoEffect> destinationUnit);
    static std::shared_ptr<LTDefaultAudioSystem> initWithSourceUnit(std::shared_ptr<OrvoEffect> sourceUnit,
                                                                    std::shared_ptr<OrvoEffect> destinationUnit);
    virtual ~LTDefaultAudioSystem();
    LTDefaultAudioSystem(const LTDefaultAudioSystem&) = delete;
    LTDefaultAudioSystem& operator=(const LTDefaultAudioSystem&) = delete;

    // Makes the engine useAVAudioEngine asks for, replacing any held.
    void createAudioEngine();

    // ---- Preparation.
    // Builds the chain and calls the completion once: true when it is connected and the engine prepared (not
    // started).
    void prepareSystemWithEffects(Effects effects, Completion completion);
    // Loads the effects and reports the format that leaves the last one in the line.
    void loadEffects(const Effects& effects, const au::StreamDescription& inputFormat,
                     const au::StreamDescription& outputFormat, EffectsCompletion completion);
    void loadUnit(const std::shared_ptr<OrvoEffect>& unit, const au::StreamDescription& inputFormat,
                  const au::StreamDescription& outputFormat, UnitCompletion completion);
    void loadUnit(const std::shared_ptr<OrvoEffect>& unit, UnitCompletion completion);
    au::OSStatus unloadUnit(const std::shared_ptr<OrvoEffect>& unit);
    // Learns missing formats from the destination unit, which it loads for that.
    void validateFormatDescription(UnitCompletion completion);
    static bool hasValidFormat(const au::StreamDescription& format) { return format.channelsPerFrame != 0; }
    void invalidateChannelFormats();
    au::StreamDescription optmizedOutputFormatDescription() const;
    au::OSStatus applyInputOutputFormats();
    au::OSStatus connectAudioSystem();

    // ---- Connection queries.
    // Whether the effect belongs in the line: it is not switched off.
    bool shouldConnectOnGraph(const OrvoEffect& effect) const;
    bool shouldMuteOnConnectionGraph(const OrvoEffect& effect) const;
    // A muted effect is never kept in the line.
    bool shouldConnectMutedEffect() const { return false; }
    bool canAvoidEngineRestartOnReload() const;
    bool requiresOptmizationForMutedFXConnectionState() const { return !canAvoidEngineRestartOnReload(); }
    uint64_t audioContentSourceType() const;
    void enterDispatchGroup() { group_.enter(); }
    void exitDispatchGroup() { group_.leave(); }

    // ---- Switching effects.
    void muteEffect(const std::shared_ptr<OrvoEffect>& effect);
    void unmuteEffect(const std::shared_ptr<OrvoEffect>& effect);
    void muteAllEffects();
    void unmuteAllEffects();
    // Applies a batch of switches at once; the completion tells whether they took effect.
    void updateEffectStates(const LTEffectStateBatch& batch, Completion completion);
    void setConnectMutedEffect(bool value);

    // ---- Reloads. Completions may be empty except for reloadSystemWithNewOutputDevice.
    void reloadSystemWithCompletion(Completion completion = {});
    void reloadSystemWithoutFormatChangeWithCompletion(Completion completion = {});
    void reloadSystemWithNewOutputDevice(Completion completion);
    void updateSurroundMode(uint64_t mode, Completion completion = {});

    // ---- Settings handed to the units.
    void setEnableDynamicGainHandling(bool value);
    void setSoftRendering(bool value);
    void setTestConfifForEffects(const fnd::Value& configuration);

    // ---- Pause and resume of the chain (disconnects and reconnects).
    au::OSStatus pauseSystem();
    au::OSStatus pauseSystemWithEngineRestart(bool engineRestart);
    au::OSStatus resumeSystem();
    au::OSStatus resumeSystemWithFormatReload(bool reload);
    au::OSStatus resumeSystemWithFormatReload(bool reload, bool engineRestart);
    au::OSStatus resumeSystemPlay();
    // Whether the engine was running when the chain was last paused, not its live state.
    bool isRunning() const { return wasPlaying_; }

    // ---- Pause and resume of playback only (the connections stay).
    au::OSStatus pausePlayback();
    au::OSStatus resumePlayback();
    void restartPlayback();

    // Tears the chain down in reverse order: destination, effects from last to first, source; then the engine.
    void destroySystem();

    // ---- Properties.
    const std::shared_ptr<LTQualityConsultant>& qualityConsultant();
    bool useAVAudioEngine() const { return useAVAudioEngine_; }
    void setUseAVAudioEngine(bool value) { useAVAudioEngine_ = value; }
    bool enableDynamicGainHandling() const { return enableDynamicGainHandling_; }
    bool softRendering() const { return softRendering_; }
    bool connectMutedEffect() const { return connectMutedEffect_; }
    bool enableOutputDeviceFormatBasedOptimization() const { return enableOutputDeviceFormatBasedOptimization_; }
    void setEnableOutputDeviceFormatBasedOptimization(bool value) {
        enableOutputDeviceFormatBasedOptimization_ = value;
    }
    bool wasPlaying() const { return wasPlaying_; }
    void setWasPlaying(bool value) { wasPlaying_ = value; }
    bool isPaused() const { return isPaused_; }
    void setIsPaused(bool value) { isPaused_ = value; }
    bool isPreparationInProgress() const { return isPreparationInProgress_; }
    void setIsPreparationInProgress(bool value) { isPreparationInProgress_ = value; }
    bool isAppleUnitStateChanged() const { return isAppleUnitStateChanged_; }
    void setIsAppleUnitStateChanged(bool value) { isAppleUnitStateChanged_ = value; }
    int32_t outputDeviceChannelCount() const { return outputDeviceChannelCount_; }
    void setOutputDeviceChannelCount(int32_t count) { outputDeviceChannelCount_ = count; }
    const std::shared_ptr<LTAudioEngine>& audioEngine() const { return audioEngine_; }
    void setAudioEngine(std::shared_ptr<LTAudioEngine> engine) { audioEngine_ = std::move(engine); }
    uint64_t surroundMode() const { return surroundMode_; }
    void setSurroundMode(uint64_t mode) { surroundMode_ = mode; }
    const fnd::DispatchGroup& group() const { return group_; }
    // The mute state of each effect at the last connection pass, by position; empty before the first.
    const std::vector<bool>& muteStates() const { return muteStates_; }
    const std::shared_ptr<OrvoEffect>& sourceUnit() const { return sourceUnit_; }
    void setSourceUnit(std::shared_ptr<OrvoEffect> unit) { sourceUnit_ = std::move(unit); }
    const std::shared_ptr<OrvoEffect>& destinationUnit() const { return destinationUnit_; }
    void setDestinationUnit(std::shared_ptr<OrvoEffect> unit) { destinationUnit_ = std::move(unit); }
    const Effects& effectUnits() const { return effectUnits_; }
    // Seconds the line delays the sound from source to destination: what its units report, effects left out of the
    // line adding nothing. 0 without a source or destination.
    double latencySeconds() const;
    void setEffectUnits(Effects effects) { effectUnits_ = std::move(effects); }
    const au::StreamDescription& inputFormatDescription() const { return inputFormatDescription_; }
    void setInputFormatDescription(const au::StreamDescription& format) { inputFormatDescription_ = format; }
    const au::StreamDescription& outputFormatDescription() const { return outputFormatDescription_; }
    void setOutputFormatDescription(const au::StreamDescription& format) { outputFormatDescription_ = format; }

private:
    // Runs `step` now when on the main thread, else on the main queue.
    static void onMain(std::function<void()> step);
    // The steps of a preparation after the formats are known, each started by the one before.
    // `pass` is the preparation pass a step belongs to: once the system is destroyed, steps of earlier passes report
    // failure and leave it alone.
    void prepareSource(Completion completion, uint64_t pass);
    void prepareDestination(const au::StreamDescription& format, Completion completion, uint64_t pass);
    void finishPreparation(bool success, const Completion& completion);
    // True (and the completion told of the failure) when `pass` is no longer the current one.
    bool abandoned(uint64_t pass, const Completion& completion);
    void reload(bool formatReload, Completion completion);
    // Destroys and prepares the chain again with the same effects, then starts the engine.
    void rebuild(Completion completion);
    void startRebuiltEngine(Completion completion, int attempt);

    std::shared_ptr<LTQualityConsultant> qualityConsultant_;
    bool useAVAudioEngine_ = false;
    bool enableDynamicGainHandling_ = false;
    bool softRendering_ = false;
    bool connectMutedEffect_ = false;
    bool enableOutputDeviceFormatBasedOptimization_ = false;
    bool wasPlaying_ = false;
    bool isPaused_ = false;
    bool isPreparationInProgress_ = false;
    bool isAppleUnitStateChanged_ = false;
    int32_t outputDeviceChannelCount_ = 0;
    std::shared_ptr<LTAudioEngine> audioEngine_;
    // Moves on with every destruction; read by engine completions on other threads.
    std::atomic<uint64_t> preparationPass_{0};
    uint64_t surroundMode_ = 0;
    fnd::DispatchGroup group_;
    std::vector<bool> muteStates_;
    std::shared_ptr<OrvoEffect> sourceUnit_;
    std::shared_ptr<OrvoEffect> destinationUnit_;
    Effects effectUnits_;
    au::StreamDescription inputFormatDescription_;
    au::StreamDescription outputFormatDescription_;
};
