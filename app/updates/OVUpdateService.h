#pragma once

#include "app/core/ApplicationService.h"

// Place 25 of the launch chain: makes the shared update handler, which starts the automatic checks when the user's
// setting allows them, and lets the chain go on at once.
class OVUpdateService : public ApplicationService {
public:
    static constexpr const char* kServiceName = "OVUpdateService";

    std::string_view serviceName() const override { return kServiceName; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;
};
