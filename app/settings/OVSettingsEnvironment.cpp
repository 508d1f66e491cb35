/*
 * Keeps one process-wide set of callbacks behind a mutex; setters replace single members and
 * readers get a copy. The setter macros also fill the table that entries() checks against such a
 * copy.
 */
#include "app/settings/OVSettingsEnvironment.h"

#include <mutex>
#include <tuple>
#include <utility>

namespace {

std::mutex& environmentMutex() {
    static std::mutex mutex;
    return mutex;
}

OVSettingsEnvironment& installedEnvironment() {
    static OVSettingsEnvironment environment;
    return environment;
}

template <typename Entry> void setEntry(Entry OVSettingsEnvironment::*entry, Entry value) {
    std::lock_guard lock(environmentMutex());
    installedEnvironment().*entry = std::move(value);
}

} // namespace

// The lock covers only the copying, so callers run the sources without holding it, and a source
// may itself call a setter or current().
OVSettingsEnvironment OVSettingsEnvironment::current() {
    std::lock_guard lock(environmentMutex());
    return installedEnvironment();
}

std::vector<OVEnvironmentEntry> OVSettingsEnvironment::entries() {
    return OVEnvironmentTable<OVSettingsEnvironment>::entries(current());
}

void OVSettingsEnvironment::reset() {
    std::lock_guard lock(environmentMutex());
    installedEnvironment() = OVSettingsEnvironment{};
}

// Each of these lines also adds its table row during static initialisation, so entries() lists the
// sources in the order written here.
OV_ENVIRONMENT_SETTER(OVSettingsEnvironment, operatingSystemVersion, setOperatingSystemVersion)

OV_ENVIRONMENT_SETTER(OVSettingsEnvironment, isAppleSiliconSystem, setIsAppleSiliconSystem)

OV_ENVIRONMENT_SETTER(OVSettingsEnvironment, vendorConfig, setVendorConfig)

OV_ENVIRONMENT_SETTER(OVSettingsEnvironment, activeDeviceProfile, setActiveDeviceProfile)

OV_ENVIRONMENT_SETTER(OVSettingsEnvironment, notificationServicesOptOut, setNotificationServicesOptOut)

OV_ENVIRONMENT_SETTER(OVSettingsEnvironment, analyticsServicesOptOut, setAnalyticsServicesOptOut)

OV_ENVIRONMENT_SETTER(OVSettingsEnvironment, macSerialNumber, setMacSerialNumber)

OV_ENVIRONMENT_SETTER(OVSettingsEnvironment, hardwareModel, setHardwareModel)

OV_ENVIRONMENT_SETTER(OVSettingsEnvironment, presentError, setPresentError)

OV_ENVIRONMENT_SETTER(OVSettingsEnvironment, settingsStoreCreated, setSettingsStoreCreated)

bool OVSettingsEnvironment::isOperatingSystemAtLeast(int64_t major, int64_t minor, int64_t patch) const {
    const OperatingSystemVersion version = operatingSystemVersion ? operatingSystemVersion() : OperatingSystemVersion{};
    // The tuples compare from left to right, so 15.1.0 passes for 15.0.9: the minor version
    // decides before the patch is looked at.
    return std::tie(version.major, version.minor, version.patch) >= std::tie(major, minor, patch);
}
