#pragma once

#include "platform/audio/hal/Types.h"
#include "platform/audio/units/StreamDescription.h"

#include <cstdint>
#include <string>

// The stream facts of one device in one direction, read once when made.
class AudioDevice {
public:
    AudioDevice(hal::ObjectID id, bool isInput);

    hal::ObjectID id() const { return id_; }
    bool isInput() const { return isInput_; }
    uint32_t safetyOffset() const { return safetyOffset_; }
    uint32_t bufferSizeFrames() const { return bufferSizeFrames_; }
    const au::StreamDescription& format() const { return format_; }

    // The name as read, the terminating NUL the system counts included, without line feeds, tabs or returns.
    std::string name() const;

private:
    hal::ObjectID id_ = 0;
    bool isInput_ = false;
    uint32_t safetyOffset_ = 0;
    uint32_t bufferSizeFrames_ = 0;
    au::StreamDescription format_{};
};
