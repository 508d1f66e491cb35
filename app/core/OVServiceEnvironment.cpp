/*
 * Keeps one process-wide set of service entries behind a mutex. Readers get a copy, so an entry is
 * called after the lock is released and may itself use this class without deadlocking on the
 * non-recursive mutex.
 */
#include "app/core/OVServiceEnvironment.h"

#include "app/settings/OVEnvironmentTable.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& environmentMutex() {
    static std::mutex mutex;
    return mutex;
}

OVServiceEnvironment& installed() {
    static OVServiceEnvironment environment;
    return environment;
}

// The member pointer selects the field, so one template serves entries of different types. The
// value is moved in under the lock, and an empty function clears the entry.
template <typename Entry> void setEntry(Entry OVServiceEnvironment::*entry, Entry value) {
    std::lock_guard lock(environmentMutex());
    installed().*entry = std::move(value);
}

} // namespace

OVServiceEnvironment OVServiceEnvironment::current() {
    std::lock_guard lock(environmentMutex());
    return installed();
}

std::vector<OVEnvironmentEntry> OVServiceEnvironment::entries() {
    // Works on the copy from current(), so the table is built without holding the lock.
    return OVEnvironmentTable<OVServiceEnvironment>::entries(current());
}

void OVServiceEnvironment::reset() {
    std::lock_guard lock(environmentMutex());
    installed() = OVServiceEnvironment{};
}


OV_ENVIRONMENT_SETTER(OVServiceEnvironment, componentInstaller, setComponentInstaller)

OV_ENVIRONMENT_SETTER(OVServiceEnvironment, actionFeedbackIndication, setActionFeedbackIndication)

OV_ENVIRONMENT_SETTER(OVServiceEnvironment, supportedMaclist, setSupportedMaclist)

OV_ENVIRONMENT_SETTER(OVServiceEnvironment, helperCommunicator, setHelperCommunicator)

OV_ENVIRONMENT_SETTER(OVServiceEnvironment, driverServerController, setDriverServerController)

OV_ENVIRONMENT_SETTER(OVServiceEnvironment, soundPlayer, setSoundPlayer)

OV_ENVIRONMENT_SETTER(OVServiceEnvironment, remoteService, setRemoteService)
