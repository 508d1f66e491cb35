#include "app/core/OVServiceEnvironment.h"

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

template <typename Entry> void setEntry(Entry OVServiceEnvironment::*entry, Entry value) {
    std::lock_guard lock(environmentMutex());
    installed().*entry = std::move(value);
}

} // namespace

OVServiceEnvironment OVServiceEnvironment::current() {
    std::lock_guard lock(environmentMutex());
    return installed();
}

void OVServiceEnvironment::reset() {
    std::lock_guard lock(environmentMutex());
    installed() = OVServiceEnvironment{};
}

void OVServiceEnvironment::setUniqueMediaIDGenerator(decltype(uniqueMediaIDGenerator) entry) {
    setEntry(&OVServiceEnvironment::uniqueMediaIDGenerator, std::move(entry));
}

void OVServiceEnvironment::setComponentInstaller(decltype(componentInstaller) entry) {
    setEntry(&OVServiceEnvironment::componentInstaller, std::move(entry));
}

void OVServiceEnvironment::setActionFeedbackIndication(decltype(actionFeedbackIndication) entry) {
    setEntry(&OVServiceEnvironment::actionFeedbackIndication, std::move(entry));
}

void OVServiceEnvironment::setSupportedMaclist(decltype(supportedMaclist) entry) {
    setEntry(&OVServiceEnvironment::supportedMaclist, std::move(entry));
}

void OVServiceEnvironment::setHelperCommunicator(decltype(helperCommunicator) entry) {
    setEntry(&OVServiceEnvironment::helperCommunicator, std::move(entry));
}

void OVServiceEnvironment::setDriverServerController(decltype(driverServerController) entry) {
    setEntry(&OVServiceEnvironment::driverServerController, std::move(entry));
}

void OVServiceEnvironment::setSoundPlayer(decltype(soundPlayer) entry) {
    setEntry(&OVServiceEnvironment::soundPlayer, std::move(entry));
}

void OVServiceEnvironment::setRemoteService(decltype(remoteService) entry) {
    setEntry(&OVServiceEnvironment::remoteService, std::move(entry));
}
