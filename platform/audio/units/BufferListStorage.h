#pragma once

#include "platform/audio/units/BufferList.h"
#include "platform/audio/units/StreamDescription.h"

#include <cstdint>
#include <vector>

namespace au {

// Sample memory for a stream format and a maximum number of frames, with a buffer list describing it. Allocation
// happens in allocate(); prepare() only repoints and resizes the list, so render code calls it freely.
class BufferListStorage {
public:
    BufferListStorage() = default;
    BufferListStorage(const StreamDescription& format, uint32_t maxFrames) { allocate(format, maxFrames); }

    // Sizes the memory for 32-bit samples of the format (buffers per its interleaving), zero-filled.
    void allocate(const StreamDescription& format, uint32_t maxFrames);
    // Sizes for an explicit shape: `buffers` buffers of `channelsPerBuffer` channels each.
    void allocate(uint32_t buffers, uint32_t channelsPerBuffer, uint32_t maxFrames);
    void release();

    // Points the list at the owned memory with byte sizes for `frames` frames and returns it. // real-time
    BufferList& prepare(uint32_t frames) noexcept;
    BufferList& list() { return list_; }
    const BufferList& list() const { return list_; }

    uint32_t maxFrames() const { return maxFrames_; }
    uint32_t bufferCount() const { return list_.count(); }
    uint32_t channelsPerBuffer() const { return channelsPerBuffer_; }
    float* channel(uint32_t buffer) { return base_ + size_t(buffer) * stride_; }

private:
    static constexpr size_t kLineBytes = 64;
    static constexpr size_t kLineFloats = kLineBytes / sizeof(float);

    std::vector<float> memory_;
    float* base_ = nullptr; // the first cache line boundary in memory_
    BufferList list_;
    uint32_t maxFrames_ = 0;
    uint32_t channelsPerBuffer_ = 0;
    size_t stride_ = 0;
};

} // namespace au
