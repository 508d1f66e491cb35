#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Facts about the computer and the running program, computed anew on every call from the system layer's machine facts
// (over its settable root, so tests read a fixture tree). The model comes from the firmware's DMI tables, the serial
// number from the DMI tables with this program's platform UUID as the last fallback (the raw machine identifier never
// leaves the machine), and the system version is the platform version the build fixes, not the distribution's.

struct OperatingSystemVersion {
    int64_t major = 0;
    int64_t minor = 0;
    int64_t patch = 0;
};

// The model identifier (DMI product name, else the device-tree model); "" when the system reports none.
std::string currentMacModelIdentifier();
// The same value, for the device-information dictionary.
std::string currentHardwareModel();
// The marketing name (DMI product family, else the product name); "Mac" when none can be found.
std::string currentMacMachineName();
// The firmware's serial number into `serial` (cleared first); left empty when unreadable. Nothing without `serial`.
void copyPlatformSerialNumber(std::string* serial);
// The identifier stored earlier under "MacSerialId" in the user defaults, if any.
std::optional<std::string> storedMacSerialIdentifier();
// The machine identifier hashed for this program alone (upper-case 8-4-4-4-12); "" when the machine has none.
std::string currentPlatformUUID();
// The serial number, else the stored identifier, else the platform UUID; "" when none exists.
std::string macSerialNumber();
// The platform version as major, minor and patch (26.0.0 unless the build or a test sets another).
OperatingSystemVersion currentOperatingSystemVersion();
// major × 100 + minor (2600).
int64_t currentOSVersionCode();
// The main bundle's "CFBundleShortVersionString", identifier and "CFBundleName".
std::optional<std::string> currentShortVersionString();
std::optional<std::string> currentBundleIdentifier();
std::optional<std::string> currentBundleName();
