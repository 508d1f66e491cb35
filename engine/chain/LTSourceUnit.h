#pragma once

#include "engine/units/OrvoEffect.h"

#include <atomic>
#include <cstdint>

// The first unit of a chain: applies the chain's preamp gain to its node's output after every render, and offers
// the cached dry frames with which the destination cross-fades over a reconnection (this class caches none; the
// data-pull unit does).
class LTSourceUnit : public OrvoEffect {
public:
    LTSourceUnit();
    explicit LTSourceUnit(const au::ComponentDescription& description);
    ~LTSourceUnit() override;

    au::OSStatus applySettings() override;
    au::OSStatus unloadSettings() override;
    void pause() override;
    void resume() override;

    // A subclass that applies the preamp inside its own processing answers true.
    virtual bool handlesPreamp() const { return false; }
    // The post-render preamp gain; overrides call this first. // real-time
    virtual void handleRenderCallback(au::BufferList& buffers, uint32_t* actionFlags, uint32_t busNumber,
                                      uint32_t numberFrames) noexcept;
    // The destination's cross-fade asks for the cached dry frames: fills up to *count channel pointers, may change
    // *count, sets the dry gain and returns the frames cached; 0 here, and nothing is written. // real-time
    virtual uint32_t numberFramesWithAudioBuffers(float** buffers, uint32_t* count, float* extraMultiple) noexcept;
    // The fade is over: caching may end. // real-time
    virtual void stopFading() noexcept {}

    bool enableDynamicGainReduction() const { return enableDynamicGainReduction_.load(std::memory_order_relaxed); }
    void setEnableDynamicGainReduction(bool value) {
        enableDynamicGainReduction_.store(value, std::memory_order_relaxed);
    }
    bool cacheFadeSurroundData() const { return cacheFadeSurroundData_.load(std::memory_order_relaxed); }
    void setCacheFadeSurroundData(bool value) { cacheFadeSurroundData_.store(value, std::memory_order_relaxed); }
    uint32_t playerChannelCount() const { return playerChannelCount_; }
    void setPlayerChannelCount(uint32_t count) { playerChannelCount_ = count; }

private:
    static au::OSStatus renderNotify(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                                     uint32_t frames, au::BufferList* data);
    void addNotification();
    void removeNotification();

    std::atomic<bool> enableDynamicGainReduction_{true};
    std::atomic<bool> cacheFadeSurroundData_{false};
    uint32_t playerChannelCount_ = 0;
    au::AudioUnit* notifiedUnit_ = nullptr;
};
