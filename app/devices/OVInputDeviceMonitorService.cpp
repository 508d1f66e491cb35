/*
 * Decides at launch whether to guard the default input, and prepares the monitor that does so. If
 * the virtual device is already the default input, another input replaces it before the monitor
 * starts.
 */
#include "app/devices/OVInputDeviceMonitorService.h"

#include "app/devices/AudioDeviceList.h"
#include "app/devices/DeviceFunctions.h"
#include "app/devices/OVInputDeviceMonitor.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/settings/OVDefaults.h"

void OVInputDeviceMonitorService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    auto defaults = OVDefaults::sharedDefaults();
    // With neither key stored the defaults are false and true, so the monitor starts.
    if (defaults->boolForKey(OVDefaults::kEnableOrvoAudioMicrohoneRecording, false) ||
        !defaults->boolForKey(OVDefaults::kInputDeviceMonitorState, true)) {
        completion();
        return;
    }
    auto monitor = std::make_shared<OVInputDeviceMonitor>(sharedManager());
    hal::ObjectID input = defaultInputDevice();
    const hal::ObjectID orvo = manager().orvoDeviceId();
    // The test for 0 matters because a missing virtual device and a missing default input would
    // otherwise compare equal.
    if (orvo != 0 && orvo == input) {
        AudioDeviceList inputs(true);
        inputs.loadDevices();
        hal::ObjectID other = 0;
        for (const Device& device : inputs.devices()) {
            if (device.id() != orvo) {
                other = device.id();
                break;
            }
        }
        setDefaultInputDevice(other);
        input = other;
    }
    // Set before the listener starts, so the first change already has a device to go back to.
    monitor->setLastActiveInputDevice(input);
    monitor->startInputDeviceMonitoring();
    monitor_ = std::move(monitor);
    completion();
}
