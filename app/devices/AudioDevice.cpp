/*
 * Reads the stream facts of one device when the object is made and keeps them, so their getters do
 * not touch the audio system again; the name is the exception and is read at every call.
 */
#include "app/devices/AudioDevice.h"

#include "app/devices/DeviceFunctions.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"

#include <algorithm>

using namespace hal;

AudioDevice::AudioDevice(ObjectID id, bool isInput) : id_(id), isInput_(isInput) {
    if (id_ == kAudioObjectUnknown) {
        // An unknown device is not queried: the fields keep their zeros and nothing is logged.
        return;
    }
    auto& system = System::shared();
    const PropertyScope scope = isInput_ ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput;
    OSStatus status = system.getProperty(id_, {kAudioDevicePropertySafetyOffset, scope, 0}, safetyOffset_);
    if (status != kAudioHardwareNoError) {
        // The next fact is still tried, so one unreadable property does not stop the others.
        OV_LOG_DEVICE_ERROR(status);
    }
    status = system.getProperty(id_, {kAudioDevicePropertyBufferFrameSize, scope, 0}, bufferSizeFrames_);
    if (status != kAudioHardwareNoError) {
        OV_LOG_DEVICE_ERROR(status);
    }
    status = system.getProperty(id_, {kAudioDevicePropertyStreamFormat, scope, 0}, format_);
    if (status != kAudioHardwareNoError) {
        OV_LOG_DEVICE_ERROR(status);
    }
}

std::string AudioDevice::name() const {
    std::string name = deviceNameOfDevice(id_, isInput_);
    std::erase_if(name, [](char c) { return c == '\n' || c == '\t' || c == '\r'; });
    return name;
}
