/*
 * Sorts outputs by transport code and reads single facts about a device. The transport tests only
 * compare a code the caller already holds, whereas the device reads query the audio system afresh
 * on each call and cache nothing here. The last two functions go to the shared user defaults
 * instead.
 */
#include "app/director/PlayerDeviceFacts.h"

#include "app/devices/DeviceFunctions.h"
#include "app/settings/OVDefaults.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"

using namespace hal;

namespace playerfacts {

bool isBluetoothTransport(uint32_t transport) {
    return transport == kAudioDeviceTransportTypeBluetooth || transport == kAudioDeviceTransportTypeBluetoothLE;
}

bool isUSBTransport(uint32_t transport) {
    return transport == kAudioDeviceTransportTypeUSB;
}

bool isExternalDisplayTransport(uint32_t transport) {
    return transport == kAudioDeviceTransportTypeHDMI || transport == kAudioDeviceTransportTypeDisplayPort;
}

bool wantsDistortionControl(uint32_t transport) {
    return isBluetoothTransport(transport) || isUSBTransport(transport) || isExternalDisplayTransport(transport);
}

uint32_t outputLatency(ObjectID device) {
    uint32_t latency = 0;
    System::shared().getProperty(device, {kAudioDevicePropertyLatency, kAudioObjectPropertyScopeOutput, 0}, latency);
    return latency;
}

bool isOutputVolumeSettable(ObjectID device) {
    // Tries the main element first, then element 1, and stops at the first that can be set. Main
    // refused but element 1 settable gives true; element 2 is not asked.
    for (PropertyElement element : {kAudioObjectPropertyElementMain, PropertyElement{1}}) {
        bool settable = false;
        const PropertyAddress address{kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, element};
        // Both conditions count, since a query can succeed and still report the volume as fixed.
        if (System::shared().isPropertySettable(device, address, settable) == kAudioHardwareNoError && settable) {
            return true;
        }
    }
    return false;
}

bool isAlive(ObjectID device) {
    uint32_t alive = 0;
    System::shared().getProperty(device, {kAudioDevicePropertyDeviceIsAlive, kAudioObjectPropertyScopeGlobal, 0},
                                 alive);
    return alive != 0;
}

std::string nameOf(ObjectID device) {
    return deviceNameOfDevice(device, false);
}

bool setting(const char* key, bool fallback) {
    return OVDefaults::sharedDefaults()->boolForKey(key, fallback);
}

double number(const char* key, double fallback) {
    // The fallback serves twice: as the value registered for a missing key and as the default of
    // the conversion to double.
    return OVDefaults::sharedDefaults()
        ->objectForKeyRegisteringDefault(key, fnd::Value(fallback))
        .doubleValue(fallback);
}

} // namespace playerfacts
