#pragma once

#include "app/devices/OVDeviceInstallationManagerDelegateProtocol.h"
#include "app/devicespanels/OVInstallDeviceDelegate.h"
#include "app/devicespanels/OVRestartViewControllerDelegate.h"

#include "platform/ui/ViewController.h"

#include <memory>

class OVDeviceInstallationManager;
class OVRestartViewController;
class OVSmallStrokeButton;
class OVSmoothColorBorderView;

namespace ui {
class ActionTarget;
class LayoutConstraint;
class Storyboard;
class TextField;
class TextView;
} // namespace ui

// The upgrade screen: the content of the install window when the installed virtual device is not the one this
// program needs (scene "AudioComponentUpgradeScreen" of the storyboard "OVInstallScreen"). The owner sets
// `shouldShowBlogLink` and `isUpgradeMandatory` before the view loads. "Install" installs the variant the user
// defaults choose through the installation manager, without a progress panel; while it runs both buttons are off, so
// that one attempt runs at a time and the window cannot close under it. The first success of an attempt (state 4 or
// 5) stores the launch flags and presents the restart screen once; a later report of the same attempt, a failure and
// a cancellation leave the screen as it was, ready for another "Install". "Install Later" (hidden when the upgrade
// is mandatory) closes the install window. The troubleshooting link opens only the configured https article.
// Main thread only.
class OVAudioComponentUpgradeVC : public ui::ViewController,
                                  public OVDeviceInstallationManagerDelegateProtocol,
                                  public OVRestartViewControllerDelegate {
public:
    static constexpr const char* kSceneIdentifier = "AudioComponentUpgradeScreen";
    static constexpr double kWidth = 600;
    static constexpr double kHeight = 420;
    // "Install Screen: Install".
    static constexpr int64_t kInstallEvent = 38;

    // Adds this screen's scene to a storyboard's definition (the install flow's "OVInstallScreen").
    static void addToStoryboard(ui::Storyboard& storyboard);

    OVAudioComponentUpgradeVC();
    ~OVAudioComponentUpgradeVC() override;

    std::shared_ptr<OVInstallDeviceDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVInstallDeviceDelegate> delegate) { delegate_ = std::move(delegate); }
    bool shouldShowBlogLink() const { return shouldShowBlogLink_; }
    void setShouldShowBlogLink(bool show) { shouldShowBlogLink_ = show; }
    bool isUpgradeMandatory() const { return isUpgradeMandatory_; }
    void setIsUpgradeMandatory(bool mandatory) { isUpgradeMandatory_ = mandatory; }
    const std::shared_ptr<OVDeviceInstallationManager>& deviceInstaller() const { return deviceInstaller_; }
    const std::shared_ptr<OVRestartViewController>& restartController() const { return restartController_; }

    // ---- Life cycle.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

    // ---- Actions.
    void installButtonTapped(ui::ActionTarget* sender);
    void installLaterButtonTapped(ui::ActionTarget* sender);

    // ---- The installation manager's reports.
    bool isSuuccededWithError() const override { return isSuuccededWithError_; }
    void setIsSuuccededWithError(bool value) override { isSuuccededWithError_ = value; }
    void deviceInstallationDidSucceeded() override;
    void deviceInstallationDidFailed() override;
    void deviceInstallationDidCancelled() override;

    // ---- The restart screen's.
    void restartScreenDidCancel() override;
    void restartScreenDidLoad() override;
    void restartScreenDidContinue() override;

    // ---- Outlets.
    std::weak_ptr<ui::TextField> titleMessage;
    std::shared_ptr<ui::TextView> descriptionTextView;
    std::weak_ptr<ui::TextField> restartMessageLabel;
    std::weak_ptr<OVSmallStrokeButton> installButton;
    std::weak_ptr<OVSmallStrokeButton> installLaterButton;
    // Held for the layout.
    std::weak_ptr<ui::LayoutConstraint> installButtonBottomConstraint;
    std::shared_ptr<ui::TextView> helpTextView;
    std::weak_ptr<OVSmoothColorBorderView> helpBackgroundView;

private:
    class LinkDelegate;

    void setupTitleAndMessage();
    void setupHelpText();
    void setupButtons();
    void setButtonsEnabled(bool enabled);
    // Forgets the attempt's manager; false when it was already forgotten (a late or second report).
    bool endAttempt();
    void presentRestartScreen();
    void presentCautionScreen();
    void dismissShownScreen();

    std::shared_ptr<OVDeviceInstallationManager> deviceInstaller_;
    std::weak_ptr<OVInstallDeviceDelegate> delegate_;
    std::shared_ptr<OVRestartViewController> restartController_;
    bool shouldShowBlogLink_ = false;
    bool isSuuccededWithError_ = false;
    bool isUpgradeMandatory_ = false;
    std::unique_ptr<LinkDelegate> linkDelegate_;
};
