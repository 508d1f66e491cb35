#pragma once

#include "app/devices/OVDeviceInstallerProtocol.h"
#include "platform/foundation/Expected.h"

#include <cstdint>
#include <functional>
#include <string>

// The second installer of the protocol: it only opens the web page of a separate device installer. Nothing in the
// program makes one (the manager always uses the internal installer); it stays so that the protocol's other side is
// known. Its state never leaves 1, so a manager holding it ends through the device appearing or the time-out.
class OVExternalDeviceInstaller : public OVDeviceInstallerProtocol {
public:
    struct Links {
        // The device installer's page; only an https address is opened.
        std::string deviceInstallerPage;
        // Opens an address in the default browser. Empty: sys::UrlOpener.
        std::function<fnd::Status(const std::string& url)> openURL;
        // The notice that the page could not be opened (OVAlerts), with the address's path. Empty: logged.
        std::function<void(const std::string& path)> showUnableToOpenURL;
    };

    explicit OVExternalDeviceInstaller(Links links);

    void performInstallation() override;
    OVDeviceInstallerState installerState() const override { return installerState_; }
    void setInstallerState(OVDeviceInstallerState state) { installerState_ = state; }

    // The page with the user's language and this program's version as its query.
    std::string ov_deviceURL() const;
    int64_t ov_devicePathIdentifier() const { return 0; }

private:
    Links links_;
    OVDeviceInstallerState installerState_ = OVDeviceInstallerState::idle;
};
