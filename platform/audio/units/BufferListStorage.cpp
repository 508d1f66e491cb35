#include "platform/audio/units/BufferListStorage.h"

#include <cstdint>

namespace au {

void BufferListStorage::allocate(const StreamDescription& format, uint32_t maxFrames) {
    allocate(format.bufferCount(), format.channelsPerBuffer(), maxFrames);
}

void BufferListStorage::allocate(uint32_t buffers, uint32_t channelsPerBuffer, uint32_t maxFrames) {
    maxFrames_ = maxFrames;
    channelsPerBuffer_ = channelsPerBuffer;
    // Each buffer starts on a cache line, and buffers are one line more than a whole number of lines apart: with
    // the power-of-two frame counts units are sized for, buffers a multiple of 4 KiB apart made kernels that read
    // one channel while writing another stall on false address conflicts.
    stride_ = (size_t(maxFrames) * channelsPerBuffer + kLineFloats - 1) / kLineFloats * kLineFloats + kLineFloats;
    memory_.assign(stride_ * buffers + kLineFloats, 0.0f);
    const auto address = reinterpret_cast<std::uintptr_t>(memory_.data());
    base_ = memory_.data() + (kLineBytes - address % kLineBytes) % kLineBytes / sizeof(float);
    list_.resize(buffers);
    prepare(maxFrames);
}

void BufferListStorage::release() {
    memory_.clear();
    memory_.shrink_to_fit();
    base_ = nullptr;
    list_.resize(0);
    maxFrames_ = 0;
    stride_ = 0;
}

// real-time
BufferList& BufferListStorage::prepare(uint32_t frames) noexcept {
    if (frames > maxFrames_) {
        frames = maxFrames_;
    }
    for (uint32_t i = 0; i < list_.count(); ++i) {
        AudioBuffer& b = list_[i];
        b.numberChannels = channelsPerBuffer_;
        b.dataByteSize = static_cast<uint32_t>(frames * channelsPerBuffer_ * sizeof(float));
        b.data = base_ + i * stride_;
    }
    return list_;
}

} // namespace au
