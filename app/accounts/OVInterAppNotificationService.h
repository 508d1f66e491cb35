#pragma once

#include "app/core/ApplicationService.h"

// The start-up step that hands the product's links to the account callbacks: it gives the inter-application
// notifications the deployment's web-login host, social redirect scheme and Facebook redirect and installs them as the application's
// URL handler. Completes at once.
class OVInterAppNotificationService : public ApplicationService {
public:
    static constexpr const char* kServiceName = "OVInterAppNotificationService";

    std::string_view serviceName() const override { return kServiceName; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;
};
