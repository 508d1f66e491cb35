#pragma once

#include "platform/audio/hal/Types.h"

#include <cstdint>

// One kind of device event a monitor reports: 0 a device was installed, 1 the default output changed, 2 the data
// source of the named device changed, 3 a device was uninstalled.
class LTMonitorEvent {
public:
    static constexpr int kDeviceInstalled = 0;
    static constexpr int kActiveDeviceChanged = 1;
    static constexpr int kDataSourceChanged = 2;
    static constexpr int kDeviceUninstalled = 3;

    explicit LTMonitorEvent(int eventType) : eventType_(eventType) {}

    int eventType() const { return eventType_; }
    hal::ObjectID deviceId() const { return deviceId_; }
    void setDeviceId(hal::ObjectID device) { deviceId_ = device; }

private:
    int eventType_ = 0;
    hal::ObjectID deviceId_ = 0;
};
