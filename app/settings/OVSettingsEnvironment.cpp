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

OVSettingsEnvironment OVSettingsEnvironment::current() {
    std::lock_guard lock(environmentMutex());
    return installedEnvironment();
}

void OVSettingsEnvironment::reset() {
    std::lock_guard lock(environmentMutex());
    installedEnvironment() = OVSettingsEnvironment{};
}

void OVSettingsEnvironment::setOperatingSystemVersion(decltype(operatingSystemVersion) entry) {
    setEntry(&OVSettingsEnvironment::operatingSystemVersion, std::move(entry));
}

void OVSettingsEnvironment::setIsAppleSiliconSystem(decltype(isAppleSiliconSystem) entry) {
    setEntry(&OVSettingsEnvironment::isAppleSiliconSystem, std::move(entry));
}

void OVSettingsEnvironment::setVendorConfig(decltype(vendorConfig) entry) {
    setEntry(&OVSettingsEnvironment::vendorConfig, std::move(entry));
}

void OVSettingsEnvironment::setActiveDeviceProfile(decltype(activeDeviceProfile) entry) {
    setEntry(&OVSettingsEnvironment::activeDeviceProfile, std::move(entry));
}

void OVSettingsEnvironment::setNotificationServicesOptOut(decltype(notificationServicesOptOut) entry) {
    setEntry(&OVSettingsEnvironment::notificationServicesOptOut, std::move(entry));
}

void OVSettingsEnvironment::setAnalyticsServicesOptOut(decltype(analyticsServicesOptOut) entry) {
    setEntry(&OVSettingsEnvironment::analyticsServicesOptOut, std::move(entry));
}

void OVSettingsEnvironment::setMacSerialNumber(decltype(macSerialNumber) entry) {
    setEntry(&OVSettingsEnvironment::macSerialNumber, std::move(entry));
}

void OVSettingsEnvironment::setHardwareModel(decltype(hardwareModel) entry) {
    setEntry(&OVSettingsEnvironment::hardwareModel, std::move(entry));
}

void OVSettingsEnvironment::setPresentError(decltype(presentError) entry) {
    setEntry(&OVSettingsEnvironment::presentError, std::move(entry));
}

void OVSettingsEnvironment::setSettingsStoreCreated(decltype(settingsStoreCreated) entry) {
    setEntry(&OVSettingsEnvironment::settingsStoreCreated, std::move(entry));
}

bool OVSettingsEnvironment::isOperatingSystemAtLeast(int64_t major, int64_t minor, int64_t patch) const {
    const OperatingSystemVersion version = operatingSystemVersion ? operatingSystemVersion() : OperatingSystemVersion{};
    return std::tie(version.major, version.minor, version.patch) >= std::tie(major, minor, patch);
}
