#pragma once

#include "engine/chain/LTDestinationUnit.h"
#include "engine/units/LTAudioChannelLayout.h"
#include "engine/units/LTUnitType.h"
#include "engine/units/Limiter.h"
#include "engine/units/LookAheadLimiter.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The last unit of every playing chain: binds the chain to the output device the user chose.
//
// Mixer mode (the normal case): the chain feeds a passthrough converter node, whose output the unit re-arranges
// channel by channel for the device into its channel cache (mono devices, stereo devices with a channel map of
// their own, and devices of three or more channels: mono and stereo spread, fold to stereo, mapping by labels);
// a second converter node converts to the device's channels, and the unit replaces its output by the cache, checks
// it for clipping, reports it to the delegate, fades it in after a reconnection and limits it, one limiter per
// output channel. With distortion control on, a look-ahead limiter per channel follows the soft one, so the device
// never receives a sample above full scale; it delays the output by its look-ahead, which latencySeconds reports. The converter keeps the chain's sample rate, so that the cache and its output always hold the
// same frames; the device unit behind it converts the rate. Tap mode: the chain feeds the device unit directly and
// only the limiting runs.
//
// Threads. Set-up runs on the main thread while the chain does not render: buffers, limiters and channel tables
// are sized there. The render handlers run on the device's thread and only read those, scale, copy and sum.
class LTOutputUnit : public LTDestinationUnit {
public:
    static constexpr int32_t kDefaultMaxChannelsSupported = 6;
    // Limiters and channel positions the unit keeps at most.
    static constexpr size_t kMaxChannels = 64;

    explicit LTOutputUnit(int64_t unitType = kUnitTypeOutput);
    ~LTOutputUnit() override;

    // False in tap mode.
    bool requiresChannelMixer() const { return !shouldUseTapInput(); }

    // ---- Engine steps.
    void loadAudioNodesIntoGraph(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) override;
    void loadOutputNodeIntoGraph(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion);
    au::OSStatus unloadAudioNodesFromEngine(LTAudioEngine& engine) override;
    au::OSStatus applyInputFormat(const au::StreamDescription& format) override;
    au::OSStatus applyOutputFormat(const au::StreamDescription& format) override;
    au::OSStatus setMaximumFramesPerSlice(uint32_t frames) override;
    au::OSStatus connectToUnit(OrvoEffect* previous, LTAudioEngine& engine) override;
    au::OSStatus removeConnectionfromGraph(LTAudioEngine& engine) override;
    std::shared_ptr<LTAudioEngineNode> getInputAudioUnit() const override;
    // The device side: the output node's format at the device's nominal rate, non-interleaved float.
    au::StreamDescription supportedOutputFormat() const override;

    // ---- Settings and life cycle.
    au::OSStatus applySettings() override;
    au::OSStatus unloadSettings() override;
    void pause() override;
    void resume() override;
    void configureConverterUnit();
    // Binds the output node to the device (the system's default output when none was chosen).
    au::OSStatus configureOutputUnit();
    void generateAudioChannelLayoutForDevice(uint32_t deviceId);
    void defineNeedOfChannelLayoutMapping();
    // The device index of the first position carrying the label, or -1.
    int64_t getOutputDeviceChannelIndexWithId(uint32_t label) const;
    // The label a device position gets when the device's preferred layout cannot be read.
    static uint32_t fallbackLabelForChannelIndex(uint32_t index);
    void deleteChannelDataCache();
    void configureLimiters(int32_t channelCount);
    void resetLimiters();
    // The delay of the look-ahead ceiling at the configured rate, in frames (0 before the limiters are configured).
    uint32_t ceilingLatencyFrames() const { return ceilings_.empty() ? 0 : ceilings_.front().latencyFrames(); }
    // Whether the ceiling runs: distortion control is on.
    bool ceilingActive() const noexcept;
    // The units' latency, plus the ceiling's look-ahead while it runs.
    double latencySeconds() const override;

    // ---- Render side, on the device's render thread.
    // Zeroes the channel cache at the start of a passthrough render. // real-time
    void initializeChannelDataCache() noexcept;
    // real-time
    void handleConversion(au::BufferList& buffers, uint32_t* actionFlags, uint32_t busNumber,
                          uint32_t numberFrames) noexcept;
    // real-time
    void handleConverterRenderCallback(au::BufferList& buffers, uint32_t* actionFlags, uint32_t busNumber,
                                       uint32_t numberFrames) noexcept;
    // real-time
    void handleOutputRenderCallback(au::BufferList& buffers, uint32_t* actionFlags, uint32_t busNumber,
                                    uint32_t numberFrames) noexcept;
    // real-time
    void mixAudioBufferDataForMonoChannelDevice(au::BufferList& buffers) noexcept;
    // real-time
    void mixAudioBufferMonoDataForN_1ChannelDevice(au::BufferList& buffers,
                                                   const LTAudioSourceChannelInfo& info) noexcept;
    // real-time
    void mixAudioBufferStereoDataForN_1ChannelDevice(au::BufferList& buffers,
                                                     const LTAudioSourceChannelInfo& info) noexcept;
    // real-time
    void mixAudioBufferDataAsStereoForN_1ChannelDevice(au::BufferList& buffers,
                                                       const LTAudioSourceChannelInfo& info) noexcept;
    // real-time
    void applyOutputDeviceChannelLayout(au::BufferList& buffers) noexcept;
    // Limits every channel of the list with its own limiter. // real-time
    void limitBuffers(au::BufferList& buffers, uint32_t numberFrames) noexcept;
    // Holds every channel of the list under full scale with its own look-ahead limiter when `active`; otherwise the
    // limiters only record, so that switching crossfades. Runs on every render. // real-time
    void applyCeiling(au::BufferList& buffers, uint32_t numberFrames, bool active) noexcept;

    // ---- Properties.
    bool enable5_1OutptudevicePlayback() const { return enable5_1OutptudevicePlayback_.load(); }
    void setEnable5_1OutptudevicePlayback(bool value) { enable5_1OutptudevicePlayback_.store(value); }
    bool enableStereoPlaybackAs5_1() const { return enableStereoPlaybackAs5_1_.load(); }
    void setEnableStereoPlaybackAs5_1(bool value) { enableStereoPlaybackAs5_1_.store(value); }
    bool shouldUseTapInput() const { return shouldUseTapInput_.load(); }
    void setShouldUseTapInput(bool value) { shouldUseTapInput_.store(value); }
    bool requiresChannelLayoutMapping() const { return requiresChannelLayoutMapping_.load(); }
    void setRequiresChannelLayoutMapping(bool value) { requiresChannelLayoutMapping_.store(value); }
    bool considerCachedData() const { return considerCachedData_.load(std::memory_order_relaxed); }
    void setConsiderCachedData(bool value) { considerCachedData_.store(value, std::memory_order_relaxed); }
    uint32_t outputDeviceId() const { return outputDeviceId_; }
    void setOutputDeviceId(uint32_t deviceId) { outputDeviceId_ = deviceId; }
    // Takes effect at the next load.
    int32_t maxChannelsSupported() const { return maxChannelsSupported_; }
    void setMaxChannelsSupported(int32_t count) { maxChannelsSupported_ = count; }
    uint32_t outputDeviceChannelCount() const { return outputDeviceChannelCount_.load(); }
    void setOutputDeviceChannelCount(uint32_t count) { outputDeviceChannelCount_.store(count); }
    const std::shared_ptr<LTAudioEngineNode>& converterUnit() const { return converterUnit_; }
    const std::shared_ptr<LTAudioEngineNode>& passthroughUnit() const { return passthroughUnit_; }
    const std::shared_ptr<LTAudioChannelLayout>& outputDeviceChannelLayout() const {
        return outputDeviceChannelLayout_;
    }
    void setOutputDeviceChannelLayout(std::shared_ptr<LTAudioChannelLayout> layout);
    uint16_t channelCount() const { return channelCount_; }
    // The cache buffer of a device position (4096 samples), or null.
    const float* channelData(uint32_t index) const { return index < channelCount_ ? channelData_[index] : nullptr; }
    int32_t limiterChannelCount() const { return limiterChannelCount_; }
    int32_t numberOfFrames() const { return numberOfFrames_; }
    const Limiter* limiter(size_t index) const { return index < limiters_.size() ? &limiters_[index] : nullptr; }
    const LookAheadLimiter* ceiling(size_t index) const {
        return index < ceilings_.size() ? &ceilings_[index] : nullptr;
    }

private:
    static au::OSStatus passthroughNotify(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                                          uint32_t frames, au::BufferList* data);
    static au::OSStatus converterNotify(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                                        uint32_t frames, au::BufferList* data);
    static au::OSStatus outputNotify(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                                     uint32_t frames, au::BufferList* data);
    // Whether a render notification is to be handled now. // real-time
    bool forwards(const au::BufferList* data, uint32_t bus) const noexcept;
    void addNotifications();
    void removeNotifications();
    void removeConverterNodes(LTAudioEngine& engine);
    void allocateChannelDataCache();
    // The buffer of an input channel index, when the index is valid and the buffer has data. // real-time
    static float* bufferAt(au::BufferList& buffers, int32_t index) noexcept;
    // The cache buffer of the device position carrying a label, or null. // real-time
    float* cacheForLabel(uint32_t label) noexcept;

    std::atomic<bool> enable5_1OutptudevicePlayback_{false};
    std::atomic<bool> enableStereoPlaybackAs5_1_{false};
    std::atomic<bool> shouldUseTapInput_{false};
    std::atomic<bool> requiresChannelLayoutMapping_{true};
    std::atomic<bool> considerCachedData_{true};
    uint32_t outputDeviceId_ = 0;
    int32_t maxChannelsSupported_ = kDefaultMaxChannelsSupported;
    std::atomic<uint32_t> outputDeviceChannelCount_{2};
    std::shared_ptr<LTAudioEngineNode> converterUnit_;
    std::shared_ptr<LTAudioEngineNode> passthroughUnit_;
    std::shared_ptr<LTAudioChannelLayout> outputDeviceChannelLayout_;

    // Channel cache, one buffer per device position, and the scratch of the stereo spread.
    std::vector<std::vector<float>> channelStorage_;
    std::vector<float*> channelData_;
    uint16_t channelCount_ = 0;
    std::vector<float> intermediateChannelDataHolder_;

    // Where each input channel goes on the device, and which device position carries each label of 1 to 6.
    std::array<int32_t, kMaxChannels> inputToDevice_{};
    uint32_t inputMapCount_ = 0;
    std::array<int32_t, 7> deviceIndexOfLabel_{};

    std::vector<Limiter> limiters_;
    int32_t limiterChannelCount_ = 0;
    std::vector<LookAheadLimiter> ceilings_;
    int32_t ceilingChannelCount_ = 0;
    // Set when the stream restarts, so the render thread empties the look-ahead of what was played before.
    std::atomic<bool> ceilingsNeedReset_{false};
    int32_t numberOfFrames_ = -1;
    float limiterSampleRate_ = 0;

    au::AudioUnit* notifiedPassthrough_ = nullptr;
    au::AudioUnit* notifiedConverter_ = nullptr;
    au::AudioUnit* notifiedOutput_ = nullptr;
};
