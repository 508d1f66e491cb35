/*
 * Watches the system's default input and moves it off the virtual device whenever that becomes the
 * default. Each change to another device is remembered, and that memory is what gets put back. The
 * owner seeds it through setLastActiveInputDevice before starting; without a remembered device the
 * virtual one stays.
 */
#include "app/devices/OVInputDeviceMonitor.h"

#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/foundation/DispatchQueue.h"

using namespace hal;

OVInputDeviceMonitor::~OVInputDeviceMonitor() {
    if (defaultInputDeviceChangeBlock_) {
        // Object, address, queue and block repeat those of the registration, which is how the
        // listener to remove is found.
        System::shared().removePropertyListener(kAudioObjectSystemObject,
                                                PropertyAddress{kAudioHardwarePropertyDefaultInputDevice},
                                                fnd::DispatchQueue::main(), defaultInputDeviceChangeBlock_);
    }
}

OSStatus OVInputDeviceMonitor::startInputDeviceMonitoring() {
    if (defaultInputDeviceChangeBlock_) {
        return kAudioHardwareNoError;
    }
    defaultInputDeviceChangeBlock_ = PropertyListenerBlock([weakSelf = weak_from_this()](const auto&) {
        if (auto self = weakSelf.lock()) {
            self->handleDefaultInputDeviceChange();
        }
    });
    return System::shared().addPropertyListener(kAudioObjectSystemObject,
                                                PropertyAddress{kAudioHardwarePropertyDefaultInputDevice},
                                                fnd::DispatchQueue::main(), defaultInputDeviceChangeBlock_);
}

void OVInputDeviceMonitor::handleDefaultInputDeviceChange() {
    const ObjectID input = defaultInputDevice();
    // With microphone 5 and virtual device 9, a change to 9 sets the default back to 5; the change
    // this causes arrives here again and just remembers 5.
    if (input == manager_->orvoDeviceId()) {
        if (lastActiveInputDevice_) {
            setDefaultInputDevice(*lastActiveInputDevice_);
        }
        return;
    }
    lastActiveInputDevice_ = input;
}
