#pragma once

#include "platform/audio/units/BufferList.h"
#include "platform/audio/units/TimeStamp.h"

#include <cstdint>

// What a capturer needs of the player it delivers to.
class OrvoAudioInputObserver {
public:
    virtual ~OrvoAudioInputObserver() = default;

    // One captured buffer, on the capture I/O thread; the buffers are valid only during the call and the result goes
    // back to the device's I/O callback. The time stamp's sample time is the first frame's place on the capture
    // clock. // real-time
    virtual int32_t didRenderAudio(const au::BufferList& buffers, uint32_t frames,
                                   const au::TimeStamp& timeStamp) noexcept = 0;
    // The capture device's format changed under the capturer (main thread).
    virtual void needsRestart() = 0;
};
