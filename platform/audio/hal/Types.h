#pragma once

#include "platform/audio/units/FourCC.h"
#include "platform/audio/units/Status.h"

#include <cstdint>

namespace hal {

using au::OSStatus;
using ObjectID = uint32_t;
using PropertySelector = uint32_t;
using PropertyScope = uint32_t;
using PropertyElement = uint32_t;
using ClassID = uint32_t;

inline constexpr ObjectID kAudioObjectUnknown = 0;
inline constexpr ObjectID kAudioObjectSystemObject = 1;

inline constexpr PropertyScope kAudioObjectPropertyScopeGlobal = au::fourcc("glob");
inline constexpr PropertyScope kAudioObjectPropertyScopeInput = au::fourcc("inpt");
inline constexpr PropertyScope kAudioObjectPropertyScopeOutput = au::fourcc("outp");
inline constexpr PropertyScope kAudioObjectPropertyScopePlayThrough = au::fourcc("ptru");
inline constexpr PropertyElement kAudioObjectPropertyElementMain = 0;

inline constexpr PropertySelector kAudioObjectPropertySelectorWildcard = au::fourcc("****");
inline constexpr PropertyScope kAudioObjectPropertyScopeWildcard = au::fourcc("****");
inline constexpr PropertyElement kAudioObjectPropertyElementWildcard = 0xFFFFFFFF;

// Which property of an object a call is about.
struct PropertyAddress {
    PropertySelector selector = 0;
    PropertyScope scope = kAudioObjectPropertyScopeGlobal;
    PropertyElement element = kAudioObjectPropertyElementMain;

    bool operator==(const PropertyAddress&) const = default;
    // Equal, where a wildcard on either side matches anything.
    bool matches(const PropertyAddress& other) const {
        return (selector == other.selector || selector == kAudioObjectPropertySelectorWildcard ||
                other.selector == kAudioObjectPropertySelectorWildcard) &&
               (scope == other.scope || scope == kAudioObjectPropertyScopeWildcard ||
                other.scope == kAudioObjectPropertyScopeWildcard) &&
               (element == other.element || element == kAudioObjectPropertyElementWildcard ||
                other.element == kAudioObjectPropertyElementWildcard);
    }
};

// Status codes of the device layer, with the platform's numbers.
inline constexpr OSStatus kAudioHardwareNoError = 0;
inline constexpr OSStatus kAudioHardwareNotRunningError = static_cast<OSStatus>(au::fourcc("stop"));
inline constexpr OSStatus kAudioHardwareUnspecifiedError = static_cast<OSStatus>(au::fourcc("what"));
inline constexpr OSStatus kAudioHardwareUnknownPropertyError = static_cast<OSStatus>(au::fourcc("who?"));
inline constexpr OSStatus kAudioHardwareBadPropertySizeError = static_cast<OSStatus>(au::fourcc("!siz"));
inline constexpr OSStatus kAudioHardwareIllegalOperationError = static_cast<OSStatus>(au::fourcc("nope"));
inline constexpr OSStatus kAudioHardwareBadObjectError = static_cast<OSStatus>(au::fourcc("!obj"));
inline constexpr OSStatus kAudioHardwareBadDeviceError = static_cast<OSStatus>(au::fourcc("!dev"));
inline constexpr OSStatus kAudioHardwareBadStreamError = static_cast<OSStatus>(au::fourcc("!str"));
inline constexpr OSStatus kAudioHardwareUnsupportedOperationError = static_cast<OSStatus>(au::fourcc("unop"));
inline constexpr OSStatus kAudioHardwareNotReadyError = static_cast<OSStatus>(au::fourcc("nrdy"));
inline constexpr OSStatus kAudioDeviceUnsupportedFormatError = static_cast<OSStatus>(au::fourcc("!dat"));
inline constexpr OSStatus kAudioDevicePermissionsError = static_cast<OSStatus>(au::fourcc("!hog"));

// The size the platform gives a value it hands out as a reference (a string, array or dictionary); here such values
// travel as fnd::Value through getPropertyValue and setPropertyValue.
inline constexpr uint32_t kPropertyReferenceSize = 8;

// A range of values, such as sample rates or buffer sizes.
struct ValueRange {
    double minimum = 0;
    double maximum = 0;
    bool operator==(const ValueRange&) const = default;
};

} // namespace hal
