/*
 * Reads, writes and watches the volume and mute of one channel of a device through the shared
 * device layer. The channel calls build their addresses with one helper, so a listener is removed
 * under the same address it was added with. Status codes go back to the caller unchanged, and a
 * failed listener removal is logged as well.
 */
#include "app/devices/SpeakerChannelFunctions.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

using namespace hal;

namespace {

// The channel becomes the element of the address: isInput false with channel 2 gives the output
// scope and element 2.
PropertyAddress channelAddress(PropertySelector selector, bool isInput, uint32_t channel) {
    return {selector, isInput ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput, channel};
}

// A listener is removed with the queue and block it was added with, so the main queue here has to
// stay in step with the add functions below.
OSStatus removeListener(ObjectID device, const PropertyAddress& address, const PropertyListenerBlock& block,
                        const char* failureLine) {
    // An empty block counts as success and logs nothing, so callers can remove without checking
    // whether they ever added a listener.
    if (!block) {
        return kAudioHardwareNoError;
    }
    const OSStatus status = System::shared().removePropertyListener(device, address, fnd::DispatchQueue::main(), block);
    if (status != kAudioHardwareNoError) {
        fnd::Log::error("devices", failureLine);
    }
    return status;
}

} // namespace

OSStatus speakerDefaultOutputDevice(ObjectID& outDevice) {
    return System::shared().getProperty(kAudioObjectSystemObject,
                                        PropertyAddress{kAudioHardwarePropertyDefaultOutputDevice}, outDevice);
}

OSStatus getChannelVolume(ObjectID device, bool isInput, uint32_t channel, float& ioVolume) {
    // The read goes into a copy that starts from the caller's value, so whatever a failed read
    // leaves behind does not reach the caller's fallback.
    float read = ioVolume;
    const OSStatus status =
        System::shared().getProperty(device, channelAddress(kAudioDevicePropertyVolumeScalar, isInput, channel), read);
    if (status == kAudioHardwareNoError) {
        ioVolume = read;
    }
    return status;
}

OSStatus setChannelVolume(ObjectID device, bool isInput, uint32_t channel, float volume) {
    return System::shared().setProperty(device, channelAddress(kAudioDevicePropertyVolumeScalar, isInput, channel),
                                        volume);
}

OSStatus getChannelMute(ObjectID device, bool isInput, uint32_t channel, uint32_t& ioMute) {
    // Copied for the same reason as the volume, and handed over only on success.
    uint32_t read = ioMute;
    const OSStatus status =
        System::shared().getProperty(device, channelAddress(kAudioDevicePropertyMute, isInput, channel), read);
    if (status == kAudioHardwareNoError) {
        ioMute = read;
    }
    return status;
}

OSStatus setChannelMute(ObjectID device, bool isInput, uint32_t channel, uint32_t mute) {
    return System::shared().setProperty(device, channelAddress(kAudioDevicePropertyMute, isInput, channel), mute);
}

// The caller has to keep the block, because removing the listener later takes the same one.
OSStatus addChannelVolumeListener(ObjectID device, bool isInput, uint32_t channel, const PropertyListenerBlock& block) {
    return System::shared().addPropertyListener(
        device, channelAddress(kAudioDevicePropertyVolumeScalar, isInput, channel), fnd::DispatchQueue::main(), block);
}

OSStatus removeChannelVolumeListener(ObjectID device, bool isInput, uint32_t channel,
                                     const PropertyListenerBlock& block) {
    return removeListener(device, channelAddress(kAudioDevicePropertyVolumeScalar, isInput, channel), block,
                          "Playthrough Error: removeVolumeChangeListener");
}

OSStatus addChannelMuteListener(ObjectID device, bool isInput, uint32_t channel, const PropertyListenerBlock& block) {
    return System::shared().addPropertyListener(device, channelAddress(kAudioDevicePropertyMute, isInput, channel),
                                                fnd::DispatchQueue::main(), block);
}

OSStatus removeChannelMuteListener(ObjectID device, bool isInput, uint32_t channel,
                                   const PropertyListenerBlock& block) {
    return removeListener(device, channelAddress(kAudioDevicePropertyMute, isInput, channel), block,
                          "Playthrough Error: removeMuteChangeListener");
}
