#pragma once

#include "engine/chain/LTSourceUnit.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace enginetest {

// A source unit on the multichannel mixer that keeps the frames it rendered last, the way the data-pull unit keeps
// its dry frames, and offers them to the destination's cross-fade with a chosen dry gain.
class TestSourceUnit : public LTSourceUnit {
public:
    static constexpr uint32_t kMaxCachedChannels = 8;

    TestSourceUnit();

    au::OSStatus applySettings() override;
    void handleRenderCallback(au::BufferList& buffers, uint32_t* actionFlags, uint32_t busNumber,
                              uint32_t numberFrames) noexcept override;
    uint32_t numberFramesWithAudioBuffers(float** buffers, uint32_t* count, float* extraMultiple) noexcept override;
    void stopFading() noexcept override { stopFadingCalls.fetch_add(1); }
    au::OSStatus connectToUnit(OrvoEffect* previous, LTAudioEngine& engine) override;
    au::OSStatus removeConnectionfromGraph(LTAudioEngine& engine) override;
    au::OSStatus unloadAudioNodesFromEngine(LTAudioEngine& engine) override;
    void startFading() override { ++fadesStarted; }

    void setLog(std::shared_ptr<std::vector<std::string>> log) { log_ = std::move(log); }

    // The dry gain the cross-fade gets (the data-pull unit's stereo down-mix uses 0.4).
    float dryGain = 0.4f;
    // Offer cached frames at all.
    bool offersCache = true;
    std::atomic<int> stopFadingCalls{0};
    int fadesStarted = 0;

private:
    std::array<std::vector<float>, kMaxCachedChannels> cache_;
    uint32_t cachedChannels_ = 0;
    uint32_t cachedFrames_ = 0;
    std::shared_ptr<std::vector<std::string>> log_;
};

} // namespace enginetest
