#pragma once

#include "frameworks/audiohelper/LTMonitorEvent.h"
#include "platform/audio/hal/PropertyListenerBlock.h"
#include "platform/audio/hal/Types.h"

#include <functional>
#include <memory>
#include <set>
#include <vector>

// Turns the device layer's property changes into device events: installed and uninstalled devices from the system's
// device list, the default output, one device's output data source. Handlers run on the main queue, once for each
// event (two devices added in one change call the handler twice). Main thread only.
class LTAudioDeviceMonitor {
public:
    using Handler = std::function<void(hal::ObjectID device)>;

    // The process-wide monitor.
    static std::shared_ptr<LTAudioDeviceMonitor> sharedDeviceMonitor();

    LTAudioDeviceMonitor() = default;
    ~LTAudioDeviceMonitor();
    LTAudioDeviceMonitor(const LTAudioDeviceMonitor&) = delete;
    LTAudioDeviceMonitor& operator=(const LTAudioDeviceMonitor&) = delete;

    void addDeviceMonitorEvent(std::shared_ptr<LTMonitorEvent> event, Handler handler);
    void removeDeviceMonitor(const std::shared_ptr<LTMonitorEvent>& event);

private:
    struct Registration {
        std::shared_ptr<LTMonitorEvent> event;
        hal::ObjectID object = 0;
        hal::PropertyAddress address;
        hal::PropertyListenerBlock block;
    };

    static void unregister(const Registration& registration);

    std::vector<Registration> registrations_;
};
