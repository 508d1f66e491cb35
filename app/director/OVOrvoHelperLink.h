#pragma once

#include "platform/audio/hal/Types.h"

// What the helper program is told about system-wide playthrough. Main thread only.
class OVOrvoHelperLink {
public:
    virtual ~OVOrvoHelperLink() = default;

    virtual void playthroughDidStartForDevice(hal::ObjectID outputDevice, hal::ObjectID captureDevice) = 0;
    virtual void playthroughDidEnd() = 0;
};
