/*
 * Keeps the one process-wide set of router entries behind a mutex. Setters replace one entry at a
 * time, and readers get a copy of the whole set taken under the lock. An entry is therefore called
 * with the lock released, and a copy taken earlier does not see later changes.
 */
#include "app/mainwindow/OVRouterEnvironment.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& environmentMutex() {
    static std::mutex mutex;
    return mutex;
}

OVRouterEnvironment& installed() {
    static OVRouterEnvironment environment;
    return environment;
}

// The pointer to member picks the entry, so one locked assignment serves entries of different
// function types.
template <typename Entry> void setEntry(Entry OVRouterEnvironment::*entry, Entry value) {
    std::lock_guard lock(environmentMutex());
    installed().*entry = std::move(value);
}

} // namespace

OVRouterEnvironment OVRouterEnvironment::current() {
    std::lock_guard lock(environmentMutex());
    return installed();
}

std::vector<OVEnvironmentEntry> OVRouterEnvironment::entries() {
    // Must not take the lock itself: current() does, and std::mutex cannot be locked twice by one
    // thread.
    return OVEnvironmentTable<OVRouterEnvironment>::entries(current());
}

void OVRouterEnvironment::reset() {
    std::lock_guard lock(environmentMutex());
    // Assigning a fresh struct also clears entries added to it later.
    installed() = OVRouterEnvironment{};
}

OV_ENVIRONMENT_SETTER(OVRouterEnvironment, showIncompatibleAudioAppsAlert, setShowIncompatibleAudioAppsAlert)

OV_ENVIRONMENT_SETTER(OVRouterEnvironment, showKeepOnDockAlert, setShowKeepOnDockAlert)

OV_ENVIRONMENT_SETTER(OVRouterEnvironment, showUnsupportedMediaTypeAlert, setShowUnsupportedMediaTypeAlert)

OV_ENVIRONMENT_SETTER(OVRouterEnvironment, showAudioComponentAlert, setShowAudioComponentAlert)

OV_ENVIRONMENT_SETTER(OVRouterEnvironment, makeDeviceNotice, setMakeDeviceNotice)

OV_ENVIRONMENT_SETTER(OVRouterEnvironment, makePermissionNotice, setMakePermissionNotice)

OV_ENVIRONMENT_SETTER(OVRouterEnvironment, makeUnsupportedDriverNotice, setMakeUnsupportedDriverNotice)

OV_ENVIRONMENT_SETTER(OVRouterEnvironment, beginHotkeyHandling, setBeginHotkeyHandling)

OV_ENVIRONMENT_SETTER(OVRouterEnvironment, performDeviceInstallation, setPerformDeviceInstallation)

OV_ENVIRONMENT_SETTER(OVRouterEnvironment, showRemoteTutorial, setShowRemoteTutorial)
