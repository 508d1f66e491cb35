#pragma once

#include "engine/capture/OrvoAudioDataSource.h"
#include "engine/capture/RealTimeHandle.h"
#include "engine/capture/VarispeedInterpolator.h"
#include "engine/chain/LTSourceUnit.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// A source unit that renders what a data provider hands it. Its own node is a varispeed whose input the provider
// feeds, so that the playback rate can follow another clock; a second, format-converter node carries the change of
// channel count when a multichannel input is folded to stereo, its samples replaced by the unit's own down-mix.
// Used through OrvoFormatConverter.
class OrvoDataPullUnit : public LTSourceUnit {
public:
    static constexpr uint32_t kCacheSamples = 4096;
    static constexpr uint32_t kMaxCachedChannels = 8;
    // Rates this close to 1 (drift control's) are played by the unit's own short interpolator, the varispeed node
    // bypassed: the node's resampler would add some 240 frames of delay, the interpolator adds 24.
    static constexpr float kInterpolatedRateSpan = 0.01f;

    explicit OrvoDataPullUnit(std::weak_ptr<OrvoAudioDataSource> provider);
    ~OrvoDataPullUnit() override;

    // The input has three or more channels and a different count from the output.
    bool requiresChannelMixer() const;
    bool handlesPreamp() const override { return requiresChannelMixer(); }
    bool isStereoDataBufferPlaythrough() const;
    const std::shared_ptr<LTAudioEngineNode>& getConverterUnit() const { return converterUnit_; }

    void loadAudioNodesIntoGraph(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) override;
    au::OSStatus unloadAudioNodesFromEngine(LTAudioEngine& engine) override;
    au::OSStatus applyInputFormat(const au::StreamDescription& format) override;
    au::OSStatus applyOutputFormat(const au::StreamDescription& format) override;
    au::OSStatus setMaximumFramesPerSlice(uint32_t frames) override;
    au::OSStatus connectToUnit(OrvoEffect* previous, LTAudioEngine& engine) override;
    au::OSStatus removeConnectionfromGraph(LTAudioEngine& engine) override;
    au::OSStatus applySettings() override;
    au::OSStatus unloadSettings() override;
    void pause() override;
    void resume() override;

    // Fade support for the destination's cross-fade.
    void startFading() override { enableFadeState_.store(true, std::memory_order_release); }
    void stopFading() noexcept override; // real-time
    uint32_t numberFramesWithAudioBuffers(float** buffers, uint32_t* count,
                                          float* extraMultiple) noexcept override; // real-time

    // Varispeed node handler (post-render). // real-time
    void handleRenderCallback(au::BufferList& buffers, uint32_t* actionFlags, uint32_t busNumber,
                              uint32_t numberFrames) noexcept override;
    // Converter node handler (post-render). // real-time
    void handleConverterRenderCallback(au::BufferList& buffers, uint32_t* actionFlags, uint32_t busNumber,
                                       uint32_t numberFrames) noexcept;

    float stereoWidth() const { return stereoWidth_.load(std::memory_order_relaxed); }
    void setStereoWidth(float width) { stereoWidth_.store(width, std::memory_order_relaxed); }
    bool enableFadeState() const { return enableFadeState_.load(std::memory_order_acquire); }
    bool isInterleaved() const { return isInterleaved_; }
    uint16_t multichannelCount() const { return multichannelCount_.load(std::memory_order_acquire); }
    const float* leftData() const { return leftData_.data(); }
    const float* rightData() const { return rightData_.data(); }
    std::shared_ptr<OrvoAudioDataSource> datasource() const { return datasource_.lock(); }
    // The provider withdraws itself before it goes away (its owner stops rendering first); from then on pulls
    // answer success and write nothing. Waits until a pull in progress has left the provider; main thread only.
    void detachDataSource() noexcept { renderSource_.withdraw(); }
    // The rate the unit's interpolator plays the provider's frames at; exactly 1 passes them straight through.
    // // real-time
    void setInterpolationRate(float rate) noexcept { interpolationRate_.store(rate, std::memory_order_relaxed); }
    float interpolationRate() const noexcept { return interpolationRate_.load(std::memory_order_relaxed); }

protected:
    // The node that carries the unit's output before any stage a subclass adds.
    std::shared_ptr<LTAudioEngineNode> carrierNode() const;
    au::OSStatus setupCallback();

private:
    static au::OSStatus pullCallback(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                                     uint32_t frames, au::BufferList* data);
    static au::OSStatus varispeedNotify(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                                        uint32_t frames, au::BufferList* data);
    static au::OSStatus converterNotify(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                                        uint32_t frames, au::BufferList* data);
    au::OSStatus pull(au::BufferList& buffers, uint32_t frames, const au::TimeStamp& timeStamp) noexcept;
    // One channel per buffer, within the interpolator's room. // real-time
    static bool interpolable(const au::BufferList& buffers, uint32_t frames) noexcept;
    au::OSStatus pullInterpolated(OrvoAudioDataSource& provider, au::BufferList& buffers, uint32_t frames,
                                  const au::TimeStamp& timeStamp, float rate) noexcept; // real-time
    void addNotifications();
    void removeNotifications();
    void downMix(au::BufferList& buffers) noexcept;
    void cacheMultichannel(const au::BufferList& buffers) noexcept;
    void clearCache() noexcept;

    std::weak_ptr<OrvoAudioDataSource> datasource_;
    // What the render thread calls: never an owning reference, so no provider's destructor runs there.
    RealTimeHandle<OrvoAudioDataSource> renderSource_;
    // The engine object's render block outlives the unit in the engine; it reaches the unit only through this.
    std::shared_ptr<RealTimeHandle<OrvoDataPullUnit>> blockTarget_ =
        std::make_shared<RealTimeHandle<OrvoDataPullUnit>>();
    std::shared_ptr<LTAudioEngineNodeRenderCallback> renderCallbackRep_;
    std::shared_ptr<LTAudioEngineNode> converterUnit_;
    bool isInterleaved_ = false;
    std::atomic<bool> enableFadeState_{false};
    std::atomic<float> stereoWidth_{1.0f};
    std::atomic<uint32_t> numbrOfFrames_{0};
    // Allocated once at the engine's largest slice, so that render code never allocates.
    std::vector<float> leftData_;
    std::vector<float> rightData_;
    std::array<std::vector<float>, kMaxCachedChannels> multichannelData_;
    std::atomic<uint16_t> multichannelCount_{0};
    // The interpolator and its input, sized once for the most channels and the largest slice; render thread only,
    // but for interpolationRate_.
    VarispeedInterpolator interpolator_;
    std::array<std::vector<float>, kMaxCachedChannels> interpolatorInput_;
    // One list per channel count (entry n offers n + 1 buffers), made beforehand: resizing a list allocates.
    std::array<au::BufferList, kMaxCachedChannels> interpolatorLists_;
    std::atomic<float> interpolationRate_{1.0f};
    bool interpolating_ = false;
    // Frames rendered through the interpolator at rate 1 since the rate last left it; this many, and the straight line
    // takes over again.
    static constexpr uint64_t kStraightAfterFrames = 48000;
    uint64_t atOneFrames_ = 0;
    // Set when the cache is cleared: the next render leaves the interpolator.
    std::atomic<bool> startOver_{false};
    // The provider's sample time of the next frame the interpolator takes: it runs at the rate, not the render time.
    double interpolatorInputTime_ = 0;
    au::AudioUnit* notifiedVarispeed_ = nullptr;
    au::AudioUnit* notifiedConverter_ = nullptr;
};
