/*
 * Copies each finished render into a cache sized when settings are applied, and lends that cache
 * out as the dry side of a cross-fade. The render callback fills it after the base class has run,
 * and the later query returns pointers into it with the frame count. Link, disconnect and unload
 * calls go to the base class after being noted in an optional shared log, which lets a test check
 * their order.
 */
#include "engine/chain/testsupport/TestSourceUnit.h"

#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTMaximumFramesPerSlice.h"
#include "platform/audio/units/Properties.h"

#include <algorithm>
#include <cstring>

namespace enginetest {

TestSourceUnit::TestSourceUnit() : LTSourceUnit(LTAudioComponentDescription::multiChannelMixerComponentDescription()) {}

au::OSStatus TestSourceUnit::applySettings() {
    // Sized here so that the render callback only copies and never allocates.
    for (auto& channel : cache_) {
        channel.assign(LTMaximumFramesPerSlice, 0.0f);
    }
    return LTSourceUnit::applySettings();
}

// real-time
void TestSourceUnit::handleRenderCallback(au::BufferList& buffers, uint32_t* actionFlags, uint32_t busNumber,
                                          uint32_t numberFrames) noexcept {
    LTSourceUnit::handleRenderCallback(buffers, actionFlags, busNumber, numberFrames);
    // Before settings are applied the cache has no storage to copy into, and before post-render
    // the buffers are not finished.
    if (!(*actionFlags & au::kRenderActionPostRender) || cache_[0].empty()) {
        return;
    }
    cachedChannels_ = std::min(buffers.count(), kMaxCachedChannels);
    cachedFrames_ = std::min(numberFrames, LTMaximumFramesPerSlice);
    for (uint32_t c = 0; c < cachedChannels_; ++c) {
        // A channel without data keeps its earlier cached samples.
        if (buffers[c].data) {
            std::memcpy(cache_[c].data(), buffers[c].data, cachedFrames_ * sizeof(float));
        }
    }
}

// real-time
uint32_t TestSourceUnit::numberFramesWithAudioBuffers(float** buffers, uint32_t* count, float* extraMultiple) noexcept {
    if (!offersCache) {
        return 0;
    }
    *count = std::min(*count, cachedChannels_);
    // The caller gets pointers, not copies: the next post-render overwrites what they show.
    for (uint32_t c = 0; c < *count; ++c) {
        buffers[c] = cache_[c].data();
    }
    *extraMultiple = dryGain;
    return cachedFrames_;
}

au::OSStatus TestSourceUnit::connectToUnit(OrvoEffect* previous, LTAudioEngine& engine) {
    // Logged before the base call, so the entry appears even when that call fails.
    if (log_) {
        log_->push_back("source link");
    }
    return LTSourceUnit::connectToUnit(previous, engine);
}

au::OSStatus TestSourceUnit::removeConnectionfromGraph(LTAudioEngine& engine) {
    if (log_) {
        log_->push_back("source disconnect");
    }
    return LTSourceUnit::removeConnectionfromGraph(engine);
}

au::OSStatus TestSourceUnit::unloadAudioNodesFromEngine(LTAudioEngine& engine) {
    if (log_) {
        log_->push_back("source unload");
    }
    return LTSourceUnit::unloadAudioNodesFromEngine(engine);
}

} // namespace enginetest
