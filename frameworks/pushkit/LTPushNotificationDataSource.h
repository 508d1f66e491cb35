#pragma once

#include "platform/foundation/ValueFwd.h"

class LTPushNotificationForMac;

// Supplies the facts about the computer that go with a token registration.
class LTPushNotificationDataSource {
public:
    virtual ~LTPushNotificationDataSource() = default;

    // A dictionary of string or number values, merged into the registration body (other value types are left out,
    // and the library's own keys "action", "token", "app_type" and "platform_application" cannot be replaced).
    virtual fnd::Value pushNotificationInfo(const LTPushNotificationForMac& sender) = 0;
};
