#pragma once

#include "platform/audio/hal/Types.h"

// The director's steps that the system-wide player takes part in. The director implements it; tests record the
// calls. Main thread only.
class OVSystemPlayerDirector {
public:
    virtual ~OVSystemPlayerDirector() = default;

    // Stores the kind of the active output and tells the effects about it.
    virtual void postDeviceProfileChange() = 0;
    // Writes the pre-amplifier factor into the player (setPreampGain) and into its engine object.
    virtual void applyPreampGain() = 0;
    virtual void stopDeviceMonitoring() = 0;
    // The device manager's output-device monitoring with the director's device-event handler.
    virtual void startDeviceMonitoring() = 0;
    virtual void scheduleNonSwitchableDeviceCheck(hal::ObjectID device) = 0;
    // Makes `device` the device manager's last active device: a device that comes back after wake becomes the
    // one to return to.
    virtual void rememberLastActiveDevice(hal::ObjectID device) = 0;
    // The recovery when the virtual device has vanished during sleep.
    virtual void relaunchApp() = 0;
};
