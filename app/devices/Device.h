#pragma once

#include "platform/audio/hal/Types.h"

#include <string>

// One listed device, as AudioDeviceList made it; nothing else makes one.
class Device {
public:
    const std::string& name() const { return name_; }
    hal::ObjectID id() const { return id_; }
    const std::string& uid() const { return uid_; }

private:
    friend class AudioDeviceList;
    Device(std::string name, hal::ObjectID id, std::string uid)
        : name_(std::move(name)), id_(id), uid_(std::move(uid)) {}

    std::string name_;
    hal::ObjectID id_ = 0;
    std::string uid_;
};
