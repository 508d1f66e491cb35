#pragma once

#include "platform/foundation/Precondition.h"

#include <cstdint>
#include <vector>

namespace au {

// One buffer of a buffer list: interleaved channels in one block of memory, or one channel of a non-interleaved
// stream. The memory is not owned.
struct AudioBuffer {
    uint32_t numberChannels = 0;
    uint32_t dataByteSize = 0;
    void* data = nullptr;

    float* floats() const { return static_cast<float*>(data); }
    // Float samples in the buffer (all channels of an interleaved buffer together).
    uint32_t floatCount() const { return dataByteSize / sizeof(float); }
};

// The buffers a render call fills: a count, then per buffer its channels, byte size and data. A list is a view: it
// describes memory that something else owns (BufferListStorage, a caller's arrays). Creating or resizing one
// allocates; reading and repointing buffers does not, so render code works on lists made beforehand.
class BufferList {
public:
    BufferList() = default;
    explicit BufferList(uint32_t count) : buffers_(count) {}

    uint32_t count() const { return static_cast<uint32_t>(buffers_.size()); }
    void resize(uint32_t count) { buffers_.resize(count); }

    // A buffer past the count is a caller's misuse; a handler that lets the program go on gets an empty buffer
    // (no channels, no bytes, no memory), so nothing is read or written out of bounds.
    AudioBuffer& operator[](uint32_t i) {
        ORVO_PRECONDITION(i < buffers_.size(), "buffer index past the list's count");
        if (i >= buffers_.size()) {
            static AudioBuffer outside;
            outside = AudioBuffer{};
            return outside;
        }
        return buffers_[i];
    }
    const AudioBuffer& operator[](uint32_t i) const {
        ORVO_PRECONDITION(i < buffers_.size(), "buffer index past the list's count");
        if (i >= buffers_.size()) {
            static const AudioBuffer outside;
            return outside;
        }
        return buffers_[i];
    }
    AudioBuffer* begin() { return buffers_.data(); }
    AudioBuffer* end() { return buffers_.data() + buffers_.size(); }
    const AudioBuffer* begin() const { return buffers_.data(); }
    const AudioBuffer* end() const { return buffers_.data() + buffers_.size(); }

    float* floats(uint32_t i) const { return (*this)[i].floats(); }
    // Frames in buffer i, given the channels it carries.
    uint32_t frames(uint32_t i = 0) const {
        const AudioBuffer& b = (*this)[i];
        return b.numberChannels ? b.dataByteSize / (sizeof(float) * b.numberChannels) : 0;
    }
    // Zero-fills every buffer's bytes.
    void zero() noexcept;
    // Multiplies `frames` frames of every buffer (all its channels, at most what it holds) by `factor`.
    void scale(float factor, uint32_t frames) noexcept;
    // The largest magnitude of any sample in any buffer (over its byte size); 0 for an empty list.
    float peakMagnitude() const noexcept;
    // Copies min(sizes) bytes of every buffer from another list of the same shape.
    void copyFrom(const BufferList& other) noexcept;

private:
    std::vector<AudioBuffer> buffers_;
};

} // namespace au
