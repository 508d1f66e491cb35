#pragma once

#include "platform/audio/units/BufferListStorage.h"
#include "platform/audio/units/UnitBus.h"

#include <memory>

// A bus with a render buffer of its own: the buffer is made for a number of frames in the bus's format when render
// resources are allocated, and released with them.
class BufferedAudioBus {
public:
    static constexpr uint32_t kMaximumChannelCount = 8;

    void init(const au::StreamDescription& format, uint32_t maximumChannelCount = kMaximumChannelCount);
    void allocateRenderResources(uint32_t maxFrames);
    void deallocateRenderResources();

    const std::shared_ptr<au::UnitBus>& bus() const { return bus_; }
    uint32_t maxFrames() const { return maxFrames_; }
    bool hasBuffer() const { return pcmBuffer_.bufferCount() > 0; }
    const au::BufferList& sourceBufferList() const { return pcmBuffer_.list(); }

protected:
    std::shared_ptr<au::UnitBus> bus_;
    uint32_t maxFrames_ = 0;
    au::BufferListStorage pcmBuffer_;
    au::BufferList mutableBufferList_;
};
