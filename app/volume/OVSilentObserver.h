#pragma once

#include "platform/audio/hal/IOProc.h"
#include "platform/audio/hal/Types.h"

// Keeps a device's I/O cycle running while nothing else uses it, with an I/O procedure that touches nothing: the
// virtual device only reports which applications play while it runs. Called from the main thread.
class OVSilentObserver {
public:
    explicit OVSilentObserver(hal::ObjectID device) : audioDeviceId_(device) {}
    ~OVSilentObserver();
    OVSilentObserver(const OVSilentObserver&) = delete;
    OVSilentObserver& operator=(const OVSilentObserver&) = delete;

    // Registers the procedure and, only when that worked, starts the device with it.
    void startMonitor();
    void stopMonitor();
    // Stops the device for the procedure but keeps it registered.
    void pauseMonitor();
    void resumeMonitor();

    bool isMonitoring() const { return deviceProcId_ != 0; }
    hal::ObjectID audioDeviceId() const { return audioDeviceId_; }
    void setAudioDeviceId(hal::ObjectID device) { audioDeviceId_ = device; }

private:
    hal::IOProcID deviceProcId_ = 0;
    hal::ObjectID audioDeviceId_ = 0;
};
