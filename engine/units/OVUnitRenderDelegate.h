#pragma once

#include "platform/audio/units/BufferList.h"

#include <cstdint>

// What a unit tells its delegate. The render reports arrive on the render thread, so a delegate must answer them
// without locking, allocating or waiting.
class OVUnitRenderDelegate {
public:
    virtual ~OVUnitRenderDelegate() = default;

    // A slice was rendered to the output. // real-time
    virtual void didRenderAudio(const au::BufferList& buffers, int64_t numberOfFrames) = 0;
    // The clip check silenced the output. Optional. // real-time
    virtual void didPlaybackInteruptedDueToError() {}
    // The unit's source mode changed (main thread).
    virtual void didUpdateSourceMode() = 0;
};
