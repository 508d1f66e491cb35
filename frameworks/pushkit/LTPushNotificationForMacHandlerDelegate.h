#pragma once

#include <string>

struct LTPushNotificationPayload;

// The program's side of delivered notifications.
class LTPushNotificationForMacHandlerDelegate {
public:
    virtual ~LTPushNotificationForMacHandlerDelegate() = default;

    // Opens a clicked notification's link; true when it was opened. The text comes from the server as it is.
    virtual bool pushNotificationUrlToOpen(const std::string& url) = 0;
    // A notification the long poll delivered, to be shown on the desktop (main thread).
    virtual void pushNotificationReceived(const LTPushNotificationPayload& payload) { (void)payload; }
};
