#pragma once

#include "app/core/ApplicationService.h"

// Applies the Dock-icon policy: no icon (accessory) while "ovVisibilityOfDock" is YES.
class OVDockService : public ApplicationService {
public:
    std::string_view serviceName() const override { return "OVDockService"; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;
};
