#pragma once

#include <cstdint>
#include <vector>

// The 3D surround effect's copy of every input channel of one render cycle, which the multichannel feeds read back
// to route each channel to its speaker. The slots are made on the main thread when the formats apply, 4096 samples
// each (the largest slice); render code only zeroes, writes and reads them, and a slot that does not exist stays
// absent.
class Surround3DChannelCache {
public:
    static constexpr uint32_t kSlotFrames = 4096;

    // Main thread: `count` slots of kSlotFrames zeroed samples (none for 0).
    void prepare(uint32_t count);
    void clear() { prepare(0); }
    uint32_t count() const { return count_; }

    // Zeroes the first `frames` samples of the first `count` slots: a cycle's feeds read no further than its
    // frames, and zeroing whole slots every cycle would cost more than the copies. // real-time
    void zero(uint32_t count, uint32_t frames = kSlotFrames) noexcept;
    // A slot's samples, or null when absent (index negative or beyond the slots). // real-time
    float* slot(int32_t index) noexcept;
    const float* slot(int32_t index) const noexcept;
    // Copies up to kSlotFrames samples into a slot; false when the slot is absent. // real-time
    bool write(int32_t index, const float* samples, uint32_t frames) noexcept;

private:
    std::vector<float> memory_;
    uint32_t count_ = 0;
};
