#pragma once

#include "app/alerts/OVUnsupportedDriverNotificationController.h"

// Explains once why the desktop's recording indicator lights while the product processes the system's sound: a
// title, a message and "OK". The user alert service owns it while it is on screen and drops it when OK closes it.
// Main thread only.
class OVMicrophoneIndicatorNotificationController : public OVUnsupportedDriverNotificationController {
public:
    static constexpr const char* kNibName = "OVMicrophoneIndicatorNotification";
    static constexpr const char* kTitleKey = "Monterey Microphone Indication Title";
    static constexpr const char* kMessageKey = "Monterey Microphone Indication Message";

    OVMicrophoneIndicatorNotificationController();
};
