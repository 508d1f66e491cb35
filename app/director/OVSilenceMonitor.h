#pragma once

#include "app/volume/OVSilentObserver.h"

#include <memory>

// Keeps an I/O procedure running on the capture device while playthrough waits on it, so that the device keeps
// reporting whether applications play into it. Main thread only. The system-wide player sees it through this
// interface so that tests can record its calls.
class OVSilenceMonitor {
public:
    virtual ~OVSilenceMonitor() = default;

    virtual void startMonitor() = 0;
    virtual void pauseMonitor() = 0;
    virtual void resumeMonitor() = 0;
    virtual void stopMonitor() = 0;

    // The product's monitor: the per-application volume code's silent observer on the given capture device.
    static std::unique_ptr<OVSilenceMonitor> silentObserver(hal::ObjectID captureDevice);
};
