/*
 * Builds the list of devices for one direction by asking the system object for the ids and then
 * testing them one after the other. A device is dropped when it has no readable channels in that
 * direction or is a private aggregate; what is left becomes a Device with name, id and UID. Errors
 * from the system are logged and the load goes on.
 */
#include "app/devices/AudioDeviceList.h"

#include "app/devices/AudioDevice.h"
#include "app/devices/DeviceFunctions.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/StreamConfiguration.h"
#include "platform/audio/hal/System.h"

#include <vector>

using namespace hal;

namespace {

// A failure of the size read, the data read or the decoding returns 0 with readable false; a
// device that answers but has no channels returns 0 with readable true.
uint32_t channelsOf(ObjectID device, PropertyScope scope, bool& readable) {
    auto& system = System::shared();
    const PropertyAddress address{kAudioDevicePropertyStreamConfiguration, scope, kAudioObjectPropertyElementMain};
    uint32_t size = 0;
    readable = false;
    if (system.getPropertyDataSize(device, address, size) != kAudioHardwareNoError) {
        return 0;
    }
    std::vector<uint8_t> bytes(size);
    if (system.getPropertyData(device, address, size, bytes.data()) != kAudioHardwareNoError) {
        return 0;
    }
    const auto configuration = StreamConfiguration::fromBytes(bytes.data(), size);
    if (!configuration) {
        return 0;
    }
    readable = true;
    return configuration->totalChannels();
}

// Answers false whenever the transport or the composition cannot be read, so a device in doubt
// stays in the list.
bool isPrivateAggregate(ObjectID device) {
    auto& system = System::shared();
    uint32_t transport = 0;
    if (system.getProperty(device, PropertyAddress{kAudioDevicePropertyTransportType}, transport) !=
            kAudioHardwareNoError ||
        transport != kAudioDeviceTransportTypeAggregate) {
        return false;
    }
    fnd::Value composition;
    if (system.getPropertyValue(device,
                                {kAudioAggregateDevicePropertyComposition, kAudioObjectPropertyScopeOutput,
                                 kAudioObjectPropertyElementMain},
                                composition) != kAudioHardwareNoError) {
        return false;
    }
    const fnd::Value* isPrivate = composition.find(kAudioAggregateDeviceIsPrivateKey);
    // Compositions made here carry a Boolean where the platform's carry the integer 1.
    return isPrivate != nullptr &&
           ((isPrivate->isInteger() && isPrivate->intValue() == 1) || (isPrivate->isBool() && isPrivate->boolValue()));
}

} // namespace

void AudioDeviceList::loadDevices() {
    auto& system = System::shared();
    const PropertyAddress listAddress{kAudioHardwarePropertyDevices};
    uint32_t size = 0;
    OSStatus status = system.getPropertyDataSize(kAudioObjectSystemObject, listAddress, size);
    if (status != kAudioHardwareNoError) {
        OV_LOG_DEVICE_ERROR(status);
    }
    std::vector<ObjectID> ids(size / sizeof(ObjectID), kAudioObjectUnknown);
    size = static_cast<uint32_t>(ids.size() * sizeof(ObjectID));
    if (!ids.empty()) {
        status = system.getPropertyData(kAudioObjectSystemObject, listAddress, size, ids.data());
        if (status != kAudioHardwareNoError) {
            OV_LOG_DEVICE_ERROR(status);
        }
        // The list can shrink between the two reads. size now holds what the second one reported:
        // room for four ids of 4 bytes with 12 bytes delivered leaves three, and no unknown ids
        // trail behind.
        ids.resize(size / sizeof(ObjectID));
    }

    const PropertyScope scope = areInputs_ ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput;
    devices_.clear();
    for (ObjectID id : ids) {
        // Made before the channel test, so its property reads, and their log lines, also happen
        // for devices that are skipped below.
        AudioDevice device(id, areInputs_);
        bool readable = false;
        if (channelsOf(id, scope, readable) == 0 || !readable) {
            continue;
        }
        std::string uid;
        status =
            system.getPropertyString(id, {kAudioDevicePropertyDeviceUID, scope, kAudioObjectPropertyElementMain}, uid);
        if (status != kAudioHardwareNoError) {
            OV_LOG_DEVICE_ERROR(status);
            // Without a UID the device is still listed, with an empty one.
            uid.clear();
        }
        if (isPrivateAggregate(id)) {
            continue;
        }
        devices_.push_back(Device(device.name(), id, std::move(uid)));
    }
}
