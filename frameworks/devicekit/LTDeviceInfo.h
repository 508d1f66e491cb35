#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Facts about the computer and the user's locale that every server request carries, and a device identifier that
// survives reinstallation. No state of its own: each call reads the system layer again; the identifier lives in
// the user defaults and the secret store.
class LTDeviceInfo {
public:
    // The name the servers expect for the operating system.
    static constexpr const char* kOSName = "OSX";
    static constexpr const char* kUnknownCountry = "Unknown";
    static constexpr const char* kUnknownLanguage = "xx";

    static std::string deviceModel();
    // The host name's first label.
    static std::string systemName();
    static std::string deviceModelName();
    // Seconds east of GMT of the local time zone.
    static int64_t timeZone();
    static std::optional<std::string> countryCode();
    // The English name of the country; "Unknown" without a region.
    static std::string countryName();
    static std::string languageCode();
    static std::string localizationLanguageCode();
    static std::string osName() { return kOSName; }
    static std::optional<std::string> osVersion();
    static int64_t osVersionId();
    static int64_t osVersionId(int64_t major, int64_t minor);
    // The firmware's serial number, else the program's platform UUID.
    static std::optional<std::string> serialNumber();
    // "<serial or Unknown>_<stored identifier>", the identifier made and stored on first use.
    static std::string userDeviceIdentifier();
    // "<main bundle identifier>_DeviceID".
    static std::string deviceIDKey();
    // The defaults entry, else the secret store's copy (written back into the defaults).
    static std::optional<std::string> retrieveStoredDeviceID();
    static void storeDeviceID(const std::string& identifier);
    static bool isDisplayRetina();
};

// Sets `serial` to the serial number, or clears it; nothing for a null pointer.
void lt_copySerialNumber(std::optional<std::string>* serial);
// Whether the screen with this number has a backing scale factor of 2 or more.
bool isTargetDisplayRetina(uint32_t displayId);
