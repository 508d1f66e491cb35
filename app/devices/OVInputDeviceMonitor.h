#pragma once

#include "platform/audio/hal/PropertyListenerBlock.h"
#include "platform/audio/hal/Types.h"

#include <memory>
#include <optional>

class OrvoDeviceManager;

// Keeps the virtual device from staying the system's default input: when it becomes the default input, the input
// used before it is put back. Once started it runs until it is destroyed (its service keeps it for the run). Own it in
// a std::shared_ptr. Main thread only.
class OVInputDeviceMonitor : public std::enable_shared_from_this<OVInputDeviceMonitor> {
public:
    explicit OVInputDeviceMonitor(std::shared_ptr<OrvoDeviceManager> manager) : manager_(std::move(manager)) {}
    ~OVInputDeviceMonitor();
    OVInputDeviceMonitor(const OVInputDeviceMonitor&) = delete;
    OVInputDeviceMonitor& operator=(const OVInputDeviceMonitor&) = delete;

    // The registration's status, 0 when the monitor runs already.
    hal::OSStatus startInputDeviceMonitoring();
    void handleDefaultInputDeviceChange();

    std::optional<hal::ObjectID> lastActiveInputDevice() const { return lastActiveInputDevice_; }
    void setLastActiveInputDevice(std::optional<hal::ObjectID> device) { lastActiveInputDevice_ = device; }

private:
    std::shared_ptr<OrvoDeviceManager> manager_;
    // Holds the monitor weakly: a block that held it would keep it, and the manager with it, for ever.
    hal::PropertyListenerBlock defaultInputDeviceChangeBlock_;
    std::optional<hal::ObjectID> lastActiveInputDevice_;
};
