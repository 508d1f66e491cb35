#pragma once

#include "app/devicespanels/OVMultiChannelInstallerViewControllerDelegate.h"
#include "app/devicespanels/OVStereoInstallerViewControllerDelegate.h"
#include "app/mainwindow/OVMainPanels.h"
#include "app/settingspanels/OVShareViewControllerDelegate.h"

#include "platform/ui/Color.h"

#include <cstdint>
#include <memory>
#include <string>

class OVCustomBackgroundView;
class OVShareButton;
class OVShareUIController;
class OVSmallStrokeButton;

namespace ui {
class ActionTarget;
class Button;
class TextField;
} // namespace ui

// The store editions' About page (initial scene of the storyboard "OVAppstoreSettings", made by the router anew at
// every showing): the version, "Feel Your Audio", the credit line, the contact block of the share page (its share pane
// ends 60 points above the bottom of `shareView`), "Download Manual" and the copyright notice. Support and the manual
// are recorded as analytics event 19 ("Help"). Outside pages open only through OVSettingsLinks. Stores no setting.
// Main thread only.
class OVAppstoreSettingsController : public OVPagePanel,
                                     public OVShareViewControllerDelegate,
                                     public OVStereoInstallerViewControllerDelegate,
                                     public OVMultiChannelInstallerViewControllerDelegate {
public:
    static constexpr const char* kStoryboardName = "OVAppstoreSettings";
    static constexpr const char* kSceneIdentifier = "OVAppstoreSettingsController";
    static constexpr int64_t kHelpEvent = 19;
    static constexpr const char* kTagLine = "Feel Your Audio";
    static constexpr const char* kDownloadManualTitle = "Download Manual";
    static constexpr const char* kCreditKey = "Crafted with love by Lumentide";
    static constexpr double kShareBottomInset = -60;
    static constexpr ui::Color kTagLineColor = ui::Color::rgb(195.0 / 256, 202.0 / 256, 212.0 / 256, 1.0);
    static constexpr double kWidth = 800;
    static constexpr double kHeight = 740;

    OVAppstoreSettingsController();
    ~OVAppstoreSettingsController() override;

    // Registers the storyboard with the page and the share pane; replaces the main window's stand-in whichever
    // start-up call runs first.
    static void registerStoryboard();

    // Outlets, made with the view.
    std::shared_ptr<OVCustomBackgroundView> backgroundView;
    std::shared_ptr<ui::TextField> versionString;
    std::shared_ptr<ui::TextField> tagLine;
    std::shared_ptr<ui::TextField> craftedByTextfield;
    std::shared_ptr<OVCustomBackgroundView> shareView;
    std::shared_ptr<ui::TextField> shareTitle;
    std::shared_ptr<OVSmallStrokeButton> uninstallButton;
    std::shared_ptr<OVShareButton> likeButton;
    std::shared_ptr<OVShareButton> followButton;
    std::shared_ptr<OVShareButton> shareButton;
    std::shared_ptr<OVShareButton> supportButton;
    std::shared_ptr<OVShareButton> discordButton;
    std::shared_ptr<OVSmallStrokeButton> downloadManualButton;
    std::shared_ptr<OVSmallStrokeButton> driverSwitchButton;
    std::shared_ptr<ui::TextField> copyrightText;
    std::shared_ptr<ui::TextField> privacy;
    std::shared_ptr<ui::Button> hereButton;

    const std::shared_ptr<OVShareUIController>& shareUIController() const { return shareUIController_; }
    const std::shared_ptr<ui::ViewController>& stereoInstaller() const { return stereoInstaller_; }
    const std::shared_ptr<ui::ViewController>& multiChannelInstaller() const { return multiChannelInstaller_; }

    void loadView() override;
    void viewDidLoad() override;

    // ---- Actions.
    void facebookLikeAction(ui::ActionTarget* sender);
    void twitterFollowAction(ui::ActionTarget* sender);
    void shareAction(ui::ActionTarget* sender);
    void joinDiscord(ui::ActionTarget* sender);
    void hereButtonClicked(ui::ActionTarget* sender);
    void herePressed(ui::ActionTarget* sender);
    void feedbackSupport(ui::ActionTarget* sender);
    void downloadManual(ui::ActionTarget* sender);
    void uninstallOrvo(ui::ActionTarget* sender);
    void driverSwitchAction(ui::ActionTarget* sender);

    // ---- Delegates.
    void shareViewDidClose() override;
    void stereoInstallerDidFinish() override;
    void multiChannelInstallerDidFinish() override;

private:
    void trackHelp(const char* type);

    std::shared_ptr<OVShareUIController> shareUIController_;
    std::shared_ptr<ui::ViewController> stereoInstaller_;
    std::shared_ptr<ui::ViewController> multiChannelInstaller_;
};
