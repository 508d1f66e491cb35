#pragma once

#include "platform/audio/units/BufferList.h"

#include <atomic>
#include <cstdint>
#include <vector>

// Holds a branch of the 3D surround effect back by a fixed number of samples in place, so that what bypasses the 3D
// mixer (the woofer and the tweeter) reaches the final mixer together with what went through the mixer's block
// convolution. Each buffer of the branch has its own history; an interleaved buffer is delayed as one sample stream,
// so its delay is the frames times its channels. The histories are made on the main thread while nothing renders;
// render code only moves samples through them, whatever the cycle's size.
class Surround3DBranchDelay {
public:
    // Main thread, while nothing renders: `buffers` histories of `length` zeroed samples (none for 0).
    void prepare(uint32_t buffers, uint32_t length);
    uint32_t buffers() const { return buffers_; }
    uint32_t length() const { return length_; }

    // Any thread: the next cycle starts from silence, as after a restart of the stream.
    void requestClear() noexcept { clearPending_.store(true, std::memory_order_release); }

    // Delays every buffer of `data` by length() samples in place; buffers past buffers() pass as they are, and a
    // length of 0 leaves everything untouched. // real-time
    void process(au::BufferList& data) noexcept;

private:
    void delay(float* x, uint32_t n, float* history, uint32_t& position) noexcept;

    std::vector<float> histories_;
    std::vector<float> scratch_;
    // Per buffer the oldest sample of its history (the next one out).
    std::vector<uint32_t> positions_;
    uint32_t buffers_ = 0;
    uint32_t length_ = 0;
    std::atomic<bool> clearPending_{false};
};
