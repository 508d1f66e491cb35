#pragma once

#include "platform/audio/hal/PlugInInterface.h"

// The plug-in's door: the factory named in the bundle's Info.plist. For the audio-server driver type it answers the
// driver reference (the address of the pointer to the driver's interface table), otherwise null. It leaves the
// reference count alone.
extern "C" __attribute__((visibility("default"))) void* LTAudio_Create(const void* allocator,
                                                                       const hal::PlugInUUID* requestedTypeUUID);
