#pragma once

#include "app/devices/OVDeviceInstallerProtocol.h"

#include <functional>
#include <memory>

class OVDeviceInstallationManager;

namespace devicespanelstest {

// An installer the test ends by hand: it starts when the installation manager asks, then stays installing until
// finish() gives it its final state and reports it the way the program's installer does (once, through the
// completion). Attach it with attach() right after the screen made its manager: the manager starts its installer
// only on the next turn of the main queue.
class FakeDeviceInstaller : public OVDeviceInstallerProtocol {
public:
    // Replaces the manager's installer with a new fake and returns it.
    static std::shared_ptr<FakeDeviceInstaller> attach(OVDeviceInstallationManager& manager);

    void performInstallation() override;
    bool respondsToPerformInstallationWithCompletion() const override { return true; }
    void performInstallationWithCompletion(std::function<void()> completion) override;
    OVDeviceInstallerState installerState() const override { return state_; }

    bool started() const { return started_; }
    // Sets the final state and calls the manager's completion (when it gave one).
    void finish(OVDeviceInstallerState state);

private:
    OVDeviceInstallerState state_ = OVDeviceInstallerState::idle;
    bool started_ = false;
    std::function<void()> completion_;
};

} // namespace devicespanelstest
