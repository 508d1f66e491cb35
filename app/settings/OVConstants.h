#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

// Keyed archiving of plain values, the application's short version and the device-information dictionary that
// partner trackers and the driver-server controller send to servers. Class-level only.
class OVConstants {
public:
    OVConstants() = delete;

    // The value as a keyed archive; none (and one log line) when it cannot be archived.
    static std::optional<fnd::Data> archiveObject(const fnd::Value& value);
    // The value of a keyed archive of plain values; none (and one log line) for anything else. Always the checked
    // reading: archives naming other classes are refused.
    static std::optional<fnd::Value> unarchiveObject(const fnd::Data& data);
    // The main bundle's "CFBundleShortVersionString", or "".
    static std::string appVersion();
    // "MacSerialNumber", "DeviceModel", "TimeZone", "OSName", "OSVersion", "CountryCode", "CountryName",
    // "LanguageCode", "ApplicationId", "ApplicationVersion"; built anew on each call.
    static fnd::Dictionary deviceInfoDictionary();
};
