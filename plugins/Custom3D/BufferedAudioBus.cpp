#include "plugins/Custom3D/BufferedAudioBus.h"

void BufferedAudioBus::init(const au::StreamDescription& format, uint32_t maximumChannelCount) {
    bus_ = std::make_shared<au::UnitBus>(format, maximumChannelCount);
    maxFrames_ = 0;
}

void BufferedAudioBus::allocateRenderResources(uint32_t maxFrames) {
    maxFrames_ = maxFrames;
    pcmBuffer_.allocate(bus_->format(), maxFrames);
    // The list handed to the pull block: as many entries as the buffer, filled per render.
    mutableBufferList_ = au::BufferList(pcmBuffer_.bufferCount());
}

void BufferedAudioBus::deallocateRenderResources() {
    pcmBuffer_.release();
    mutableBufferList_ = au::BufferList();
}
