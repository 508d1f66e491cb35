#pragma once

#include "platform/audio/hal/PlugInUUID.h"
#include "platform/audio/hal/Types.h"
#include "platform/audio/units/FourCC.h"
#include "platform/audio/units/TimeStamp.h"

#include <cstdint>

namespace fnd {
class Value;
}

// What passes between the audio server (the host) and a driver plug-in that publishes devices to it.
//
// A plug-in is a shared library inside a bundle folder. Its Info.plist lists, under "CFPlugInTypes", the factories
// that serve a plug-in type (by UUID) and, under "CFPlugInFactories", the exported function of each factory. The
// host calls the factory for kPlugInTypeUUID and receives a driver reference: the address of a pointer to the
// plug-in's PlugInDriverInterface. Every driver call passes that reference back. The host in turn hands the plug-in
// a PlugInHostInterface when it initializes it.
//
// Values handed by reference (strings, arrays, dictionaries; the 'cfst' and 'plst' custom types) take
// kPlugInReferenceSize bytes of a property's data: a pointer to an fnd::Value. A set passes a pointer to the
// caller's value (a null pointer is a null reference); a get finds in its out data a pointer to an empty value of
// the caller's and fills that value, so nothing crosses the boundary that one side must free for the other.
// Qualifiers that are references travel the same way. Plug-in and host are built from the same sources, so the
// value's layout is the same on both sides.
namespace hal {

using PlugInHResult = int32_t;
using PlugInRefCount = uint32_t;

inline constexpr PlugInHResult kPlugInNoError = 0;
// The interface asked for is not one the object has.
inline constexpr PlugInHResult kPlugInNoInterface = static_cast<PlugInHResult>(0x80000004u);

inline constexpr uint32_t kPlugInReferenceSize = kPropertyReferenceSize;
static_assert(sizeof(void*) <= kPlugInReferenceSize);

// The I/O operations of a cycle that a plug-in may take part in.
inline constexpr uint32_t kPlugInIOOperationReadInput = au::fourcc("read");
inline constexpr uint32_t kPlugInIOOperationMixOutput = au::fourcc("mixo");

// Declared types of a device's own properties in its 'cust' list.
inline constexpr uint32_t kPlugInCustomPropertyDataTypeNone = 0;
inline constexpr uint32_t kPlugInCustomPropertyDataTypeCFString = au::fourcc("cfst");
inline constexpr uint32_t kPlugInCustomPropertyDataTypeCFPropertyList = au::fourcc("plst");

// One entry of 'cust' (kAudioObjectPropertyCustomPropertyInfoList).
struct PlugInCustomPropertyInfo {
    PropertySelector selector = 0;
    uint32_t propertyDataType = kPlugInCustomPropertyDataTypeNone;
    uint32_t qualifierDataType = kPlugInCustomPropertyDataTypeNone;
};
static_assert(sizeof(PlugInCustomPropertyInfo) == 12);

// A client of a device: one application that opened it.
struct PlugInClientInfo {
    uint32_t clientID = 0;
    int32_t processID = 0;
    bool isNativeEndian = true;
    // What names the application; on Linux, where programs carry no bundle identifier, the host passes the
    // application id the client gave (a desktop-file id or the program name). Null when unknown.
    const char* bundleID = nullptr;
};

// The times of one I/O cycle, handed to every operation of the cycle.
struct PlugInIOCycleInfo {
    uint64_t cycleCounter = 0;
    uint32_t nominalIOBufferFrameSize = 0;
    // The input captured in this cycle began at inputTime; the output mixed in it will be heard from outputTime.
    au::TimeStamp inputTime;
    au::TimeStamp outputTime;
    // Where the cycle stands on the device's clock.
    au::TimeStamp currentTime;
    double deviceHostTicksPerFrame = 0;
};

struct PlugInHostInterface;
using PlugInHostRef = const PlugInHostInterface*;

// What the host offers the plug-in. Every function may be called from any of the host's threads, the device's I/O
// thread included; none of them calls back into the plug-in before it returns.
struct PlugInHostInterface {
    // Properties of one of the plug-in's objects changed; listeners hear of it later.
    OSStatus (*PropertiesChanged)(PlugInHostRef host, ObjectID objectID, uint32_t numberAddresses,
                                  const PropertyAddress* addresses);
    // The plug-in's persistent settings, a property-list value per key. A key never written reads as a null value.
    OSStatus (*CopyFromStorage)(PlugInHostRef host, const char* key, fnd::Value* outData);
    OSStatus (*WriteToStorage)(PlugInHostRef host, const char* key, const fnd::Value* data);
    // Asks the host to stop the device's I/O, call PerformDeviceConfigurationChange with the same action and info,
    // re-read the device and resume; answered later, never inside this call.
    OSStatus (*RequestDeviceConfigurationChange)(PlugInHostRef host, ObjectID deviceObjectID, uint64_t changeAction,
                                                 void* changeInfo);
    // The host clock in nanoseconds (CLOCK_MONOTONIC, or a test's manual clock): the plug-in's only clock, with a
    // time base of one nanosecond per tick. // real-time
    uint64_t (*HostTime)(PlugInHostRef host);
};

struct PlugInDriverInterface;
using PlugInDriverRef = PlugInDriverInterface**;

// The driver's table, slot for slot in the order the audio server expects.
struct PlugInDriverInterface {
    void* reserved;
    PlugInHResult (*QueryInterface)(void* driver, PlugInUUID interfaceID, void** outInterface);
    PlugInRefCount (*AddRef)(void* driver);
    PlugInRefCount (*Release)(void* driver);
    OSStatus (*Initialize)(PlugInDriverRef driver, PlugInHostRef host);
    OSStatus (*CreateDevice)(PlugInDriverRef driver, const fnd::Value* description, const PlugInClientInfo* clientInfo,
                             ObjectID* outDeviceObjectID);
    OSStatus (*DestroyDevice)(PlugInDriverRef driver, ObjectID deviceObjectID);
    OSStatus (*AddDeviceClient)(PlugInDriverRef driver, ObjectID deviceObjectID, const PlugInClientInfo* clientInfo);
    OSStatus (*RemoveDeviceClient)(PlugInDriverRef driver, ObjectID deviceObjectID, const PlugInClientInfo* clientInfo);
    OSStatus (*PerformDeviceConfigurationChange)(PlugInDriverRef driver, ObjectID deviceObjectID, uint64_t changeAction,
                                                 void* changeInfo);
    OSStatus (*AbortDeviceConfigurationChange)(PlugInDriverRef driver, ObjectID deviceObjectID, uint64_t changeAction,
                                               void* changeInfo);
    bool (*HasProperty)(PlugInDriverRef driver, ObjectID objectID, int32_t clientProcessID,
                        const PropertyAddress* address);
    OSStatus (*IsPropertySettable)(PlugInDriverRef driver, ObjectID objectID, int32_t clientProcessID,
                                   const PropertyAddress* address, bool* outIsSettable);
    OSStatus (*GetPropertyDataSize)(PlugInDriverRef driver, ObjectID objectID, int32_t clientProcessID,
                                    const PropertyAddress* address, uint32_t qualifierDataSize,
                                    const void* qualifierData, uint32_t* outDataSize);
    OSStatus (*GetPropertyData)(PlugInDriverRef driver, ObjectID objectID, int32_t clientProcessID,
                                const PropertyAddress* address, uint32_t qualifierDataSize, const void* qualifierData,
                                uint32_t dataSize, uint32_t* outDataSize, void* outData);
    OSStatus (*SetPropertyData)(PlugInDriverRef driver, ObjectID objectID, int32_t clientProcessID,
                                const PropertyAddress* address, uint32_t qualifierDataSize, const void* qualifierData,
                                uint32_t dataSize, const void* data);
    OSStatus (*StartIO)(PlugInDriverRef driver, ObjectID deviceObjectID, uint32_t clientID);
    OSStatus (*StopIO)(PlugInDriverRef driver, ObjectID deviceObjectID, uint32_t clientID);
    OSStatus (*GetZeroTimeStamp)(PlugInDriverRef driver, ObjectID deviceObjectID, uint32_t clientID,
                                 double* outSampleTime, uint64_t* outHostTime, uint64_t* outSeed);
    OSStatus (*WillDoIOOperation)(PlugInDriverRef driver, ObjectID deviceObjectID, uint32_t clientID,
                                  uint32_t operationID, bool* outWillDo, bool* outWillDoInPlace);
    OSStatus (*BeginIOOperation)(PlugInDriverRef driver, ObjectID deviceObjectID, uint32_t clientID,
                                 uint32_t operationID, uint32_t ioBufferFrameSize,
                                 const PlugInIOCycleInfo* ioCycleInfo);
    OSStatus (*DoIOOperation)(PlugInDriverRef driver, ObjectID deviceObjectID, ObjectID streamObjectID,
                              uint32_t clientID, uint32_t operationID, uint32_t ioBufferFrameSize,
                              const PlugInIOCycleInfo* ioCycleInfo, void* ioMainBuffer, void* ioSecondaryBuffer);
    OSStatus (*EndIOOperation)(PlugInDriverRef driver, ObjectID deviceObjectID, uint32_t clientID, uint32_t operationID,
                               uint32_t ioBufferFrameSize, const PlugInIOCycleInfo* ioCycleInfo);
};
static_assert(sizeof(PlugInDriverInterface) == 23 * sizeof(void*));

// A plug-in's factory: the driver reference for the requested type, or null for a type it does not serve.
using PlugInFactory = void* (*)(const void* allocator, const PlugInUUID* requestedTypeUUID);

} // namespace hal
