#pragma once

#include "app/devices/OVDeviceService.h"

// Starts the input-device monitor unless the user lets the virtual device serve as a recording input.
class OVInputDeviceMonitorService : public OVDeviceService {
public:
    using OVDeviceService::OVDeviceService;
    std::string_view serviceName() const override { return "OVInputDeviceMonitorService"; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;
};
