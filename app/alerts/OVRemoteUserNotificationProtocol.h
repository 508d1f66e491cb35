#pragma once

#include "app/alerts/OVUserNotification.h"

// Whoever acts on a click on a notification from the product's push server.
class OVRemoteUserNotificationProtocol {
public:
    virtual ~OVRemoteUserNotificationProtocol() = default;
    // True when the notification was acted on.
    virtual bool handleActivationOfRemoteUserNotification(const OVUserNotification& notification) = 0;
};
