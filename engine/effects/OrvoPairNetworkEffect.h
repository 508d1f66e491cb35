#pragma once

#include "engine/units/OrvoEffect.h"
#include "platform/foundation/Value.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// An effect whose one processing unit works on channel pairs. On a stereo (or mono) chain it is that one unit. On
// wider layouts it builds a node network: splitters feed one format converter per pair (front, rear, centre with
// low frequency, and side surround where the effect treats it), render notifications replace each converter's
// downmix with the pair's exact channels, one processing unit per pair works on it, and a final mixer assembles the
// output. The mixer sums its stereo inputs onto the first two channels only, so after it renders every routed
// output channel is written again from its own source: processed pairs from their unit, centre and low frequency
// (and side channels the effect leaves alone) untouched from the input. A channel whose label the layout lacks
// keeps what the mixer made.
//
// The user's value (parameter 0, 0 to 1) moves every unit parameter between a stored minimum and maximum.
//
// Threads: set-up on the main thread; the notifications on the render thread, real-time. Their channel buffers are
// made when the formats apply, for the largest slice, and every copy is bounded by both buffers, so a cycle that
// grows needs no memory; the notifications are removed before the buffers are freed.
class OrvoPairNetworkEffect : public OrvoEffect {
public:
    enum Pair { kFront, kSide, kRear, kCenterWoofer, kPairCount };

    ~OrvoPairNetworkEffect() override;

    // Unit parameter i for the stored user value: min + v (max - min).
    float ov_valueForIndex(uint32_t index) const;
    const std::vector<float>& minimumValues() const { return minimumValues_; }
    const std::vector<float>& maximumValues() const { return maximumValues_; }
    void initializeParameters();

    // The network carries the sound (three channels or more); otherwise the effect's own unit does.
    bool usesNetwork() const { return channelMode() >= 2; }
    // The side-surround pair has a reverb of its own (effects that treat it, seven channels or more).
    bool usesSidePair() const { return treatsSidePair_ && channelMode() == 3; }
    uint16_t channelCount() const { return channelCount_.load(std::memory_order_relaxed); }

    const std::shared_ptr<LTAudioEngineNode>& splitter(int level) const { return splitters_[level]; }
    const std::shared_ptr<LTAudioEngineNode>& converter(Pair pair) const { return converters_[pair]; }
    // The processing unit of a pair (front, side or rear).
    const std::shared_ptr<LTAudioEngineNode>& processor(Pair pair) const { return processors_[pair]; }
    const std::shared_ptr<LTAudioEngineNode>& finalMixer() const { return finalMixer_; }

    void lt_didChangeParameter(uint32_t parameterId) override;
    // The user's value is 0 to 1.
    std::optional<float> acceptedValue(uint32_t parameterId, float value) const override;
    void loadAudioNodesIntoGraph(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) override;
    au::OSStatus unloadAudioNodesFromEngine(LTAudioEngine& engine) override;
    au::OSStatus connectToUnit(OrvoEffect* previous, LTAudioEngine& engine) override;
    au::OSStatus removeConnectionfromGraph(LTAudioEngine& engine) override;
    std::shared_ptr<LTAudioEngineNode> getInputAudioUnit() const override;
    std::shared_ptr<LTAudioEngineNode> getOutputAudioUnit() const override;
    au::OSStatus applyInputFormat(const au::StreamDescription& format) override;
    au::OSStatus applyOutputFormat(const au::StreamDescription& format) override;
    au::OSStatus setMaximumFramesPerSlice(uint32_t frames) override;
    au::OSStatus applyMuteState() override;
    au::OSStatus applySettings() override;
    au::OSStatus unloadSettings() override;
    void pause() override;
    void resume() override;

    // F with two channels (byte counts of an interleaved F follow).
    static au::StreamDescription stereoFormOf(const au::StreamDescription& format);

protected:
    // `processor` is the description of the effect's unit and of each pair's unit. Effects that treat the side pair
    // build it (a third splitter, converter and unit) and use it on layouts of seven channels or more.
    OrvoPairNetworkEffect(const au::ComponentDescription& processor, int64_t unitType, bool treatsSidePair);

    // The effect's table, with "MinimumValue" and "MaximumValue" arrays.
    virtual fnd::Value parameterTable() const = 0;

private:
    struct PairContext {
        OrvoPairNetworkEffect* effect = nullptr;
        Pair pair = kFront;
    };
    // Channel buffers: `channels` of `capacity` frames each.
    struct ChannelTable {
        uint32_t channels = 0;
        uint32_t capacity = 0;
        std::vector<float> input;     // the input channels as the first splitter passed them
        std::vector<float> processed; // the processed pairs' channels, by channel index
        float* inputChannel(uint32_t c) { return input.data() + size_t(c) * capacity; }
        float* processedChannel(uint32_t c) { return processed.data() + size_t(c) * capacity; }
    };

    std::vector<std::shared_ptr<LTAudioEngineNode>> networkNodes() const;
    au::OSStatus connect(LTAudioEngine& engine, bool unitLevel, const std::shared_ptr<LTAudioEngineNode>& source,
                         uint32_t fromBus, const std::shared_ptr<LTAudioEngineNode>& destination, uint32_t toBus);
    void setUpNode(const std::shared_ptr<LTAudioEngineNode>& node) const;
    void addRenderNotifications();
    void removeRenderNotifications();
    void destroyIntermediateAudioBuffers();
    void allocateChannelTable(uint32_t channels);
    // The two channel indices of a pair (-1 when absent). // real-time
    std::array<int32_t, 2> pairChannels(Pair pair) const noexcept;

    // A converter's output gets its pair's exact input channels; a unit's output is kept as the pair's processed
    // channels. // real-time
    static void exchangePair(void* refCon, const uint32_t* flags, uint32_t frames, au::BufferList* data,
                             bool intoTable) noexcept;
    // real-time
    static au::OSStatus captureNotify(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                                      uint32_t frames, au::BufferList* data);
    static au::OSStatus converterNotify(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                                        uint32_t frames, au::BufferList* data);
    static au::OSStatus processorNotify(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                                        uint32_t frames, au::BufferList* data);
    static au::OSStatus mixerNotify(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                                    uint32_t frames, au::BufferList* data);

    bool treatsSidePair_;
    au::ComponentDescription processorDescription_;
    std::vector<float> minimumValues_;
    std::vector<float> maximumValues_;
    std::array<std::shared_ptr<LTAudioEngineNode>, 3> splitters_;
    std::array<std::shared_ptr<LTAudioEngineNode>, kPairCount> converters_;
    std::array<std::shared_ptr<LTAudioEngineNode>, kPairCount> processors_; // the centre pair has none
    std::shared_ptr<LTAudioEngineNode> finalMixer_;
    std::array<PairContext, kPairCount> contexts_;
    // The nodes whose units carry a notification of this effect, so that exactly those lose it again.
    std::vector<std::pair<std::shared_ptr<LTAudioEngineNode>, std::pair<au::RenderProc, void*>>> notified_;
    std::atomic<uint16_t> channelCount_{0};
    uint32_t maximumFrames_ = 0;
    std::unique_ptr<ChannelTable> table_;
    std::atomic<ChannelTable*> renderTable_{nullptr};
};
