#pragma once

#include "platform/audio/units/BufferList.h"
#include "platform/audio/units/StreamDescription.h"

#include <cstdint>

// What the owner of a buffer player implements: the format of the audio it makes, and the filling of buffers.
class OrvoAudioProvider {
public:
    virtual ~OrvoAudioProvider() = default;

    virtual au::StreamDescription audiodataFormat() const = 0;
    // Fills every buffer with `frames` frames; must not block. // real-time
    virtual int32_t fillAudioData(au::BufferList& buffers, uint32_t frames) noexcept = 0;
};
