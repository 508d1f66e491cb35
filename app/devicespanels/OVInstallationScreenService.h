#pragma once

#include "app/core/ApplicationService.h"
#include "app/devicespanels/OVInstallDeviceDelegate.h"
#include "app/devicespanels/OVInstallSuccessControllerDelegate.h"
#include "app/devicespanels/OVInstallViewControllerDelegate.h"

#include "platform/ui/WindowDelegate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class OVInstallWindowController;

// The launch chain's place for the virtual device's installation: when the driver is missing it shows the install
// screen, when the installed one is not the preferred one the upgrade screen (mandatory below the oldest version
// the program works with, no troubleshooting link), and otherwise lets the chain go on at once. While a screen is up
// the launch state is eInstallScreen and the pre-launch menu shows. The chain goes on when the window closes: once,
// with the balance monitor asked to centre the output in the launch step, and, after an installation while capture
// is not yet answered, once the capture question has been answered. Main thread only.
class OVInstallationScreenService : public ApplicationService,
                                    public OVInstallViewControllerDelegate,
                                    public OVInstallDeviceDelegate,
                                    public OVInstallSuccessControllerDelegate,
                                    public ui::WindowDelegate,
                                    public std::enable_shared_from_this<OVInstallationScreenService> {
public:
    using Notification = fnd::NotificationCenter::Notification;

    static constexpr const char* kServiceName = "OVInstallationScreenService";
    static constexpr double kFadeOutDuration = 0.5;

    // Which screen a launch needs.
    enum class Screen { None, Install, Upgrade, MandatoryUpgrade };

    // What the service reads of the device layer; each empty entry reads the shared device manager.
    struct Sources {
        std::function<bool()> hasDriver;
        std::function<bool()> isInstalledDriverPreferred;
        // The installed driver's version; none when it cannot be read.
        std::function<std::optional<std::string>()> installedDriverVersion;
        // Asks whether the program may capture (the capture question while none is stored); the block gets the
        // answer on the main queue.
        std::function<void(std::function<void(bool granted)>)> requestCaptureAccess;
    };

    explicit OVInstallationScreenService(Sources sources = {});
    ~OVInstallationScreenService() override;
    OVInstallationScreenService(const OVInstallationScreenService&) = delete;
    OVInstallationScreenService& operator=(const OVInstallationScreenService&) = delete;

    // For AppDelegate::setServiceFactory(kServiceName, …).
    static std::shared_ptr<ApplicationService> make();

    std::string_view serviceName() const override { return kServiceName; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;

    // The screen this launch needs, from the installed driver.
    Screen screenNeeded() const;
    // The oldest driver version the program works with; an older one must be replaced.
    static constexpr const char* kMinimumCompatibleDriverVersion = "1.2.0";

    // The window shown now, null when none is.
    const std::shared_ptr<OVInstallWindowController>& installWindowController() const {
        return installWindowController_;
    }

    // ---- The screens' owner.
    void orderOutInstallWindow() override;
    void fadeOutInstallWindow() override;
    void closeInstallWindow() override;

    // The install window's close button: the launch goes on without an installation.
    void windowWillClose(const Notification& notification) override;

private:
    void showInstallScreen();
    void showUpgradeScreen(bool shouldShowBlogLink, bool isUpgradeMandatory);
    void showWindow(const std::shared_ptr<OVInstallWindowController>& controller);
    void finish(bool askForCapture);
    void releaseWindow();

    Sources sources_;
    std::shared_ptr<OVInstallWindowController> installWindowController_;
    Completion completion_;
    // Weak: the window may go first, and the delegate is taken back only from a window still there.
    std::weak_ptr<ui::Window> delegatedWindow_;
    // Whether an installation succeeded while the window was up: the capture question follows it.
    bool installed_ = false;
    std::shared_ptr<fnd::NotificationCenter::Observation> installObservation_;
    // Lets a fade that outlives the service do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
