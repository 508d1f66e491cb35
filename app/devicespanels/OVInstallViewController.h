#pragma once

#include "app/devices/OVDeviceInstallationManagerDelegateProtocol.h"
#include "app/devicespanels/OVRestartViewControllerDelegate.h"
#include "app/devicespanels/OVScreenType.h"

#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace ui {
class TextField;
} // namespace ui

class OVDeviceInstallationManager;
class OVInstallViewControllerDelegate;
class OVInstallerView;
class OVProgressController;
class OVRestartViewController;
class OVSmallStrokeButton;
class OVTextLineField;

// The first window a user sees while the virtual device is missing: the product in two lines, the licence
// agreement's link, the consent sentence and "Install". "Install" runs the installation manager (type 1) under a
// progress panel; the variant is the one the user chose ("IsMultiChannelDriver" stored NO installs the stereo one),
// always installed here, never fetched. A success stores the launch flags, makes the helper start at login and
// presents the restart screen once per installation; a failure or a cancellation only takes the panel away, so
// "Install" may be pressed again. The screen never closes its own window: its owner does. Main thread only.
class OVInstallViewController : public ui::ViewController,
                                public OVDeviceInstallationManagerDelegateProtocol,
                                public OVRestartViewControllerDelegate {
public:
    static constexpr const char* kSceneIdentifier = "OVInstallViewController";
    static constexpr const char* kInstallationCompletedKey = "InstallationCompleted";
    static constexpr const char* kInstallationSuccessScreenShownKey = "InstallationSuccessScreenShown";
    static constexpr const char* kIsMultiChannelDriverKey = "IsMultiChannelDriver";
    static constexpr const char* kProgressMessageKey = "Driver Install Progress message";
    // "Install Screen: Install".
    static constexpr int64_t kInstallEvent = 38;
    static constexpr const char* kVendorNameProperty = "Vendor Name";
    static constexpr const char* kAppVersionProperty = "App Version";
    static constexpr int64_t kInstallationType = 1;
    static constexpr const char* kLicenceAgreementPath = "/orvo3d/eula.php";
    static constexpr double kWidth = 640;
    static constexpr double kHeight = 420;

    OVInstallViewController();
    ~OVInstallViewController() override;

    // Adds the screen's scene to the install flow's storyboard.
    static void addScene(ui::Storyboard& storyboard);
    // The licence agreement's page on the product's configured web site (https).
    static std::string licenceAgreementURL();

    // Not owned; the owner outlives the screen.
    OVInstallViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(OVInstallViewControllerDelegate* delegate) { delegate_ = delegate; }

    // Outlets.
    std::shared_ptr<ui::TextField> appDescription;
    std::shared_ptr<OVTextLineField> licenseAgreementLabel;
    std::shared_ptr<ui::TextField> installDescriptionLabel;
    std::shared_ptr<ui::TextField> appDescriptionSeconsLine;
    std::shared_ptr<OVSmallStrokeButton> installButton;
    std::shared_ptr<ui::TextField> restartMessageLabel;
    std::shared_ptr<ui::TextField> installDescritionSecondLine;
    std::shared_ptr<OVInstallerView> installerImage;

    // The running installation, nil until "Install"; the restart or caution screen, nil until shown; the progress
    // panel, nil unless the installer runs.
    const std::shared_ptr<OVDeviceInstallationManager>& deviceInstaller() const { return deviceInstaller_; }
    const std::shared_ptr<OVRestartViewController>& restartController() const { return restartController_; }
    const std::shared_ptr<OVProgressController>& progressController() const { return progressController_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

    // Actions.
    void installButtonTapped(ui::ActionTarget* sender);
    void licenceAgreementTapped(ui::ActionTarget* sender);

    // ---- OVDeviceInstallationManagerDelegateProtocol.
    bool isSuuccededWithError() const override { return isSuuccededWithError_; }
    void setIsSuuccededWithError(bool value) override { isSuuccededWithError_ = value; }
    void deviceInstallationDidSucceeded() override;
    void deviceInstallationDidFailed() override;
    void deviceInstallationDidCancelled() override;

    // ---- OVRestartViewControllerDelegate.
    void restartScreenDidCancel() override;
    void restartScreenDidLoad() override;
    void restartScreenDidContinue() override;

private:
    void setUpTexts();
    void showInstallProgress();
    void removeInstallProgress();
    void presentRestartScreen();
    void presentCautionScreen();
    void present(OVScreenType type);
    void dismissRestartScreen();

    OVInstallViewControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<OVDeviceInstallationManager> deviceInstaller_;
    std::shared_ptr<OVRestartViewController> restartController_;
    std::shared_ptr<OVProgressController> progressController_;
    bool isSuuccededWithError_ = false;
};
