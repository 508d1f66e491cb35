/*
 * Stands in for a device installer in tests: starting only records the state and keeps the
 * completion, and finish() later sets the end state and runs it.
 */
#include "app/devicespanels/testsupport/FakeDeviceInstaller.h"

#include "app/devices/OVDeviceInstallationManager.h"

#include <utility>

namespace devicespanelstest {

std::shared_ptr<FakeDeviceInstaller> FakeDeviceInstaller::attach(OVDeviceInstallationManager& manager) {
    auto installer = std::make_shared<FakeDeviceInstaller>();
    manager.setDeviceInstaller(installer);
    return installer;
}

void FakeDeviceInstaller::performInstallation() {
    started_ = true;
    state_ = OVDeviceInstallerState::installing;
}

void FakeDeviceInstaller::performInstallationWithCompletion(std::function<void()> completion) {
    performInstallation();
    completion_ = std::move(completion);
}

void FakeDeviceInstaller::finish(OVDeviceInstallerState state) {
    state_ = state;
    // Emptied before the call, so a second finish() changes the state but reports nothing.
    if (auto completion = std::exchange(completion_, nullptr)) {
        completion();
    }
}

} // namespace devicespanelstest
