/*
 * Wraps one platform audio unit as a link in an effect chain: it loads the node into an engine,
 * applies formats, connects it, and holds its parameters. The main thread owns the parameter list,
 * the timer and the source mode; the render thread sees atomics, the parameter slots and a queue.
 * Render callbacks only count cycles and queue what they detect, and `serviceRenderResults`,
 * driven by a timer, turns that into parameter steps and delegate calls. A node has to be loaded
 * before formats, connections or ramps can take effect, and a ramp's callback is removed before
 * the node is released.
 */
#include "engine/units/OrvoEffect.h"

#include "engine/units/EngineLog.h"
#include "engine/units/LTQualityConsultant.h"
#include "engine/units/OVUnitRenderDelegate.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/ChannelLayout.h"
#include "platform/audio/units/Properties.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char* kSourcePath = "LTAudioSystem/LTAudioSystem/OrvoEffect";
// How often the main thread looks at the ramp's progress while a ramp runs: well inside one render cycle.
constexpr double kRampPacingInterval = 0.005;
// Below this a buffer counts as silent.
constexpr float kSilenceThreshold = 1e-7f;

// The labels of the channel slots, in the order the source detection tests them.
constexpr uint32_t kSlotLabels[] = {au::kChannelLabelLeft,
                                    au::kChannelLabelRight,
                                    au::kChannelLabelLeftSurround,
                                    au::kChannelLabelRightSurround,
                                    au::kChannelLabelCenter,
                                    au::kChannelLabelLFEScreen,
                                    au::kChannelLabelLeftSideSurround,
                                    au::kChannelLabelRightSideSurround};

// Accepts exactly float, double and int, because any_cast matches the stored type without
// converting. Any other type, bool or unsigned included, returns false and leaves `out` as it was.
bool numberValue(const std::any& value, float& out) {
    if (const float* f = std::any_cast<float>(&value)) {
        out = *f;
        return true;
    }
    if (const double* d = std::any_cast<double>(&value)) {
        out = static_cast<float>(*d);
        return true;
    }
    if (const int* i = std::any_cast<int>(&value)) {
        out = static_cast<float>(*i);
        return true;
    }
    return false;
}

// Compares just the first `count` entries; what lies beyond them in the array has no meaning and
// must not make two equal results differ.
bool sameInfo(const LTAudioSourceChannelInfo& a, const LTAudioSourceChannelInfo& b) noexcept {
    if (a.mode != b.mode || a.count != b.count) {
        return false;
    }
    for (uint32_t i = 0; i < a.count; ++i) {
        if (a.activeChannels[i].bufferIndex != b.activeChannels[i].bufferIndex ||
            a.activeChannels[i].channel != b.activeChannels[i].channel) {
            return false;
        }
    }
    return true;
}

} // namespace

OrvoEffect::OrvoEffect() {
    // -1 marks a slot without a channel. Index 0 is a real channel, so a zero start would assign
    // the first buffer to every slot before a layout is set.
    for (auto& index : channelIndices_) {
        index.store(-1, std::memory_order_relaxed);
    }
}

OrvoEffect::OrvoEffect(const au::ComponentDescription& description) : OrvoEffect() {
    componentDescription_ = description;
}

OrvoEffect::OrvoEffect(int64_t unitType) : OrvoEffect() {
    setUnitType(unitType);
}

OrvoEffect::~OrvoEffect() {
    if (rampTimer_) {
        // The run loop was handed the timer too, so dropping the pointer here would not be enough
        // to stop it.
        rampTimer_->invalidate();
    }
    // `rampUnit_` is a bare pointer that keeps nothing alive, so it is used only while the output
    // node still yields that same unit. The callback carries `this`, which is why it is taken off
    // here.
    if (rampNotifyInstalled_ && platformUnit(getOutputAudioUnit()) == rampUnit_) {
        rampUnit_->removeRenderNotify(&OrvoEffect::rampRenderNotify, this);
    }
}

au::AudioUnit* OrvoEffect::platformUnit(const std::shared_ptr<LTAudioEngineNode>& node) {
    // Null covers both a missing node and a node without a unit; callers test the result once.
    return node ? node->audioUnit() : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Formats

bool OrvoEffect::hasValidFormat() const {
    return inputStreamDescription_.channelsPerFrame != 0 && outputStreamDescription_.channelsPerFrame != 0;
}

// Groups the input's channel count: 1 gives 0, 2 gives 1, 3 to 6 give 2, and more than 6 give 3.
// An unset format with 0 channels falls in with stereo.
int OrvoEffect::channelMode() const {
    const uint32_t channels = inputStreamDescription_.channelsPerFrame;
    if (channels == 1) {
        return 0;
    }
    if (channels <= 2) {
        return 1;
    }
    return channels <= 6 ? 2 : 3;
}

// Derives the mode from the count and, above two channels, from the layout. An 8-channel stream
// whose layout names just left and right therefore counts as two channels. Without a layout the
// count alone decides, and then exactly 8 is needed for the eight-channel mode.
uint64_t OrvoEffect::sourceModeOfFormat() const {
    const uint32_t channels = inputStreamDescription_.channelsPerFrame;
    if (channels == 1) {
        return kAudioSourceModeOneChannel;
    }
    if (channels <= 2) {
        return kAudioSourceModeTwoChannels;
    }
    if (!inputChannelLayout_) {
        return channels == 8 ? kAudioSourceModeEightChannels : kAudioSourceModeMultichannel;
    }
    // A label counts only where the stream has the channel it names.
    auto has = [this, channels](ChannelSlot slot) {
        const int32_t index = channelIndex(slot);
        return index >= 0 && static_cast<uint32_t>(index) < channels;
    };
    // The loop starts behind the front pair and ends at the first other slot that is present, so
    // one centre or surround channel is enough to rule out stereo.
    bool onlyFronts = has(kSlotLeft) && has(kSlotRight);
    for (int slot = kSlotLeftRear; slot < kChannelSlots && onlyFronts; ++slot) {
        onlyFronts = !has(static_cast<ChannelSlot>(slot));
    }
    if (onlyFronts) {
        return kAudioSourceModeTwoChannels;
    }
    // The side surrounds tell eight-channel content from the rest: a 5.1 layout lacks them and
    // comes out as multichannel.
    return has(kSlotLeftSideSurround) && has(kSlotRightSideSurround) ? kAudioSourceModeEightChannels
                                                                     : kAudioSourceModeMultichannel;
}

au::OSStatus OrvoEffect::applyFormats() {
    // The output format is not attempted once the input format has failed, so the status returned
    // is that of the first failure.
    au::OSStatus status = applyInputFormat(inputStreamDescription_);
    if (status == au::kNoErr) {
        status = applyOutputFormat(outputStreamDescription_);
    }
    return status;
}

au::OSStatus OrvoEffect::applyInputFormat(const au::StreamDescription& format) {
    au::AudioUnit* unit = platformUnit(audioUnit_);
    if (!unit) {
        printAudioSystemError(au::kErrParam, kSourcePath, __LINE__);
        return au::kErrParam;
    }
    auto consultant = qualityConsultant();
    // Some units take their input format on the global scope; the consultant says so, and without
    // one the input scope is used.
    const au::Scope scope = consultant && consultant->useGlobal() ? au::kScopeGlobal : au::kScopeInput;
    const au::OSStatus status = unit->setStreamFormat(scope, 0, format);
    if (status != au::kNoErr) {
        printAudioSystemError(status, kSourcePath, __LINE__);
    }
    return status;
}

au::OSStatus OrvoEffect::applyOutputFormat(const au::StreamDescription& format) {
    au::AudioUnit* unit = platformUnit(audioUnit_);
    if (!unit) {
        printAudioSystemError(au::kErrParam, kSourcePath, __LINE__);
        return au::kErrParam;
    }
    // Works on a copy, so the wanted format stays as set while the unit may get fewer channels: 6
    // wanted and 2 supported applies 2. If the unit doesn't answer the query, the format goes to
    // it unreduced.
    au::StreamDescription applied = format;
    uint32_t size = 0;
    bool writable = false;
    // The size is checked first because `infos[0]` is read below, and a shorter answer would leave
    // the vector empty.
    if (unit->getPropertyInfo(au::kPropertySupportedNumChannels, au::kScopeGlobal, 0, &size, &writable) == au::kNoErr &&
        size >= sizeof(au::ChannelInfo)) {
        std::vector<au::ChannelInfo> infos(size / sizeof(au::ChannelInfo));
        if (unit->getProperty(au::kPropertySupportedNumChannels, au::kScopeGlobal, 0, infos.data(), &size) ==
            au::kNoErr) {
            // Compared unsigned, so that the wildcards -1 and -2 never lower the count.
            const auto supported = static_cast<uint32_t>(static_cast<int32_t>(infos[0].outChannels));
            // -1 turns into 4294967295 here, far above any channel count, so the comparison fails
            // and the wanted count stays.
            if (supported < applied.channelsPerFrame) {
                applied.channelsPerFrame = supported;
            }
        }
    }
    const au::OSStatus status = unit->setStreamFormat(au::kScopeOutput, 0, applied);
    if (status != au::kNoErr) {
        printAudioSystemError(status, kSourcePath, __LINE__);
    }
    return status;
}

void OrvoEffect::configureInputChannelLayout(std::shared_ptr<LTAudioChannelLayout> layout) {
    setInputChannelLayout(std::move(layout));
}

void OrvoEffect::setInputChannelLayout(std::shared_ptr<LTAudioChannelLayout> layout) {
    // The order matters: the indices are derived from the new layout, and
    // `inputChannelLayoutChanged` must find them already refreshed.
    inputChannelLayout_ = std::move(layout);
    refreshChannelIndices();
    inputChannelLayoutChanged();
}

void OrvoEffect::refreshChannelIndices() {
    for (int slot = 0; slot < kChannelSlots; ++slot) {
        // Without a layout all slots go back to -1, and the detection then matches no buffer. The
        // slots are stored one by one, so the render thread may briefly see a mix of the old and
        // new layouts.
        const int32_t index = inputChannelLayout_ ? inputChannelLayout_->indexOfLabel(kSlotLabels[slot]) : -1;
        channelIndices_[slot].store(index, std::memory_order_relaxed);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Loading, connecting, unloading

void OrvoEffect::loadUnitIntoEngine(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) {
    // A weak reference, so that a load still under way doesn't keep a discarded unit alive.
    std::weak_ptr<OrvoEffect> weak = weak_from_this();
    loadAudioNodesIntoGraph(engine, [weak, completion](std::optional<fnd::Error> error) {
        auto self = weak.lock();
        if (!self || error) {
            completion(std::move(error));
            return;
        }
        // Settings come before formats, so the unit has left its paused state even when no valid
        // format is set. In that case the load still completes without an error and the unit keeps
        // the formats it came with.
        self->applySettings();
        if (!self->hasValidFormat()) {
            fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent,
                             "Orvo Error: AudioSystem: hasValidFormat false");
            completion(std::nullopt);
            return;
        }
        const au::OSStatus status = self->applyFormats();
        if (status != au::kNoErr) {
            completion(fnd::Error(kLTAudioSystemErrorDomain, status));
            return;
        }
        completion(std::nullopt);
    });
}

void OrvoEffect::loadAudioNodesIntoGraph(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) {
    // A component type of 0 means there is no platform unit to create, as for a unit made without
    // a description. That counts as success and leaves any node alone.
    if (componentDescription_.componentType == 0) {
        completion(std::nullopt);
        return;
    }
    // A unit loaded again (the chain loads its destination once to learn the device's format) gives up its earlier
    // node, so that no orphan stays in the engine.
    removeAudioNodeFromGraph(*engine);
    instantiateNode(engine, true, std::move(completion));
}

// Creates the node without adding it to the graph. The in-graph state is not set, so
// `startFadeEffect` has no effect on a unit loaded this way alone.
void OrvoEffect::loadAudioNode(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) {
    if (componentDescription_.componentType == 0) {
        completion(std::nullopt);
        return;
    }
    instantiateNode(engine, false, std::move(completion));
}

void OrvoEffect::instantiateNode(const std::shared_ptr<LTAudioEngine>& engine, bool intoGraph,
                                 UnitCompletion completion) {
    // The callback holds the unit weakly but the engine strongly, so the engine is still there
    // when the node arrives.
    std::weak_ptr<OrvoEffect> weak = weak_from_this();
    engine->instantiateAudioEngineNodeWithComponentDescription(
        componentDescription_, [weak, engine, intoGraph, completion](std::shared_ptr<LTAudioEngineNode> node,
                                                                     std::optional<fnd::Error> error) {
            auto self = weak.lock();
            if (!self || error || !node) {
                completion(std::move(error));
                return;
            }
            // A node the engine could not take is no node: the unit stays without one and says so.
            const au::OSStatus status = intoGraph ? engine->addNode(node) : engine->loadNode(node);
            if (status != au::kNoErr) {
                completion(fnd::Error(kLTAudioSystemErrorDomain, status));
                return;
            }
            // The node is stored after the engine has accepted it, so `audioUnit_` doesn't point
            // to one that was refused.
            self->audioUnit_ = std::move(node);
            if (intoGraph) {
                self->setIsInGraphState(true);
            }
            completion(std::nullopt);
        });
}

au::OSStatus OrvoEffect::connectToUnit(OrvoEffect* previous, LTAudioEngine& engine) {
    // The first unit of a chain has no predecessor, and that is not an error.
    if (!previous) {
        return au::kNoErr;
    }
    const auto bus = [](uint32_t n) { return static_cast<uint8_t>(n); };
    // If either side is a unit without a node, the connection is made between the units directly;
    // otherwise it goes from node to node. The source is the previous unit's output end, which may
    // differ from its input end when it wraps several nodes.
    const au::OSStatus status = isAudioUnitWithoutNode() || previous->isAudioUnitWithoutNode()
                                    ? engine.connectSourceUnit(previous->getOutputAudioUnit(), audioUnit_,
                                                               bus(previous->outputBusNumber()), bus(inputBusNumber_))
                                    : engine.connectSource(previous->getOutputAudioUnit(), audioUnit_,
                                                           bus(previous->outputBusNumber()), bus(inputBusNumber_));
    setHasActiveConnectionState(true);
    return status;
}

au::OSStatus OrvoEffect::removeConnectionfromGraph(LTAudioEngine& engine) {
    // Disconnecting twice is harmless: without an active connection this returns at once and
    // leaves the engine alone.
    if (!hasActiveConnection()) {
        return au::kNoErr;
    }
    const au::OSStatus status = engine.disconnectDestinationNode(audioUnit_, 0);
    setHasActiveConnectionState(false);
    return status;
}

au::OSStatus OrvoEffect::unloadUnitFromEngine(LTAudioEngine& engine) {
    // Pauses the unit before its node goes, the reverse of loading, where the node comes first and
    // the settings after it.
    unloadSettings();
    return unloadAudioNodesFromEngine(engine);
}

au::OSStatus OrvoEffect::unloadAudioNodesFromEngine(LTAudioEngine& engine) {
    removeAudioNodeFromGraph(engine);
    setIsInGraphState(false);
    return au::kNoErr;
}

au::OSStatus OrvoEffect::removeAudioNodeFromGraph(LTAudioEngine& engine) {
    // Must come before the node is released: the ramp holds the platform unit by a bare pointer
    // and has to remove its callback while that unit still exists.
    stopFadeEffect();
    if (audioUnit_) {
        engine.removeNode(audioUnit_);
        audioUnit_.reset();
    }
    // Nothing renders this unit any more, so its detection state may be dropped from here.
    audioSourceInfo_ = {};
    renderSourceInfo_ = {};
    publishedSourceInfo_ = {};
    sourceInfoUnpublished_ = false;
    // Throws away what the render thread last queued; otherwise the next drain would report the
    // source of the node just removed.
    sourceInfoQueue_.popLatest();
    return au::kNoErr;
}

au::OSStatus OrvoEffect::setMaximumFramesPerSlice(uint32_t frames) {
    au::AudioUnit* unit = platformUnit(audioUnit_);
    if (!unit) {
        return au::kErrParam;
    }
    return unit->setPropertyValue(au::kPropertyMaximumFramesPerSlice, au::kScopeGlobal, 0, frames);
}

// ---------------------------------------------------------------------------------------------------------------
// Latency

namespace {

// Enough for any effect's network or chain; a deeper walk stops there rather than follow a loop.
constexpr int kMaximumPathUnits = 256;

// The longest sum of reported latencies from `unit` back along its input connections to `stop` (included) or to
// a unit without connected inputs. Units met again answer from `known`, so that the networks' many joined paths
// are walked once.
double longestPath(au::AudioUnit* unit, const au::AudioUnit* stop, int depth,
                   std::unordered_map<const au::AudioUnit*, double>& known) {
    // Returning 0 at the depth limit ends the walk in a loop too: a unit enters `known` only once
    // its inputs are done, so inside a loop the lookup below doesn't stop it.
    if (!unit || depth > kMaximumPathUnits) {
        return 0;
    }
    if (auto it = known.find(unit); it != known.end()) {
        return it->second;
    }
    double own = 0;
    // A bypassed unit adds no latency of its own, but the walk goes on through its inputs, since
    // the signal still comes from there.
    if (!unit->isBypassed() && unit->getPropertyValue(au::kPropertyLatency, au::kScopeGlobal, 0, own) != au::kNoErr) {
        own = 0;
    }
    // One NaN or negative report would spoil the whole sum, so it counts as no latency.
    if (!std::isfinite(own) || own < 0) {
        own = 0;
    }
    double before = 0;
    // The stop unit adds its own latency but its inputs are not followed, as they belong to the
    // unit before this one in the chain.
    if (unit != stop) {
        for (uint32_t bus = 0, n = unit->elementCount(au::kScopeInput); bus < n; ++bus) {
            au::Connection connection;
            if (unit->getPropertyValue(au::kPropertyMakeConnection, au::kScopeInput, bus, connection) == au::kNoErr &&
                connection.sourceAudioUnit) {
                // Parallel inputs count by the longest and not by their sum: a mixer of 2 ms fed
                // by paths of 5 ms and 3 ms gives 7 ms.
                before = std::max(before, longestPath(connection.sourceAudioUnit, stop, depth + 1, known));
            }
        }
    }
    known[unit] = own + before;
    return own + before;
}

} // namespace

double OrvoEffect::latencySeconds() const {
    au::AudioUnit* last = platformUnit(getOutputAudioUnit());
    if (!last) {
        return 0;
    }
    // The cache lives for one call, so a later query sees latencies and connections that have
    // changed since.
    std::unordered_map<const au::AudioUnit*, double> known;
    return longestPath(last, platformUnit(getInputAudioUnit()), 0, known);
}

double OrvoEffect::lineLatencySeconds(const OrvoEffect& source, const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                                      const OrvoEffect& destination) {
    double seconds = source.latencySeconds() + destination.latencySeconds();
    for (const auto& effect : effects) {
        // Source and destination are already in the sum and are skipped if the list holds them
        // too. Effects without an active connection carry no signal: with 1 ms at the source, 2 ms
        // at the destination and an unconnected effect of 5 ms, the line has 3 ms.
        if (effect && effect.get() != &source && effect.get() != &destination && effect->hasActiveConnection()) {
            seconds += effect->latencySeconds();
        }
    }
    return seconds;
}

bool OrvoEffect::hasAudioNode() const {
    return platformUnit(getInputAudioUnit()) != nullptr && platformUnit(getOutputAudioUnit()) != nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Parameters

std::optional<float> OrvoEffect::acceptedValue(uint32_t /*parameterId*/, float value) const {
    // Refuses NaN and infinities and changes nothing else: no range is applied here, whatever the
    // parameter.
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Sets a number in both places that keep it: the main thread's list and the slots the render
// thread reads. Without write permission, or with a refused value, nothing changes and no
// notification goes out.
void OrvoEffect::setValueForParameter(float value, uint32_t parameterId) {
    if (!(lt_getParameterAvailability() & kParameterWritable)) {
        return;
    }
    const std::optional<float> accepted = acceptedValue(parameterId, value);
    if (!accepted) {
        return;
    }
    // The two notifications enclose both stores, so whoever hears of the change afterwards finds
    // the list and the slot already agreeing.
    lt_willChangeParameter(parameterId);
    lt_updateParameterValue(std::any(*accepted), parameterId);
    parameterSlots_.publish(parameterId, *accepted);
    lt_didChangeParameter(parameterId);
}

// Like `setValueForParameter`, but takes any type. What isn't a number skips the acceptance check,
// goes into the list alone and stays invisible to the render thread.
void OrvoEffect::setCustomValue(std::any value, uint32_t parameterId) {
    if (!(lt_getParameterAvailability() & kParameterWritable)) {
        return;
    }
    float number = 0;
    const bool isNumber = numberValue(value, number);
    if (isNumber) {
        const std::optional<float> accepted = acceptedValue(parameterId, number);
        if (!accepted) {
            return;
        }
        // The stored value is replaced only if the check altered it, so an accepted int 3 stays an
        // int in the list while the slot gets 3.0f.
        if (*accepted != number) {
            number = *accepted;
            value = std::any(number);
        }
    }
    lt_willChangeParameter(parameterId);
    if (isNumber) {
        parameterSlots_.publish(parameterId, number);
    }
    lt_updateParameterValue(std::move(value), parameterId);
    lt_didChangeParameter(parameterId);
}

float OrvoEffect::valueForParameterId(uint32_t parameterId) const {
    if (!(lt_getParameterAvailability() & kParameterReadable)) {
        return 0;
    }
    auto it = parametersList_.find(parameterId);
    float value = 0;
    // Gives 0 for a parameter that is absent or not a number, the same as for one that may not be
    // read, so a caller can't tell these from a real 0.
    return it != parametersList_.end() && numberValue(it->second, value) ? value : 0.0f;
}

std::any OrvoEffect::customValueForParameterId(uint32_t parameterId) const {
    if (!(lt_getParameterAvailability() & kParameterReadable)) {
        return {};
    }
    auto it = parametersList_.find(parameterId);
    return it == parametersList_.end() ? std::any() : it->second;
}

void OrvoEffect::lt_updateParameterValue(std::any value, uint32_t parameterId) {
    parametersList_[parameterId] = std::move(value);
}

// Announces each numeric parameter again with its value unchanged. The ids are collected first, so
// that a change to the list made in response can't disturb the loop over it.
void OrvoEffect::reloadValues() {
    std::vector<uint32_t> numbers;
    for (const auto& [id, value] : parametersList_) {
        float number = 0;
        if (numberValue(value, number)) {
            numbers.push_back(id);
        }
    }
    for (uint32_t id : numbers) {
        lt_didChangeParameter(id);
    }
}

// real-time
float OrvoEffect::renderValueForParameterId(uint32_t parameterId, float fallback) const noexcept {
    // The result of `read` is not examined: the value starts as the fallback and stays so if the
    // slot has nothing to give.
    float value = fallback;
    parameterSlots_.read(parameterId, value);
    return value;
}

// ---------------------------------------------------------------------------------------------------------------
// Mute, bypass, pause

au::OSStatus OrvoEffect::applyMuteState() {
    return lt_changeByPassState(shouldSkipUnit() ? 1 : 0);
}

au::OSStatus OrvoEffect::lt_changeByPassState(uint32_t state) {
    au::AudioUnit* unit = platformUnit(audioUnit_);
    // Without a unit the bypass can't be set, and that is reported as a parameter error instead of
    // being passed over.
    const au::OSStatus status =
        unit ? unit->setPropertyValue(au::kPropertyBypassEffect, au::kScopeGlobal, 0, state) : au::kErrParam;
    if (status != au::kNoErr) {
        printAudioSystemError(status, kSourcePath, __LINE__);
    }
    return status;
}

void OrvoEffect::pause() {
    setIsPaused(true);
}

void OrvoEffect::resume() {
    setIsPaused(false);
}

au::OSStatus OrvoEffect::applySettings() {
    setIsPaused(false);
    return au::kNoErr;
}

au::OSStatus OrvoEffect::unloadSettings() {
    setIsPaused(true);
    return au::kNoErr;
}

// ---------------------------------------------------------------------------------------------------------------
// Parameter ramp

void OrvoEffect::rampPresetChanges(const std::map<uint32_t, float>& targets) {
    parameterAnimationInfo_.clear();
    for (const auto& [id, target] : targets) {
        if (const std::optional<float> accepted = acceptedValue(id, target)) {
            parameterAnimationInfo_[id] = (*accepted - valueForParameterId(id)) / animationStep();
        }
    }
    // Both counters restart together. If the applied steps went to 0 while the cycle count stayed
    // high, the next service call would apply the new ramp in one go.
    currentAnimationStep_ = 0;
    rampCycles_.store(0, std::memory_order_relaxed);
    startFadeEffect();
}

au::OSStatus OrvoEffect::startFadeEffect() {
    // Outside the graph no render cycles arrive to pace a ramp, so none is started.
    if (!isInGraph_) {
        return au::kNoErr;
    }
    // If a callback is still installed from an earlier ramp it is used again; a second one would
    // count each cycle twice and halve the ramp's length.
    if (!rampNotifyInstalled_) {
        au::AudioUnit* unit = platformUnit(getOutputAudioUnit());
        if (!unit) {
            return au::kNoErr;
        }
        const au::OSStatus status = unit->addRenderNotify(&OrvoEffect::rampRenderNotify, this);
        if (status != au::kNoErr) {
            printAudioSystemError(status, kSourcePath, __LINE__);
            return status;
        }
        rampUnit_ = unit;
        rampNotifyInstalled_ = true;
    }
    startRampPacing();
    return au::kNoErr;
}

au::OSStatus OrvoEffect::stopFadeEffect() {
    // The timer has two users. It keeps running after the ramp if render results still need
    // pacing.
    if (rampTimer_ && !pacesRenderResults_) {
        rampTimer_->invalidate();
        rampTimer_.reset();
    }
    if (!rampNotifyInstalled_) {
        return au::kNoErr;
    }
    const au::OSStatus status = rampUnit_->removeRenderNotify(&OrvoEffect::rampRenderNotify, this);
    rampUnit_ = nullptr;
    rampNotifyInstalled_ = false;
    return status;
}

void OrvoEffect::applyStageFadeValues() {
    for (const auto& [id, step] : parameterAnimationInfo_) {
        // Goes through the normal setter, so each step is checked, published to the render thread
        // and announced. The present value is read anew each time, so a change made by others
        // during the ramp is kept and the increment added to it.
        setValueForParameter(valueForParameterId(id) + step, id);
    }
}

void OrvoEffect::startRampPacing() {
    std::weak_ptr<OrvoEffect> weak = weak_from_this();
    // One timer serves both users, so an existing one is kept. A unit not owned by a shared_ptr
    // has no weak reference to give and gets no timer.
    if (rampTimer_ || weak.expired()) {
        return;
    }
    rampTimer_ = fnd::Timer::make(kRampPacingInterval, true, [weak](fnd::Timer& timer) {
        if (auto self = weak.lock()) {
            self->serviceRenderResults();
        } else {
            // The timer repeats, so it has to end itself once the unit is gone.
            timer.invalidate();
        }
    });
    fnd::RunLoop::main().addTimer(rampTimer_, fnd::kRunLoopCommonModes);
}

void OrvoEffect::setPacesRenderResults(bool paces) {
    pacesRenderResults_ = paces;
    if (paces) {
        // The timer stops only if no ramp depends on it; otherwise `stopFadeEffect` ends it when
        // the ramp is over.
        startRampPacing();
    } else if (!rampNotifyInstalled_ && rampTimer_) {
        rampTimer_->invalidate();
        rampTimer_.reset();
    }
}

// The main thread's regular visit: it takes over the detected source and other render results,
// then brings a running ramp up to date.
void OrvoEffect::serviceRenderResults() {
    drainSourceInfo();
    applyRenderResults();
    if (!rampNotifyInstalled_) {
        return;
    }
    if (!isInGraph_) {
        // The unit left the graph during its ramp, so no more cycles will come and waiting for the
        // last step would not end.
        stopFadeEffect();
        return;
    }
    // The acquire pairs with the release in `rampRenderNotify`. Steps follow render cycles and not
    // timer ticks: if three cycles passed since the last visit, three steps are applied now, and
    // if none did, none is.
    const int32_t reached = std::min(rampCycles_.load(std::memory_order_acquire), kRampSteps);
    while (currentAnimationStep_ < reached) {
        applyStageFadeValues();
        ++currentAnimationStep_;
    }
    if (currentAnimationStep_ >= kRampSteps) {
        stopFadeEffect();
    }
}

// real-time
au::OSStatus OrvoEffect::rampRenderNotify(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t, uint32_t,
                                          au::BufferList*) {
    // The callback comes both before and after each render; counting the first alone gives one
    // count per cycle.
    if (!(*flags & au::kRenderActionPreRender)) {
        return au::kNoErr;
    }
    auto* self = static_cast<OrvoEffect*>(refCon);
    int32_t cycles = self->rampCycles_.load(std::memory_order_relaxed);
    // Stops at the last step, so the counter can't run on and overflow while the main thread is
    // slow to remove the callback.
    if (cycles < kRampSteps) {
        self->rampCycles_.store(cycles + 1, std::memory_order_release);
    }
    return au::kNoErr;
}

// ---------------------------------------------------------------------------------------------------------------
// Source detection

// real-time
const LTAudioSourceChannelInfo& OrvoEffect::generateAudioSourceChannelInfo(const au::BufferList& buffers) noexcept {
    // The indices are read once up front, so all buffers of this slice are matched against the
    // same set even if the layout changes meanwhile.
    int32_t indices[kChannelSlots];
    for (int slot = 0; slot < kChannelSlots; ++slot) {
        indices[slot] = channelIndices_[slot].load(std::memory_order_relaxed);
    }
    const bool identify = identifySource_.load(std::memory_order_relaxed);
    LTAudioSourceChannelInfo info;
    for (uint32_t i = 0; i < buffers.count(); ++i) {
        const au::AudioBuffer& buffer = buffers[i];
        if (!buffer.data || buffer.dataByteSize == 0) {
            continue;
        }
        // With source identification on, a buffer that holds data counts as active even when
        // silent.
        bool active = identify;
        if (!active) {
            // The first sample above the floor settles it: music rarely needs more than one look per buffer.
            const float* samples = buffer.floats();
            for (uint32_t k = 0, n = buffer.floatCount(); k < n && !active; ++k) {
                // A NaN compares false and so counts as silence. Negative samples count by their
                // magnitude.
                active = std::fabs(samples[k]) > kSilenceThreshold;
            }
        }
        if (!active || info.count == info.activeChannels.size()) {
            continue;
        }
        for (int slot = 0; slot < kChannelSlots; ++slot) {
            // Each buffer is taken as one channel: its position must equal the index the layout
            // gives a slot. A buffer that no slot claims is left out, even if it is loud.
            if (indices[slot] >= 0 && static_cast<uint32_t>(indices[slot]) == i) {
                info.activeChannels[info.count++] = {i, static_cast<LTAudioSourceChannel>(slot)};
                break;
            }
        }
    }
    // A silent slice leaves `detectedMode_` as it was, so a pause in the music doesn't change the
    // mode. Of the counts, 1, 2 and 8 have modes of their own; 6 active channels, for example,
    // give multichannel.
    if (info.count > 0) {
        info.mode = info.count == 1   ? kAudioSourceModeOneChannel
                    : info.count == 2 ? kAudioSourceModeTwoChannels
                    : info.count == 8 ? kAudioSourceModeEightChannels
                                      : kAudioSourceModeMultichannel;
        detectedMode_.store(info.mode, std::memory_order_relaxed);
    }
    renderSourceInfo_ = info;
    // Queues a result only if it differs from the last one delivered, so steady content doesn't
    // fill the queue. When the queue is full the flag makes the next slice try again, and the last
    // delivered result stays the reference until a push succeeds.
    if (sourceInfoUnpublished_ || !sameInfo(info, publishedSourceInfo_)) {
        sourceInfoUnpublished_ = !sourceInfoQueue_.push(info);
        if (!sourceInfoUnpublished_) {
            publishedSourceInfo_ = info;
        }
    }
    return renderSourceInfo_;
}

// real-time
uint64_t OrvoEffect::generateAudioSourceChannelMode(const au::BufferList&) const noexcept {
    return identifySource_.load(std::memory_order_relaxed) ? kAudioSourceModeMultichannel
                                                           : detectedMode_.load(std::memory_order_relaxed);
}

void OrvoEffect::setAudioSourceMode(uint64_t mode) {
    // The delegate hears of real changes only; the same mode may be set again and again without a
    // call.
    if (mode == audioSourceMode_) {
        return;
    }
    audioSourceMode_ = mode;
    if (auto d = delegate()) {
        d->didUpdateSourceMode();
    }
}

const LTAudioSourceChannelInfo& OrvoEffect::getAudioSourceInfo() {
    // Drains first, so the caller gets the newest detection even if the timer isn't running. This
    // can change the source mode and call the delegate.
    drainSourceInfo();
    return audioSourceInfo_;
}

void OrvoEffect::drainSourceInfo() {
    if (auto latest = sourceInfoQueue_.popLatest()) {
        audioSourceInfo_ = *latest;
        // What the render thread detected becomes the source's mode, so that 5.1 content reads as 5.1 rather than
        // as the stereo the unit starts with.
        if (latest->count > 0) {
            setAudioSourceMode(latest->mode);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Properties

void OrvoEffect::setDelegate(const std::shared_ptr<OVUnitRenderDelegate>& delegate) {
    delegate_ = delegate;
    // The render thread gets a raw pointer because it must not lock or count references. That
    // pointer keeps nothing alive, so the delegate's owner must hold it for as long as rendering
    // may use it; null clears it.
    renderDelegate_.store(delegate.get(), std::memory_order_release);
}

void OrvoEffect::setQualityConsultant(const std::shared_ptr<LTQualityConsultant>& consultant) {
    qualityConsultant_ = consultant;
    // Published the same way as the delegate, and with the same duty on its owner.
    renderConsultant_.store(consultant.get(), std::memory_order_release);
}

void OrvoEffect::setTestConfigInfo(fnd::Value info) {
    // Must be read before the move below empties `info`. A missing entry switches identification
    // off.
    identifySource_.store(info["identify_source"].boolValue(false), std::memory_order_relaxed);
    testConfigInfo_ = std::move(info);
}
