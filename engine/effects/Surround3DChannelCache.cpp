/*
 * Keeps all slots end to end in one vector, slot i starting at i * kSlotFrames; prepare sizes it,
 * and the other methods check against count_.
 */
#include "engine/effects/Surround3DChannelCache.h"

#include <algorithm>
#include <cstring>

void Surround3DChannelCache::prepare(uint32_t count) {
    if (count == 0) {
        // Swapping with an empty vector gives the memory back, which clear() need not do.
        std::vector<float>().swap(memory_);
    } else {
        memory_.assign(size_t{count} * kSlotFrames, 0.0f);
    }
    count_ = count;
}

// real-time
void Surround3DChannelCache::zero(uint32_t count, uint32_t frames) noexcept {
    const uint32_t n = std::min(frames, kSlotFrames);
    for (uint32_t i = 0, slots = std::min(count, count_); i < slots; ++i) {
        std::fill_n(memory_.data() + size_t{i} * kSlotFrames, n, 0.0f);
    }
}

// real-time
float* Surround3DChannelCache::slot(int32_t index) noexcept {
    return index >= 0 && static_cast<uint32_t>(index) < count_ ? memory_.data() + size_t(index) * kSlotFrames : nullptr;
}

// real-time
const float* Surround3DChannelCache::slot(int32_t index) const noexcept {
    return index >= 0 && static_cast<uint32_t>(index) < count_ ? memory_.data() + size_t(index) * kSlotFrames : nullptr;
}

// real-time
bool Surround3DChannelCache::write(int32_t index, const float* samples, uint32_t frames) noexcept {
    float* to = slot(index);
    if (!to || !samples) {
        return false;
    }
    // The limit keeps a long write out of the next slot; a short one leaves the slot's remaining
    // samples as they were.
    std::memcpy(to, samples, size_t{std::min(frames, kSlotFrames)} * sizeof(float));
    return true;
}
