#include "platform/audio/units/BufferListStorage.h"

namespace au {

void BufferListStorage::allocate(const StreamDescription& format, uint32_t maxFrames) {
    allocate(format.bufferCount(), format.channelsPerBuffer(), maxFrames);
}

void BufferListStorage::allocate(uint32_t buffers, uint32_t channelsPerBuffer, uint32_t maxFrames) {
    maxFrames_ = maxFrames;
    channelsPerBuffer_ = channelsPerBuffer;
    stride_ = size_t(maxFrames) * channelsPerBuffer;
    memory_.assign(stride_ * buffers, 0.0f);
    list_.resize(buffers);
    prepare(maxFrames);
}

void BufferListStorage::release() {
    memory_.clear();
    memory_.shrink_to_fit();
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
        b.data = memory_.data() + i * stride_;
    }
    return list_;
}

} // namespace au
