#pragma once

#include "app/devices/OVDeviceInstallationManagerDelegateProtocol.h"
#include "app/devices/OVDeviceInstallerProtocol.h"
#include "platform/audio/hal/Types.h"

#include <cstdint>
#include <memory>

class LTMonitorEvent;

namespace fnd {
class Timer;
}

// How an installation was started: from inside the program (a 300-second time-out) or outside it (none).
enum class OVDeviceInstallationType : uint64_t {
    inApp = 1,
    outsideApp = 2,
};

// Drives one installation attempt of the virtual device for the install and upgrade screens: it starts the
// installer, waits for the device to appear, enforces the time-out, and gives its delegate exactly one final
// report (success, failure or cancellation), whichever comes first; a later answer of the same attempt is dropped.
// A success is also posted as "kDeviceInstallationDidSucceeded" with the manager as object. The screens make a new
// manager for every attempt. Main thread only; the manager may be released at any time, which ends the attempt
// without a report.
class OVDeviceInstallationManager {
public:
    static constexpr const char* kDeviceInstallationDidSucceeded = "kDeviceInstallationDidSucceeded";
    static constexpr double kThresholdInterval = 300.0;

    explicit OVDeviceInstallationManager(OVDeviceInstallationType type);
    ~OVDeviceInstallationManager();
    OVDeviceInstallationManager(const OVDeviceInstallationManager&) = delete;
    OVDeviceInstallationManager& operator=(const OVDeviceInstallationManager&) = delete;

    // A new internal installer (with the process-wide links of OVInternalDeviceInstaller).
    void resetInstaller();
    // Another installer (tests; the never-made external one).
    void setDeviceInstaller(std::shared_ptr<OVDeviceInstallerProtocol> installer) {
        deviceInstaller_ = std::move(installer);
    }
    const std::shared_ptr<OVDeviceInstallerProtocol>& deviceInstaller() const { return deviceInstaller_; }

    void setDelegate(std::weak_ptr<OVDeviceInstallationManagerDelegateProtocol> delegate) {
        delegate_ = std::move(delegate);
    }
    std::weak_ptr<OVDeviceInstallationManagerDelegateProtocol> delegate() const { return delegate_; }
    OVDeviceInstallationType installationType() const { return installationType_; }

    // Starts the attempt; the installer starts on the next turn of the main queue, after the caller has returned.
    // Call once per manager.
    void performInstallation();
    // The installer's state; once the virtual device appeared while the installer had not answered yet, the
    // attempt has succeeded (4), since the device it waits for is there.
    OVDeviceInstallerState installerState() const;
    // A final report was given.
    bool responseSent() const { return responseSent_; }

private:
    void ov_installDevice();
    void ov_evaluateInstallerState();
    void ov_listenForAudioDeviceAddition();
    void ov_deviceAdded(hal::ObjectID device);
    void ov_stopInstallation();
    void ov_thresholdTimerTick();
    void deviceInstallationCompletedWithError(bool succeededWithError);
    void invalidateThresholdTimer();
    void removeDeviceMonitorEvent();
    void reportSuccess();

    bool responseSent_ = false;
    bool deviceAppeared_ = false;
    std::weak_ptr<OVDeviceInstallationManagerDelegateProtocol> delegate_;
    OVDeviceInstallationType installationType_;
    std::shared_ptr<OVDeviceInstallerProtocol> deviceInstaller_;
    std::shared_ptr<fnd::Timer> thresholdTimer_;
    std::shared_ptr<LTMonitorEvent> deviceMonitorEvent_;
    // Blocks scheduled for later hold this weakly, so that none runs after the manager is gone.
    std::shared_ptr<OVDeviceInstallationManager*> self_ = std::make_shared<OVDeviceInstallationManager*>(this);
};
