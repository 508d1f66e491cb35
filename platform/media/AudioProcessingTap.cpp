/*
 * Drives a client's callbacks through a tap's life, keeping prepare and unprepare paired. For each
 * block, processBlock lends the player's source to the tap, and the process callback pulls audio
 * from it through getSourceAudio. The lent source is plain unlocked state, so both calls belong on
 * one thread.
 */
#include "platform/media/AudioProcessingTap.h"

namespace media {

// Gives null without a process callback; the others may be missing.
std::shared_ptr<AudioProcessingTap> AudioProcessingTap::create(const AudioProcessingTapCallbacks& callbacks) {
    if (!callbacks.process) {
        return nullptr;
    }
    std::shared_ptr<AudioProcessingTap> tap(new AudioProcessingTap());
    tap->callbacks_ = callbacks;
    if (callbacks.init) {
        callbacks.init(tap.get(), callbacks.clientInfo, &tap->storage_);
    }
    return tap;
}

AudioProcessingTap::~AudioProcessingTap() {
    // Comes first, so finalize never meets a prepared tap.
    unprepare();
    if (callbacks_.finalize) {
        callbacks_.finalize(this);
    }
}

void AudioProcessingTap::prepare(uint32_t maxFrames, const au::StreamDescription& format) {
    if (prepared_) {
        unprepare();
    }
    if (callbacks_.prepare) {
        callbacks_.prepare(this, maxFrames, format);
    }
    prepared_ = true;
}

void AudioProcessingTap::unprepare() {
    if (!prepared_) {
        return;
    }
    prepared_ = false;
    if (callbacks_.unprepare) {
        callbacks_.unprepare(this);
    }
}

// real-time
OSStatus AudioProcessingTap::getSourceAudio(uint32_t numberFrames, au::BufferList* bufferListInOut, uint32_t* flagsOut,
                                            uint32_t* numberFramesOut) noexcept {
    // The source is null outside processBlock, so a call made then fails.
    if (!source_ || !bufferListInOut) {
        return au::kErrCannotDoInCurrentContext;
    }
    const OSStatus status = source_(sourceContext_, numberFrames, *bufferListInOut);
    if (flagsOut) {
        *flagsOut = 0;
    }
    if (numberFramesOut) {
        *numberFramesOut = status == au::kNoErr ? numberFrames : 0;
    }
    return status;
}

// real-time
bool AudioProcessingTap::processBlock(uint32_t frames, au::BufferList& io, Source source, void* context) noexcept {
    source_ = source;
    sourceContext_ = context;
    uint32_t framesOut = 0;
    uint32_t flagsOut = 0;
    callbacks_.process(this, frames, 0, &io, &framesOut, &flagsOut);
    source_ = nullptr;
    sourceContext_ = nullptr;
    // A callback that reports 200 of 256 frames, or leaves the count at 0, fails the block.
    return framesOut == frames;
}

} // namespace media
