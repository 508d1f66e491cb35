#pragma once

#include "platform/audio/hal/PropertyListenerBlock.h"
#include "platform/audio/hal/Types.h"

#include <cstdint>

// Reads and writes of one channel's volume and mute, and listeners on them. `isInput` picks the input scope, else
// the output scope; `channel` is the element (0 the master, 1 left, 2 right). Each answers the device layer's status
// and leaves the caller's variable as it was when the read fails, so callers can pre-set their fallback.

hal::OSStatus speakerDefaultOutputDevice(hal::ObjectID& outDevice);
hal::OSStatus getChannelVolume(hal::ObjectID device, bool isInput, uint32_t channel, float& ioVolume);
hal::OSStatus setChannelVolume(hal::ObjectID device, bool isInput, uint32_t channel, float volume);
hal::OSStatus getChannelMute(hal::ObjectID device, bool isInput, uint32_t channel, uint32_t& ioMute);
hal::OSStatus setChannelMute(hal::ObjectID device, bool isInput, uint32_t channel, uint32_t mute);

// Listeners are delivered on the main queue. Removing an empty block does nothing; a failed removal is logged with
// the line support has always searched for.
hal::OSStatus addChannelVolumeListener(hal::ObjectID device, bool isInput, uint32_t channel,
                                       const hal::PropertyListenerBlock& block);
hal::OSStatus removeChannelVolumeListener(hal::ObjectID device, bool isInput, uint32_t channel,
                                          const hal::PropertyListenerBlock& block);
hal::OSStatus addChannelMuteListener(hal::ObjectID device, bool isInput, uint32_t channel,
                                     const hal::PropertyListenerBlock& block);
hal::OSStatus removeChannelMuteListener(hal::ObjectID device, bool isInput, uint32_t channel,
                                        const hal::PropertyListenerBlock& block);
