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

} // namespace

OVSettingsEnvironment OVSettingsEnvironment::current() {
    std::lock_guard lock(environmentMutex());
    return installedEnvironment();
}

void OVSettingsEnvironment::install(OVSettingsEnvironment environment) {
    std::lock_guard lock(environmentMutex());
    installedEnvironment() = std::move(environment);
}

bool OVSettingsEnvironment::isOperatingSystemAtLeast(int64_t major, int64_t minor, int64_t patch) const {
    const OperatingSystemVersion version = operatingSystemVersion ? operatingSystemVersion() : OperatingSystemVersion{};
    return std::tie(version.major, version.minor, version.patch) >= std::tie(major, minor, patch);
}
