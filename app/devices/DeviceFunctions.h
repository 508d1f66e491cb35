#pragma once

#include "platform/audio/hal/Types.h"

#include <string>

// Small reads and writes of one fact of one device. Failures never stop the caller: a value that cannot be read
// stays as it was, and the calls that report failures print the error line below.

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
// The main element's output volume, else the larger of elements 1 and 2 when both read, else 0.
float volumeOfDevice(hal::ObjectID device);
bool isDeviceMuted(hal::ObjectID device);
// 0 full left, 0.5 centre, 1 full right.
float balanceOfDevice(hal::ObjectID device);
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
