#pragma once

#include "platform/audio/hal/Types.h"

#include <cstdint>
#include <functional>
#include <memory>

class LTAudioDeviceMonitor;
class LTMonitorEvent;

// Turns the audio-helper library's device events into the four event codes of the device code: 0 installed,
// 1 uninstalled, 2 data source of the watched device changed, 3 default output changed.
class OrvoDeviceMonitor {
public:
    using Handler = std::function<void(int64_t event, hal::ObjectID device)>;

    explicit OrvoDeviceMonitor(hal::ObjectID activeDevice) : activeDevice_(activeDevice) {}
    ~OrvoDeviceMonitor() { stopMonitoring(); }
    OrvoDeviceMonitor(const OrvoDeviceMonitor&) = delete;
    OrvoDeviceMonitor& operator=(const OrvoDeviceMonitor&) = delete;

    void startMonitoringWithHandler(Handler handler);
    void stopMonitoring();

    hal::ObjectID activeDevice() const { return activeDevice_; }
    const std::shared_ptr<LTAudioDeviceMonitor>& deviceMonitor() const { return deviceMonitor_; }

private:
    std::shared_ptr<LTAudioDeviceMonitor> deviceMonitor_;
    std::shared_ptr<LTMonitorEvent> newDeviceInstallEvent_;
    std::shared_ptr<LTMonitorEvent> deviceUninstallEvent_;
    std::shared_ptr<LTMonitorEvent> dataSourceChangeEvent_;
    std::shared_ptr<LTMonitorEvent> activeDeviceChangeEvent_;
    hal::ObjectID activeDevice_ = 0;
};
