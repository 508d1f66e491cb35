#pragma once

#include "app/devices/OVDeviceService.h"

// Puts the real output back when the program starts while the virtual device is still the default output (left so
// by a crash or a forced quit); otherwise tells the manager which device is in use.
class OVDeviceManagerConfigService : public OVDeviceService {
public:
    using OVDeviceService::OVDeviceService;
    std::string_view serviceName() const override { return "OVDeviceManagerConfigService"; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;
};
