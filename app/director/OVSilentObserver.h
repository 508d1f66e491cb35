#pragma once

// Keeps an I/O procedure running on the capture device while playthrough waits on it, so that the device keeps
// reporting whether applications play into it. Main thread only.
class OVSilentObserver {
public:
    virtual ~OVSilentObserver() = default;

    virtual void startMonitor() = 0;
    virtual void pauseMonitor() = 0;
    virtual void resumeMonitor() = 0;
    virtual void stopMonitor() = 0;
};
