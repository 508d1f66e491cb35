/*
 * Ends a playback chain at an output device and fits the source's channels to the channels the
 * device has. When a channel mixer is required, sound runs through a passthrough and a converter
 * node before the output node. The passthrough's render notification mixes or reorders the slice
 * into one cache per device channel; the converter's notification then copies the caches out,
 * reports to the delegate, fades and limits. Without the mixer, a single notification on the
 * output node only limits. Layout, channel map, caches and limiters are prepared outside
 * rendering, and the render handlers work within their sizes.
 */
#include "engine/chain/LTOutputUnit.h"

#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTMaximumFramesPerSlice.h"
#include "engine/units/LTQualityConsultant.h"
#include "engine/units/OVUnitRenderDelegate.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/StreamChannels.h"
#include "platform/audio/hal/StreamConfiguration.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/ChannelLayout.h"

#include <algorithm>
#include <cstring>

namespace {

// The channel labels the mixes place sound by.
constexpr uint32_t kLeft = au::kChannelLabelLeft;
constexpr uint32_t kRight = au::kChannelLabelRight;
constexpr uint32_t kCenter = au::kChannelLabelCenter;
constexpr uint32_t kLeftSurround = au::kChannelLabelLeftSurround;
constexpr uint32_t kRightSurround = au::kChannelLabelRightSurround;

// Gains of the fold to stereo.
constexpr float kFoldCenter = 0.3f;
constexpr float kFoldWoofer = 0.2f;
constexpr float kFoldFront = 0.45f;
constexpr float kFoldRear = 0.3f;

// real-time
inline uint32_t samplesIn(const au::AudioBuffer& buffer) noexcept {
    // Capped because each channel cache holds LTMaximumFramesPerSlice floats; a longer buffer
    // would make the copies run past its end.
    return std::min<uint32_t>(buffer.floatCount(), LTMaximumFramesPerSlice);
}

// real-time
inline void scale(float* samples, uint32_t count, float gain) noexcept {
    for (uint32_t i = 0; i < count; ++i) {
        samples[i] *= gain;
    }
}

// real-time
inline void add(float* to, const float* from, uint32_t count) noexcept {
    for (uint32_t i = 0; i < count; ++i) {
        to[i] += from[i];
    }
}

hal::System& system() {
    return hal::System::shared();
}

// The channels a buffer list carries, counting a buffer without a channel count as stereo. // real-time
int32_t channelTotal(const au::BufferList& buffers) noexcept {
    int32_t total = 0;
    for (const au::AudioBuffer& buffer : buffers) {
        total += buffer.numberChannels ? static_cast<int32_t>(buffer.numberChannels) : 2;
    }
    return total;
}

// Calls run(index, first sample, samples, stride) for each of the first `total` channels of the list. // real-time
template <typename Run>
void forEachChannel(au::BufferList& buffers, int32_t total, Run&& run) noexcept {
    int32_t position = 0;
    for (au::AudioBuffer& buffer : buffers) {
        const int32_t n = buffer.numberChannels ? static_cast<int32_t>(buffer.numberChannels) : 2;
        if (buffer.data) {
            // Frames per channel, not floats: 4096 bytes holding 2 interleaved channels give 4096
            // / (2 * 4) = 512 samples, visited with a stride of 2. A buffer with a single channel
            // has a stride of 1.
            const int32_t samples = static_cast<int32_t>(buffer.dataByteSize / (n * sizeof(float)));
            for (int32_t c = 0; c < n && position + c < total; ++c) {
                run(position + c, buffer.floats() + c, samples, n);
            }
        }
        // Advances past a buffer without data as well, so the channels after it keep their index
        // and with it their own limiter.
        position += n;
    }
}

} // namespace

LTOutputUnit::LTOutputUnit(int64_t unitType) : LTDestinationUnit(unitType) {
    setComponentDescription(LTAudioComponentDescription::getRemoteOutputDescription());
    setValueForParameter(1.0f, 0);
    // -1 marks a label without a device channel. Until defineNeedOfChannelLayoutMapping fills the
    // table, cacheForLabel therefore finds no cache for any label.
    deviceIndexOfLabel_.fill(-1);
}

LTOutputUnit::~LTOutputUnit() {
    // The notifications carry a raw pointer to this unit, so they have to go before the caches and
    // limiters they work on.
    removeNotifications();
    deleteChannelDataCache();
    resetLimiters();
}

std::shared_ptr<LTAudioEngineNode> LTOutputUnit::getInputAudioUnit() const {
    // With the mixer the passthrough is the head of the path passthrough, converter, output. It is
    // null until loadAudioNodesIntoGraph has created it.
    return requiresChannelMixer() ? passthroughUnit_ : audioUnit();
}

// ---------------------------------------------------------------------------------------------------------------
// Nodes

void LTOutputUnit::loadAudioNodesIntoGraph(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) {
    // The callbacks hold this unit weakly, so a pending load does not keep it alive, and each one
    // locks it again before touching a member. The completion is called on each way out, also when
    // the unit has gone in the meantime.
    std::weak_ptr<LTOutputUnit> weak = std::static_pointer_cast<LTOutputUnit>(shared_from_this());
    loadOutputNodeIntoGraph(engine, [weak, engine, completion](std::optional<fnd::Error>) {
        auto self = weak.lock();
        if (!self || !self->requiresChannelMixer()) {
            completion(std::nullopt);
            return;
        }
        // Loading again (the chain learns the device's format first) replaces the converters.
        self->removeConverterNodes(*engine);
        const au::ComponentDescription converter =
            LTAudioComponentDescription::getFormatConverterComponentDescription();
        engine->instantiateAudioEngineNodeWithComponentDescription(
            converter, [weak, engine, completion, converter](std::shared_ptr<LTAudioEngineNode> passthrough,
                                                             std::optional<fnd::Error> error) {
                auto self = weak.lock();
                if (!self || error) {
                    completion(std::move(error));
                    return;
                }
                // Stored before the second node is requested, so by the time converterUnit_ is set
                // the passthrough is already in the graph.
                self->passthroughUnit_ = passthrough;
                engine->addNode(passthrough);
                engine->instantiateAudioEngineNodeWithComponentDescription(
                    converter, [weak, engine, completion](std::shared_ptr<LTAudioEngineNode> node,
                                                          std::optional<fnd::Error> error) {
                        auto self = weak.lock();
                        if (self && !error) {
                            self->converterUnit_ = node;
                            engine->addNode(node);
                        }
                        completion(std::move(error));
                    });
            });
    });
}

void LTOutputUnit::loadOutputNodeIntoGraph(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) {
    // An output unit that already exists is used again and only marked as being in the graph; no
    // second node is requested.
    if (audioUnit()) {
        setIsInGraphState(true);
        completion(std::nullopt);
        return;
    }
    std::weak_ptr<OrvoEffect> weak = weak_from_this();
    engine->instantiateOutputNodeWithCompletion(
        [weak, completion](std::shared_ptr<LTAudioEngineNode> node, std::optional<fnd::Error> error) {
            if (auto self = weak.lock()) {
                self->setAudioUnit(std::move(node));
                self->setIsInGraphState(true);
            }
            completion(std::move(error));
        });
}

void LTOutputUnit::removeConverterNodes(LTAudioEngine& engine) {
    // Must come before the nodes are reset: removeNotifications compares the units it registered
    // with those the nodes hold, and with the nodes gone it could no longer unregister from them.
    removeNotifications();
    if (converterUnit_) {
        engine.removeNode(converterUnit_);
        converterUnit_.reset();
    }
    if (passthroughUnit_) {
        engine.removeNode(passthroughUnit_);
        passthroughUnit_.reset();
    }
}

au::OSStatus LTOutputUnit::unloadAudioNodesFromEngine(LTAudioEngine& engine) {
    // The converters are this class's own addition, so they are taken out here before the base
    // class unloads the rest.
    removeConverterNodes(engine);
    return LTDestinationUnit::unloadAudioNodesFromEngine(engine);
}

// ---------------------------------------------------------------------------------------------------------------
// Formats

au::OSStatus LTOutputUnit::applyInputFormat(const au::StreamDescription& format) {
    // The base class goes first, and if it refuses the format neither converter node is touched.
    const au::OSStatus status = LTDestinationUnit::applyInputFormat(format);
    if (status != au::kNoErr) {
        return status;
    }
    au::OSStatus result = au::kNoErr;
    // Both nodes take the chain's format in. The step to the device's channels happens inside the
    // converter, between its input and its output format.
    if (au::AudioUnit* passthrough = platformUnit(passthroughUnit_)) {
        result = passthrough->setStreamFormat(au::kScopeInput, 0, format);
    }
    if (au::AudioUnit* converter = platformUnit(converterUnit_)) {
        result = converter->setStreamFormat(au::kScopeInput, 0, format);
    }
    return result;
}

au::OSStatus LTOutputUnit::applyOutputFormat(const au::StreamDescription& format) {
    // Rebuilds the limiters for the new channel count and drops their history, which belongs to
    // the old format.
    configureLimiters(static_cast<int32_t>(format.channelsPerFrame));
    au::OSStatus result = au::kNoErr;
    if (au::AudioUnit* passthrough = platformUnit(passthroughUnit_)) {
        result = passthrough->setStreamFormat(au::kScopeOutput, 0, format);
    }
    if (au::AudioUnit* converter = platformUnit(converterUnit_)) {
        // The device's channels at the chain's rate; the device unit converts the rate, and takes this format in.
        au::StreamDescription device = supportedOutputFormat();
        // For a chain at 44100 Hz and a six-channel device at 48000 Hz, the converter puts out six
        // channels at 44100 Hz and the output unit does the step to 48000 Hz. Both ends of that
        // link get the same description, because the output unit has to take in exactly what the
        // converter puts out.
        device.sampleRate = format.sampleRate;
        result = converter->setStreamFormat(au::kScopeOutput, 0, device);
        if (au::AudioUnit* output = platformUnit(audioUnit()); output && result == au::kNoErr) {
            result = output->setStreamFormat(au::kScopeInput, 0, device);
        }
    }
    return result;
}

au::OSStatus LTOutputUnit::setMaximumFramesPerSlice(uint32_t frames) {
    au::OSStatus status = LTDestinationUnit::setMaximumFramesPerSlice(frames);
    // One slice passes through all the nodes of the path, so the limit has to reach the two
    // converter nodes as well. A node that was not created is skipped.
    for (const auto& node : {converterUnit_, passthroughUnit_}) {
        if (au::AudioUnit* unit = platformUnit(node)) {
            status = unit->setPropertyValue(au::kPropertyMaximumFramesPerSlice, au::kScopeGlobal, 0, frames);
        }
    }
    return status;
}

au::StreamDescription LTOutputUnit::supportedOutputFormat() const {
    au::AudioUnit* output = platformUnit(audioUnit());
    // The channel count comes from the output unit, or from an empty description when there is no
    // unit yet. The rate is replaced by the device's nominal rate only if the device answers;
    // otherwise the unit's own rate stays.
    au::StreamDescription format = output ? output->streamFormat(au::kScopeOutput, 0) : au::StreamDescription{};
    double rate = 0;
    if (system().getProperty(outputDeviceId_, {hal::kAudioDevicePropertyNominalSampleRate}, rate) ==
        hal::kAudioHardwareNoError) {
        format.sampleRate = rate;
    }
    // Non-interleaved samples put each channel in a buffer of its own, so a packet and a frame are
    // one 4-byte float whatever the channel count: a six-channel format has 4 here too, not 24.
    format.formatFlags = au::kFormatFlagIsFloat | au::kFormatFlagIsPacked | au::kFormatFlagIsNonInterleaved;
    format.bytesPerPacket = 4;
    format.bytesPerFrame = 4;
    return format;
}

// ---------------------------------------------------------------------------------------------------------------
// Connections

au::OSStatus LTOutputUnit::connectToUnit(OrvoEffect* previous, LTAudioEngine& engine) {
    if (!requiresChannelMixer()) {
        return LTDestinationUnit::connectToUnit(previous, engine);
    }
    // converterUnit_ is the last node to be stored while loading, so it stands for the whole path
    // being there. Without it or without a previous unit there is nothing to link, which is not
    // treated as an error.
    if (!previous || !converterUnit_) {
        return au::kNoErr;
    }
    const auto previousBus = static_cast<uint8_t>(previous->outputBusNumber());
    au::OSStatus status =
        previous->isAudioUnitWithoutNode()
            ? engine.connectSourceUnit(previous->getOutputAudioUnit(), passthroughUnit_, previousBus, 0)
            : engine.connectSource(previous->getOutputAudioUnit(), passthroughUnit_, previousBus, 0);
    const au::OSStatus toConverter = engine.connectSource(passthroughUnit_, converterUnit_, 0, 0);
    const au::OSStatus toOutput = engine.connectSource(converterUnit_, audioUnit(), 0, 0);
    // Set even when a link failed, because removeConnectionfromGraph disconnects only while this
    // state is on and must still take down the links that were made. It also opens the render
    // notifications, see forwards().
    setHasActiveConnectionState(true);
    // The first failure tells which link of the three is broken.
    return status != au::kNoErr ? status : toConverter != au::kNoErr ? toConverter : toOutput;
}

au::OSStatus LTOutputUnit::removeConnectionfromGraph(LTAudioEngine& engine) {
    if (!requiresChannelMixer()) {
        return LTDestinationUnit::removeConnectionfromGraph(engine);
    }
    // Mirrors connectToUnit: each of the three links is cut at its receiving end. Clearing the
    // state afterwards makes a second call do nothing and stops the notifications from being
    // handled.
    if (hasActiveConnection()) {
        if (converterUnit_) {
            engine.disconnectDestinationNode(passthroughUnit_, 0);
            engine.disconnectDestinationNode(converterUnit_, 0);
            engine.disconnectDestinationNode(audioUnit(), 0);
        }
        setHasActiveConnectionState(false);
    }
    return au::kNoErr;
}

// ---------------------------------------------------------------------------------------------------------------
// Settings and life cycle

au::OSStatus LTOutputUnit::applySettings() {
    deleteChannelDataCache();
    // A count of 0 differs from that of a slice with channels, so the next limitBuffers call
    // starts its limiters afresh.
    limiterChannelCount_ = 0;
    numberOfFrames_ = -1;
    // Only a request: applyCeiling picks it up at its next slice and resets the ceilings there,
    // between two process calls.
    ceilingsNeedReset_.store(true, std::memory_order_release);
    setIsPaused(false);
    const au::OSStatus status = LTDestinationUnit::applySettings();
    // The order of the next steps matters. configureOutputUnit settles the device and reads its
    // layout, and defineNeedOfChannelLayoutMapping compares that layout with the input's. Run the
    // other way round, the map would describe the previous device.
    configureOutputUnit();
    configureConverterUnit();
    defineNeedOfChannelLayoutMapping();
    // handleConversion chooses its mix by this count, so it has to follow the device settled
    // above.
    setOutputDeviceChannelCount(supportedOutputFormat().channelsPerFrame);
    allocateChannelDataCache();
    return status;
}

au::OSStatus LTOutputUnit::unloadSettings() {
    // Pausing and unregistering come before the caches and limiters are dropped, since the render
    // handlers read both.
    setIsPaused(true);
    removeNotifications();
    const au::OSStatus status = LTDestinationUnit::unloadSettings();
    deleteChannelDataCache();
    resetLimiters();
    return status;
}

void LTOutputUnit::pause() {
    // The flag comes first, so forwards() turns slices away while the notifications are still
    // being removed.
    setIsPaused(true);
    removeNotifications();
    LTDestinationUnit::pause();
}

void LTOutputUnit::resume() {
    // What the ceilings recorded before the pause does not belong to the sound that follows it, so
    // a reset is requested before slices are let through again.
    ceilingsNeedReset_.store(true, std::memory_order_release);
    setIsPaused(false);
    LTDestinationUnit::resume();
    // pause() took the notifications off, so they have to be registered again. Units that are
    // still registered are passed over by addNotifications.
    addNotifications();
}

void LTOutputUnit::configureConverterUnit() {
    // Registers for the path with converter nodes; configureOutputUnit does the same for the path
    // without them.
    if (converterUnit_) {
        addNotifications();
    }
}

au::OSStatus LTOutputUnit::configureOutputUnit() {
    // An id of 0 means that no device was chosen. The system's default output is then taken and
    // kept, so later calls do not ask again. If the query fails the id stays 0.
    if (outputDeviceId_ == 0) {
        uint32_t device = 0;
        if (system().getProperty(hal::kAudioObjectSystemObject, {hal::kAudioHardwarePropertyDefaultOutputDevice},
                                 device) == hal::kAudioHardwareNoError) {
            outputDeviceId_ = device;
        }
    }
    au::AudioUnit* output = platformUnit(audioUnit());
    // Returned unchanged when there is no output unit to configure.
    au::OSStatus status = au::kErrParam;
    if (output) {
        output->setPropertyValue(au::kPropertyOutputCurrentDevice, au::kScopeGlobal, 0, outputDeviceId_);
        // Render time stamps follow the device's clock.
        status = output->setPropertyValue(au::kPropertyOutputStartTimestampsAtZero, au::kScopeGlobal, 0, uint32_t{0});
    }
    generateAudioChannelLayoutForDevice(outputDeviceId_);
    if (!requiresChannelMixer()) {
        addNotifications();
    }
    return status;
}

uint32_t LTOutputUnit::fallbackLabelForChannelIndex(uint32_t index) {
    // Index 0 gives label 1 and index 5 gives label 6. From the seventh channel on, each one gets
    // the left label.
    return index < 6 ? index + 1 : au::kChannelLabelLeft;
}

void LTOutputUnit::generateAudioChannelLayoutForDevice(uint32_t deviceId) {
    const uint32_t channels = hal::streamChannelCount(deviceId, hal::kAudioObjectPropertyScopeOutput);
    std::vector<uint32_t> labels(channels, 0);
    if (channels == 2) {
        std::array<uint32_t, 2> pair{};
        if (system().getProperty(
                deviceId, {hal::kAudioDevicePropertyPreferredChannelsForStereo, hal::kAudioObjectPropertyScopeOutput},
                pair) == hal::kAudioHardwareNoError) {
            // The preferred pair is used directly as labels: an answer of 2, 1 labels the device's
            // first channel 2 and its second channel 1. A device that does not answer is taken as
            // left, right.
            labels = {pair[0], pair[1]};
        } else {
            labels = {au::kChannelLabelLeft, au::kChannelLabelRight};
        }
    } else if (channels == 1) {
        labels = {au::kChannelLabelLeft};
    } else {
        // Reached with three or more channels, and also with none, in which case the layout ends
        // up without labels.
        const hal::PropertyAddress address{hal::kAudioDevicePropertyPreferredChannelLayout,
                                           hal::kAudioObjectPropertyScopeOutput};
        // The layout varies in length, so its size is asked for first. If the device does not
        // tell, the size of a layout for this many channels is used.
        uint32_t size = 0;
        if (system().getPropertyDataSize(deviceId, address, size) != hal::kAudioHardwareNoError) {
            size = au::ChannelLayout::byteSize(channels);
        }
        std::vector<uint8_t> bytes(size);
        // Stays empty when the layout cannot be read, and then each channel gets its fallback
        // label.
        std::optional<au::ChannelLayout> layout;
        if (system().getPropertyData(deviceId, address, size, bytes.data()) == hal::kAudioHardwareNoError) {
            layout = au::ChannelLayout::fromBytes(bytes.data(), size);
        }
        for (uint32_t i = 0; i < channels; ++i) {
            // A layout with fewer descriptions than channels leaves the rest to the fallback labels.
            labels[i] = layout && i < layout->descriptions().size() ? layout->descriptions()[i].label
                                                                    : fallbackLabelForChannelIndex(i);
        }
    }
    setOutputDeviceChannelLayout(std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels(labels)));
}

void LTOutputUnit::setOutputDeviceChannelLayout(std::shared_ptr<LTAudioChannelLayout> layout) {
    outputDeviceChannelLayout_ = std::move(layout);
}

int64_t LTOutputUnit::getOutputDeviceChannelIndexWithId(uint32_t label) const {
    // -1 covers both a label the device lacks and a layout that has not been generated yet.
    return outputDeviceChannelLayout_ ? outputDeviceChannelLayout_->indexOfLabel(label) : -1;
}

void LTOutputUnit::defineNeedOfChannelLayoutMapping() {
    bool required = false;
    inputToDevice_.fill(-1);
    // Stays 0 when either layout is missing, which makes applyOutputDeviceChannelLayout leave the
    // slice alone.
    inputMapCount_ = 0;
    const auto& input = inputChannelLayout();
    if (outputDeviceChannelLayout_ && input) {
        const auto& descriptions = input->channelDescriptions();
        inputMapCount_ = static_cast<uint32_t>(std::min(descriptions.size(), kMaxChannels));
        for (uint32_t i = 0; i < inputMapCount_; ++i) {
            // With input labels left, right, center and device labels left, center, right, the map
            // becomes 0, 2, 1. Input 1 belongs at device channel 2, so mapping is required. If
            // both orders agree, each index maps to itself and nothing has to be moved.
            const int32_t d = outputDeviceChannelLayout_->indexOfLabel(descriptions[i].channelLabel());
            inputToDevice_[i] = d;
            // A label the device lacks does not count.
            required = required || (d >= 0 && static_cast<uint32_t>(d) != i);
        }
    }
    setRequiresChannelLayoutMapping(required);
    // Looked up once for each label here, so that cacheForLabel needs just an array access while
    // rendering.
    for (uint32_t label = 0; label < deviceIndexOfLabel_.size(); ++label) {
        deviceIndexOfLabel_[label] = static_cast<int32_t>(getOutputDeviceChannelIndexWithId(label));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Channel cache and limiters

void LTOutputUnit::allocateChannelDataCache() {
    // Clamped at both ends: a negative count would turn into a huge size, and a count above
    // kMaxChannels would exceed what the maps and limiters are sized for.
    const auto count = static_cast<size_t>(std::clamp<int32_t>(maxChannelsSupported_, 0, kMaxChannels));
    channelStorage_.assign(count, std::vector<float>(LTMaximumFramesPerSlice, 0.0f));
    channelData_.clear();
    for (auto& buffer : channelStorage_) {
        // These pointers lead into channelStorage_, which owns the samples. Changing the size of
        // either container alone would leave the pointers dangling or missing, so both are rebuilt
        // together.
        channelData_.push_back(buffer.data());
    }
    // Bounds the indexes into channelData_, so it is set after the pointers are in place, just as
    // deleteChannelDataCache sets it to 0 before dropping them.
    channelCount_ = static_cast<uint16_t>(count);
    intermediateChannelDataHolder_.assign(LTMaximumFramesPerSlice, 0.0f);
}

void LTOutputUnit::deleteChannelDataCache() {
    channelCount_ = 0;
    channelData_.clear();
    channelStorage_.clear();
    intermediateChannelDataHolder_.clear();
}

// real-time
void LTOutputUnit::initializeChannelDataCache() noexcept {
    // Each mix starts from silence. The folds add to what a cache holds, and a device channel that
    // gets no input must play zeros and not the previous slice.
    for (uint16_t i = 0; i < channelCount_; ++i) {
        std::memset(channelData_[i], 0, LTMaximumFramesPerSlice * sizeof(float));
    }
    if (!intermediateChannelDataHolder_.empty()) {
        std::memset(intermediateChannelDataHolder_.data(), 0, LTMaximumFramesPerSlice * sizeof(float));
    }
}

void LTOutputUnit::configureLimiters(int32_t channelCount) {
    resetLimiters();
    // Kept in a member because limitBuffers makes new limiters at this rate when the channel count
    // changes during rendering.
    limiterSampleRate_ = playbackSampleRate();
    // Sized for the most channels whatever the format has, so a slice with more channels than
    // expected does not make the vectors grow while rendering.
    limiters_.assign(kMaxChannels, Limiter(limiterSampleRate_));
    limiterChannelCount_ = std::clamp<int32_t>(channelCount, 0, kMaxChannels);
    ceilings_.assign(kMaxChannels, LookAheadLimiter(limiterSampleRate_));
    ceilingChannelCount_ = limiterChannelCount_;
}

void LTOutputUnit::resetLimiters() {
    // With both vectors empty, limitBuffers and applyCeiling compute a total of 0 channels and
    // leave the samples as they are.
    limiters_.clear();
    numberOfFrames_ = -1;
    limiterChannelCount_ = 0;
    ceilings_.clear();
    ceilingChannelCount_ = 0;
}

bool LTOutputUnit::ceilingActive() const noexcept {
    const LTQualityConsultant* consultant = renderConsultant();
    // Without a consultant there is no distortion control.
    return consultant && consultant->requiresDistortionControl();
}

double LTOutputUnit::latencySeconds() const {
    double seconds = LTDestinationUnit::latencySeconds();
    if (ceilingActive() && !ceilings_.empty()) {
        // Frames divided by rate give seconds: 48 frames at 48000 Hz would add 0.001. The ceilings
        // are all built at the same rate, so the first one speaks for the rest.
        seconds += ceilings_.front().latencyFrames() / ceilings_.front().sampleRate();
    }
    return seconds;
}

// real-time
void LTOutputUnit::applyCeiling(au::BufferList& buffers, uint32_t, bool active) noexcept {
    const int32_t total = std::min<int32_t>(channelTotal(buffers), static_cast<int32_t>(ceilings_.size()));
    // The plain load comes first, so the usual slice without a request does not write to the flag.
    // The exchange clears it, which makes one request cause one reset.
    const bool restarted =
        ceilingsNeedReset_.load(std::memory_order_acquire) && ceilingsNeedReset_.exchange(false);
    if (restarted || total != ceilingChannelCount_) {
        // A new channel layout or a restarted stream: nothing recorded before belongs to what follows.
        for (int32_t k = 0; k < total; ++k) {
            ceilings_[k].reset();
        }
        ceilingChannelCount_ = total;
    }
    // The ceilings run on slices with control off as well; the active flag is handed on to them
    // instead of skipping the call.
    forEachChannel(buffers, total, [&](int32_t k, float* samples, int32_t count, int32_t stride) {
        ceilings_[k].process(samples, count, stride, active);
    });
}

// real-time
void LTOutputUnit::limitBuffers(au::BufferList& buffers, uint32_t numberFrames) noexcept {
    // Counts channels and not buffers, so two buffers of one channel and one interleaved stereo
    // buffer both give 2. The vector's size caps it, and channels beyond that pass unlimited.
    const int32_t total = std::min<int32_t>(channelTotal(buffers), static_cast<int32_t>(limiters_.size()));
    if (total != limiterChannelCount_) {
        // A new channel count starts every limiter afresh.
        for (int32_t k = 0; k < total; ++k) {
            limiters_[k] = Limiter(limiterSampleRate_);
        }
        limiterChannelCount_ = total;
    }
    forEachChannel(buffers, total, [&](int32_t k, float* samples, int32_t count, int32_t stride) {
        limiters_[k].processStrided(samples, count, stride);
    });
    // The size of the latest limited slice; -1 stands for none since the limiters were last reset.
    numberOfFrames_ = static_cast<int32_t>(numberFrames);
}

// ---------------------------------------------------------------------------------------------------------------
// Render notifications

void LTOutputUnit::addNotifications() {
    au::AudioUnit* passthrough = platformUnit(passthroughUnit_);
    au::AudioUnit* converter = platformUnit(converterUnit_);
    // With the mixer the converter's handler already limits the slice, so registering on the
    // output node too would limit it twice.
    au::AudioUnit* output = requiresChannelMixer() ? nullptr : platformUnit(audioUnit());
    // The remembered unit keeps repeated calls, such as applySettings followed by resume, from
    // registering twice and having the slice handled twice. It is stored only on success, so a
    // failed registration is tried again at the next call.
    if (passthrough && passthrough != notifiedPassthrough_ &&
        passthrough->addRenderNotify(&LTOutputUnit::passthroughNotify, this) == au::kNoErr) {
        notifiedPassthrough_ = passthrough;
    }
    if (converter && converter != notifiedConverter_ &&
        converter->addRenderNotify(&LTOutputUnit::converterNotify, this) == au::kNoErr) {
        notifiedConverter_ = converter;
    }
    if (output && output != notifiedOutput_ &&
        output->addRenderNotify(&LTOutputUnit::outputNotify, this) == au::kNoErr) {
        notifiedOutput_ = output;
    }
}

void LTOutputUnit::removeNotifications() {
    // Only units still held by this unit's nodes are alive to be told.
    if (notifiedPassthrough_ && notifiedPassthrough_ == platformUnit(passthroughUnit_)) {
        notifiedPassthrough_->removeRenderNotify(&LTOutputUnit::passthroughNotify, this);
    }
    if (notifiedConverter_ && notifiedConverter_ == platformUnit(converterUnit_)) {
        notifiedConverter_->removeRenderNotify(&LTOutputUnit::converterNotify, this);
    }
    if (notifiedOutput_ && notifiedOutput_ == platformUnit(audioUnit())) {
        notifiedOutput_->removeRenderNotify(&LTOutputUnit::outputNotify, this);
    }
    // Cleared even when nothing was unregistered, so that the next addNotifications call registers
    // with whatever units are there then.
    notifiedPassthrough_ = nullptr;
    notifiedConverter_ = nullptr;
    notifiedOutput_ = nullptr;
}

// real-time
bool LTOutputUnit::forwards(const au::BufferList* data, uint32_t bus) const noexcept {
    // The gate shared by the three callbacks: a slice is handled only if it has buffers, belongs
    // to bus 0, and the unit is connected and not paused.
    return data && bus == 0 && !isPaused() && hasActiveConnection();
}

// real-time
au::OSStatus LTOutputUnit::passthroughNotify(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus,
                                             uint32_t frames, au::BufferList* data) {
    // refCon is the pointer to this unit given to addRenderNotify. The handlers return nothing, so
    // the render goes on whatever they decide.
    auto* self = static_cast<LTOutputUnit*>(refCon);
    if (self->forwards(data, bus)) {
        self->handleConversion(*data, flags, bus, frames);
    }
    return au::kNoErr;
}

// real-time
au::OSStatus LTOutputUnit::converterNotify(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus,
                                           uint32_t frames, au::BufferList* data) {
    auto* self = static_cast<LTOutputUnit*>(refCon);
    if (self->forwards(data, bus)) {
        self->handleConverterRenderCallback(*data, flags, bus, frames);
    }
    return au::kNoErr;
}

// real-time
au::OSStatus LTOutputUnit::outputNotify(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus,
                                        uint32_t frames, au::BufferList* data) {
    auto* self = static_cast<LTOutputUnit*>(refCon);
    if (self->forwards(data, bus)) {
        self->handleOutputRenderCallback(*data, flags, bus, frames);
    }
    return au::kNoErr;
}

// ---------------------------------------------------------------------------------------------------------------
// Render handlers

// real-time
void LTOutputUnit::handleConversion(au::BufferList& buffers, uint32_t* actionFlags, uint32_t, uint32_t) noexcept {
    // The notification comes before and after the unit renders, and the buffers hold the rendered
    // samples only the second time.
    if (!(*actionFlags & au::kRenderActionPostRender) || isPaused()) {
        return;
    }
    initializeChannelDataCache();
    // Each mix turns this on when it writes the caches. Left on from the previous slice, it would
    // make the converter's handler replace an unmixed slice with the zeroed caches.
    setConsiderCachedData(false);
    const uint32_t deviceChannels = outputDeviceChannelCount();
    if (deviceChannels == 1) {
        mixAudioBufferDataForMonoChannelDevice(buffers);
        return;
    }
    // No folding is done here for two device channels; the slice is only put into the device's
    // order.
    if (deviceChannels == 2) {
        applyOutputDeviceChannelLayout(buffers);
        return;
    }
    const LTAudioSourceChannelInfo& info = generateAudioSourceChannelInfo(buffers);
    if (info.empty()) {
        return;
    }
    // With three or more device channels, a source of one or two channels is spread over them only
    // if both settings are on, and is otherwise just reordered. A larger source is reordered when
    // 5.1 playback is on and folded to stereo when it is off.
    if (info.mode == kAudioSourceModeOneChannel || info.mode == kAudioSourceModeTwoChannels) {
        if (enable5_1OutptudevicePlayback() && enableStereoPlaybackAs5_1()) {
            if (info.mode == kAudioSourceModeOneChannel) {
                mixAudioBufferMonoDataForN_1ChannelDevice(buffers, info);
            } else {
                mixAudioBufferStereoDataForN_1ChannelDevice(buffers, info);
            }
        } else {
            applyOutputDeviceChannelLayout(buffers);
        }
    } else if (enable5_1OutptudevicePlayback()) {
        applyOutputDeviceChannelLayout(buffers);
    } else {
        mixAudioBufferDataAsStereoForN_1ChannelDevice(buffers, info);
    }
}

// real-time
void LTOutputUnit::handleConverterRenderCallback(au::BufferList& buffers, uint32_t* actionFlags, uint32_t busNumber,
                                                 uint32_t numberFrames) noexcept {
    if (!(*actionFlags & au::kRenderActionPostRender)) {
        return;
    }
    // The converter pulls its input from the passthrough, so handleConversion has filled the
    // caches for this same slice by now. Cache i goes to buffer i, as both follow the device's
    // channel order.
    if (considerCachedData()) {
        for (uint32_t i = 0; i < std::min<uint32_t>(buffers.count(), channelCount_); ++i) {
            if (buffers[i].data && channelData_[i]) {
                std::memcpy(buffers[i].data, channelData_[i], samplesIn(buffers[i]) * sizeof(float));
            }
        }
    }
    // The clip check and the delegate come before the fade and the limiters, so both see the mix
    // at its full level.
    checkforClip(buffers);
    if (OVUnitRenderDelegate* delegate = renderDelegate()) {
        delegate->didRenderAudio(buffers, numberFrames);
    }
    const bool fading = applyFadeToAudioBuffer(buffers, actionFlags, busNumber, numberFrames);
    const bool distortionControl = ceilingActive();
    // The limiters also run during a fade without distortion control, unlike the ceiling below.
    if (fading || distortionControl) {
        limitBuffers(buffers, numberFrames);
    }
    // The ceiling follows distortion control alone: a fade switching it would change the latency at its end.
    applyCeiling(buffers, numberFrames, distortionControl);
}

// real-time
void LTOutputUnit::handleOutputRenderCallback(au::BufferList& buffers, uint32_t* actionFlags, uint32_t,
                                              uint32_t numberFrames) noexcept {
    if (!(*actionFlags & au::kRenderActionPostRender) || isPaused()) {
        return;
    }
    const bool distortionControl = ceilingActive();
    // Limiters first, then the ceiling, in the same order as on the converter path. There is no
    // cache to copy and no fade here.
    if (distortionControl) {
        limitBuffers(buffers, numberFrames);
    }
    applyCeiling(buffers, numberFrames, distortionControl);
}

// real-time
float* LTOutputUnit::bufferAt(au::BufferList& buffers, int32_t index) noexcept {
    // The channel index getters may give a negative index for a channel the source lacks; the
    // callers take the null as nothing to mix.
    if (index < 0 || static_cast<uint32_t>(index) >= buffers.count()) {
        return nullptr;
    }
    return buffers.floats(static_cast<uint32_t>(index));
}

// real-time
float* LTOutputUnit::cacheForLabel(uint32_t label) noexcept {
    // Null has three causes: a label beyond the table, a label the device lacks, or a device
    // channel beyond the allocated caches. Callers skip the channel in each case.
    const int32_t index = label < deviceIndexOfLabel_.size() ? deviceIndexOfLabel_[label] : -1;
    return index >= 0 && index < channelCount_ ? channelData_[static_cast<size_t>(index)] : nullptr;
}

// real-time
void LTOutputUnit::mixAudioBufferDataForMonoChannelDevice(au::BufferList& buffers) noexcept {
    const LTAudioSourceChannelInfo& info = generateAudioSourceChannelInfo(buffers);
    if (info.empty()) {
        return;
    }
    // The device has one channel, so the first cache is the whole result.
    float* cache = channelCount_ > 0 ? channelData_[0] : nullptr;
    // Modes other than one or two channels leave the cached flag off, and the converter's own
    // output then passes unchanged.
    if (info.mode == kAudioSourceModeTwoChannels) {
        setConsiderCachedData(true);
        float* left = bufferAt(buffers, getLeftChannelIndex());
        float* right = bufferAt(buffers, getRightChannelIndex());
        const uint32_t n = samplesIn(buffers[0]);
        if (left) {
            // Halving keeps the sum of two full-scale channels within 1.0: left 0.8 and right 0.6
            // give 0.4 + 0.3 = 0.7. The source samples are changed in place.
            scale(left, n, 0.5f);
        }
        if (right) {
            scale(right, n, 0.5f);
        }
        if (left && right && cache) {
            for (uint32_t i = 0; i < n; ++i) {
                cache[i] = left[i] + right[i];
            }
        }
    } else if (info.mode == kAudioSourceModeOneChannel) {
        setConsiderCachedData(true);
        const uint32_t index = info.activeChannels[0].bufferIndex;
        if (cache && buffers[index].data) {
            std::memcpy(cache, buffers[index].data, samplesIn(buffers[index]) * sizeof(float));
        }
    }
}

// real-time
void LTOutputUnit::mixAudioBufferMonoDataForN_1ChannelDevice(au::BufferList& buffers,
                                                             const LTAudioSourceChannelInfo& info) noexcept {
    // Set before the checks, so a slice without usable samples reaches the device as the silence
    // in the caches.
    setConsiderCachedData(true);
    if (info.empty()) {
        return;
    }
    const uint32_t index = info.activeChannels[0].bufferIndex;
    if (!buffers[index].data) {
        return;
    }
    const uint32_t n = samplesIn(buffers[index]);
    for (uint32_t i = 0; i < std::min<uint32_t>(buffers.count(), channelCount_); ++i) {
        std::memcpy(channelData_[i], buffers[index].data, n * sizeof(float));
    }
}

// real-time
void LTOutputUnit::mixAudioBufferStereoDataForN_1ChannelDevice(au::BufferList& buffers,
                                                               const LTAudioSourceChannelInfo& info) noexcept {
    setConsiderCachedData(true);
    float* center = cacheForLabel(kCenter);
    float* holder = intermediateChannelDataHolder_.empty() ? nullptr : intermediateChannelDataHolder_.data();
    for (uint32_t k = 0; k < info.count; ++k) {
        const auto& active = info.activeChannels[k];
        uint32_t front = 0;
        uint32_t rear = 0;
        // A rear channel counts as its side's channel here, so a pair delivered as left rear and
        // right rear is spread in the same way.
        switch (active.channel) {
        case LTAudioSourceChannel::Left:
        case LTAudioSourceChannel::LeftRear:
            front = kLeft;
            rear = kLeftSurround;
            break;
        case LTAudioSourceChannel::Right:
        case LTAudioSourceChannel::RightRear:
            front = kRight;
            rear = kRightSurround;
            break;
        default:
            continue;
        }
        const float* source = buffers.floats(active.bufferIndex);
        if (!source) {
            continue;
        }
        const uint32_t n = samplesIn(buffers[active.bufferIndex]);
        // Front and surround get the same samples at full level. A label the device lacks has no
        // cache and is passed over.
        for (uint32_t label : {front, rear}) {
            if (float* cache = cacheForLabel(label)) {
                std::memcpy(cache, source, n * sizeof(float));
            }
        }
        if (center && holder) {
            for (uint32_t i = 0; i < n; ++i) {
                // The center collects half of each side: left 0.8 and right 0.4 give 0.4 + 0.2 =
                // 0.6. The holder takes the halved samples because the source itself must stay
                // unchanged.
                holder[i] = 0.5f * source[i];
            }
            add(center, holder, n);
        }
    }
}

// real-time
void LTOutputUnit::mixAudioBufferDataAsStereoForN_1ChannelDevice(au::BufferList& buffers,
                                                                 const LTAudioSourceChannelInfo&) noexcept {
    setConsiderCachedData(true);
    // Every channel the source has is folded in; one that is missing simply contributes nothing.
    struct Contribution {
        float* samples;
        float gain;
        bool toLeft;
        bool toRight;
    };
    // Each channel is listed once, with a flag for each side, because its gain is applied in place
    // below. A second entry for the center would scale it twice.
    const Contribution contributions[] = {
        {bufferAt(buffers, getCenterChannelIndex()), kFoldCenter, true, true},
        {bufferAt(buffers, getWooferChannelIndex()), kFoldWoofer, true, true},
        {bufferAt(buffers, getLeftChannelIndex()), kFoldFront, true, false},
        {bufferAt(buffers, getLeftRearChannelIndex()), kFoldRear, true, false},
        {bufferAt(buffers, getRightChannelIndex()), kFoldFront, false, true},
        {bufferAt(buffers, getRightRearChannelIndex()), kFoldRear, false, true},
    };
    // Only these two caches are written; the device's other channels keep the zeros set at the
    // start of the slice.
    float* left = cacheForLabel(kLeft);
    float* right = cacheForLabel(kRight);
    const uint32_t n = buffers.count() > 0 ? samplesIn(buffers[0]) : 0;
    for (const Contribution& part : contributions) {
        if (!part.samples) {
            continue;
        }
        // With all six channels at 1.0, each side adds up to 0.3 + 0.2 + 0.45 + 0.3 = 1.25, so a
        // loud source can go past full scale here.
        scale(part.samples, n, part.gain);
        if (part.toLeft && left) {
            add(left, part.samples, n);
        }
        if (part.toRight && right) {
            add(right, part.samples, n);
        }
    }
}

// real-time
void LTOutputUnit::applyOutputDeviceChannelLayout(au::BufferList& buffers) noexcept {
    // The map exists only when both layouts did when it was made.
    if (inputMapCount_ == 0 || !requiresChannelLayoutMapping()) {
        return;
    }
    // The converter's handler is to use the reordered caches too, not just the buffers rewritten
    // below.
    setConsiderCachedData(true);
    // The move goes through the caches because the buffers cannot be reordered in place: with the
    // map 0, 2, 1, writing buffer 1 to position 2 would destroy buffer 2 before it was read. An
    // input whose label the device lacks is dropped.
    for (uint32_t i = 0; i < std::min(inputMapCount_, buffers.count()); ++i) {
        const int32_t d = inputToDevice_[i];
        if (d >= 0 && d < channelCount_ && buffers[i].data) {
            std::memcpy(channelData_[static_cast<size_t>(d)], buffers[i].data, samplesIn(buffers[i]) * sizeof(float));
        }
    }
    // Copied back only after the inputs have been read. A position no input maps to receives the
    // cache's zeros, so its old samples do not play a second time.
    for (uint32_t i = 0; i < std::min<uint32_t>(buffers.count(), channelCount_); ++i) {
        if (buffers[i].data) {
            std::memcpy(buffers[i].data, channelData_[i], samplesIn(buffers[i]) * sizeof(float));
        }
    }
}
