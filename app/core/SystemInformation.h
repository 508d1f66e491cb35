#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Facts about the computer and the running program, computed anew on every call. On Linux the model comes from the
// firmware's DMI tables, the serial number from the DMI tables with the machine identifier as the last fallback, and
// the system version from os-release, else the kernel release. No shell and no temporary files are involved.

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
// The serial number, else the stored identifier, else the machine identifier; "" when none exists.
std::string macSerialNumber();
// The system's version as major, minor and patch.
OperatingSystemVersion currentOperatingSystemVersion();
// major × 100 + minor; 0 when no version is known.
int64_t currentOSVersionCode();
// The version from an os-release text ("VERSION_ID") or, when it has none, from a kernel release ("6.1.0-13-amd64").
OperatingSystemVersion operatingSystemVersionFrom(std::string_view osRelease, std::string_view kernelRelease);
// The main bundle's "CFBundleShortVersionString", identifier and "CFBundleName".
std::optional<std::string> currentShortVersionString();
std::optional<std::string> currentBundleIdentifier();
std::optional<std::string> currentBundleName();
