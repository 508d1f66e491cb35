#pragma once

#include "app/devices/Device.h"
#include "platform/audio/hal/Types.h"

#include <cstdint>
#include <string_view>
#include <vector>

// The kind of output a device is; every effect setting is stored once per kind, under the kind's key.
enum class DeviceProfile : int64_t {
    internalSpeaker = 0,
    headphone = 1,
    externalSpeaker = 2,
    bluetoothSpeaker = 3,
    usbSpeaker = 4,
};

// The settings key of a kind ("internalSpeaker" ...).
std::string_view deviceProfileKey(DeviceProfile profile);

// The transport type wins over the data source, so a USB headset is a USB speaker; unreadable facts give
// externalSpeaker.
DeviceProfile outputTypeOfDevice(hal::ObjectID device);
bool isBluetoothDevice(hal::ObjectID device);
// Devices that only pass sound on (the product's own virtual device among them); never offered as real outputs.
bool isVirtualOutputDevice(hal::ObjectID device);
// An aggregate is usable when it joins at least two different devices, none of them the virtual device.
bool isUsableAggregateDevice(hal::ObjectID device);
// The first device of the list that the user's auto-switch choices allow; 0 when none.
hal::ObjectID firstAutoSwitchableDevice(const std::vector<Device>& devices);
