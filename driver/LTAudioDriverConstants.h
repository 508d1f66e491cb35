#pragma once

#include "platform/audio/hal/Types.h"

#include <cstdint>

// The fixed ids of the driver's objects and the names the system shows for them.

inline constexpr hal::ObjectID kObjectID_PlugIn = 1;
inline constexpr hal::ObjectID kObjectID_Box = 2;
inline constexpr hal::ObjectID kObjectID_Device = 3;
inline constexpr hal::ObjectID kObjectID_Stream_Input = 4;
inline constexpr hal::ObjectID kObjectID_Mute_Input = 5;
inline constexpr hal::ObjectID kObjectID_Stream_Output = 6;
inline constexpr hal::ObjectID kObjectID_Volume_Output_Left = 7;
inline constexpr hal::ObjectID kObjectID_Volume_Output_Right = 8;
inline constexpr hal::ObjectID kObjectID_Mute_Output = 9;

inline constexpr const char* kDeviceName = "OrvoAudio";
inline constexpr const char* kDeviceUID = "LTAudioDevice_UID";
inline constexpr const char* kDeviceModelUID = "LTAudioDevice_ModelUID";
inline constexpr const char* kBoxUID = "LTAudioBox_UID";
inline constexpr const char* kBoxName = "Null Box";
inline constexpr const char* kBoxModelName = "Null Model";
inline constexpr const char* kBoxSerialNumber = "00000001";
inline constexpr const char* kBoxFirmwareVersion = "1.0";
inline constexpr const char* kDriverBundleIdentifier = "com.lumentide.OrvoAudio";
inline constexpr const char* kDeviceIconResource = "DeviceIcon.icns";
inline constexpr const char* kManufacturerName = "Lumentide";
// Key of the box's acquired state in the host's storage.
inline constexpr const char* kBoxAcquiredStorageKey = "box acquired";
// Names another shared-memory ring (tests, two copies of the product side by side). The usual name carries the
// user's id, so that no other user can make it first: the audio host builds it.
inline constexpr const char* kSharedRingNameEnvironmentKey = "ORVO3D_SHM_NAME";
