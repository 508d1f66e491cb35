#pragma once

#include "platform/audio/hal/Types.h"

#include <cstdint>
#include <string>

// The facts of one output device that the system-wide player decides by. A read that fails gives 0 (no transport,
// no channels, no latency, not alive), which matches none of the kinds below.
namespace playerfacts {

bool isBluetoothTransport(uint32_t transport);
bool isUSBTransport(uint32_t transport);
bool isExternalDisplayTransport(uint32_t transport);
// Bluetooth, USB, HDMI or DisplayPort: the outputs on which distortion control is wanted.
bool wantsDistortionControl(uint32_t transport);

uint32_t outputLatency(hal::ObjectID device);
// The output volume can be set on the main element, or else on element 1.
bool isOutputVolumeSettable(hal::ObjectID device);
bool isAlive(hal::ObjectID device);
// The output name; none when it does not read.
std::string nameOf(hal::ObjectID device);

// Registering reads of the user defaults: a missing key is stored with the fallback.
bool setting(const char* key, bool fallback);
double number(const char* key, double fallback);

} // namespace playerfacts
