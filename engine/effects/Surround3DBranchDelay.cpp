#include "engine/effects/Surround3DBranchDelay.h"

#include <algorithm>
#include <cstring>

void Surround3DBranchDelay::prepare(uint32_t buffers, uint32_t length) {
    if (buffers == 0 || length == 0) {
        buffers = 0;
        length = 0;
    }
    histories_.assign(size_t{buffers} * length, 0.0f);
    scratch_.assign(length, 0.0f);
    positions_.assign(buffers, 0);
    buffers_ = buffers;
    length_ = length;
    clearPending_.store(false, std::memory_order_relaxed);
}

// real-time
void Surround3DBranchDelay::process(au::BufferList& data) noexcept {
    if (length_ == 0) {
        return;
    }
    if (clearPending_.exchange(false, std::memory_order_acquire)) {
        std::fill(histories_.begin(), histories_.end(), 0.0f);
        std::fill(positions_.begin(), positions_.end(), 0u);
    }
    for (uint32_t i = 0; i < data.count() && i < buffers_; ++i) {
        float* x = data[i].floats();
        if (x) {
            delay(x, data[i].floatCount(), histories_.data() + size_t{i} * length_, positions_[i]);
        }
    }
}

// The history is a ring whose oldest sample sits at `position`. A block no longer than the ring trades places with
// the ring's oldest samples; a longer block hands its last `length_` samples to the ring, moves the rest up and takes
// the ring's whole content in front. // real-time
void Surround3DBranchDelay::delay(float* x, uint32_t n, float* history, uint32_t& position) noexcept {
    const uint32_t length = length_;
    if (n <= length) {
        const uint32_t first = std::min(n, length - position);
        std::swap_ranges(x, x + first, history + position);
        std::swap_ranges(x + first, x + n, history);
        position = (position + n) % length;
        return;
    }
    float* scratch = scratch_.data();
    const uint32_t older = length - position;
    std::memcpy(scratch, history + position, older * sizeof(float));
    std::memcpy(scratch + older, history, position * sizeof(float));
    std::memcpy(history, x + (n - length), length * sizeof(float));
    std::memmove(x + length, x, (n - length) * sizeof(float));
    std::memcpy(x, scratch, length * sizeof(float));
    position = 0;
}
