/*
 * Runs the ambience effect as a small graph of five nodes. The splitter, the effect's own unit,
 * feeds two multibands; the left one passes through a polarity flip to mixer input 0, the right
 * one goes straight to input 1. Loading creates the nodes through callbacks and must have
 * completed before they are connected or given formats. applySettings reads the preset values,
 * which a later change of parameter 0 sends to the multibands along with the new flip amount.
 */
#include "engine/effects/OrvoAmbience.h"

#include "engine/effects/LTDataStore.h"
#include "engine/units/EngineLog.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTUnitType.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/MultiChannelMixer.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr const char* kSourcePath = "LTAudioSystem/LTAudioSystem/OrvoAmbience";
constexpr au::ParameterId kFlipAmount = 0;
constexpr au::ParameterId kFlipMode = 1;
// The first of the channel parameters: left and right at 2 and 3, the rear pair at 4 and 5.
constexpr au::ParameterId kFlipLeft = 2;

au::ParameterEvent immediate(au::ParameterId parameter, float value) {
    return {au::kScopeGlobal, 0, parameter, 0, value};
}

} // namespace

OrvoAmbience::OrvoAmbience() : OrvoEffect(LTAudioComponentDescription::getSplitterComponentDescription()) {
    setUnitType(kUnitTypeAmbience);
}

// Fills the presets that lt_didChangeParameter sends on; nothing reaches the units from here.
void OrvoAmbience::initializeParameters() {
    presetValues_ = LTDataStore::dataStore().dataValuesforRenderingUnit7WithplistName(plistName());
}

// A value's position in the array is its parameter number: [0.5, 2] sets parameter 0 to 0.5 and
// parameter 1 to 2. Anything but an array gives no events.
std::vector<au::ParameterEvent> OrvoAmbience::parameterEventForValues(const fnd::Value& values) {
    std::vector<au::ParameterEvent> events;
    for (size_t i = 0; values.isArray() && i < values.size(); ++i) {
        events.push_back(immediate(static_cast<au::ParameterId>(i), static_cast<float>(values[i].doubleValue())));
    }
    return events;
}

// Channel mode 1 uses the fixed channels 0 and 1 with flip mode 0. The other modes use flip mode 1
// and the effect's own channel indexes, the rear pair included.
std::vector<au::ParameterEvent> OrvoAmbience::polarityFlipEvents() const {
    if (channelMode() == 1) {
        return {immediate(kFlipMode, 0.0f), immediate(kFlipLeft, 0.0f), immediate(kFlipLeft + 1, 1.0f)};
    }
    return {immediate(kFlipMode, 1.0f), immediate(kFlipLeft, float(getLeftChannelIndex())),
            immediate(kFlipLeft + 1, float(getRightChannelIndex())),
            immediate(kFlipLeft + 2, float(getLeftRearChannelIndex())),
            immediate(kFlipLeft + 3, float(getRightRearChannelIndex()))};
}

au::OSStatus OrvoAmbience::setPolarityFlipParameters() {
    // Without a polarity flip unit there is nothing to send, and that is not reported as an error.
    if (au::AudioUnit* unit = platformUnit(polarityFlip_)) {
        const auto events = polarityFlipEvents();
        unit->scheduleParameters(events.data(), static_cast<uint32_t>(events.size()));
    }
    return au::kNoErr;
}

au::OSStatus OrvoAmbience::setMixerParameters() {
    au::AudioUnit* unit = platformUnit(mixer_);
    if (!unit) {
        return au::kErrParam;
    }
    // One input for each branch, set before the loop addresses inputs 0 and 1. All volumes are 1,
    // so the mixer adds the branches without scaling them.
    au::OSStatus status = unit->setPropertyValue(au::kPropertyElementCount, au::kScopeInput, 0, uint32_t{2});
    for (uint32_t input = 0; input < 2; ++input) {
        status = unit->setParameter(au::MultiChannelMixer::kParamEnable, au::kScopeInput, input, 1.0f);
        status = unit->setParameter(au::MultiChannelMixer::kParamVolume, au::kScopeInput, input, 1.0f);
    }
    return unit->setParameter(au::MultiChannelMixer::kParamVolume, au::kScopeOutput, 0, 1.0f) != au::kNoErr
               ? au::kErrParam
               : status;
}

// The base class judges the value first, and a value it refuses stays refused. Parameter 0 is then
// limited to 0 to 3, so 4.2 becomes 3 and -1 becomes 0; other parameters keep the base's answer.
std::optional<float> OrvoAmbience::acceptedValue(uint32_t parameterId, float value) const {
    const std::optional<float> finite = OrvoEffect::acceptedValue(parameterId, value);
    return finite && parameterId == 0 ? std::optional<float>(std::clamp(*finite, 0.0f, 3.0f)) : finite;
}

void OrvoAmbience::lt_didChangeParameter(uint32_t parameterId) {
    // Only parameter 0 drives the inner units.
    if (parameterId != 0) {
        return;
    }
    // Skips a node that has no unit and an empty event list, as when a multiband has no preset
    // array.
    const auto schedule = [](const std::shared_ptr<LTAudioEngineNode>& node,
                             const std::vector<au::ParameterEvent>& events) {
        au::AudioUnit* unit = platformUnit(node);
        if (unit && !events.empty()) {
            unit->scheduleParameters(events.data(), static_cast<uint32_t>(events.size()));
        }
    };
    // The multibands get the same preset values whatever the parameter's value is; only the flip
    // amount below follows it.
    schedule(leftMultiband_, parameterEventForValues(presetValues_["MultiBand1"]));
    schedule(rightMultiband_, parameterEventForValues(presetValues_["MultiBand2"]));
    schedule(polarityFlip_, {immediate(kFlipAmount, valueForParameterId(0))});
}

// ---------------------------------------------------------------------------------------------------------------
// Nodes and connections

void OrvoAmbience::loadAudioNodesIntoGraph(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) {
    // A splitter already in place means the nodes were loaded before, so the caller gets its
    // success at once and no second set is created.
    if (audioUnit()) {
        completion(std::nullopt);
        return;
    }
    // Shared by the five callbacks: each counts down once, the first error is kept, and the last
    // one to arrive reports for all.
    struct Group {
        std::mutex mutex;
        // Must equal the number of instantiate calls below: with a higher number the completion
        // would never run, with a lower one it would run too early.
        int pending = 5;
        std::optional<fnd::Error> firstError;
    };
    // On the heap and shared, since the callbacks may run after this function has returned.
    auto group = std::make_shared<Group>();
    // Weak, so that a pending callback does not keep the effect alive. If the effect has gone, the
    // node is not stored but the countdown still goes on.
    std::weak_ptr<OrvoEffect> weak = weak_from_this();
    // Makes the callback for one node. The slot names the member that receives it; a null slot
    // stands for the splitter, which the base class holds.
    auto make = [group, weak, engine, completion](std::shared_ptr<LTAudioEngineNode> OrvoAmbience::*slot) {
        return [group, weak, engine, completion, slot](std::shared_ptr<LTAudioEngineNode> node,
                                                       std::optional<fnd::Error> error) {
            auto self = std::static_pointer_cast<OrvoAmbience>(weak.lock());
            std::optional<fnd::Error> failure = error;
            if (self && !error && node) {
                if (engine->addNode(node) != au::kNoErr) {
                    // The caller sees kErrParam here, whatever status the engine gave.
                    failure = fnd::Error(kLTAudioSystemErrorDomain, au::kErrParam);
                } else if (slot) {
                    self.get()->*slot = node;
                } else {
                    self->setAudioUnit(node);
                    self->setIsInGraphState(true);
                }
            }
            std::optional<fnd::Error> result;
            {
                // Counting and keeping the error happen under one lock, so exactly one callback
                // sees the count reach 0 and it sees the errors of all the others.
                std::lock_guard<std::mutex> lock(group->mutex);
                if (failure && !group->firstError) {
                    group->firstError = failure;
                }
                if (--group->pending > 0) {
                    return;
                }
                result = group->firstError;
            }
            // Called after the lock is released, so the caller's code never runs while the mutex
            // is held.
            completion(result);
        };
    };
    engine->instantiateAudioEngineNodeWithComponentDescription(componentDescription(), make(nullptr));
    engine->instantiateAudioEngineNodeWithComponentDescription(LTAudioComponentDescription::getMultibandDescription(),
                                                               make(&OrvoAmbience::leftMultiband_));
    engine->instantiateAudioEngineNodeWithComponentDescription(LTAudioComponentDescription::getMultibandDescription(),
                                                               make(&OrvoAmbience::rightMultiband_));
    engine->instantiateAudioEngineNodeWithComponentDescription(
        LTAudioComponentDescription::getPolarityFlipComponentDescription(), make(&OrvoAmbience::polarityFlip_));
    engine->instantiateAudioEngineNodeWithComponentDescription(
        LTAudioComponentDescription::multiChannelMixerComponentDescription(), make(&OrvoAmbience::mixer_));
}

au::OSStatus OrvoAmbience::connectToUnit(OrvoEffect* previous, LTAudioEngine& engine) {
    // Without a previous effect nothing is linked and the connection state stays as it was.
    if (!previous) {
        return au::kNoErr;
    }
    // How the previous effect is hosted decides the kind of connection for every link, the inner
    // ones included.
    const bool unitLevel = previous->isAudioUnitWithoutNode();
    auto link = [&](const std::shared_ptr<LTAudioEngineNode>& source, uint32_t fromBus,
                    const std::shared_ptr<LTAudioEngineNode>& destination, uint32_t toBus) {
        const auto from = static_cast<uint8_t>(fromBus);
        const auto to = static_cast<uint8_t>(toBus);
        return unitLevel ? engine.connectSourceUnit(source, destination, from, to)
                         : engine.connectSource(source, destination, from, to);
    };
    link(previous->getOutputAudioUnit(), previous->outputBusNumber(), audioUnit(), 0);
    // Splitter output 0 feeds the left branch and output 1 the right one. The mixer inputs used
    // below must match those removeConnectionfromGraph disconnects.
    link(audioUnit(), 0, leftMultiband_, 0);
    link(audioUnit(), 1, rightMultiband_, 0);
    link(leftMultiband_, 0, polarityFlip_, 0);
    link(polarityFlip_, 0, mixer_, 0);
    const au::OSStatus status = link(rightMultiband_, 0, mixer_, 1);
    setHasActiveConnectionState(true);
    return status;
}

au::OSStatus OrvoAmbience::removeConnectionfromGraph(LTAudioEngine& engine) {
    // Connections are removed by their destination input, from the mixer back to the splitter, six
    // in all to match the six links of connectToUnit. Without an active connection the engine is
    // not touched.
    if (hasActiveConnection()) {
        engine.disconnectDestinationNode(mixer_, 0);
        engine.disconnectDestinationNode(mixer_, 1);
        engine.disconnectDestinationNode(polarityFlip_, 0);
        engine.disconnectDestinationNode(rightMultiband_, 0);
        engine.disconnectDestinationNode(leftMultiband_, 0);
        engine.disconnectDestinationNode(audioUnit(), 0);
    }
    setHasActiveConnectionState(false);
    return au::kNoErr;
}

au::OSStatus OrvoAmbience::unloadAudioNodesFromEngine(LTAudioEngine& engine) {
    // The base class takes out the splitter; the loop takes out the four nodes held here.
    au::OSStatus status = removeAudioNodeFromGraph(engine);
    for (auto* slot : {&leftMultiband_, &rightMultiband_, &polarityFlip_, &mixer_}) {
        // Once a removal fails, no later status replaces it, so the caller gets the first failure.
        if (*slot && status == au::kNoErr) {
            status = engine.removeNode(*slot);
            if (status != au::kNoErr) {
                printAudioSystemError(status, kSourcePath, __LINE__);
            }
        }
        // Emptied even after a failure, so the effect holds none of the inner nodes afterwards.
        slot->reset();
    }
    setIsInGraphState(false);
    return status;
}

std::vector<std::shared_ptr<LTAudioEngineNode>> OrvoAmbience::branchNodes() const {
    // Entries are null until their nodes are loaded, so users of the list must check each one for
    // a unit.
    return {audioUnit(), leftMultiband_, rightMultiband_, polarityFlip_, mixer_};
}

// ---------------------------------------------------------------------------------------------------------------
// Formats, settings, mute

au::OSStatus OrvoAmbience::applyInputFormat(const au::StreamDescription& format) {
    // The mixer appears twice because each of its two inputs has a format of its own.
    const std::pair<std::shared_ptr<LTAudioEngineNode>, uint32_t> inputs[] = {
        {audioUnit(), 0}, {leftMultiband_, 0}, {rightMultiband_, 0}, {polarityFlip_, 0}, {mixer_, 0}, {mixer_, 1}};
    for (const auto& [node, element] : inputs) {
        au::AudioUnit* unit = platformUnit(node);
        // A missing unit counts as a failure. The first failure ends the loop, and the inputs
        // before it keep the new format.
        const au::OSStatus status = unit ? unit->setStreamFormat(au::kScopeInput, element, format) : au::kErrParam;
        if (status != au::kNoErr) {
            printAudioSystemError(status, kSourcePath, __LINE__);
            return status;
        }
    }
    // Sends the flip its channel mode and indexes again once all inputs have accepted the format.
    setPolarityFlipParameters();
    return au::kNoErr;
}

au::OSStatus OrvoAmbience::applyOutputFormat(const au::StreamDescription& format) {
    // Here the splitter appears twice, once for each of its outputs, and the mixer once.
    const std::pair<std::shared_ptr<LTAudioEngineNode>, uint32_t> outputs[] = {
        {audioUnit(), 0}, {audioUnit(), 1}, {leftMultiband_, 0}, {rightMultiband_, 0}, {polarityFlip_, 0}, {mixer_, 0}};
    for (const auto& [node, element] : outputs) {
        au::AudioUnit* unit = platformUnit(node);
        const au::OSStatus status = unit ? unit->setStreamFormat(au::kScopeOutput, element, format) : au::kErrParam;
        if (status != au::kNoErr) {
            printAudioSystemError(status, kSourcePath, __LINE__);
            return status;
        }
    }
    return au::kNoErr;
}

au::OSStatus OrvoAmbience::setMaximumFramesPerSlice(uint32_t frames) {
    // Remains the answer if no node has a unit.
    au::OSStatus status = au::kErrParam;
    for (const auto& node : branchNodes()) {
        if (au::AudioUnit* unit = platformUnit(node)) {
            status = unit->setPropertyValue(au::kPropertyMaximumFramesPerSlice, au::kScopeGlobal, 0, frames);
        }
    }
    return status;
}

au::OSStatus OrvoAmbience::applySettings() {
    const au::OSStatus status = OrvoEffect::applySettings();
    // The mixer is set up only if the base settings went in. If the mixer fails, the function
    // returns before the presets are read; if the base fails, they are still read and its status
    // is returned.
    if (status == au::kNoErr) {
        const au::OSStatus mixer = setMixerParameters();
        if (mixer != au::kNoErr) {
            printAudioSystemError(mixer, kSourcePath, __LINE__);
            return mixer;
        }
    }
    initializeParameters();
    return status;
}

au::OSStatus OrvoAmbience::unloadSettings() {
    const au::OSStatus status = OrvoEffect::unloadSettings();
    // The next applySettings reads the presets again.
    presetValues_ = fnd::Value();
    return status;
}

au::OSStatus OrvoAmbience::applyMuteState() {
    // All five units get the same value, so the branches are bypassed together; the 0 case lifts
    // an earlier bypass.
    const uint32_t bypass = shouldSkipUnit() ? 1 : 0;
    for (const auto& node : branchNodes()) {
        if (au::AudioUnit* unit = platformUnit(node)) {
            unit->setPropertyValue(au::kPropertyBypassEffect, au::kScopeGlobal, 0, bypass);
        }
    }
    return au::kNoErr;
}
