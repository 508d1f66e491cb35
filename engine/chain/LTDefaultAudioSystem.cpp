/*
 * Builds a playback line of one source unit, an ordered list of effects and one destination unit
 * on an audio engine, and keeps it connected as effects, formats and devices change. Preparation
 * is a chain of asynchronous steps: formats are settled, source, effects and destination are
 * loaded in that order, then the line is connected. Later changes pause the line, which takes its
 * connections off, and resume it, which restores formats and connections; if that fails, the
 * engine is rebuilt. A pass counter raised on destruction tells late callbacks that their
 * preparation is over. Loading needs the chain to be owned by a shared_ptr already.
 */
#include "engine/chain/LTDefaultAudioSystem.h"

#include "engine/chain/LTDestinationUnit.h"
#include "engine/chain/LTSourceUnit.h"
#include "engine/units/EngineLog.h"
#include "engine/units/LTAVAudioEngine.h"
#include "engine/units/LTAudioGraphEngine.h"
#include "engine/units/LTQualityConsultant.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <algorithm>

namespace {

// Chain-level failures that no unit reported as a status of its own.
constexpr au::OSStatus kUnitWithoutNode = au::kErrFailedInitialization;
// Reported when the destination loads without an error but still names no usable format, so
// neither end of the chain has one to start from.
constexpr au::OSStatus kFormatUnknown = au::kErrFormatNotSupported;

// The parameter widens a status to long, so the format string has to hold exactly one conversion,
// and it must be %ld.
void logError(const char* format, long value) {
    fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent, format, value);
}

} // namespace

LTDefaultAudioSystem::LTDefaultAudioSystem() = default;

LTDefaultAudioSystem::LTDefaultAudioSystem(std::shared_ptr<OrvoEffect> sourceUnit,
                                           std::shared_ptr<OrvoEffect> destinationUnit)
    : enableDynamicGainHandling_(true), enableOutputDeviceFormatBasedOptimization_(true),
      sourceUnit_(std::move(sourceUnit)), destinationUnit_(std::move(destinationUnit)) {}

// Hands the chain out in a shared_ptr because the loading steps call shared_from_this, which
// throws on an object without a shared owner.
std::shared_ptr<LTDefaultAudioSystem>
LTDefaultAudioSystem::initWithSourceUnit(std::shared_ptr<OrvoEffect> sourceUnit,
                                         std::shared_ptr<OrvoEffect> destinationUnit) {
    return std::make_shared<LTDefaultAudioSystem>(std::move(sourceUnit), std::move(destinationUnit));
}

LTDefaultAudioSystem::~LTDefaultAudioSystem() {
    // The engine goes with the chain, and the platform units of the graph with it: the chain's units, which their
    // owners keep, must let go of them first.
    if (audioEngine_) {
        // There is no shared owner left at this point, so shared_from_this would throw. Nothing
        // destroySystem calls may therefore capture the chain or start an asynchronous load.
        destroySystem();
    }
    effectUnits_.clear();
}

// Created on first use and then shared by all units of the chain. destroySystem resets the object
// instead of replacing it, so units that outlive an engine keep pointing at the same consultant.
const std::shared_ptr<LTQualityConsultant>& LTDefaultAudioSystem::qualityConsultant() {
    if (!qualityConsultant_) {
        qualityConsultant_ = std::make_shared<LTQualityConsultant>();
    }
    return qualityConsultant_;
}

// The flag is read when an engine is made, and preparation makes one only if none exists. A
// changed flag thus picks the other engine after the next destroySystem, not on a plain reload.
void LTDefaultAudioSystem::createAudioEngine() {
    if (useAVAudioEngine_) {
        audioEngine_ = LTAVAudioEngine::initDefaultEngine(useAVAudioEngine_);
    } else {
        audioEngine_ = LTAudioGraphEngine::initDefaultEngine(useAVAudioEngine_);
    }
}

// On the main thread the step runs inside this call, so a completion can fire before the function
// that began the work has returned. From other threads it is queued and runs later.
void LTDefaultAudioSystem::onMain(std::function<void()> step) {
    if (fnd::DispatchQueue::isMainThread()) {
        step();
    } else {
        fnd::DispatchQueue::main()->async(std::move(step));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Preparation

void LTDefaultAudioSystem::finishPreparation(bool success, const Completion& completion) {
    // Cleared before the completion runs, because reload refuses to work while a preparation is in
    // progress and the completion may well ask for one.
    isPreparationInProgress_ = false;
    if (success) {
        // Block-based units (the 3D mixer's convolution, the pitch stretcher, the output ceiling) delay the sound;
        // the log keeps the line's total so a reported lag can be told from a device's.
        fnd::Log::writef(fnd::LogLevel::Info, kEngineLogComponent, "chain latency %.2f ms", latencySeconds() * 1000);
    }
    completion(success);
}

// Gives 0 while either end is missing, since the sum takes both ends by reference.
double LTDefaultAudioSystem::latencySeconds() const {
    if (!sourceUnit_ || !destinationUnit_) {
        return 0;
    }
    return OrvoEffect::lineLatencySeconds(*sourceUnit_, effectUnits_, *destinationUnit_);
}

// On true the completion has already been answered with false, so the caller must just return.
// isPreparationInProgress_ is left alone because it may belong to a newer preparation: a step
// begun in pass 4 that wakes in pass 5 must not mark the work of pass 5 as finished.
bool LTDefaultAudioSystem::abandoned(uint64_t pass, const Completion& completion) {
    if (pass == preparationPass_.load()) {
        return false;
    }
    completion(false);
    return true;
}

// Runs the whole preparation and leaves the engine prepared but not started. The completion is
// called unchecked, so it must not be empty. With wasPlaying_ cleared, a plain reload straight
// afterwards will not start the engine by itself.
void LTDefaultAudioSystem::prepareSystemWithEffects(Effects effects, Completion completion) {
    wasPlaying_ = false;
    isPaused_ = false;
    isPreparationInProgress_ = true;
    if (!audioEngine_) {
        createAudioEngine();
    }
    effectUnits_ = std::move(effects);
    if (!audioEngine_ || !sourceUnit_ || !destinationUnit_) {
        finishPreparation(false, completion);
        return;
    }
    auto self = shared_from_this();
    // Read once, before the first step that may wait, and handed down to each later step. Reading
    // it afresh further on would make a stale preparation look current.
    const uint64_t pass = preparationPass_.load();
    validateFormatDescription([self, completion, pass](std::optional<fnd::Error> error) {
        onMain([self, completion, pass, error] {
            if (self->abandoned(pass, completion)) {
                return;
            }
            if (error) {
                self->finishPreparation(false, completion);
            } else {
                self->prepareSource(completion, pass);
            }
        });
    });
}

// The source is given the chain's input format on one side and the optimised output format on the
// other, so a change of channel count between the two falls to it and not to the effects.
void LTDefaultAudioSystem::prepareSource(Completion completion, uint64_t pass) {
    const au::StreamDescription in = inputFormatDescription_;
    const au::StreamDescription out = optmizedOutputFormatDescription();
    auto self = shared_from_this();
    loadUnit(sourceUnit_, in, out, [self, completion, in, pass](std::optional<fnd::Error> error) {
        onMain([self, completion, in, pass, error] {
            if (self->abandoned(pass, completion)) {
                return;
            }
            // A load without an error is not enough, as a unit can come back without a node and
            // the line cannot be connected through it. The log shows the load error if there is
            // one, otherwise kUnitWithoutNode.
            if (error || !self->sourceUnit_->hasAudioNode()) {
                logError("Orvo Error: AudioSystem: sourceUnit could not be loaded: %ld",
                         error ? long(error->code()) : long(kUnitWithoutNode));
                self->finishPreparation(false, completion);
                return;
            }
            if (auto* source = dynamic_cast<LTSourceUnit*>(self->sourceUnit_.get())) {
                // Both the device and the input must have more than two channels: 6-channel input
                // on a 6-channel device turns this on, the same input on a stereo device does not.
                source->setCacheFadeSurroundData(self->outputDeviceChannelCount_ >= 3 && in.channelsPerFrame > 2);
            }
            // Asked of the loaded source instead of reusing the requested format, so the effects
            // start from what the source says it delivers.
            const au::StreamDescription format = self->sourceUnit_->supportedOutputFormat();
            self->loadEffects(self->effectUnits_, format, format,
                              [self, completion, pass](std::optional<fnd::Error> error, au::StreamDescription format) {
                                  // No onMain is needed: loadEffects answers either within this
                                  // main-thread step, for an empty list, or through the main
                                  // queue. The pass can still have moved on while the effects were
                                  // loading.
                                  if (self->abandoned(pass, completion)) {
                                      return;
                                  }
                                  if (error) {
                                      self->finishPreparation(false, completion);
                                  } else {
                                      self->prepareDestination(format, completion, pass);
                                  }
                              });
        });
    });
}

// The last loading step. The destination gets the same format on both sides, namely the one that
// left the last connected effect. The engine is prepared after the connections are made, and
// starting it is left to the caller.
void LTDefaultAudioSystem::prepareDestination(const au::StreamDescription& format, Completion completion,
                                              uint64_t pass) {
    auto self = shared_from_this();
    loadUnit(destinationUnit_, format, format, [self, completion, pass](std::optional<fnd::Error> error) {
        onMain([self, completion, pass, error] {
            if (self->abandoned(pass, completion)) {
                return;
            }
            if (error || !self->destinationUnit_->hasAudioNode()) {
                logError("Orvo Error: AudioSystem: destinationunit could not be loaded: %ld",
                         error ? long(error->code()) : long(kUnitWithoutNode));
                self->finishPreparation(false, completion);
                return;
            }
            const au::OSStatus status = self->connectAudioSystem();
            if (status != au::kNoErr) {
                logError("Orvo Error: AudioSystem: sourceUnit/destinationunit: connect %ld", status);
                self->finishPreparation(false, completion);
                return;
            }
            self->audioEngine_->prepare();
            self->finishPreparation(true, completion);
        });
    });
}

// Starts all effect loads without waiting between them and completes once each has answered. Both
// paths complete without an error, so one bad effect does not fail the preparation.
void LTDefaultAudioSystem::loadEffects(const Effects& effects, const au::StreamDescription& inputFormat,
                                       const au::StreamDescription& outputFormat, EffectsCompletion completion) {
    if (effects.empty()) {
        completion(std::nullopt, inputFormat);
        return;
    }
    // A fresh group per call keeps late answers from an earlier load out of this count.
    group_ = fnd::DispatchGroup();
    fnd::DispatchGroup group = group_;
    au::StreamDescription in = inputFormat;
    au::StreamDescription out = outputFormat;
    for (const auto& effect : effects) {
        // Entered before the load starts, because loadUnit can complete within the call, for
        // instance when there is no engine, and a leave must never come before its enter.
        group.enter();
        // An effect that fails to load stays without a node; the connection pass leaves it out of the line.
        loadUnit(effect, in, out, [group](std::optional<fnd::Error>) mutable { group.leave(); });
        // Effects that stay off the line are loaded too, since a later reload connects units but
        // does not load them. They do not pass their format on: if A joins and B is skipped, B is
        // set up with A's output format, and the destination also gets A's.
        if (shouldConnectOnGraph(*effect)) {
            in = out = effect->supportedOutputFormat();
        }
    }
    // Moved on, not copied: the completion holds the chain, whose last owner must not be the notifying thread.
    group.notify(fnd::DispatchQueue::global(), [completion, in]() mutable {
        fnd::DispatchQueue::main()->async([completion = std::move(completion), in] { completion(std::nullopt, in); });
    });
}

// The formats are stored on the unit before the engine is asked to load it, so they are in place
// when the load begins.
void LTDefaultAudioSystem::loadUnit(const std::shared_ptr<OrvoEffect>& unit, const au::StreamDescription& inputFormat,
                                    const au::StreamDescription& outputFormat, UnitCompletion completion) {
    unit->setInputFormat(inputFormat);
    unit->setOutputFormat(outputFormat);
    loadUnit(unit, std::move(completion));
}

// Every load of the chain passes through here, so this is where a unit is tied to the source and
// the quality consultant. The completion can run within the call, and the engine's callback may
// arrive on another thread; callers that need the main thread switch by themselves.
void LTDefaultAudioSystem::loadUnit(const std::shared_ptr<OrvoEffect>& unit, UnitCompletion completion) {
    if (!audioEngine_) {
        completion(fnd::Error(kLTAudioSystemErrorDomain, au::kErrUninitialized));
        return;
    }
    auto self = shared_from_this();
    // Held weakly so that this callback does not keep a dropped unit alive. If the unit is gone,
    // the ties are skipped but the completion still runs, which the effects' group relies on.
    std::weak_ptr<OrvoEffect> weak = unit;
    const uint64_t pass = preparationPass_.load();
    audioEngine_->loadUnit(unit, [self, weak, completion, pass](std::optional<fnd::Error> error) {
        // A unit that finishes loading after the system was destroyed joins nothing.
        if (pass != self->preparationPass_.load()) {
            // Reported as an error even if the engine loaded the unit, so that no caller goes on
            // to connect it to a line that has been torn down.
            completion(fnd::Error(kLTAudioSystemErrorDomain, au::kErrUninitialized));
            return;
        }
        if (auto loaded = weak.lock()) {
            auto source = std::dynamic_pointer_cast<LTSourceUnit>(self->sourceUnit_);
            // True just when the loaded unit is the destination kind and the source is an
            // LTSourceUnit. The link needs no loaded source, so it is also made when the
            // destination is loaded first to learn the format.
            if (auto destination = std::dynamic_pointer_cast<LTDestinationUnit>(loaded); source && destination) {
                destination->setSourceUnit(source);
            }
            // Done whether or not the load reported an error. unloadUnit is the counterpart that
            // takes the unit out again.
            self->qualityConsultant()->addAudioUnitForQualityConsultion(loaded);
            loaded->setQualityConsultant(self->qualityConsultant());
        }
        completion(std::move(error));
    });
}

// Uses the engine without a check, so the caller must know that there is one.
au::OSStatus LTDefaultAudioSystem::unloadUnit(const std::shared_ptr<OrvoEffect>& unit) {
    qualityConsultant()->removeAudioUnitFromQualityConsultation(*unit);
    return audioEngine_->unloadUnit(*unit);
}

// Makes sure both ends have a format before anything is loaded for the line. If both are valid
// already it completes within the call; otherwise the answer comes after a load of the
// destination.
void LTDefaultAudioSystem::validateFormatDescription(UnitCompletion completion) {
    if (hasValidFormat(inputFormatDescription_) && hasValidFormat(outputFormatDescription_)) {
        completion(std::nullopt);
        return;
    }
    // The destination is loaded to learn the device's format; it is loaded again with the chain's formats later.
    auto self = shared_from_this();
    loadUnit(destinationUnit_, [self, completion](std::optional<fnd::Error> error) {
        onMain([self, completion, error]() mutable {
            if (!error && !self->destinationUnit_->hasAudioNode()) {
                logError("Orvo Error: AudioSystem: destinationunit has no node: %ld", kUnitWithoutNode);
                error = fnd::Error(kLTAudioSystemErrorDomain, kUnitWithoutNode);
            }
            const au::StreamDescription format = self->destinationUnit_->supportedOutputFormat();
            // Each description is filled on its own, so a valid input format set from outside
            // survives when the output format alone is missing.
            if (!hasValidFormat(self->inputFormatDescription_)) {
                self->inputFormatDescription_ = format;
            }
            if (!hasValidFormat(self->outputFormatDescription_)) {
                self->outputFormatDescription_ = format;
            }
            // Checked after the earlier errors so that the first cause is the one reported, not
            // the missing format that follows from it.
            if (!error && !hasValidFormat(format)) {
                logError("Orvo Error: AudioSystem: no format to run at: %ld", kFormatUnknown);
                error = fnd::Error(kLTAudioSystemErrorDomain, kFormatUnknown);
            }
            completion(std::move(error));
        });
    });
}

void LTDefaultAudioSystem::invalidateChannelFormats() {
    inputFormatDescription_ = {};
    outputFormatDescription_ = {};
}

au::StreamDescription LTDefaultAudioSystem::optmizedOutputFormatDescription() const {
    au::StreamDescription format = outputFormatDescription_;
    if (!enableOutputDeviceFormatBasedOptimization_) {
        return format;
    }
    if (outputDeviceChannelCount_ > 2) {
        if (format.channelsPerFrame < 3) {
            return format;
        }
        // Skipped effects have no say here, so muting the one effect that asks for the reduction
        // brings the full channel count back at the next format reload.
        const bool lowers = std::any_of(effectUnits_.begin(), effectUnits_.end(), [](const auto& effect) {
            return effect->shouldEnableOutputFormatOptimizationFor5_1() && !effect->shouldSkipUnit();
        });
        if (lowers) {
            format.channelsPerFrame = 2;
        }
        return format;
    }
    const bool surround = std::any_of(effectUnits_.begin(), effectUnits_.end(), [](const auto& effect) {
        return effect->supports3D() && !effect->shouldSkipUnit();
    });
    if (!(surround && surroundMode_ != 0)) {
        format.channelsPerFrame = 2;
    }
    return format;
}

// Walks the line as loadEffects does, but on units that are already loaded. Formats are stored on
// all units even after a failure, while applying them to nodes stops at the first one. That first
// failure is returned, and reload answers it with a rebuild.
au::OSStatus LTDefaultAudioSystem::applyInputOutputFormats() {
    au::StreamDescription in = inputFormatDescription_;
    au::StreamDescription out = optmizedOutputFormatDescription();
    sourceUnit_->setInputFormat(in);
    sourceUnit_->setOutputFormat(out);
    au::OSStatus failure = sourceUnit_->applyInputFormat(in);
    if (failure == au::kNoErr) {
        failure = sourceUnit_->applyOutputFormat(out);
    }
    in = out = sourceUnit_->supportedOutputFormat();
    for (const auto& effect : effectUnits_) {
        effect->setInputFormat(in);
        effect->setOutputFormat(out);
        // An effect without a node has nothing to apply formats to; it stays out of the line.
        if (failure == au::kNoErr && effect->hasAudioNode()) {
            failure = effect->applyInputFormat(in);
            if (failure == au::kNoErr) {
                failure = effect->applyOutputFormat(out);
            }
        }
        // Must use the same test as loading and connecting. If the walks disagreed, a unit would
        // be set up for a format its real neighbour does not deliver.
        if (shouldConnectOnGraph(*effect)) {
            in = out = effect->supportedOutputFormat();
        }
    }
    destinationUnit_->setInputFormat(in);
    destinationUnit_->setOutputFormat(out);
    if (failure != au::kNoErr) {
        return failure;
    }
    au::OSStatus status = destinationUnit_->applyInputFormat(in);
    if (status == au::kNoErr) {
        status = destinationUnit_->applyOutputFormat(out);
    }
    return status;
}

// Joins source, connected effects and destination in order, then passes on the settings that
// depend on which effects ended up on the line. The formats must have been applied before. A null
// upstream unit marks the source as the head.
au::OSStatus LTDefaultAudioSystem::connectAudioSystem() {
    const auto& consultant = qualityConsultant();
    sourceUnit_->setQualityConsultant(consultant);
    destinationUnit_->setQualityConsultant(consultant);
    au::OSStatus status = audioEngine_->connectUnit(nullptr, *sourceUnit_);
    if (status != au::kNoErr) {
        return status;
    }
    const size_t count = effectUnits_.size();
    // Mute states can be compared only with a previous connection of the same number of effects.
    // If {false, true} was kept and {false, false} is found now, both ends fade; a first
    // connection of a list of effects has nothing to compare with and does not.
    const bool compare = muteStates_.size() == count;
    std::vector<bool> states(count, false);
    // Follows the last unit placed, so the next effect, and finally the destination, connects past
    // whatever was left out.
    OrvoEffect* previous = sourceUnit_.get();
    int64_t mode = 0;
    size_t skipped = 0;
    bool changed = false;
    for (size_t i = 0; i < count; ++i) {
        OrvoEffect& effect = *effectUnits_[i];
        const bool mute = effect.isMute();
        if (!changed && compare && muteStates_[i] != mute) {
            changed = true;
        }
        states[i] = mute;
        if (!shouldConnectOnGraph(effect)) {
            ++skipped;
            continue;
        }
        if (!effect.hasAudioNode()) {
            // Placing it would break the line at this effect: the signal goes round it instead.
            logError("Orvo Error: AudioSystem: effect without node left out of the line: %ld", long(i));
            ++skipped;
            continue;
        }
        // One 3D effect on the line is enough to switch the mode for all. A muted one counts as
        // well if muted effects are kept connected.
        if (effect.supports3D()) {
            mode = 1;
        }
        status = audioEngine_->connectUnit(previous, effect);
        if (status != au::kNoErr) {
            logError("Orvo Error: AudioSystem: Connect error for effect: %ld", status);
        }
        previous = &effect;
    }
    muteStates_ = std::move(states);
    // Matters when no effect was placed: this is then the source, which the loop over the effects
    // does not reach.
    previous->setRenderingMode(mode);
    for (const auto& effect : effectUnits_) {
        effect->setRenderingMode(mode);
    }
    if (changed) {
        sourceUnit_->startFading();
        destinationUnit_->startFading();
    }
    destinationUnit_->setRenderingMode(mode);
    consultant->setRenderingMode(mode);
    // True when no effect takes part in the line, which includes an empty list, as 0 equals 0.
    sourceUnit_->setMute(skipped == count);
    if (auto* source = dynamic_cast<LTSourceUnit*>(sourceUnit_.get())) {
        source->setEnableDynamicGainReduction(enableDynamicGainHandling_);
    }
    status = audioEngine_->connectUnit(previous, *destinationUnit_);
    if (status != au::kNoErr) {
        return status;
    }
    if (canAvoidEngineRestartOnReload()) {
        audioEngine_->updateEngine();
    }
    // Left to the end, when formats, connections and rendering mode are settled for all units.
    sourceUnit_->applyInitialValues();
    for (const auto& effect : effectUnits_) {
        effect->applyInitialValues();
    }
    destinationUnit_->applyInitialValues();
    return au::kNoErr;
}

// ---------------------------------------------------------------------------------------------------------------
// Connection queries

bool LTDefaultAudioSystem::shouldConnectOnGraph(const OrvoEffect& effect) const {
    // Decides whether an effect takes part in the line. A skipped effect still does when muted
    // effects are kept connected, so it can be switched without changing the connections.
    return !effect.shouldSkipUnit() || shouldConnectMutedEffect();
}

bool LTDefaultAudioSystem::shouldMuteOnConnectionGraph(const OrvoEffect& effect) const {
    return effect.shouldSkipUnit() && !effect.supports3D();
}

bool LTDefaultAudioSystem::canAvoidEngineRestartOnReload() const {
    // Holds for the graph engine, as long as the last effect switched by muteEffect or
    // unmuteEffect was not an audio unit without a node. connectAudioSystem then follows its
    // connections with an engine update.
    return !useAVAudioEngine_ && !isAppleUnitStateChanged_;
}

uint64_t LTDefaultAudioSystem::audioContentSourceType() const {
    if (!sourceUnit_) {
        return 0;
    }
    // Takes in what the render thread detected since the last question.
    (void)sourceUnit_->getAudioSourceInfo();
    const uint64_t mode = sourceUnit_->getAudioSourceMode();
    // Modes 1 to 3 pass through and anything else, such as 4, is reported as 0, the same answer as
    // for a missing source.
    return mode >= 1 && mode <= 3 ? mode : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Switching effects

void LTDefaultAudioSystem::muteEffect(const std::shared_ptr<OrvoEffect>& effect) {
    // Set before the reload because connectAudioSystem reads it while reconnecting.
    isAppleUnitStateChanged_ = effect->isAudioUnitWithoutNode();
    effect->setMute(true);
    reloadSystemWithCompletion();
}

void LTDefaultAudioSystem::unmuteEffect(const std::shared_ptr<OrvoEffect>& effect) {
    isAppleUnitStateChanged_ = effect->isAudioUnitWithoutNode();
    effect->setMute(false);
    reloadSystemWithCompletion();
}

void LTDefaultAudioSystem::muteAllEffects() {
    for (const auto& effect : effectUnits_) {
        effect->setMute(true);
    }
    // One reload after all flags are set, so the sound is interrupted once and not once per
    // effect. If the reload is refused during a preparation, the flags remain, and the connection
    // at its end reads them.
    reloadSystemWithCompletion();
}

void LTDefaultAudioSystem::unmuteAllEffects() {
    for (const auto& effect : effectUnits_) {
        effect->setMute(false);
    }
    reloadSystemWithCompletion();
}

// Switches effects in one of two ways. If no effect in the batch is always connected, the line is
// reloaded using mute flags the caller has already set. Otherwise the flags are set here and
// applied to the running units, unless a 3D effect is among them. The completion must be callable,
// as the in-place path calls it unchecked.
void LTDefaultAudioSystem::updateEffectStates(const LTEffectStateBatch& batch, Completion completion) {
    const bool inPlace = std::any_of(batch.begin(), batch.end(), [](const auto& entry) {
        return entry.second.changedFX && entry.second.changedFX->shouldConnectAlways();
    });
    if (!inPlace) {
        // The effects' own mute flags, set by the caller, decide what is connected.
        reloadSystemWithCompletion(std::move(completion));
        return;
    }
    bool needsReload = false;
    Effects switched;
    for (const auto& [key, change] : batch) {
        if (!change.changedFX) {
            continue;
        }
        change.changedFX->setMute(!change.changedFXState);
        // A 3D effect changes the rendering mode, which is worked out while connecting, so it
        // needs the full reload.
        if (change.changedFX->supports3D()) {
            needsReload = true;
        } else {
            switched.push_back(change.changedFX);
        }
    }
    if (needsReload) {
        reloadSystemWithCompletion(std::move(completion));
        return;
    }
    bool applied = true;
    for (const auto& effect : switched) {
        // The call stands on the left of && so that it runs for each effect even after an earlier
        // one has failed.
        applied = effect->applyMuteState() == au::kNoErr && applied;
    }
    completion(applied);
}

void LTDefaultAudioSystem::setConnectMutedEffect(bool value) {
    if (value == connectMutedEffect_) {
        return;
    }
    connectMutedEffect_ = value;
    // With a stopped engine nothing is reloaded now; the new value is picked up the next time the
    // line is connected.
    if (audioEngine_ && audioEngine_->isRunning() && requiresOptmizationForMutedFXConnectionState()) {
        reloadSystemWithCompletion();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Reloads

void LTDefaultAudioSystem::reloadSystemWithCompletion(Completion completion) {
    reload(true, std::move(completion));
}

void LTDefaultAudioSystem::reloadSystemWithoutFormatChangeWithCompletion(Completion completion) {
    reload(false, std::move(completion));
}

// Takes the line apart and puts it together again on the same engine, with or without applying the
// formats anew. It is refused during a preparation, whose connections are not made yet, and
// without an engine. A failure on either half leads to a full rebuild, which then answers the
// completion.
void LTDefaultAudioSystem::reload(bool formatReload, Completion completion) {
    if (isPreparationInProgress_ || !audioEngine_) {
        if (completion) {
            completion(false);
        }
        return;
    }
    au::OSStatus status = pauseSystem();
    if (status == au::kNoErr) {
        status = resumeSystemWithFormatReload(formatReload);
    }
    if (status == au::kNoErr) {
        if (completion) {
            completion(true);
        }
        return;
    }
    logError("Orvo Error: AudioSystem: reloadSystem: %ld", status);
    rebuild(std::move(completion));
}

// Replaces the engine and loads all units again. An effects copy is taken first because
// destroySystem empties the list. A preparation still under way is abandoned by the raised pass.
// Once prepared, the chain goes on to start the engine.
void LTDefaultAudioSystem::rebuild(Completion completion) {
    Effects effects = effectUnits_;
    auto self = shared_from_this();
    destroySystem();
    prepareSystemWithEffects(std::move(effects), [self, completion](bool prepared) {
        if (!prepared) {
            logError("Orvo Error: AudioSystem: rebuild failed: %ld", 0);
            if (completion) {
                completion(false);
            }
            return;
        }
        self->startRebuiltEngine(completion, 1);
    });
}

// Tries to start the engine up to kMaxEngineStartAttempts times in all, as attempts count from 1.
// Each retry goes through the main queue, so other work waiting there gets its turn before the
// next try.
void LTDefaultAudioSystem::startRebuiltEngine(Completion completion, int attempt) {
    const au::OSStatus status = audioEngine_ ? audioEngine_->startEngine() : au::kErrUninitialized;
    if (status == au::kNoErr) {
        wasPlaying_ = true;
        if (completion) {
            completion(true);
        }
        return;
    }
    if (attempt >= kMaxEngineStartAttempts) {
        logError("Orvo Error: AudioSystem: engine did not start after rebuild: %ld", status);
        if (completion) {
            completion(false);
        }
        return;
    }
    auto self = shared_from_this();
    fnd::DispatchQueue::main()->async(
        [self, completion, attempt] { self->startRebuiltEngine(completion, attempt + 1); });
}

void LTDefaultAudioSystem::reloadSystemWithNewOutputDevice(Completion completion) {
    if (isPreparationInProgress_ || !audioEngine_) {
        completion(false);
        return;
    }
    // Both formats are dropped, including an input format set from outside, so that validation
    // asks the destination for the current device's format. The reload that follows has to apply
    // formats, since they may differ from those the units were loaded with.
    invalidateChannelFormats();
    auto self = shared_from_this();
    validateFormatDescription([self, completion](std::optional<fnd::Error> error) {
        onMain([self, completion, error] {
            if (error) {
                completion(false);
                return;
            }
            self->reloadSystemWithCompletion(completion);
        });
    });
}

void LTDefaultAudioSystem::updateSurroundMode(uint64_t mode, Completion completion) {
    if (isPreparationInProgress_) {
        if (completion) {
            completion(false);
        }
        return;
    }
    // Any nonzero mode is stored as 1. The mode decides the channel count in
    // optmizedOutputFormatDescription, so the units are loaded again. During a preparation the
    // request is refused before this point and the old mode stays.
    surroundMode_ = mode != 0 ? 1 : 0;
    rebuild(std::move(completion));
}

// ---------------------------------------------------------------------------------------------------------------
// Settings

void LTDefaultAudioSystem::setEnableDynamicGainHandling(bool value) {
    if (value == enableDynamicGainHandling_) {
        return;
    }
    enableDynamicGainHandling_ = value;
    // Passed to the source at once so that no reload is needed; connectAudioSystem passes the
    // stored value again on each connection.
    if (auto* source = dynamic_cast<LTSourceUnit*>(sourceUnit_.get())) {
        source->setEnableDynamicGainReduction(value);
    }
}

void LTDefaultAudioSystem::setSoftRendering(bool value) {
    if (value == softRendering_) {
        return;
    }
    softRendering_ = value;
    for (const auto& effect : effectUnits_) {
        effect->setSoftRendering(value);
    }
}

void LTDefaultAudioSystem::setTestConfifForEffects(const fnd::Value& configuration) {
    for (const auto& effect : effectUnits_) {
        effect->setTestConfigInfo(configuration);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Pause and resume

au::OSStatus LTDefaultAudioSystem::pauseSystem() {
    return pauseSystemWithEngineRestart(true);
}

au::OSStatus LTDefaultAudioSystem::pauseSystemWithEngineRestart(bool engineRestart) {
    // A second pause must do nothing: it would find the engine stopped, record wasPlaying_ as
    // false, and the following resume would leave the sound off.
    if (isPaused_ || !audioEngine_) {
        return au::kNoErr;
    }
    isPaused_ = true;
    wasPlaying_ = audioEngine_->isRunning();
    sourceUnit_->pause();
    destinationUnit_->pause();
    for (const auto& effect : effectUnits_) {
        effect->pause();
    }
    // Units pause before the engine stops, and connections come off after that. Without the engine
    // restart, they are removed while the engine keeps its state.
    if (engineRestart) {
        audioEngine_->stopEngine();
    }
    // The first failure ends the removal and leaves the remaining connections in place. isPaused_
    // stays set, and reload falls back to a rebuild.
    au::OSStatus status = audioEngine_->removeConnectionforUnit(*sourceUnit_);
    if (status != au::kNoErr) {
        return status;
    }
    for (auto it = effectUnits_.rbegin(); it != effectUnits_.rend(); ++it) {
        status = audioEngine_->removeConnectionforUnit(**it);
        if (status != au::kNoErr) {
            return status;
        }
    }
    return audioEngine_->removeConnectionforUnit(*destinationUnit_);
}

au::OSStatus LTDefaultAudioSystem::resumeSystem() {
    return resumeSystemWithFormatReload(true);
}

au::OSStatus LTDefaultAudioSystem::resumeSystemWithFormatReload(bool reload) {
    return resumeSystemWithFormatReload(reload, true);
}

// The counterpart of pausing: formats if asked for, connections, units, then the engine. Units
// resume only once the line is connected, and the engine starts only if it was running when the
// pause began.
au::OSStatus LTDefaultAudioSystem::resumeSystemWithFormatReload(bool reload, bool engineRestart) {
    if (!audioEngine_) {
        return au::kErrUninitialized;
    }
    au::OSStatus status = reload ? applyInputOutputFormats() : au::kNoErr;
    if (status == au::kNoErr) {
        status = connectAudioSystem();
    }
    if (status == au::kNoErr) {
        sourceUnit_->resume();
        destinationUnit_->resume();
        for (const auto& effect : effectUnits_) {
            effect->resume();
        }
    }
    if (engineRestart) {
        audioEngine_->prepare();
        if (status == au::kNoErr && wasPlaying_) {
            status = audioEngine_->startEngine();
        }
    }
    // Cleared after a failure as well, so that the pause within destroySystem runs again and takes
    // off whatever connections were made.
    isPaused_ = false;
    return status;
}

au::OSStatus LTDefaultAudioSystem::resumeSystemPlay() {
    // Recorded before the start so that a resume of a paused chain starts the engine too.
    wasPlaying_ = true;
    return audioEngine_ ? audioEngine_->startEngine() : au::kErrUninitialized;
}

// Silences the line but keeps its connections and leaves isPaused_ and wasPlaying_ untouched,
// unlike pauseSystem. resumePlayback is the way back and needs neither formats nor connections.
au::OSStatus LTDefaultAudioSystem::pausePlayback() {
    sourceUnit_->pause();
    destinationUnit_->pause();
    for (const auto& effect : effectUnits_) {
        effect->pause();
    }
    return audioEngine_ ? audioEngine_->stopEngine() : au::kErrUninitialized;
}

au::OSStatus LTDefaultAudioSystem::resumePlayback() {
    if (!audioEngine_) {
        return au::kErrUninitialized;
    }
    // A running engine is taken as playing, and the units are not resumed a second time.
    if (audioEngine_->isRunning()) {
        return au::kNoErr;
    }
    restartPlayback();
    audioEngine_->prepare();
    return audioEngine_->startEngine();
}

void LTDefaultAudioSystem::restartPlayback() {
    sourceUnit_->resume();
    destinationUnit_->resume();
    for (const auto& effect : effectUnits_) {
        effect->resume();
    }
}

// Takes the chain down in an order the steps depend on: connections off, engine stopped, units
// unloaded from destination back to source, engine destroyed. Source and destination stay with the
// chain, so it can be prepared again.
void LTDefaultAudioSystem::destroySystem() {
    // Whatever is still on its way from an earlier preparation (a rebuild, say) finds the pass moved on.
    preparationPass_.fetch_add(1);
    // Abandoned steps do not clear this flag themselves. Left set, it would make
    // updateSurroundMode refuse each later request.
    isPreparationInProgress_ = false;
    // The status is ignored because the teardown has to go on either way.
    pauseSystem();
    if (audioEngine_) {
        // Needed although pausing stops the engine, because the pause returns early on a chain
        // that is already paused.
        audioEngine_->stopEngine();
        unloadUnit(destinationUnit_);
        for (auto it = effectUnits_.rbegin(); it != effectUnits_.rend(); ++it) {
            unloadUnit(*it);
        }
        unloadUnit(sourceUnit_);
    }
    qualityConsultant()->reset();
    if (audioEngine_) {
        audioEngine_->destroyEngine();
        audioEngine_.reset();
    }
    // Emptied last, as both the pause and the unloading above walk this list.
    effectUnits_.clear();
}
