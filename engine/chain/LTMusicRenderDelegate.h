#pragma once

#include "platform/audio/units/BufferList.h"

#include <cstdint>

// What a music system tells the player that owns it.
class LTMusicRenderDelegate {
public:
    virtual ~LTMusicRenderDelegate() = default;

    // A slice was rendered to the output. Arrives on the render thread: no locks, no allocation, no waiting.
    virtual void didPlayAudioData(const au::BufferList& buffers, int64_t numberOfFrames) = 0;
    // Playback was interrupted; the chain is paused.
    virtual void audioPlaybackDidInterupted() = 0;
    // The interruption is over; the delegate resumes playback itself.
    virtual void audioPlaybackDidInteruptionResumed() = 0;
    virtual void didUpdateSourceMode() = 0;
    // Playback stopped because of an error in a unit. Optional; arrives on the render thread.
    virtual void audioPlaybackDidInteruptedDuetoError() {}
};
