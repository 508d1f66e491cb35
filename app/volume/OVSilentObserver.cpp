/*
 * Registers a do-nothing I/O procedure on the device and starts and stops the device with it. A
 * nonzero deviceProcId_ means registered, not running: it stays set through a pause, and stop,
 * pause and resume do nothing without it.
 */
#include "app/volume/OVSilentObserver.h"

#include "platform/audio/hal/System.h"

namespace {

// real-time
hal::OSStatus silentProc(hal::ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*,
                         au::BufferList*, const au::TimeStamp*, void*) {
    return 0;
}

} // namespace

OVSilentObserver::~OVSilentObserver() {
    stopMonitor();
}

void OVSilentObserver::startMonitor() {
    // A paused observer returns here too; resumeMonitor starts it again.
    if (deviceProcId_ != 0) {
        return;
    }
    hal::IOProcID proc = 0;
    if (hal::System::shared().createIOProcID(audioDeviceId_, &silentProc, this, proc) != 0 || proc == 0) {
        return;
    }
    deviceProcId_ = proc;
    hal::System::shared().start(audioDeviceId_, deviceProcId_);
}

void OVSilentObserver::stopMonitor() {
    if (deviceProcId_ == 0) {
        return;
    }
    // Stop comes first, so that the device no longer runs the procedure when it is destroyed.
    hal::System::shared().stop(audioDeviceId_, deviceProcId_);
    hal::System::shared().destroyIOProcID(audioDeviceId_, deviceProcId_);
    deviceProcId_ = 0;
}

void OVSilentObserver::pauseMonitor() {
    if (deviceProcId_ != 0) {
        hal::System::shared().stop(audioDeviceId_, deviceProcId_);
    }
}

void OVSilentObserver::resumeMonitor() {
    if (deviceProcId_ != 0) {
        hal::System::shared().start(audioDeviceId_, deviceProcId_);
    }
}
