#pragma once

#include "app/settings/OVEnvironmentTable.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <string>

class OVSettingsStore;

// What the settings classes need from code that sits above them (the application core, the device code), which
// they cannot call directly. The application core installs the sources once at start-up, before other threads
// use the settings classes; a source left empty answers as its comment says, so the settings classes also work on
// their own (tests, tools).
struct OVSettingsEnvironment {
    struct OperatingSystemVersion {
        int64_t major = 0;
        int64_t minor = 0;
        int64_t patch = 0;
    };

    // The running system's version. Empty: 0.0.0.
    std::function<OperatingSystemVersion()> operatingSystemVersion;
    // Whether the processor is Apple silicon (OVUtilities' isAppleSiliconSystem). Empty: NO.
    std::function<bool()> isAppleSiliconSystem;
    // The vendor configuration of the build (OVDataStore's vendorConfig), or null. Empty: null.
    std::function<fnd::Value()> vendorConfig;
    // The current output profile of the device code (OVOrvoDeviceProfile's activeDeviceProfile): 0 internal
    // speaker, 1 headphone, 2 external speaker, 3 Bluetooth speaker, 4 USB speaker. Empty: 0.
    std::function<int64_t()> activeDeviceProfile;
    // Sends optOutService (YES) or optInService (NO) to every notification service registered with the service
    // locator, in list order. Empty: nothing is told.
    std::function<void(bool optedOut)> notificationServicesOptOut;
    // The same for the registered analytics services.
    std::function<void(bool optedOut)> analyticsServicesOptOut;
    // System information for the device-information dictionary (macSerialNumber, currentHardwareModel).
    // Empty: "".
    std::function<std::string()> macSerialNumber;
    std::function<std::string()> hardwareModel;
    // Shows an error to the user through the application's error presentation. `fatal` when the program cannot go
    // on (the settings store could not be opened). Empty: the error is only logged.
    std::function<void(const fnd::Error& error, bool fatal)> presentError;
    // Runs once for every settings store, when its context is first made and before that first caller goes on:
    // the profile and preset stores live in a higher layer, which makes them here, attaches them to the store and
    // runs their start-up steps. Empty: the store has neither.
    std::function<void(OVSettingsStore& store)> settingsStoreCreated;

    // Whether the running system is at least the given version (0.0.0 without a source).
    bool isOperatingSystemAtLeast(int64_t major, int64_t minor, int64_t patch) const;

    // A copy of the installed sources.
    static OVSettingsEnvironment current();
    // Every entry with whether it is installed (the program's start-up check).
    static std::vector<OVEnvironmentEntry> entries();
    // One setter per source: whoever provides a source sets only that one, so a later provider never wipes an
    // earlier one's. An empty function clears the source.
    static void setOperatingSystemVersion(decltype(operatingSystemVersion) entry);
    static void setIsAppleSiliconSystem(decltype(isAppleSiliconSystem) entry);
    static void setVendorConfig(decltype(vendorConfig) entry);
    static void setActiveDeviceProfile(decltype(activeDeviceProfile) entry);
    static void setNotificationServicesOptOut(decltype(notificationServicesOptOut) entry);
    static void setAnalyticsServicesOptOut(decltype(analyticsServicesOptOut) entry);
    static void setMacSerialNumber(decltype(macSerialNumber) entry);
    static void setHardwareModel(decltype(hardwareModel) entry);
    static void setPresentError(decltype(presentError) entry);
    static void setSettingsStoreCreated(decltype(settingsStoreCreated) entry);
    // Clears every source, as in a fresh process (tests).
    static void reset();
};
