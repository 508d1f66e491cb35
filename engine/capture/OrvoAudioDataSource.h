#pragma once

#include "platform/audio/units/BufferList.h"
#include "platform/audio/units/TimeStamp.h"

#include <cstdint>

// Where a data-pull unit gets its frames: asked once per render cycle of the unit's input, on the output device's
// render thread.
class OrvoAudioDataSource {
public:
    virtual ~OrvoAudioDataSource() = default;

    // Fills every buffer with `frames` frames in the unit's input format and answers 0; any other status becomes
    // the render result. Must not block. // real-time
    virtual int32_t pullData(au::BufferList& buffers, uint32_t frames, const au::TimeStamp& timeStamp) noexcept = 0;
};
