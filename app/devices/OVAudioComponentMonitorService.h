#pragma once

#include "app/devices/OVDeviceService.h"

// Brings the user's choice of driver in line with the driver actually installed and working, at every launch, and
// clears a pending choice to download the stereo driver.
class OVAudioComponentMonitorService : public OVDeviceService {
public:
    using OVDeviceService::OVDeviceService;
    std::string_view serviceName() const override { return "OVAudioComponentMonitorService"; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;
};
