#pragma once

#include "app/devices/OVDeviceService.h"

#include <memory>

class OVInputDeviceMonitor;

// Starts the input-device monitor unless the user lets the virtual device serve as a recording input.
class OVInputDeviceMonitorService : public OVDeviceService {
public:
    using OVDeviceService::OVDeviceService;
    std::string_view serviceName() const override { return "OVInputDeviceMonitorService"; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;

    // The running monitor; nullptr before launch or when the user records from the virtual device.
    const std::shared_ptr<OVInputDeviceMonitor>& monitor() const { return monitor_; }

private:
    std::shared_ptr<OVInputDeviceMonitor> monitor_;
};
