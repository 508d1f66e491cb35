#include "app/alerts/OVMicrophoneIndicatorNotificationController.h"

// The same card as the unsupported-driver notice, down to storing "DriverSwitchMoreInfoShown" at load.
OVMicrophoneIndicatorNotificationController::OVMicrophoneIndicatorNotificationController()
    : OVUnsupportedDriverNotificationController(kNibName, kTitleKey, kMessageKey) {}
