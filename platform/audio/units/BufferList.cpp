#include "platform/audio/units/BufferList.h"

#include <algorithm>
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
void BufferList::copyFrom(const BufferList& other) noexcept {
    const uint32_t n = std::min(count(), other.count());
    for (uint32_t i = 0; i < n; ++i) {
        AudioBuffer& to = buffers_[i];
        const AudioBuffer& from = other.buffers_[i];
        if (to.data && from.data && to.data != from.data) {
            std::memcpy(to.data, from.data, std::min(to.dataByteSize, from.dataByteSize));
        }
    }
}

} // namespace au
