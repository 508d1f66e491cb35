#pragma once

#include "app/devices/OVDeviceInstallerProtocol.h"
#include "platform/foundation/Expected.h"
#include "platform/system/PrivilegedHelper.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class OrvoDeviceManager;

namespace fnd {
class Timer;
}

// The installer the installation manager uses: it has the maker's other programs that use the device quit (after
// asking), has the privileged helper put the package's driver bundle in place in the variant the user chose, loads
// it into the running audio host, and puts the user's default output back. The helper runs on a global queue, since
// it waits for the user's authorisation; everything else runs on the main thread.
class OVInternalDeviceInstaller : public OVDeviceInstallerProtocol {
public:
    static constexpr double kOwnerQuitDelay = 8.0;
    static constexpr double kRestoreInterval = 1.0;
    static constexpr int kRestoreMaximumTicks = 15;
    static constexpr double kRestoreCompletionDelay = 4.0;

    // What the installer reaches outside this folder; app/main.cpp fills them at start-up.
    struct Links {
        // The privileged helper. Empty: every installation fails, as does a helper that cannot run.
        std::shared_ptr<sys::PrivilegedHelper> helper;
        // Loads the installed bundle into the running audio host (hal::AudioSession::reloadDriver), which raises
        // the device-added event. Empty: logged; the device comes with the next start of the host.
        std::function<fnd::Status()> reloadDriver;
        // The question before the owner programs are asked to quit (OVAlerts): true for "Confirm". Empty: declined.
        std::function<bool(const std::string& combinedName)> confirmInstallation;
        // The notice that owner programs still run after the delay (OVAlerts). Empty: logged.
        std::function<void(const std::string& combinedName)> showQuitOwnerAppsAlert;
        // The device manager of the driver checks and the device list. Empty: the shared one.
        std::shared_ptr<OrvoDeviceManager> deviceManager;
    };

    // The links of installers made from now on.
    static void setLinks(Links links);
    static Links links();

    // With the process-wide links.
    OVInternalDeviceInstaller();
    explicit OVInternalDeviceInstaller(Links links);
    ~OVInternalDeviceInstaller() override;
    OVInternalDeviceInstaller(const OVInternalDeviceInstaller&) = delete;
    OVInternalDeviceInstaller& operator=(const OVInternalDeviceInstaller&) = delete;

    // Runs the installation without restoring the output afterwards; the state is final some time later.
    void performInstallation() override;
    bool respondsToPerformInstallationWithCompletion() const override { return true; }
    // Runs the installation and restores the previous default output; the completion comes once, on the main
    // queue: at once for a cancellation or failure, else 4 seconds after the helper's answer.
    void performInstallationWithCompletion(std::function<void()> completion) override;
    OVDeviceInstallerState installerState() const override { return installerState_; }
    void setInstallerState(OVDeviceInstallerState state) { installerState_ = state; }
    // The helper was asked and its answer has not come back yet.
    bool isAwaitingHelper() const { return isAwaitingHelper_; }

    // The owner programs' step: the block gets true when none runs (any longer) and false when the user declined or
    // one still runs after the delay.
    void handlePreInstallActionWithCompletion(std::function<void(bool proceed)> completion);
    // Asks the user to let the running owner programs be quit; false when none has a name or the user declined.
    bool confirmInStall();
    // Makes the device of `uid` the default output again: a lookup every second until it is found, at most 15;
    // the completion comes after 4 seconds in any case. Nothing is restored after a cancellation or failure.
    void handleResetSyystemOutputDevice(const std::optional<std::string>& uid, OVDeviceInstallerState state,
                                        std::function<void()> completion);

    // The helper's variant the user's choices ask for: stereo when "IsMultiChannelDriver" is stored false or
    // "hasOptedToDownloadStereoDriver" true, else multichannel.
    static std::string preferredVariant();
    // The state a helper outcome ends in.
    OVDeviceInstallerState stateForOutcome(const sys::PrivilegedHelper::Outcome& outcome) const;

private:
    void install(bool restoresOutput, std::function<void()> completion);
    void runHelper(bool restoresOutput, std::function<void()> completion);
    void finishInstallation(const sys::PrivilegedHelper::Outcome& outcome, const std::optional<std::string>& uid,
                            bool restoresOutput, std::function<void()> completion);
    OrvoDeviceManager& deviceManager() const;

    Links links_;
    OVDeviceInstallerState installerState_ = OVDeviceInstallerState::idle;
    bool isAwaitingHelper_ = false;
    std::shared_ptr<fnd::Timer> restoreTimer_;
    // Blocks scheduled for later hold this weakly, so that none runs after the installer is gone.
    std::shared_ptr<OVInternalDeviceInstaller*> self_ = std::make_shared<OVInternalDeviceInstaller*>(this);
};
