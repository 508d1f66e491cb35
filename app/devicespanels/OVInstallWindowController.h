#pragma once

#include "platform/ui/WindowController.h"

#include <memory>
#include <string>

// The install flow's window: the initial scene of the storyboard "OVInstallScreen", holding the install screen as
// its content (the installation-screen service swaps in the upgrade screen when that is due). `source` says which
// screen opened it, for the reports. Main thread only.
class OVInstallWindowController : public ui::WindowController {
public:
    static constexpr const char* kStoryboardName = "OVInstallScreen";
    static constexpr const char* kSceneIdentifier = "OVInstallWindowController";
    static constexpr const char* kInstallScreenSource = "Device Install Screen";
    static constexpr const char* kUpgradeScreenSource = "Device Upgrade Screen";

    OVInstallWindowController();
    ~OVInstallWindowController() override;

    // Registers "OVInstallScreen": this window with the install screen, the restart and caution screens, the
    // success screen and the upgrade screen. Start-up calls it once.
    static void registerStoryboard();
    // A fresh window controller from the storyboard, its content the install screen; null when not registered.
    static std::shared_ptr<OVInstallWindowController> instantiate();

    const std::string& source() const { return source_; }
    void setSource(std::string source) { source_ = std::move(source); }

    void loadWindow() override;

private:
    std::string source_;
};
