#include "app/devices/OVInputDeviceMonitor.h"

#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/foundation/DispatchQueue.h"

using namespace hal;

OSStatus OVInputDeviceMonitor::startInputDeviceMonitoring() {
    if (defaultInputDeviceChangeBlock_) {
        return kAudioHardwareNoError;
    }
    defaultInputDeviceChangeBlock_ =
        PropertyListenerBlock([self = shared_from_this()](const auto&) { self->handleDefaultInputDeviceChange(); });
    return System::shared().addPropertyListener(kAudioObjectSystemObject,
                                                PropertyAddress{kAudioHardwarePropertyDefaultInputDevice},
                                                fnd::DispatchQueue::main(), defaultInputDeviceChangeBlock_);
}

void OVInputDeviceMonitor::handleDefaultInputDeviceChange() {
    const ObjectID input = defaultInputDevice();
    if (input == manager_->orvoDeviceId()) {
        if (lastActiveInputDevice_) {
            setDefaultInputDevice(*lastActiveInputDevice_);
        }
        return;
    }
    lastActiveInputDevice_ = input;
}
