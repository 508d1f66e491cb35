/*
 * Sample operations on the memory a buffer list points to. They work in place without allocating,
 * pass over buffers that have no data, and take their limits from each buffer's byte size.
 */
#include "platform/audio/units/BufferList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace au {

// real-time
void BufferList::zero() noexcept {
    for (AudioBuffer& b : buffers_) {
        if (b.data) {
            std::memset(b.data, 0, b.dataByteSize);
        }
    }
}

// real-time
void BufferList::scale(float factor, uint32_t frames) noexcept {
    for (AudioBuffer& b : buffers_) {
        if (!b.data) {
            continue;
        }
        // 256 frames of 2 interleaved channels are 512 samples, cut to what the buffer holds. A
        // channel count of 0 is treated as 1.
        const uint32_t samples = std::min(frames * std::max(b.numberChannels, 1u), b.floatCount());
        float* data = b.floats();
        for (uint32_t i = 0; i < samples; ++i) {
            data[i] *= factor;
        }
    }
}

// real-time
float BufferList::peakMagnitude() const noexcept {
    float peak = 0.0f;
    for (const AudioBuffer& b : buffers_) {
        if (!b.data) {
            continue;
        }
        const float* data = b.floats();
        for (uint32_t i = 0, n = b.floatCount(); i < n; ++i) {
            // A NaN sample leaves the peak unchanged, because comparing with it is false.
            peak = std::max(peak, std::fabs(data[i]));
        }
    }
    return peak;
}

// real-time
void BufferList::copyFrom(const BufferList& other) noexcept {
    const uint32_t n = std::min(count(), other.count());
    for (uint32_t i = 0; i < n; ++i) {
        AudioBuffer& to = buffers_[i];
        const AudioBuffer& from = other.buffers_[i];
        // Lists may share memory; copying a buffer onto itself is skipped, as memcpy does not
        // allow overlap.
        if (to.data && from.data && to.data != from.data) {
            std::memcpy(to.data, from.data, std::min(to.dataByteSize, from.dataByteSize));
        }
    }
}

} // namespace au
