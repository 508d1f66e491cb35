/*
 * Plays a multichannel stream through several stereo instances of one audio unit, a pair of
 * channels at a time. Splitters fan the stream out to converters, processors and a final mixer,
 * and those links make the nodes render in order. Post-render callbacks move the samples by
 * channel: the first splitter's output goes into a shared table, converters take their pair from
 * it, processors write results back, and the mixer's output is rebuilt from it. The callbacks do
 * nothing until a table is published, which applyOutputFormat does while the network is in use.
 * Without the network, most calls fall back to the base effect's own unit.
 */
#include "engine/effects/OrvoPairNetworkEffect.h"

#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTMaximumFramesPerSlice.h"
#include "engine/units/LTQualityConsultant.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/MultiChannelMixer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Two channels of four-byte float samples in one frame, 2 × 4 = 8.
constexpr uint32_t kInterleavedStereoBytes = 8;
// With this bit set each buffer carries a single channel, so the byte sizes in a format describe
// one channel whatever the channel count.
constexpr uint32_t kNonInterleavedFlag = 1u << 5;

// Copies as many samples as both buffers and the cycle hold. // real-time
void copySamples(float* to, uint32_t toCapacity, const float* from, uint32_t fromCapacity, uint32_t frames) noexcept {
    // The smallest of the three wins: room for 4096, a source of 512 and a cycle of 1024 frames
    // copy 512 samples, and the rest of the destination keeps what it held.
    const uint32_t count = std::min({toCapacity, fromCapacity, frames});
    // memcpy must not be given a null pointer even for zero bytes, so a buffer without data is
    // skipped here.
    if (to && from && count > 0) {
        std::memcpy(to, from, size_t(count) * sizeof(float));
    }
}

// A render notification fires both before and after the unit renders, and the buffers hold
// finished output only after it. A call flagged as pre-render is refused even if the post-render
// bit is set too.
bool isPostRender(const uint32_t* flags, const au::BufferList* data) noexcept {
    return data && flags && !(*flags & au::kRenderActionPreRender) && (*flags & au::kRenderActionPostRender);
}

// With a limit of 6, index 5 passes while 6 and -1 fail. Callers use this to skip channels that
// the current layout or table does not hold.
bool validIndex(int32_t index, uint32_t limit) noexcept {
    return index >= 0 && static_cast<uint32_t>(index) < limit;
}

} // namespace

OrvoPairNetworkEffect::OrvoPairNetworkEffect(const au::ComponentDescription& processor, int64_t unitType,
                                             bool treatsSidePair)
    : OrvoEffect(processor), treatsSidePair_(treatsSidePair), processorDescription_(processor) {
    setUnitType(unitType);
    // A render callback receives a single context pointer, so each pair gets a record naming both
    // the effect and the pair. The addresses of these records are handed to the audio units, so
    // they must stay put while notifications are registered.
    for (int p = 0; p < kPairCount; ++p) {
        contexts_[p] = {this, static_cast<Pair>(p)};
    }
}

// The units hold raw pointers to this object and to contexts_, so the callbacks have to come off
// before the members are destroyed.
OrvoPairNetworkEffect::~OrvoPairNetworkEffect() {
    removeRenderNotifications();
}

// Interleaved float audio with six channels, 24 bytes per frame and one frame per packet becomes 2
// channels, 8 bytes per frame and 8 per packet. A non-interleaved format changes its channel count
// alone, since its byte sizes already describe one channel.
au::StreamDescription OrvoPairNetworkEffect::stereoFormOf(const au::StreamDescription& format) {
    au::StreamDescription stereo = format;
    stereo.channelsPerFrame = 2;
    if (!(format.formatFlags & kNonInterleavedFlag)) {
        stereo.bytesPerFrame = kInterleavedStereoBytes;
        stereo.bytesPerPacket = kInterleavedStereoBytes * format.framesPerPacket;
    }
    return stereo;
}

// ---------------------------------------------------------------------------------------------------------------
// Parameters

void OrvoPairNetworkEffect::initializeParameters() {
    const fnd::Value table = parameterTable();
    const auto read = [](const fnd::Value& list) {
        std::vector<float> values;
        // The array test sits in the loop condition, so a missing or mistyped entry gives an empty
        // list, and with it an empty parameter table.
        for (size_t i = 0; list.isArray() && i < list.size(); ++i) {
            values.push_back(static_cast<float>(list[i].doubleValue()));
        }
        return values;
    };
    minimumValues_ = read(table["MinimumValue"]);
    maximumValues_ = read(table["MaximumValue"]);
    // Only the entries both arrays have can be interpolated.
    const size_t count = std::min(minimumValues_.size(), maximumValues_.size());
    minimumValues_.resize(count);
    maximumValues_.resize(count);
}

// Parameter 0 is a position between the two limits of each table entry. With a minimum of 10, a
// maximum of 30 and a position of 0.25 the result is 10 + 0.25 × 20 = 15. An index past the table
// gives 0.
float OrvoPairNetworkEffect::ov_valueForIndex(uint32_t index) const {
    if (index >= minimumValues_.size()) {
        return 0.0f;
    }
    const float v = valueForParameterId(0);
    return minimumValues_[index] + v * (maximumValues_[index] - minimumValues_[index]);
}

// Clamping parameter 0 to 0..1 keeps ov_valueForIndex inside its limits: 1.5 becomes 1. Other
// parameters get the base's answer unchanged, and a value the base rejects stays rejected.
std::optional<float> OrvoPairNetworkEffect::acceptedValue(uint32_t parameterId, float value) const {
    const std::optional<float> finite = OrvoEffect::acceptedValue(parameterId, value);
    return finite && parameterId == 0 ? std::optional<float>(std::clamp(*finite, 0.0f, 1.0f)) : finite;
}

// Parameter 0 drives the whole table, so one change of it recomputes all entries and sends them as
// one batch. With an empty table there is nothing to send.
void OrvoPairNetworkEffect::lt_didChangeParameter(uint32_t parameterId) {
    if (parameterId != 0 || minimumValues_.empty()) {
        return;
    }
    std::vector<au::ParameterEvent> events;
    events.reserve(minimumValues_.size());
    for (uint32_t i = 0; i < minimumValues_.size(); ++i) {
        events.push_back({au::kScopeGlobal, 0, i, 0, ov_valueForIndex(i)});
    }
    // Every unit of the effect hears the same list, whichever of them the current layout plays through, so a change
    // of layout finds them all set.
    const auto schedule = [&](const std::shared_ptr<LTAudioEngineNode>& node) {
        // Slots that were never filled, such as the side processor of an effect without a side
        // pair, yield no unit and are passed over.
        if (au::AudioUnit* unit = platformUnit(node)) {
            unit->scheduleParameters(events.data(), static_cast<uint32_t>(events.size()));
        }
    };
    schedule(audioUnit());
    for (const auto& node : processors_) {
        schedule(node);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Loading and unloading

void OrvoPairNetworkEffect::loadAudioNodesIntoGraph(const std::shared_ptr<LTAudioEngine>& engine,
                                                    UnitCompletion completion) {
    // Counts the outstanding node requests. The lambdas below share it through a shared_ptr, so it
    // outlives this call, and the mutex lets completions arrive on different threads.
    struct Group {
        std::mutex mutex;
        int pending = 0;
        std::optional<fnd::Error> firstError;
    };
    auto group = std::make_shared<Group>();
    // Pending completions hold the effect weakly, so a load in progress does not keep it alive.
    std::weak_ptr<OrvoEffect> weak = weak_from_this();

    // Each node that does not exist yet is made, kept and added to the graph; the effect's own unit comes last,
    // through the base, once the network stands.
    std::vector<std::pair<std::shared_ptr<LTAudioEngineNode>*, au::ComponentDescription>> wanted;
    const au::ComponentDescription splitter = LTAudioComponentDescription::getSplitterComponentDescription();
    const au::ComponentDescription converter = LTAudioComponentDescription::getFormatConverterComponentDescription();
    // Each splitter turns one branch into two, so four pairs need three splitters and three pairs
    // need two.
    const int splitterCount = treatsSidePair_ ? 3 : 2;
    for (int level = 0; level < splitterCount; ++level) {
        wanted.push_back({&splitters_[level], splitter});
    }
    for (int p = 0; p < kPairCount; ++p) {
        if (p == kSide && !treatsSidePair_) {
            continue;
        }
        wanted.push_back({&converters_[p], converter});
        // Centre and woofer reach the mixer unprocessed, so that pair has a converter but no
        // processor.
        if (p != kCenterWoofer) {
            wanted.push_back({&processors_[p], processorDescription_});
        }
    }
    // Slots already filled are left alone, so loading again requests just the nodes that are
    // absent.
    std::vector<std::pair<std::shared_ptr<LTAudioEngineNode>*, au::ComponentDescription>> missing;
    for (const auto& entry : wanted) {
        if (!*entry.first) {
            missing.push_back(entry);
        }
    }
    const bool needsMixer = !finalMixer_;
    // The extra one stands for this function itself and is released by the last finish() below.
    // Without it, requests that complete at once could bring the count to zero while others are
    // still to be issued. A first load with a side pair counts 10 nodes, the mixer and this one,
    // 12 in all.
    group->pending = static_cast<int>(missing.size()) + (needsMixer ? 1 : 0) + 1;

    // Whoever brings the count to zero carries on with the base load. The lock is released first,
    // so neither the base nor the caller's completion runs under the mutex.
    auto finish = [group, weak, engine, completion]() {
        std::optional<fnd::Error> networkError;
        {
            std::lock_guard<std::mutex> lock(group->mutex);
            if (--group->pending > 0) {
                return;
            }
            networkError = group->firstError;
        }
        // The caller is answered even when the effect has gone in the meantime, with the first
        // network error if one was recorded.
        auto self = weak.lock();
        if (!self) {
            completion(networkError);
            return;
        }
        // The base load runs even after a network error, but that earlier error takes precedence
        // in the report.
        self->OrvoEffect::loadAudioNodesIntoGraph(engine, [networkError, completion](std::optional<fnd::Error> e) {
            completion(networkError ? networkError : e);
        });
    };
    // The slot is a raw pointer to a member of the effect, so it may be written only while the
    // locked self keeps the effect alive.
    auto store = [group, weak, engine, finish](std::shared_ptr<LTAudioEngineNode>* slot) {
        return [group, weak, engine, finish, slot](std::shared_ptr<LTAudioEngineNode> node,
                                                   std::optional<fnd::Error> error) {
            auto self = std::static_pointer_cast<OrvoPairNetworkEffect>(weak.lock());
            if (self && !error && node) {
                // The slot is filled after the engine has accepted the node, so a refused node
                // leaves it empty and a later load requests it again.
                if (engine->addNode(node) == au::kNoErr) {
                    *slot = node;
                    // The slot must already hold the node here, because setUpNode recognises a
                    // node's role by comparing it with the members.
                    self->setUpNode(node);
                }
            } else if (error) {
                std::lock_guard<std::mutex> lock(group->mutex);
                if (!group->firstError) {
                    group->firstError = error;
                }
            }
            // Runs on success and failure alike, since a request that did not count down would
            // leave the load waiting forever.
            finish();
        };
    };
    for (const auto& entry : missing) {
        engine->instantiateAudioEngineNodeWithComponentDescription(entry.second, store(entry.first));
    }
    if (needsMixer) {
        engine->instantiateMixerAudioEngineNodeWithCompletion(store(&finalMixer_));
    }
    // Releases the count held by this function. If no node was missing, this call goes straight on
    // to the base load.
    finish();
}

void OrvoPairNetworkEffect::setUpNode(const std::shared_ptr<LTAudioEngineNode>& node) const {
    au::AudioUnit* unit = platformUnit(node);
    if (!unit) {
        return;
    }
    if (node == finalMixer_) {
        // One input for each pair that can reach the mixer, including centre and woofer. The same
        // count is used when formats are set and inputs disconnected.
        const uint32_t inputs = treatsSidePair_ ? 4 : 3;
        // The inputs have to exist before the loop can set parameters on them.
        unit->setPropertyValue(au::kPropertyElementCount, au::kScopeInput, 0, inputs);
        for (uint32_t i = 0; i < inputs; ++i) {
            unit->setParameter(au::MultiChannelMixer::kParamEnable, au::kScopeInput, i, 1.0f);
            unit->setParameter(au::MultiChannelMixer::kParamVolume, au::kScopeInput, i, 1.0f);
        }
        unit->setParameter(au::MultiChannelMixer::kParamVolume, au::kScopeOutput, 0, 1.0f);
        return;
    }
    // A converter is fed on bus 0 alone, so it is given a single input. Splitters and processors
    // match neither test and keep their own setup.
    for (const auto& converter : converters_) {
        if (node == converter) {
            unit->setPropertyValue(au::kPropertyElementCount, au::kScopeInput, 0, uint32_t{1});
        }
    }
}

// Lists the nodes that exist, without the effect's own unit, which the base handles. Unused slots
// are null and are filtered out, so callers need no null check.
std::vector<std::shared_ptr<LTAudioEngineNode>> OrvoPairNetworkEffect::networkNodes() const {
    std::vector<std::shared_ptr<LTAudioEngineNode>> nodes;
    for (const auto& n : splitters_) {
        nodes.push_back(n);
    }
    for (const auto& n : converters_) {
        nodes.push_back(n);
    }
    for (const auto& n : processors_) {
        nodes.push_back(n);
    }
    nodes.push_back(finalMixer_);
    nodes.erase(std::remove(nodes.begin(), nodes.end(), nullptr), nodes.end());
    return nodes;
}

au::OSStatus OrvoPairNetworkEffect::unloadAudioNodesFromEngine(LTAudioEngine& engine) {
    // Notifications come off while the nodes still have their units, because a node that has left
    // the engine can no longer be reached for this.
    removeRenderNotifications();
    for (const auto& node : networkNodes()) {
        engine.removeNode(node);
    }
    // The slots must be emptied, as loadAudioNodesIntoGraph takes a filled slot for a node already
    // in the graph.
    for (auto& n : splitters_) {
        n.reset();
    }
    for (auto& n : converters_) {
        n.reset();
    }
    for (auto& n : processors_) {
        n.reset();
    }
    finalMixer_.reset();
    const au::OSStatus status = removeAudioNodeFromGraph(engine);
    setIsInGraphState(false);
    setHasActiveConnectionState(false);
    return status;
}

// ---------------------------------------------------------------------------------------------------------------
// Connections

au::OSStatus OrvoPairNetworkEffect::connect(LTAudioEngine& engine, bool unitLevel,
                                            const std::shared_ptr<LTAudioEngineNode>& source, uint32_t fromBus,
                                            const std::shared_ptr<LTAudioEngineNode>& destination, uint32_t toBus) {
    const auto from = static_cast<uint8_t>(fromBus);
    const auto to = static_cast<uint8_t>(toBus);
    // A previous effect that has a unit but no node cannot be linked node to node, so its caller
    // asks for a unit-level connection.
    return unitLevel ? engine.connectSourceUnit(source, destination, from, to)
                     : engine.connectSource(source, destination, from, to);
}

au::OSStatus OrvoPairNetworkEffect::connectToUnit(OrvoEffect* previous, LTAudioEngine& engine) {
    if (!usesNetwork()) {
        return OrvoEffect::connectToUnit(previous, engine);
    }
    // With nothing in front there is no source to link, and the effect is not marked as connected.
    if (!previous) {
        return au::kNoErr;
    }
    const bool unitLevel = previous->isAudioUnitWithoutNode();
    auto link = [&](const std::shared_ptr<LTAudioEngineNode>& source, uint32_t fromBus,
                    const std::shared_ptr<LTAudioEngineNode>& destination,
                    uint32_t toBus) { return connect(engine, unitLevel, source, fromBus, destination, toBus); };
    au::OSStatus status = link(previous->getOutputAudioUnit(), previous->outputBusNumber(), splitters_[0], 0);
    // The first splitter feeds two more, whose four outputs serve front, side, rear and centre
    // with woofer. The links carry the render pull from the mixer back to the source, while the
    // callbacks decide which channels each pair really holds.
    if (usesSidePair()) {
        status = link(splitters_[0], 0, splitters_[1], 0);
        status = link(splitters_[0], 1, splitters_[2], 0);
        status = link(splitters_[1], 0, converters_[kFront], 0);
        status = link(splitters_[1], 1, converters_[kSide], 0);
        status = link(splitters_[2], 0, converters_[kRear], 0);
        status = link(splitters_[2], 1, converters_[kCenterWoofer], 0);
        status = link(converters_[kFront], 0, processors_[kFront], 0);
        status = link(converters_[kSide], 0, processors_[kSide], 0);
        status = link(converters_[kRear], 0, processors_[kRear], 0);
        status = link(processors_[kFront], 0, finalMixer_, 0);
        status = link(processors_[kSide], 0, finalMixer_, 1);
        status = link(processors_[kRear], 0, finalMixer_, 2);
        status = link(converters_[kCenterWoofer], 0, finalMixer_, 3);
    } else {
        // Three pairs need two splitters: the front branches off at the first, and the second
        // divides rear from centre and woofer. The mixer inputs are numbered without a gap, so
        // centre and woofer arrive on input 2 here, not 3.
        status = link(splitters_[0], 0, converters_[kFront], 0);
        status = link(splitters_[0], 1, splitters_[1], 0);
        status = link(splitters_[1], 0, converters_[kRear], 0);
        status = link(splitters_[1], 1, converters_[kCenterWoofer], 0);
        status = link(converters_[kFront], 0, processors_[kFront], 0);
        status = link(converters_[kRear], 0, processors_[kRear], 0);
        status = link(processors_[kFront], 0, finalMixer_, 0);
        status = link(processors_[kRear], 0, finalMixer_, 1);
        status = link(converters_[kCenterWoofer], 0, finalMixer_, 2);
    }
    setHasActiveConnectionState(true);
    return status;
}

au::OSStatus OrvoPairNetworkEffect::removeConnectionfromGraph(LTAudioEngine& engine) {
    if (!usesNetwork()) {
        return OrvoEffect::removeConnectionfromGraph(engine);
    }
    if (hasActiveConnection()) {
        if (finalMixer_) {
            // The mixer is the one node fed on several inputs. The other nodes take their source
            // on bus 0, which the loop below disconnects.
            for (uint8_t input = 0; input < (treatsSidePair_ ? 4 : 3); ++input) {
                engine.disconnectDestinationNode(finalMixer_, input);
            }
        }
        for (const auto& node : networkNodes()) {
            if (node != finalMixer_) {
                engine.disconnectDestinationNode(node, 0);
            }
        }
    }
    setHasActiveConnectionState(false);
    return au::kNoErr;
}

std::shared_ptr<LTAudioEngineNode> OrvoPairNetworkEffect::getInputAudioUnit() const {
    // Neighbouring effects link to whatever this returns, so it must agree with the mode
    // connectToUnit chose: the head of the network, or the base's own unit.
    return usesNetwork() ? splitters_[0] : OrvoEffect::getInputAudioUnit();
}

std::shared_ptr<LTAudioEngineNode> OrvoPairNetworkEffect::getOutputAudioUnit() const {
    return usesNetwork() ? finalMixer_ : OrvoEffect::getOutputAudioUnit();
}

// ---------------------------------------------------------------------------------------------------------------
// Formats, slices, mute

au::OSStatus OrvoPairNetworkEffect::applyInputFormat(const au::StreamDescription& format) {
    // The network gets its formats in every mode, so that its idle nodes initialize with the graph.
    auto consultant = qualityConsultant();
    // Without a consultant the format goes to the input scope.
    const au::Scope scope = consultant && consultant->useGlobal() ? au::kScopeGlobal : au::kScopeInput;
    // The converters are where the full format narrows to stereo: they take the whole stream in,
    // and applyOutputFormat gives them a stereo output. Processors and mixer inputs must therefore
    // be stereo to match the links.
    const au::StreamDescription stereo = stereoFormOf(format);
    auto set = [&](const std::shared_ptr<LTAudioEngineNode>& node, uint32_t element, const au::StreamDescription& f) {
        if (au::AudioUnit* unit = platformUnit(node)) {
            unit->setStreamFormat(scope, element, f);
        }
    };
    for (const auto& node : splitters_) {
        set(node, 0, format);
    }
    for (const auto& node : converters_) {
        set(node, 0, format);
    }
    for (const auto& node : processors_) {
        set(node, 0, stereo);
    }
    for (uint32_t input = 0; input < (treatsSidePair_ ? 4u : 3u); ++input) {
        set(finalMixer_, input, stereo);
    }
    OrvoEffect::applyInputFormat(format);
    return au::kNoErr;
}

au::OSStatus OrvoPairNetworkEffect::applyOutputFormat(const au::StreamDescription& format) {
    // The callbacks use this count as an upper limit for channel indexes. It guards no other
    // memory, so relaxed order is enough; the table has its own release and acquire.
    channelCount_.store(static_cast<uint16_t>(format.channelsPerFrame), std::memory_order_relaxed);
    const au::StreamDescription stereo = stereoFormOf(format);
    au::OSStatus status = au::kNoErr;
    auto set = [&](const std::shared_ptr<LTAudioEngineNode>& node, uint32_t element, const au::StreamDescription& f) {
        if (au::AudioUnit* unit = platformUnit(node)) {
            status = unit->setStreamFormat(au::kScopeOutput, element, f);
        }
    };
    // Both splitter outputs carry the full channel set, because a splitter copies the stream and
    // does not divide its channels.
    for (const auto& node : splitters_) {
        set(node, 0, format);
        set(node, 1, format);
    }
    for (const auto& node : converters_) {
        set(node, 0, stereo);
    }
    for (const auto& node : processors_) {
        set(node, 0, stereo);
    }
    set(finalMixer_, 0, format);
    const au::OSStatus own = OrvoEffect::applyOutputFormat(format);
    // When the base's own unit plays, its result is the one that counts and no channel table is
    // needed.
    if (!usesNetwork()) {
        return own;
    }
    allocateChannelTable(format.channelsPerFrame);
    return status;
}

au::OSStatus OrvoPairNetworkEffect::setMaximumFramesPerSlice(uint32_t frames) {
    // Remembered for allocateChannelTable, which sizes the table by it. A table that already
    // exists keeps its capacity until the next allocation, and copySamples limits copies to that
    // capacity.
    maximumFrames_ = frames;
    au::OSStatus status = OrvoEffect::setMaximumFramesPerSlice(frames);
    for (const auto& node : networkNodes()) {
        if (au::AudioUnit* unit = platformUnit(node)) {
            status = unit->setPropertyValue(au::kPropertyMaximumFramesPerSlice, au::kScopeGlobal, 0, frames);
        }
    }
    return status;
}

au::OSStatus OrvoPairNetworkEffect::applyMuteState() {
    if (!usesNetwork()) {
        return OrvoEffect::applyMuteState();
    }
    // Bypass is set across the whole network, so that no processor goes on colouring its pair
    // while the effect is skipped.
    const uint32_t bypass = shouldSkipUnit() ? 1 : 0;
    for (const auto& node : networkNodes()) {
        if (au::AudioUnit* unit = platformUnit(node)) {
            unit->setPropertyValue(au::kPropertyBypassEffect, au::kScopeGlobal, 0, bypass);
        }
    }
    return au::kNoErr;
}

// ---------------------------------------------------------------------------------------------------------------
// Settings and the render notifications

au::OSStatus OrvoPairNetworkEffect::applySettings() {
    setIsPaused(false);
    const au::OSStatus status = OrvoEffect::applySettings();
    // The callbacks read the table through a raw pointer, so they come off before it is destroyed.
    // They go back on once the limits are reloaded, and stay idle until a new table is published.
    removeRenderNotifications();
    destroyIntermediateAudioBuffers();
    initializeParameters();
    addRenderNotifications();
    return status;
}

au::OSStatus OrvoPairNetworkEffect::unloadSettings() {
    // Undoes applySettings: callbacks first, then the base's settings, and the table last, when
    // the callbacks that read it have been taken off.
    setIsPaused(true);
    removeRenderNotifications();
    const au::OSStatus status = OrvoEffect::unloadSettings();
    destroyIntermediateAudioBuffers();
    return status;
}

// Takes the callbacks off but keeps the table, so resume can register them again without a new
// format pass.
void OrvoPairNetworkEffect::pause() {
    setIsPaused(true);
    removeRenderNotifications();
    OrvoEffect::pause();
}

void OrvoPairNetworkEffect::resume() {
    setIsPaused(false);
    OrvoEffect::resume();
    addRenderNotifications();
}

void OrvoPairNetworkEffect::addRenderNotifications() {
    // A filled list means the callbacks are already registered. Adding them again would make each
    // copy run twice per cycle.
    if (!notified_.empty()) {
        return;
    }
    auto add = [this](const std::shared_ptr<LTAudioEngineNode>& node, au::RenderProc proc, void* context) {
        au::AudioUnit* unit = platformUnit(node);
        // Only registrations that succeeded are recorded, so removal undoes exactly what was
        // added. Empty slots, such as the centre and woofer processor, have no unit and are
        // skipped.
        if (unit && unit->addRenderNotify(proc, context) == au::kNoErr) {
            notified_.push_back({node, {proc, context}});
        }
    };
    add(splitters_[0], &OrvoPairNetworkEffect::captureNotify, this);
    for (int p = 0; p < kPairCount; ++p) {
        add(converters_[p], &OrvoPairNetworkEffect::converterNotify, &contexts_[p]);
        add(processors_[p], &OrvoPairNetworkEffect::processorNotify, &contexts_[p]);
    }
    add(finalMixer_, &OrvoPairNetworkEffect::mixerNotify, this);
}

// Removal has to pass the same procedure and context as the registration, which is why both are
// stored with the node. Calling this with an empty list does nothing.
void OrvoPairNetworkEffect::removeRenderNotifications() {
    for (const auto& [node, notification] : notified_) {
        // A node that left the graph has no unit any more, and with it went the notification.
        if (au::AudioUnit* unit = platformUnit(node)) {
            unit->removeRenderNotify(notification.first, notification.second);
        }
    }
    notified_.clear();
}

void OrvoPairNetworkEffect::allocateChannelTable(uint32_t channels) {
    // The largest of the three limits is taken. With six channels and a capacity of 4096, each of
    // the two arrays holds 6 × 4096 = 24576 samples.
    const uint32_t capacity = std::max({LTMaximumFramesPerSlice, maximumFrames_, au::kDefaultMaximumFramesPerSlice});
    // An unchanged size keeps the current table, so repeated format passes neither allocate nor
    // clear the samples.
    if (table_ && table_->channels == channels && table_->capacity == capacity) {
        return;
    }
    auto table = std::make_unique<ChannelTable>();
    table->channels = channels;
    table->capacity = capacity;
    // Zeros make a channel that has not been written yet come out silent.
    table->input.assign(size_t(channels) * capacity, 0.0f);
    table->processed.assign(size_t(channels) * capacity, 0.0f);
    // Release order lets a callback that acquires the pointer see the table fully filled in.
    // Publishing must precede the move, which empties the local pointer and frees the old table.
    renderTable_.store(table.get(), std::memory_order_release);
    table_ = std::move(table);
}

void OrvoPairNetworkEffect::destroyIntermediateAudioBuffers() {
    // The shared pointer is cleared before the table is freed, so callbacks that load it from then
    // on return early. A channel count of zero also makes every channel index invalid.
    renderTable_.store(nullptr, std::memory_order_release);
    table_.reset();
    channelCount_.store(0, std::memory_order_relaxed);
}

// real-time
std::array<int32_t, 2> OrvoPairNetworkEffect::pairChannels(Pair pair) const noexcept {
    // Left comes before right, matching buffers 0 and 1 of a stereo unit; the last pair puts the
    // centre first and the woofer second. An index may be invalid for the current layout, so
    // callers check it.
    switch (pair) {
    case kFront:
        return {getLeftChannelIndex(), getRightChannelIndex()};
    case kSide:
        return {getLeftSideSurroundChannelIndex(), getRightSideSurroundChannelIndex()};
    case kRear:
        return {getLeftRearChannelIndex(), getRightRearChannelIndex()};
    default:
        return {getCenterChannelIndex(), getWooferChannelIndex()};
    }
}

// real-time
au::OSStatus OrvoPairNetworkEffect::captureNotify(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t,
                                                  uint32_t frames, au::BufferList* data) {
    auto* self = static_cast<OrvoPairNetworkEffect*>(refCon);
    // Loaded once and used for the whole call, so the count and the copies refer to the same
    // table.
    ChannelTable* table = self->renderTable_.load(std::memory_order_acquire);
    if (!isPostRender(flags, data) || !table) {
        return au::kNoErr;
    }
    // Buffer c is taken as channel c. The smaller count keeps the loop inside both the buffer list
    // and the table.
    const uint32_t count = std::min(data->count(), table->channels);
    for (uint32_t c = 0; c < count; ++c) {
        copySamples(table->inputChannel(c), table->capacity, (*data)[c].floats(), (*data)[c].floatCount(), frames);
    }
    return au::kNoErr;
}

// real-time
void OrvoPairNetworkEffect::exchangePair(void* refCon, const uint32_t* flags, uint32_t frames, au::BufferList* data,
                                         bool intoTable) noexcept {
    // Shared by converters and processors. With intoTable false the pair's original samples
    // replace the converter's output, so the processor hears the chosen channels and not the
    // converter's own mix. With intoTable true the processor's result is stored for mixerNotify.
    auto* context = static_cast<PairContext*>(refCon);
    OrvoPairNetworkEffect* self = context->effect;
    ChannelTable* table = self->renderTable_.load(std::memory_order_acquire);
    if (!isPostRender(flags, data) || !table) {
        return;
    }
    // The count and the table are updated separately, so the smaller of the two is the limit.
    const uint32_t limit = std::min<uint32_t>(self->channelCount(), table->channels);
    const auto channels = self->pairChannels(context->pair);
    for (uint32_t b = 0; b < std::min(data->count(), 2u); ++b) {
        // A channel the layout lacks is skipped, which leaves the converter's buffer as it was
        // rendered, or the table without a new result.
        if (!validIndex(channels[b], limit)) {
            continue;
        }
        au::AudioBuffer& buffer = (*data)[b];
        // For the rear pair with indexes 4 and 5, buffer 0 exchanges samples with table channel 4
        // and buffer 1 with channel 5.
        if (intoTable) {
            copySamples(table->processedChannel(channels[b]), table->capacity, buffer.floats(), buffer.floatCount(),
                        frames);
        } else {
            copySamples(buffer.floats(), buffer.floatCount(), table->inputChannel(channels[b]), table->capacity,
                        frames);
        }
    }
}

// real-time
au::OSStatus OrvoPairNetworkEffect::converterNotify(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t,
                                                    uint32_t frames, au::BufferList* data) {
    exchangePair(refCon, flags, frames, data, false);
    return au::kNoErr;
}

// real-time
au::OSStatus OrvoPairNetworkEffect::processorNotify(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t,
                                                    uint32_t frames, au::BufferList* data) {
    exchangePair(refCon, flags, frames, data, true);
    return au::kNoErr;
}

// real-time
au::OSStatus OrvoPairNetworkEffect::mixerNotify(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t,
                                                uint32_t frames, au::BufferList* data) {
    auto* self = static_cast<OrvoPairNetworkEffect*>(refCon);
    ChannelTable* table = self->renderTable_.load(std::memory_order_acquire);
    if (!isPostRender(flags, data) || !table) {
        return au::kNoErr;
    }
    // The channel index also selects the output buffer here, so the number of buffers joins the
    // limit.
    const uint32_t limit = std::min({data->count(), static_cast<uint32_t>(self->channelCount()), table->channels});
    // Read once, so both side channels of a cycle are treated alike.
    const bool sideProcessed = self->usesSidePair();
    for (int p = 0; p < kPairCount; ++p) {
        const auto pair = static_cast<Pair>(p);
        // Centre and low frequency pass untouched, as do side channels that have no unit of their own.
        const bool processed = pair == kFront || pair == kRear || (pair == kSide && sideProcessed);
        // Each channel goes back to its own position: left rear at index 4 is read from table
        // channel 4 and written to buffer 4. This replaces the mixer's sum, and a channel that no
        // pair names keeps it.
        for (int32_t channel : self->pairChannels(pair)) {
            if (!validIndex(channel, limit)) {
                continue;
            }
            const float* source = processed ? table->processedChannel(channel) : table->inputChannel(channel);
            copySamples((*data)[channel].floats(), (*data)[channel].floatCount(), source, table->capacity, frames);
        }
    }
    return au::kNoErr;
}
