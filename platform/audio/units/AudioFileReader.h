#pragma once

#include "platform/audio/units/BufferList.h"
#include "platform/audio/units/Status.h"
#include "platform/audio/units/StreamDescription.h"

#include <cstdint>

namespace au {

// What a player node reads a file through: frames of the file's processing format (32-bit float,
// non-interleaved) from any position. The media layer adapts its audio files to it. Reads happen off the render
// thread (a player node's reader) or in offline rendering; they may block on I/O.
class AudioFileReader {
public:
    virtual ~AudioFileReader() = default;

    virtual StreamDescription processingFormat() const = 0;
    // Length in frames of the processing format.
    virtual int64_t length() const = 0;
    // Reads up to `frames` frames from `startFrame` into the list's buffers (one per channel, each with room for
    // `frames` samples) and sets *framesRead; fewer frames only at the end of the file.
    virtual OSStatus read(int64_t startFrame, uint32_t frames, BufferList& into, uint32_t* framesRead) = 0;
};

} // namespace au
