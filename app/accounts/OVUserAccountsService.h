#pragma once

#include "app/core/ApplicationService.h"

// Loads the stored accounts at launch and lets the next service start only once they are loaded.
class OVUserAccountsService : public ApplicationService {
public:
    static constexpr const char* kServiceName = "OVUserAccountsService";

    std::string_view serviceName() const override { return kServiceName; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;
};
