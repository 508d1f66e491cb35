#pragma once

#include "app/core/ApplicationService.h"

// Brings the stored headphone types to the per-device-profile record, once.
class OVHdpnTypeMigrationService : public ApplicationService {
public:
    std::string_view serviceName() const override { return "OVHdpnTypeMigrationService"; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;
};
