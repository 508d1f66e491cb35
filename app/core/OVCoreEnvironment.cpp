#include "app/core/OVCoreEnvironment.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& environmentMutex() {
    static std::mutex mutex;
    return mutex;
}

OVCoreEnvironment& installed() {
    static OVCoreEnvironment environment;
    return environment;
}

template <typename Entry> void setEntry(Entry OVCoreEnvironment::*entry, Entry value) {
    std::lock_guard lock(environmentMutex());
    installed().*entry = std::move(value);
}

} // namespace

OVCoreEnvironment OVCoreEnvironment::current() {
    std::lock_guard lock(environmentMutex());
    return installed();
}

void OVCoreEnvironment::reset() {
    std::lock_guard lock(environmentMutex());
    installed() = OVCoreEnvironment{};
}

void OVCoreEnvironment::setUpdateInProgressQuestion(decltype(updateInProgressQuestion) entry) {
    setEntry(&OVCoreEnvironment::updateInProgressQuestion, std::move(entry));
}

void OVCoreEnvironment::setUnsavedPresetQuestion(decltype(unsavedPresetQuestion) entry) {
    setEntry(&OVCoreEnvironment::unsavedPresetQuestion, std::move(entry));
}

void OVCoreEnvironment::setKeepHelperQuestion(decltype(keepHelperQuestion) entry) {
    setEntry(&OVCoreEnvironment::keepHelperQuestion, std::move(entry));
}

void OVCoreEnvironment::setMultipleInstancesNotice(decltype(multipleInstancesNotice) entry) {
    setEntry(&OVCoreEnvironment::multipleInstancesNotice, std::move(entry));
}

void OVCoreEnvironment::setMultipleVersionsNotice(decltype(multipleVersionsNotice) entry) {
    setEntry(&OVCoreEnvironment::multipleVersionsNotice, std::move(entry));
}

void OVCoreEnvironment::setEffectInterruptNotice(decltype(effectInterruptNotice) entry) {
    setEntry(&OVCoreEnvironment::effectInterruptNotice, std::move(entry));
}

void OVCoreEnvironment::setTrackEvent(decltype(trackEvent) entry) {
    setEntry(&OVCoreEnvironment::trackEvent, std::move(entry));
}

void OVCoreEnvironment::setSetTrackPostPending(decltype(setTrackPostPending) entry) {
    setEntry(&OVCoreEnvironment::setTrackPostPending, std::move(entry));
}

void OVCoreEnvironment::setIsTrackPostPending(decltype(isTrackPostPending) entry) {
    setEntry(&OVCoreEnvironment::isTrackPostPending, std::move(entry));
}

void OVCoreEnvironment::setPostTrackingInfo(decltype(postTrackingInfo) entry) {
    setEntry(&OVCoreEnvironment::postTrackingInfo, std::move(entry));
}

void OVCoreEnvironment::setPostQuillmarkTrack(decltype(postQuillmarkTrack) entry) {
    setEntry(&OVCoreEnvironment::postQuillmarkTrack, std::move(entry));
}

void OVCoreEnvironment::setPostTavoliVendorTrack(decltype(postTavoliVendorTrack) entry) {
    setEntry(&OVCoreEnvironment::postTavoliVendorTrack, std::move(entry));
}

void OVCoreEnvironment::setActiveUserAccount(decltype(activeUserAccount) entry) {
    setEntry(&OVCoreEnvironment::activeUserAccount, std::move(entry));
}

void OVCoreEnvironment::setIsPresetBeingEdited(decltype(isPresetBeingEdited) entry) {
    setEntry(&OVCoreEnvironment::isPresetBeingEdited, std::move(entry));
}

void OVCoreEnvironment::setSwitchProductOn(decltype(switchProductOn) entry) {
    setEntry(&OVCoreEnvironment::switchProductOn, std::move(entry));
}

void OVCoreEnvironment::setHelperBeginCommunication(decltype(helperBeginCommunication) entry) {
    setEntry(&OVCoreEnvironment::helperBeginCommunication, std::move(entry));
}

void OVCoreEnvironment::setDirectorBegin(decltype(directorBegin) entry) {
    setEntry(&OVCoreEnvironment::directorBegin, std::move(entry));
}

void OVCoreEnvironment::setIsSystemWideEnabled(decltype(isSystemWideEnabled) entry) {
    setEntry(&OVCoreEnvironment::isSystemWideEnabled, std::move(entry));
}

void OVCoreEnvironment::setSendSupportMail(decltype(sendSupportMail) entry) {
    setEntry(&OVCoreEnvironment::sendSupportMail, std::move(entry));
}

void OVCoreEnvironment::setIsInternetReachable(decltype(isInternetReachable) entry) {
    setEntry(&OVCoreEnvironment::isInternetReachable, std::move(entry));
}
