/*
 * Trims the playback rate of a pulled audio source while it renders, and can put a dynamics node
 * behind the source's output. The base class loads, formats and connects the varispeed; the
 * overrides for those steps call it and settle the dynamics node or the bypass state around that
 * call. A rate arrives through the parameter store or directly, and both ways end in
 * setPlaybackRate, which picks the varispeed's resampler or the base's interpolator. That choice
 * rests on two atomics, the last rate and whether both sample rates match, and is made again when
 * either is set. Nodes must be loaded before formats and connections can reach them.
 */
#include "engine/capture/OrvoFormatConverter.h"

#include "engine/units/EngineLog.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Properties.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

// Printed with the line number when the dynamics node refuses a format.
constexpr const char* kSourcePath = "LTAudioSystem/LTAudioSystem/OrvoFormatConverter";

// Dynamics processor parameters.
constexpr uint32_t kThreshold = 0;
constexpr uint32_t kHeadRoom = 1;
constexpr uint32_t kExpansionRatio = 2;
constexpr uint32_t kExpansionThreshold = 3;
constexpr uint32_t kAttackTime = 4;
constexpr uint32_t kReleaseTime = 5;
constexpr uint32_t kOverallGain = 6;

} // namespace

OrvoFormatConverter::OrvoFormatConverter(std::weak_ptr<OrvoAudioDataSource> provider)
    : OrvoDataPullUnit(std::move(provider)) {
    // This makes the base class's own unit a varispeed, which is why audioUnit() is treated as one
    // throughout this class.
    setComponentDescription(LTAudioComponentDescription::getVarispeedComponentDescription());
}

std::shared_ptr<OrvoFormatConverter>
OrvoFormatConverter::initWithDataProvider(const std::shared_ptr<OrvoAudioDataSource>& provider) {
    // Shared ownership is required, because loadAudioNodesIntoGraph relies on weak_from_this().
    // The source is handed on as a weak_ptr.
    return std::make_shared<OrvoFormatConverter>(provider);
}

void OrvoFormatConverter::setAudioDuckingEnabled(bool value) {
    audioDuckingEnabled_ = value;
    // With the stage switched off only the flag is kept; connectToUnit writes the matching values
    // once the stage is in the line.
    if (enableDRC_) {
        setDRCDefaultValues();
    }
}

void OrvoFormatConverter::setDRCDefaultValues() {
    au::AudioUnit* drc = platformUnit(drcUnit_);
    // Before loading, or after the node was left out, there is nothing to write to.
    if (!drc) {
        return;
    }
    const bool ducking = audioDuckingEnabled_;
    const std::pair<uint32_t, float> steps[] = {
        {kThreshold, -30.0f},
        {kExpansionRatio, 1.0f},
        {kExpansionThreshold, -100.0f},
        {kAttackTime, 0.03f},
        {kReleaseTime, 0.3f},
        {kHeadRoom, ducking ? 10.0f : 30.0f},
        {kOverallGain, ducking ? 18.0f : 0.0f},
    };
    for (const auto& [parameter, value] : steps) {
        drc->setParameter(parameter, au::kScopeGlobal, 0, value);
    }
    // The plain setting replaces the threshold of -30 that the loop has just written, so it ends
    // at threshold -10, head room 30 and gain 0. Ducking keeps -30, 10 and 18.
    if (!ducking) {
        drc->setParameter(kThreshold, au::kScopeGlobal, 0, -10.0f);
    }
}

// real-time
void OrvoFormatConverter::setPlaybackRate(float rate) noexcept {
    // Stored before the unit is looked up, so a rate set while there is no varispeed is still
    // there for refreshSampleRatesMatch to apply later.
    playbackRate_.store(rate, std::memory_order_relaxed);
    // The varispeed gets the rate even if it is about to be bypassed, so it already holds the
    // right one when it comes back into the line.
    if (au::AudioUnit* varispeed = platformUnit(audioUnit())) {
        varispeed->setParameter(kParameterPlaybackRate, au::kScopeGlobal, 0, rate);
    }
    applyBypass(rate);
}

// real-time
void OrvoFormatConverter::applyBypass(float rate) noexcept {
    au::AudioUnit* varispeed = platformUnit(audioUnit());
    if (!varispeed) {
        return;
    }
    // Between equal sample rates the unit plays drift control's small rates with its own short interpolator; larger
    // rates, and any rate between different sample rates, need the varispeed's resampler.
    const bool bypass =
        sampleRatesMatch_.load(std::memory_order_relaxed) && std::abs(rate - 1.0f) <= kInterpolatedRateSpan;
    // The rate is played in one place at a time. At 1.001 between equal sample rates the
    // interpolator gets 1.001 and the varispeed is bypassed; at 1.05 the interpolator goes back to
    // 1 and the varispeed does the work. Leaving the interpolator at the old rate would apply a
    // rate twice.
    setInterpolationRate(bypass ? rate : 1.0f);
    if (varispeed->isBypassed() != bypass) {
        // Only an atomic flag inside the unit: safe while it renders.
        const uint32_t flag = bypass ? 1 : 0;
        varispeed->setProperty(au::kPropertyBypassEffect, au::kScopeGlobal, 0, &flag, sizeof(flag));
    }
}

// Reads the formats back from the unit instead of taking them from the caller, so the result is
// what the unit holds even after a format was refused.
void OrvoFormatConverter::refreshSampleRatesMatch() {
    const au::AudioUnit* varispeed = platformUnit(audioUnit());
    if (!varispeed) {
        return;
    }
    const double in = varispeed->streamFormat(au::kScopeInput, 0).sampleRate;
    const double out = varispeed->streamFormat(au::kScopeOutput, 0).sampleRate;
    // Two sides that both report 0 are equal but count as no match, which keeps the varispeed in
    // the line until real rates are set.
    sampleRatesMatch_.store(in > 0 && in == out, std::memory_order_relaxed);
    applyBypass(playbackRate());
}

bool OrvoFormatConverter::isVarispeedBypassed() const {
    const au::AudioUnit* varispeed = platformUnit(audioUnit());
    return varispeed != nullptr && varispeed->isBypassed();
}

void OrvoFormatConverter::lt_didChangeParameter(uint32_t parameterId) {
    if (parameterId != kParameterPlaybackRate) {
        return;
    }
    // A value can be stored before the node exists, and then it goes no further than the parameter
    // store.
    const auto& node = audioUnit();
    if (node && node->supportsParameter(kParameterPlaybackRate)) {
        setPlaybackRate(valueForParameterId(kParameterPlaybackRate));
    }
}

// Gives the last node of this unit, to which the next one is connected. The carrier is the
// varispeed for plain stereo and the converter unit when channels are mixed.
std::shared_ptr<LTAudioEngineNode> OrvoFormatConverter::getOutputAudioUnit() const {
    if (drcInLine()) {
        return drcUnit_;
    }
    return carrierNode();
}

void OrvoFormatConverter::loadAudioNodesIntoGraph(const std::shared_ptr<LTAudioEngine>& engine,
                                                  UnitCompletion completion) {
    // The callbacks may run after the converter is gone, so they hold it weakly and lock it anew
    // each time. The engine is held strongly, because the inner call still needs it.
    std::weak_ptr<OrvoEffect> weak = weak_from_this();
    OrvoDataPullUnit::loadAudioNodesIntoGraph(engine, [weak, engine, completion](std::optional<fnd::Error> error) {
        auto self = std::static_pointer_cast<OrvoFormatConverter>(weak.lock());
        // The dynamics node is made after the base's nodes, and skipped if loading failed, nobody
        // asked for it, or one is already there.
        if (error || !self || !(self->enableDRC_ || self->drcAvailable_) || self->drcUnit_) {
            completion(std::move(error));
            return;
        }
        engine->instantiateAudioEngineNodeWithComponentDescription(
            LTAudioComponentDescription::getDynamicProcessorComponentDescription(),
            [weak, engine, completion](std::shared_ptr<LTAudioEngineNode> node, std::optional<fnd::Error> drcError) {
                auto unit = std::static_pointer_cast<OrvoFormatConverter>(weak.lock());
                // A node the engine could not take is left out: the stage is then simply not there.
                if (unit && !drcError && node && engine->addNode(node) == au::kNoErr) {
                    unit->drcUnit_ = node;
                }
                // A stage that is only on offer does not hold up the unit.
                const bool required = unit && unit->enableDRC_;
                // A failure to make the node is passed on only while the stage is switched on; for
                // one merely on offer, loading reports success and drcUnit_ stays null.
                completion(required ? std::move(drcError) : std::nullopt);
            });
    });
}

au::OSStatus OrvoFormatConverter::unloadAudioNodesFromEngine(LTAudioEngine& engine) {
    // The dynamics node belongs to this class, so the base knows nothing of it and it has to be
    // removed here. Clearing drcConnected_ keeps a later removeConnectionfromGraph from
    // disconnecting it.
    if (drcUnit_) {
        engine.removeNode(drcUnit_);
        drcUnit_.reset();
        drcConnected_ = false;
    }
    return OrvoDataPullUnit::unloadAudioNodesFromEngine(engine);
}

au::OSStatus OrvoFormatConverter::applyInputFormat(const au::StreamDescription& format) {
    const au::OSStatus status = OrvoDataPullUnit::applyInputFormat(format);
    // A new input rate can end or restore the match between the two sides, so the bypass is
    // decided again.
    refreshSampleRatesMatch();
    return status;
}

au::OSStatus OrvoFormatConverter::applyOutputFormat(const au::StreamDescription& format) {
    const au::OSStatus status = OrvoDataPullUnit::applyOutputFormat(format);
    refreshSampleRatesMatch();
    au::AudioUnit* drc = platformUnit(drcUnit_);
    if (status != au::kNoErr || !drc) {
        return status;
    }
    // The dynamics node is fed whatever carries the unit's output, so both its sides take the unit's output format
    // (limited to what the node puts out).
    au::StreamDescription applied = outputFormat();
    uint32_t size = 0;
    bool writable = false;
    if (drc->getPropertyInfo(au::kPropertySupportedNumChannels, au::kScopeGlobal, 0, &size, &writable) == au::kNoErr &&
        size >= sizeof(au::ChannelInfo)) {
        std::vector<au::ChannelInfo> infos(size / sizeof(au::ChannelInfo));
        if (drc->getProperty(au::kPropertySupportedNumChannels, au::kScopeGlobal, 0, infos.data(), &size) ==
            au::kNoErr) {
            // A negative count, the audio unit convention for any number of channels, turns into a
            // huge unsigned value and limits nothing. A count of 2 cuts a six-channel format down
            // to 2.
            const auto supported = static_cast<uint32_t>(static_cast<int32_t>(infos[0].outChannels));
            if (supported < applied.channelsPerFrame) {
                applied.channelsPerFrame = supported;
            }
        }
    }
    // A refused format is logged and does not change the result, which speaks for the base's own
    // units.
    if (drc->setStreamFormat(au::kScopeInput, 0, applied) != au::kNoErr ||
        drc->setStreamFormat(au::kScopeOutput, 0, applied) != au::kNoErr) {
        printAudioSystemError(au::kErrParam, kSourcePath, __LINE__);
    }
    return status;
}

au::OSStatus OrvoFormatConverter::connectToUnit(OrvoEffect* previous, LTAudioEngine& engine) {
    au::OSStatus status = OrvoDataPullUnit::connectToUnit(previous, engine);
    if (!drcInLine()) {
        return status;
    }
    // Written at each connection, which picks up a ducking change made while the stage was out of
    // the line.
    setDRCDefaultValues();
    status = previous && previous->isAudioUnitWithoutNode() ? engine.connectSourceUnit(carrierNode(), drcUnit_, 0, 0)
                                                            : engine.connectSource(carrierNode(), drcUnit_, 0, 0);
    drcConnected_ = true;
    return status;
}

au::OSStatus OrvoFormatConverter::removeConnectionfromGraph(LTAudioEngine& engine) {
    const au::OSStatus status = OrvoDataPullUnit::removeConnectionfromGraph(engine);
    // Asks whether the link was made, not whether the stage is switched on now: enableDRC may have
    // been turned off since, and the old link must still go.
    if (drcConnected_ && drcUnit_) {
        engine.disconnectDestinationNode(drcUnit_, 0);
    }
    drcConnected_ = false;
    return status;
}
