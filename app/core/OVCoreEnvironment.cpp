/*
 * Keeps the single set of callbacks through which the core reaches higher subsystems. Setters
 * replace one entry at a time and current() hands out a copy, all under one mutex. Callers run
 * entries from their copy after the lock is released, so an entry may itself use this interface
 * without deadlock.
 */
#include "app/core/OVCoreEnvironment.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& environmentMutex() {
    static std::mutex mutex;
    return mutex;
}

// Built on first use, so it does not depend on the order of static initialisation. Access it only
// with the mutex held.
OVCoreEnvironment& installed() {
    static OVCoreEnvironment environment;
    return environment;
}

// The new function arrives by value, so copying happens before the lock. The old one is destroyed
// under it, so destructors of its captures must not call back here: the mutex is not recursive.
template <typename Entry> void setEntry(Entry OVCoreEnvironment::*entry, Entry value) {
    std::lock_guard lock(environmentMutex());
    installed().*entry = std::move(value);
}

} // namespace

OVCoreEnvironment OVCoreEnvironment::current() {
    std::lock_guard lock(environmentMutex());
    return installed();
}

std::vector<OVEnvironmentEntry> OVCoreEnvironment::entries() {
    return OVEnvironmentTable<OVCoreEnvironment>::entries(current());
}

void OVCoreEnvironment::reset() {
    std::lock_guard lock(environmentMutex());
    installed() = OVCoreEnvironment{};
}

// Each line pairs a field with its setter declared in the header. The doubled name
// setSetTrackPostPending arises because that field itself begins with "set".
OV_ENVIRONMENT_SETTER(OVCoreEnvironment, updateInProgressQuestion, setUpdateInProgressQuestion)

OV_ENVIRONMENT_SETTER(OVCoreEnvironment, unsavedPresetQuestion, setUnsavedPresetQuestion)

OV_ENVIRONMENT_SETTER(OVCoreEnvironment, keepHelperQuestion, setKeepHelperQuestion)

OV_ENVIRONMENT_SETTER(OVCoreEnvironment, multipleInstancesNotice, setMultipleInstancesNotice)

OV_ENVIRONMENT_SETTER(OVCoreEnvironment, multipleVersionsNotice, setMultipleVersionsNotice)

OV_ENVIRONMENT_SETTER(OVCoreEnvironment, runtimeFolderNotice, setRuntimeFolderNotice)

OV_ENVIRONMENT_SETTER(OVCoreEnvironment, effectInterruptNotice, setEffectInterruptNotice)

OV_ENVIRONMENT_SETTER(OVCoreEnvironment, trackEvent, setTrackEvent)

OV_ENVIRONMENT_SETTER(OVCoreEnvironment, setTrackPostPending, setSetTrackPostPending)

OV_ENVIRONMENT_SETTER(OVCoreEnvironment, isTrackPostPending, setIsTrackPostPending)

OV_ENVIRONMENT_SETTER(OVCoreEnvironment, postTrackingInfo, setPostTrackingInfo)

OV_ENVIRONMENT_SETTER(OVCoreEnvironment, postQuillmarkTrack, setPostQuillmarkTrack)

OV_ENVIRONMENT_SETTER(OVCoreEnvironment, postTavoliVendorTrack, setPostTavoliVendorTrack)

OV_ENVIRONMENT_SETTER(OVCoreEnvironment, activeUserAccount, setActiveUserAccount)

OV_ENVIRONMENT_SETTER(OVCoreEnvironment, isPresetBeingEdited, setIsPresetBeingEdited)

OV_ENVIRONMENT_SETTER(OVCoreEnvironment, switchProductOn, setSwitchProductOn)

OV_ENVIRONMENT_SETTER(OVCoreEnvironment, helperBeginCommunication, setHelperBeginCommunication)

OV_ENVIRONMENT_SETTER(OVCoreEnvironment, directorBegin, setDirectorBegin)

OV_ENVIRONMENT_SETTER(OVCoreEnvironment, isSystemWideEnabled, setIsSystemWideEnabled)

OV_ENVIRONMENT_SETTER(OVCoreEnvironment, sendSupportMail, setSendSupportMail)

OV_ENVIRONMENT_SETTER(OVCoreEnvironment, isInternetReachable, setIsInternetReachable)
