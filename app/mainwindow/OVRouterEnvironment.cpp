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

template <typename Entry> void setEntry(Entry OVRouterEnvironment::*entry, Entry value) {
    std::lock_guard lock(environmentMutex());
    installed().*entry = std::move(value);
}

} // namespace

OVRouterEnvironment OVRouterEnvironment::current() {
    std::lock_guard lock(environmentMutex());
    return installed();
}

void OVRouterEnvironment::reset() {
    std::lock_guard lock(environmentMutex());
    installed() = OVRouterEnvironment{};
}

void OVRouterEnvironment::setShowIncompatibleAudioAppsAlert(decltype(showIncompatibleAudioAppsAlert) entry) {
    setEntry(&OVRouterEnvironment::showIncompatibleAudioAppsAlert, std::move(entry));
}

void OVRouterEnvironment::setShowKeepOnDockAlert(decltype(showKeepOnDockAlert) entry) {
    setEntry(&OVRouterEnvironment::showKeepOnDockAlert, std::move(entry));
}

void OVRouterEnvironment::setShowUnsupportedMediaTypeAlert(decltype(showUnsupportedMediaTypeAlert) entry) {
    setEntry(&OVRouterEnvironment::showUnsupportedMediaTypeAlert, std::move(entry));
}

void OVRouterEnvironment::setShowAudioComponentAlert(decltype(showAudioComponentAlert) entry) {
    setEntry(&OVRouterEnvironment::showAudioComponentAlert, std::move(entry));
}

void OVRouterEnvironment::setMakeDeviceNotice(decltype(makeDeviceNotice) entry) {
    setEntry(&OVRouterEnvironment::makeDeviceNotice, std::move(entry));
}

void OVRouterEnvironment::setMakePermissionNotice(decltype(makePermissionNotice) entry) {
    setEntry(&OVRouterEnvironment::makePermissionNotice, std::move(entry));
}

void OVRouterEnvironment::setMakeUnsupportedDriverNotice(decltype(makeUnsupportedDriverNotice) entry) {
    setEntry(&OVRouterEnvironment::makeUnsupportedDriverNotice, std::move(entry));
}

void OVRouterEnvironment::setBeginHotkeyHandling(decltype(beginHotkeyHandling) entry) {
    setEntry(&OVRouterEnvironment::beginHotkeyHandling, std::move(entry));
}

void OVRouterEnvironment::setPerformDeviceInstallation(decltype(performDeviceInstallation) entry) {
    setEntry(&OVRouterEnvironment::performDeviceInstallation, std::move(entry));
}

void OVRouterEnvironment::setShowHotKeyFeedback(decltype(showHotKeyFeedback) entry) {
    setEntry(&OVRouterEnvironment::showHotKeyFeedback, std::move(entry));
}

void OVRouterEnvironment::setShowRemoteTutorial(decltype(showRemoteTutorial) entry) {
    setEntry(&OVRouterEnvironment::showRemoteTutorial, std::move(entry));
}
