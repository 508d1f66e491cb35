/*
 * Sorts audio devices by what the system reports about them and decides which ones the app may use
 * or switch to. The functions keep no state: each call reads the device's properties or the user's
 * settings afresh, so an answer can change between two calls. Transport type is the main fact, and
 * the data source, sub-device list and auto-switch settings refine it.
 */
#include "app/devices/DeviceProfile.h"

#include "app/devices/DeviceFunctions.h"
#include "app/settings/OVDefaults.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"

#include <optional>
#include <string>

using namespace hal;

namespace {

constexpr const char* kVirtualDeviceUID = "LTAudioDevice_UID";
constexpr const char* kAutoSwitchExternalDisplaySoundOutputState = "kAutoSwitchExternalDisplaySoundOutputState";
constexpr const char* kAutoSwitchBTSoundOutputState = "kAutoSwitchBTSoundOutputState";
constexpr const char* kAutoSwitchUSBOutputState = "kAutoSwitchUSBOutputState";
constexpr uint32_t kDataSourceInternalSpeaker = au::fourcc("ispk");
constexpr uint32_t kDataSourceHeadphones = au::fourcc("hdpn");

bool isBluetoothTransport(uint32_t transport) {
    return transport == kAudioDeviceTransportTypeBluetooth || transport == kAudioDeviceTransportTypeBluetoothLE;
}

bool userAllows(const char* key, bool defaultValue) {
    return OVDefaults::sharedDefaults()->boolForKey(key, defaultValue);
}

} // namespace

// The switch returns for the five named kinds. The return after it catches a number cast to the
// enum that matches none of them, such as 7, which then shares the external speaker's key.
std::string_view deviceProfileKey(DeviceProfile profile) {
    switch (profile) {
    case DeviceProfile::internalSpeaker:
        return "internalSpeaker";
    case DeviceProfile::headphone:
        return "headphone";
    case DeviceProfile::externalSpeaker:
        return "externalSpeaker";
    case DeviceProfile::bluetoothSpeaker:
        return "bluetoothSpeaker";
    case DeviceProfile::usbSpeaker:
        return "usbSpeaker";
    }
    return "externalSpeaker";
}

DeviceProfile outputTypeOfDevice(ObjectID device) {
    const uint32_t transport = transportTypeOfDevice(device);
    if (isBluetoothTransport(transport)) {
        return DeviceProfile::bluetoothSpeaker;
    }
    if (transport == kAudioDeviceTransportTypeUSB) {
        return DeviceProfile::usbSpeaker;
    }
    // Reached when the transport is neither Bluetooth nor USB. Built-in output can be speakers or
    // a headphone jack under one transport type, so the data source tells them apart; HDMI with
    // neither source code ends as externalSpeaker.
    const uint32_t source = outputDataSourceOfDevice(device);
    if (source == kDataSourceHeadphones) {
        return DeviceProfile::headphone;
    }
    if (source == kDataSourceInternalSpeaker) {
        return DeviceProfile::internalSpeaker;
    }
    return DeviceProfile::externalSpeaker;
}

bool isBluetoothDevice(ObjectID device) {
    return isBluetoothTransport(transportTypeOfDevice(device));
}

bool isVirtualOutputDevice(ObjectID device) {
    uint32_t inputDefault = 0;
    System::shared().getProperty(
        device, {kAudioDevicePropertyDeviceCanBeDefaultDevice, kAudioObjectPropertyScopeInput, 0}, inputDefault);
    // A transport of 0 counts as virtual too, so a device that reports no transport type but can
    // be the default output is classed with the pass-through devices.
    const uint32_t transport = transportTypeOfDevice(device);
    return canDeviceBeDefaultOutput(device) && inputDefault <= 1 &&
           (transport == 0 || transport == kAudioDeviceTransportTypeVirtual);
}

bool isUsableAggregateDevice(ObjectID device) {
    if (transportTypeOfDevice(device) != kAudioDeviceTransportTypeAggregate) {
        return true;
    }
    // A sub-device list that cannot be read, or is not an array, leaves the aggregate usable; a
    // list that was read and is empty rules it out.
    fnd::Value subDevices;
    if (System::shared().getPropertyValue(device, PropertyAddress{kAudioAggregateDevicePropertyFullSubDeviceList},
                                          subDevices) != kAudioHardwareNoError ||
        !subDevices.isArray()) {
        return true;
    }
    if (subDevices.size() == 0) {
        return false;
    }
    // Sub-devices are compared by object id, not by UID. Two entries that resolve to ids 40 and 40
    // leave allSame true and the aggregate is refused; 40 and 52 clear it and the aggregate is
    // accepted.
    std::optional<ObjectID> first;
    bool allSame = true;
    for (size_t i = 0; i < subDevices.size(); ++i) {
        const std::string uid = subDevices[i].stringValue();
        if (uid == kVirtualDeviceUID) {
            return false;
        }
        const ObjectID id = deviceForUID(uid);
        if (!first) {
            if (id != kAudioObjectUnknown) {
                first = id;
            }
        } else if (id != *first) {
            allSame = false;
        }
    }
    return !allSame;
}

// List order is the priority, since the first qualifying device ends the search. Transports
// without a setting here, such as built-in, qualify at once. With no settings stored, a list of
// HDMI then USB gives the USB device, because displays default to off and USB to on.
ObjectID firstAutoSwitchableDevice(const std::vector<Device>& devices) {
    for (const Device& device : devices) {
        const uint32_t transport = transportTypeOfDevice(device.id());
        bool qualifies = true;
        if (transport == kAudioDeviceTransportTypeHDMI || transport == kAudioDeviceTransportTypeDisplayPort) {
            qualifies = userAllows(kAutoSwitchExternalDisplaySoundOutputState, false);
        } else if (isBluetoothTransport(transport)) {
            // Bluetooth needs both settings on. The mono setting defaults to false, so with
            // nothing stored a Bluetooth device is passed over.
            const bool bluetooth = userAllows(kAutoSwitchBTSoundOutputState, true);
            const bool mono = userAllows(OVDefaults::kOVMonoChannelFormatForBluetoothState, false);
            qualifies = bluetooth && mono;
        } else if (transport == kAudioDeviceTransportTypeUSB) {
            qualifies = userAllows(kAutoSwitchUSBOutputState, true);
        }
        if (qualifies) {
            return device.id();
        }
    }
    return kAudioObjectUnknown;
}
