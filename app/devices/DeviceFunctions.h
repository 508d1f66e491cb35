#pragma once

#include "platform/audio/hal/Types.h"

#include <optional>
#include <string>

// Small reads and writes of one fact of one device. Failures never stop the caller, and the calls that report
// failures print the error line below.

// Prints "CAPlayThrough Error: <status> ->  <file>:<line>" and an empty line to standard output, the form the
// device code has always used, so that support scripts that grep a user's console keep finding it.
void logDeviceError(hal::OSStatus status, const char* file, int line);
#define OV_LOG_DEVICE_ERROR(status) logDeviceError((status), __FILE__, __LINE__)

// The name read in the direction's scope, decoded as UTF-8 with nothing removed; empty when it does not decode.
std::string deviceNameOfDevice(hal::ObjectID device, bool isInput);
// The system's default output; 0 is ignored.
void setDefaultOutputDevice(hal::ObjectID device);
// The system's default input (0 is attempted and its failure logged).
void setDefaultInputDevice(hal::ObjectID device);
// The reads below answer none when the device cannot be read (a sound server that is going down answers every
// read with an error): an unknown volume, mute or balance is never a 0 that a caller could store or apply.
// The main element's output volume, else the larger of elements 1 and 2 when both read.
std::optional<float> volumeOfDevice(hal::ObjectID device);
// The main element's output mute, else whether elements 1 and 2 are both muted when both read.
std::optional<bool> isDeviceMuted(hal::ObjectID device);
// 0 full left, 0.5 centre, 1 full right: the stereo pan, else what the two channel volumes say (a silent device is
// centred).
std::optional<float> readBalanceOfDevice(hal::ObjectID device);
// readBalanceOfDevice with the centre for a device that cannot be read, for callers that need a number.
float balanceOfDevice(hal::ObjectID device);
// The stereo pan, else the two channel volumes scaled from the louder one; nothing is written when they cannot be
// read.
void setBalanceOfDevice(hal::ObjectID device, float balance);
bool isBalanceSettable(hal::ObjectID device);

// One fact on the output scope's main element; 0 when it cannot be read.
uint32_t outputDataSourceOfDevice(hal::ObjectID device);
uint32_t transportTypeOfDevice(hal::ObjectID device);
bool canDeviceBeDefaultOutput(hal::ObjectID device);
// The system's default output or input device; 0 when it cannot be read.
hal::ObjectID defaultOutputDevice();
hal::ObjectID defaultInputDevice();
// The device of a UID through the system object; 0 when none is published.
hal::ObjectID deviceForUID(const std::string& uid);
// The output volume of one element, when it reads.
bool readVolumeScalar(hal::ObjectID device, hal::PropertyElement element, float& out);
