/*
 * Pulls upstream audio into the bus's own buffer, through a list of entries rewritten before each
 * pull, so nothing an earlier pull left there carries over.
 */
#include "plugins/Custom3D/BufferedInputBus.h"

#include <algorithm>

// real-time
au::OSStatus BufferedInputBus::pullInput(uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t frames,
                                         uint32_t inputBus,
                                         const au::ExtensionAudioUnit::PullInputBlock& pull) noexcept {
    const uint32_t pulled = std::min(frames, maxFrames_);
    const au::BufferList& source = pcmBuffer_.list();
    for (uint32_t b = 0; b < std::min(source.count(), mutableBufferList_.count()); ++b) {
        mutableBufferList_[b].numberChannels = source[b].numberChannels;
        mutableBufferList_[b].data = source[b].data;
        // Counted in bytes: 512 pulled frames of one channel give 2048.
        mutableBufferList_[b].dataByteSize = pulled * source[b].numberChannels * sizeof(float);
    }
    // The pull gets flags of its own, starting at zero.
    uint32_t pullFlags = 0;
    (void)flags;
    return pull(&pullFlags, timeStamp, pulled, inputBus, &mutableBufferList_);
}
