/*
 * Feeds an effect chain with frames pulled from a data source, through a varispeed node and, where
 * three or more channels must become another count, a converter node behind it. Loading creates
 * the nodes; applySettings then hooks up the pull and the render notifications. In a render cycle
 * pull passes the source's frames straight on or resamples them, and the notifications after it
 * down-mix, keep sound for fades and widen stereo. The main and render threads meet in atomics and
 * in real-time handles, which must be withdrawn before their targets go.
 */
#include "engine/capture/OrvoDataPullUnit.h"

#include "engine/capture/OrvoStereoMix.h"
#include "engine/units/EngineLog.h"
#include "engine/units/LTAVAudioEngineNodeRenderCallback.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTQualityConsultant.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Properties.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kSourcePath = "LTAudioSystem/LTAudioSystem/OrvoDataPullUnit";

// Copies no more than the smaller side holds: a buffer of 512 floats takes 2048 bytes from a
// longer cache. Past the end of a shorter cache the buffer keeps what it had.
void copyOver(const std::vector<float>& from, au::AudioBuffer& to) {
    if (!to.data) {
        return;
    }
    const size_t bytes = std::min<size_t>(to.dataByteSize, from.size() * sizeof(float));
    std::memcpy(to.data, from.data(), bytes);
}

} // namespace

OrvoDataPullUnit::OrvoDataPullUnit(std::weak_ptr<OrvoAudioDataSource> provider)
    : datasource_(std::move(provider)), leftData_(kCacheSamples, 0.0f), rightData_(kCacheSamples, 0.0f) {
    for (auto& channel : multichannelData_) {
        channel.assign(kCacheSamples, 0.0f);
    }
    interpolator_.prepare(kMaxCachedChannels, kCacheSamples);
    for (auto& channel : interpolatorInput_) {
        // The most one slice takes at the highest interpolated rate, with the interpolator's lookahead.
        channel.assign(size_t(double(kCacheSamples) * (1.0 + kInterpolatedRateSpan)) + 2 * VarispeedInterpolator::kTaps,
                       0.0f);
    }
    // One ready-made list for each channel count, so that the render thread need not resize any:
    // entry n has n + 1 buffers, and stereo uses entry 1.
    for (uint32_t n = 0; n < kMaxCachedChannels; ++n) {
        interpolatorLists_[n].resize(n + 1);
    }
    setAudioSourceMode(kAudioSourceModeTwoChannels);
    // The handle gets a bare address and does not keep the source alive, so it has to be withdrawn
    // before the source goes.
    renderSource_.replace(datasource_.lock().get());
    blockTarget_->replace(this);
}

OrvoDataPullUnit::~OrvoDataPullUnit() {
    // The engine's block shares blockTarget_ and may outlive this unit; once withdrawn, the block
    // finds no unit and writes nothing. The notifications carry a plain pointer to this unit, so
    // they must be removed as well.
    blockTarget_->withdraw();
    renderSource_.withdraw();
    removeNotifications();
}

// Six channels into two need the mixer; six into six do not, and neither does mono into stereo, as
// inputs below three channels are left out.
bool OrvoDataPullUnit::requiresChannelMixer() const {
    const uint32_t in = inputFormat().channelsPerFrame;
    return in >= 3 && in != outputFormat().channelsPerFrame;
}

bool OrvoDataPullUnit::isStereoDataBufferPlaythrough() const {
    return inputFormat().channelsPerFrame == 2 && outputFormat().channelsPerFrame == 2;
}

// The node that ends this unit. Without a loaded converter this is the varispeed, even where the
// formats ask for the mixer.
std::shared_ptr<LTAudioEngineNode> OrvoDataPullUnit::carrierNode() const {
    return requiresChannelMixer() && converterUnit_ ? converterUnit_ : audioUnit();
}

// ---------------------------------------------------------------------------------------------------------------
// Engine steps

void OrvoDataPullUnit::loadAudioNodesIntoGraph(const std::shared_ptr<LTAudioEngine>& engine,
                                               UnitCompletion completion) {
    isInterleaved_ = !(inputFormat().formatFlags & au::kFormatFlagIsNonInterleaved);
    // Nodes from an earlier load are used again, so only the graph state is set and the completion
    // runs at once.
    if (audioUnit()) {
        setIsInGraphState(true);
        completion(std::nullopt);
        return;
    }
    // Cleared first, so that it is set below only when the source node really renders through the
    // block. Other methods read it as the choice of route: with it the frames come through the
    // block, without it through the render callback that setupCallback installs.
    renderCallbackRep_.reset();
    auto representation = engine->sourceNodeRenderCallbackRepresentation();
    if (auto* holder = dynamic_cast<LTAVAudioEngineNodeRenderCallback*>(representation.get());
        holder && engine->isEngineAvailable()) {
        // The engine object's source node renders through this block; a unit that has gone writes nothing.
        holder->setRenderCallback(
            [target = blockTarget_](bool*, const au::TimeStamp* timeStamp, uint32_t frames, au::BufferList* output) {
                RealTimeHandle<OrvoDataPullUnit>::Scope unit(*target);
                if (!unit || !output || !timeStamp) {
                    return au::OSStatus(au::kNoErr);
                }
                return unit->pull(*output, frames, *timeStamp);
            });
        renderCallbackRep_ = representation;
    }
    // Both steps hold the unit weakly, so a pending load does not keep it alive, while the engine
    // is held until the end. The converter is asked for only once the varispeed has been added,
    // and the completion runs after the last step or as soon as the varispeed step fails.
    std::weak_ptr<OrvoEffect> weak = weak_from_this();
    engine->instantiateVariSpeedAudioEngineNodeWithCompletion(
        [weak, engine, completion](std::shared_ptr<LTAudioEngineNode> node, std::optional<fnd::Error> error) {
            auto self = std::static_pointer_cast<OrvoDataPullUnit>(weak.lock());
            if (!self || error || !node) {
                completion(std::move(error));
                return;
            }
            self->setAudioUnit(node);
            engine->addNode(node);
            self->setIsInGraphState(true);
            engine->instantiateAudioEngineNodeWithComponentDescription(
                LTAudioComponentDescription::getFormatConverterComponentDescription(),
                [weak, engine, completion](std::shared_ptr<LTAudioEngineNode> converter,
                                           std::optional<fnd::Error> converterError) {
                    auto unit = std::static_pointer_cast<OrvoDataPullUnit>(weak.lock());
                    if (unit && !converterError && converter && engine->addNode(converter) == au::kNoErr) {
                        unit->converterUnit_ = converter;
                    }
                    completion(std::move(converterError));
                });
        },
        renderCallbackRep_);
}

au::OSStatus OrvoDataPullUnit::unloadAudioNodesFromEngine(LTAudioEngine& engine) {
    // Must come before the nodes go: removeNotifications unregisters only from a unit that still
    // belongs to the current node.
    removeNotifications();
    if (converterUnit_) {
        engine.removeNode(converterUnit_);
        converterUnit_.reset();
    }
    return LTSourceUnit::unloadAudioNodesFromEngine(engine);
}

au::OSStatus OrvoDataPullUnit::applyInputFormat(const au::StreamDescription& format) {
    // The engine object's source node renders the provider's frames itself and has no input to format.
    au::OSStatus status = renderCallbackRep_ ? au::kNoErr : LTSourceUnit::applyInputFormat(format);
    if (status == au::kNoErr) {
        // The converter sits behind the varispeed and so takes in the same format; it is left
        // alone when the varispeed has refused it.
        if (au::AudioUnit* converter = platformUnit(converterUnit_)) {
            status = converter->setStreamFormat(au::kScopeInput, 0, format);
            if (status != au::kNoErr) {
                printAudioSystemError(status, kSourcePath, __LINE__);
            }
        }
    }
    return status;
}

au::OSStatus OrvoDataPullUnit::applyOutputFormat(const au::StreamDescription& format) {
    au::AudioUnit* converter = platformUnit(converterUnit_);
    // The varispeed never changes the channel count: with a converter behind it, it puts out the input format.
    au::OSStatus status = LTSourceUnit::applyOutputFormat(converter ? inputFormat() : format);
    if (status == au::kNoErr && converter) {
        status = converter->setStreamFormat(au::kScopeOutput, 0, outputFormat());
        if (status != au::kNoErr) {
            printAudioSystemError(status, kSourcePath, __LINE__);
        }
    }
    return status;
}

au::OSStatus OrvoDataPullUnit::setMaximumFramesPerSlice(uint32_t frames) {
    const au::OSStatus status = LTSourceUnit::setMaximumFramesPerSlice(frames);
    if (au::AudioUnit* converter = platformUnit(converterUnit_)) {
        converter->setPropertyValue(au::kPropertyMaximumFramesPerSlice, au::kScopeGlobal, 0, frames);
    }
    return status;
}

// With the mixer the order is previous unit, varispeed, converter, and the answer is the status of
// the inner connection. In every other case the source unit's own connection is enough.
au::OSStatus OrvoDataPullUnit::connectToUnit(OrvoEffect* previous, LTAudioEngine& engine) {
    if (!requiresChannelMixer() || !converterUnit_) {
        return LTSourceUnit::connectToUnit(previous, engine);
    }
    if (previous) {
        const auto from = static_cast<uint8_t>(previous->outputBusNumber());
        const auto to = static_cast<uint8_t>(inputBusNumber());
        if (previous->isAudioUnitWithoutNode()) {
            engine.connectSourceUnit(previous->getOutputAudioUnit(), audioUnit(), from, to);
        } else {
            engine.connectSource(previous->getOutputAudioUnit(), audioUnit(), from, to);
        }
    }
    const au::OSStatus status = engine.connectSource(audioUnit(), converterUnit_, 0, 0);
    setHasActiveConnectionState(true);
    return status;
}

au::OSStatus OrvoDataPullUnit::removeConnectionfromGraph(LTAudioEngine& engine) {
    if (!requiresChannelMixer()) {
        return LTSourceUnit::removeConnectionfromGraph(engine);
    }
    // The flag makes a second call do nothing, so the converter's input is not disconnected twice.
    if (hasActiveConnection()) {
        if (converterUnit_) {
            engine.disconnectDestinationNode(converterUnit_, 0);
        }
        setHasActiveConnectionState(false);
    }
    return au::kNoErr;
}

// ---------------------------------------------------------------------------------------------------------------
// Settings. The source unit's own notification would sit on whatever node ends the unit; this unit listens on its
// varispeed and its converter node by itself instead.

au::OSStatus OrvoDataPullUnit::applySettings() {
    setEnableDynamicGainReduction(true);
    const au::OSStatus status = OrvoEffect::applySettings();
    if (datasource_.lock()) {
        setupCallback();
    }
    clearCache();
    addNotifications();
    return status;
}

au::OSStatus OrvoDataPullUnit::unloadSettings() {
    // Set first, since the render handlers check it and return early while the notifications are
    // being removed.
    setIsPaused(true);
    removeNotifications();
    clearCache();
    return au::kNoErr;
}

void OrvoDataPullUnit::pause() {
    setIsPaused(true);
    removeNotifications();
}

void OrvoDataPullUnit::resume() {
    setIsPaused(false);
    addNotifications();
}

au::OSStatus OrvoDataPullUnit::setupCallback() {
    if (renderCallbackRep_) {
        return au::kNoErr;
    }
    au::AudioUnit* varispeed = platformUnit(audioUnit());
    if (!varispeed) {
        return au::kErrParam;
    }
    const au::OSStatus status = varispeed->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0,
                                                            au::RenderCallback{&OrvoDataPullUnit::pullCallback, this});
    if (status != au::kNoErr) {
        printAudioSystemError(status, kSourcePath, __LINE__);
    }
    return status;
}

// Can be called again: a unit already registered is skipped, so applySettings followed by resume
// does not notify twice. When a registration fails the field stays null, and the next call tries
// again.
void OrvoDataPullUnit::addNotifications() {
    au::AudioUnit* varispeed = platformUnit(audioUnit());
    if (varispeed != notifiedVarispeed_) {
        notifiedVarispeed_ = nullptr;
        if (varispeed && varispeed->addRenderNotify(&OrvoDataPullUnit::varispeedNotify, this) == au::kNoErr) {
            notifiedVarispeed_ = varispeed;
        }
    }
    au::AudioUnit* converter = platformUnit(converterUnit_);
    if (converter != notifiedConverter_) {
        notifiedConverter_ = nullptr;
        if (converter && converter->addRenderNotify(&OrvoDataPullUnit::converterNotify, this) == au::kNoErr) {
            notifiedConverter_ = converter;
        }
    }
}

// Each stored pointer is compared with the current node's unit before it is used, since a replaced
// node may have taken the old unit with it. Both fields end as null, so addNotifications starts
// afresh.
void OrvoDataPullUnit::removeNotifications() {
    if (notifiedVarispeed_ && notifiedVarispeed_ == platformUnit(audioUnit())) {
        notifiedVarispeed_->removeRenderNotify(&OrvoDataPullUnit::varispeedNotify, this);
    }
    notifiedVarispeed_ = nullptr;
    if (notifiedConverter_ && notifiedConverter_ == platformUnit(converterUnit_)) {
        notifiedConverter_->removeRenderNotify(&OrvoDataPullUnit::converterNotify, this);
    }
    notifiedConverter_ = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Render

// real-time
au::OSStatus OrvoDataPullUnit::pullCallback(void* refCon, uint32_t*, const au::TimeStamp* timeStamp, uint32_t,
                                            uint32_t frames, au::BufferList* data) {
    if (!data || !timeStamp) {
        return au::kNoErr;
    }
    return static_cast<OrvoDataPullUnit*>(refCon)->pull(*data, frames, *timeStamp);
}

// real-time
au::OSStatus OrvoDataPullUnit::pull(au::BufferList& buffers, uint32_t frames, const au::TimeStamp& timeStamp) noexcept {
    RealTimeHandle<OrvoAudioDataSource>::Scope provider(renderSource_);
    if (!provider) {
        return au::kNoErr;
    }
    const float rate = interpolationRate_.load(std::memory_order_relaxed);
    // clearCache can run outside the render thread, so it only raises startOver_. The request is
    // taken here, once, and interpolating_ changes only within the pull.
    if (startOver_.exchange(false, std::memory_order_acq_rel)) {
        interpolating_ = false;
    }
    // Once it has taken over, the interpolator keeps the line at rate 1 too, until the rate has stayed there a while:
    // going back to the straight line steps the sound (the interpolator reads its delay ahead, and the straight line
    // takes the render time again), a click each time drift control's rate only touched 1 for a cycle.
    atOneFrames_ = rate == 1.0f && interpolating_ ? atOneFrames_ + frames : 0;
    // At rate 1, cycles of 512 frames count 512, 1024, 1536 and so on, and keep turns false once
    // kStraightAfterFrames is reached. A single cycle at 1.001 sets the count back to 0.
    const bool keep = interpolating_ && atOneFrames_ < kStraightAfterFrames;
    // Buffers that the interpolator cannot take go the straight way even at another rate, so they
    // play unresampled instead of staying empty.
    if ((rate != 1.0f || keep) && interpolable(buffers, frames)) {
        return pullInterpolated(*provider.get(), buffers, frames, timeStamp, rate);
    }
    interpolating_ = false;
    const int32_t status = provider->pullData(buffers, frames, timeStamp);
    if (interpolable(buffers, frames)) {
        // The interpolator's history, so that it can take over without a fade from silence.
        std::array<const float*, kMaxCachedChannels> channels{};
        for (uint32_t c = 0; c < buffers.count(); ++c) {
            channels[c] = buffers.floats(c);
        }
        interpolator_.pushHistory(channels.data(), buffers.count(), frames);
    }
    return status;
}

// real-time
bool OrvoDataPullUnit::interpolable(const au::BufferList& buffers, uint32_t frames) noexcept {
    // Zero buffers must be refused because pullInterpolated uses the count minus one as an index.
    // The frame limit matches the input buffers sized in the constructor, and an interleaved
    // stereo buffer fails below because it holds two channels.
    if (buffers.count() == 0 || buffers.count() > kMaxCachedChannels || frames > kCacheSamples) {
        return false;
    }
    for (uint32_t c = 0; c < buffers.count(); ++c) {
        if (buffers[c].numberChannels != 1 || buffers[c].data == nullptr || buffers[c].floatCount() < frames) {
            return false;
        }
    }
    return true;
}

// Takes the frames the interpolator needs from the provider, at the provider's own sample times (they advance by
// what is taken, not by the render time), and plays them at `rate`. // real-time
au::OSStatus OrvoDataPullUnit::pullInterpolated(OrvoAudioDataSource& provider, au::BufferList& buffers, uint32_t frames,
                                                const au::TimeStamp& timeStamp, float rate) noexcept {
    if (!interpolating_) {
        // Taking over from the straight line: its last frames are the history, and the provider goes on where
        // the line stopped; the interpolator reads its delay ahead once, so nothing is heard twice.
        interpolating_ = true;
        interpolatorInputTime_ = timeStamp.sampleTime;
    }
    const uint32_t channels = buffers.count();
    // The source is asked for what the rate uses up, not for what is played. If 512 frames need
    // 517, each channel of the list offers 2068 bytes, and a source time of 1000 moves on to 1517
    // while the render time reaches 1512.
    const uint32_t needed = interpolator_.inputFramesFor(frames, rate);
    au::BufferList& list = interpolatorLists_[channels - 1];
    std::array<const float*, kMaxCachedChannels> input{};
    std::array<float*, kMaxCachedChannels> output{};
    for (uint32_t c = 0; c < channels; ++c) {
        list[c] = {1, needed * uint32_t(sizeof(float)), interpolatorInput_[c].data()};
        input[c] = interpolatorInput_[c].data();
        output[c] = buffers.floats(c);
    }
    au::TimeStamp inputTime = timeStamp;
    inputTime.sampleTime = interpolatorInputTime_;
    interpolatorInputTime_ += needed;
    // The status is returned only after the interpolator has run, so its state and the output move
    // on even when the source reports an error.
    const int32_t status = provider.pullData(list, needed, inputTime);
    interpolator_.render(input.data(), channels, needed, output.data(), frames, rate);
    return status;
}

// real-time
au::OSStatus OrvoDataPullUnit::varispeedNotify(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus,
                                               uint32_t frames, au::BufferList* data) {
    if (data) {
        static_cast<OrvoDataPullUnit*>(refCon)->handleRenderCallback(*data, flags, bus, frames);
    }
    return au::kNoErr;
}

// real-time
au::OSStatus OrvoDataPullUnit::converterNotify(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus,
                                               uint32_t frames, au::BufferList* data) {
    if (data) {
        static_cast<OrvoDataPullUnit*>(refCon)->handleConverterRenderCallback(*data, flags, bus, frames);
    }
    return au::kNoErr;
}

// real-time
void OrvoDataPullUnit::downMix(au::BufferList& buffers) noexcept {
    const LTAudioSourceChannelInfo& info = generateAudioSourceChannelInfo(buffers);
    // Without channel info there is nothing to mix; zeros keep the last cycle's sound from being
    // used again.
    if (info.empty()) {
        std::fill(leftData_.begin(), leftData_.end(), 0.0f);
        std::fill(rightData_.begin(), rightData_.end(), 0.0f);
        return;
    }
    const LTQualityConsultant* consultant = renderConsultant();
    const float preamp = handlesPreamp() && consultant ? consultant->preampGainFactor() : 1.0f;
    OrvoStereoMix::downMix(buffers, info, preamp, leftData_.data(), rightData_.data());
}

// real-time
void OrvoDataPullUnit::handleRenderCallback(au::BufferList& buffers, uint32_t* actionFlags, uint32_t busNumber,
                                            uint32_t numberFrames) noexcept {
    LTSourceUnit::handleRenderCallback(buffers, actionFlags, busNumber, numberFrames);
    // Notifications come both before and after a render; only after it do the buffers hold the
    // varispeed's output.
    if (!(*actionFlags & au::kRenderActionPostRender) || isPaused()) {
        return;
    }
    // The converter pulls from the varispeed, so left and right are filled by the time
    // handleConverterRenderCallback copies them over the converter's output in the same cycle.
    // Widening waits until then.
    if (requiresChannelMixer()) {
        numbrOfFrames_.store(numberFrames, std::memory_order_relaxed);
        downMix(buffers);
        return;
    }
    // A fade needs its own copy of the sound, either the separate channels or a stereo down-mix.
    // Each branch calls generateAudioSourceChannelInfo once, as downMix does so itself.
    if (enableFadeState()) {
        numbrOfFrames_.store(numberFrames, std::memory_order_relaxed);
        if (cacheFadeSurroundData()) {
            cacheMultichannel(buffers);
            generateAudioSourceChannelInfo(buffers);
        } else {
            downMix(buffers);
        }
    } else {
        generateAudioSourceChannelInfo(buffers);
    }
    // Comes after the caching, so the fade buffers hold the sound before widening.
    if (isStereoDataBufferPlaythrough()) {
        OrvoStereoMix::widen(buffers, numberFrames, stereoWidth());
    }
}

// real-time
void OrvoDataPullUnit::handleConverterRenderCallback(au::BufferList& buffers, uint32_t* actionFlags, uint32_t,
                                                     uint32_t numberFrames) noexcept {
    if (!(*actionFlags & au::kRenderActionPostRender) || isPaused() || buffers.count() == 0) {
        return;
    }
    // The down-mix made at the varispeed takes the place of whatever the converter put into its
    // first two buffers.
    copyOver(leftData_, buffers[0]);
    if (buffers.count() > 1) {
        copyOver(rightData_, buffers[1]);
    }
    OrvoStereoMix::widen(buffers, numberFrames, stereoWidth());
}

// ---------------------------------------------------------------------------------------------------------------
// Fade cache

// real-time
void OrvoDataPullUnit::cacheMultichannel(const au::BufferList& buffers) noexcept {
    if (buffers.count() == 0) {
        return;
    }
    // Channels past kMaxCachedChannels are left out. The stored count tells
    // numberFramesWithAudioBuffers how many channels it may hand out.
    const uint32_t count = std::min(buffers.count(), kMaxCachedChannels);
    if (multichannelCount_.load(std::memory_order_relaxed) != count) {
        multichannelCount_.store(static_cast<uint16_t>(count), std::memory_order_release);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const au::AudioBuffer& buffer = buffers[i];
        if (buffer.data) {
            const size_t bytes = std::min<size_t>(buffer.dataByteSize, kCacheSamples * sizeof(float));
            std::memcpy(multichannelData_[i].data(), buffer.data, bytes);
        }
    }
}

// real-time
void OrvoDataPullUnit::clearCache() noexcept {
    // What plays next starts a new line: the straight one, until a rate asks for the interpolator.
    startOver_.store(true, std::memory_order_release);
    // The count drops to 0 before the channels are zeroed, so a reader that comes after this gets
    // the stereo buffers instead.
    const uint16_t count = multichannelCount_.exchange(0, std::memory_order_acq_rel);
    for (uint32_t i = 0; i < count && i < kMaxCachedChannels; ++i) {
        std::fill(multichannelData_[i].begin(), multichannelData_[i].end(), 0.0f);
    }
}

// real-time
void OrvoDataPullUnit::stopFading() noexcept {
    // The exchange lets only the first call after a fade clear the cache; each further call would
    // otherwise raise startOver_ and break off the interpolator's line.
    if (enableFadeState_.exchange(false, std::memory_order_acq_rel)) {
        clearCache();
    }
}

// real-time
uint32_t OrvoDataPullUnit::numberFramesWithAudioBuffers(float** buffers, uint32_t* count,
                                                        float* extraMultiple) noexcept {
    if (extraMultiple) {
        *extraMultiple = 1.0f;
    }
    if (!buffers || !count) {
        return numbrOfFrames_.load(std::memory_order_relaxed);
    }
    const float dryGain = requiresChannelMixer() ? 0.93f : 0.4f;
    const uint32_t cached = multichannelCount_.load(std::memory_order_acquire);
    // *count is the number wanted and, on return, the number given. With 6 wanted and 6 cached,
    // six channel pointers come back and the multiple stays 1. With 6 wanted and 2 cached, or with
    // 2 wanted, left and right come back, the count is 2 and the multiple is 0.4, or 0.93 with the
    // channel mixer. The array needs room for two pointers even when one is asked for. The
    // pointers lead into this unit's own buffers, which later render cycles write over.
    if (*count == 2 || *count > cached) {
        buffers[0] = leftData_.data();
        buffers[1] = rightData_.data();
        if (extraMultiple) {
            *extraMultiple = dryGain;
        }
        *count = 2;
    } else {
        for (uint32_t i = 0; i < *count; ++i) {
            buffers[i] = multichannelData_[i].data();
        }
    }
    return numbrOfFrames_.load(std::memory_order_relaxed);
}
