#pragma once

#include "app/devicespanels/OVMultiChannelInstallerViewControllerDelegate.h"
#include "app/devicespanels/OVStereoInstallerViewControllerDelegate.h"
#include "app/settingspanels/OVShareViewControllerDelegate.h"

#include "platform/ui/Color.h"
#include "platform/ui/ViewController.h"

#include <memory>

class OVCustomBackgroundView;
class OVHorizontalOnePixelLine;
class OVShareButton;
class OVShareUIController;
class OVSmallStrokeButton;

namespace ui {
class ActionTarget;
class Button;
class TextField;
} // namespace ui

// The share, support and privacy page (scene "OVShareSettingController" of the storyboard "OVOrvoSettings", under the
// About page): "Stay in touch with Us!" over the social links (Facebook, Twitter, the community invite), the share
// pane, the support request, the privacy page and privacy mail, and the copyright notice with the year at loading.
// Outside pages open only through OVSettingsLinks. An uninstall button and a component switch button are kept hidden.
// Stores no setting. Main thread only.
class OVShareSettingController : public ui::ViewController,
                                 public OVShareViewControllerDelegate,
                                 public OVStereoInstallerViewControllerDelegate,
                                 public OVMultiChannelInstallerViewControllerDelegate {
public:
    static constexpr const char* kSceneIdentifier = "OVShareSettingController";
    static constexpr ui::Color kSeparatorColor = ui::Color::rgb(76.0 / 256, 84.0 / 256, 94.0 / 256, 1.0);
    static constexpr double kWidth = 800;
    static constexpr double kHeight = 420;

    OVShareSettingController();
    ~OVShareSettingController() override;

    // Outlets, made with the view.
    std::shared_ptr<ui::TextField> stayInTouch;
    std::shared_ptr<OVSmallStrokeButton> uninstallButton;
    std::shared_ptr<OVSmallStrokeButton> feedBackButton;
    std::shared_ptr<OVSmallStrokeButton> driverSwitchButton;
    std::shared_ptr<OVShareButton> likeButton;
    std::shared_ptr<OVShareButton> shareButton;
    std::shared_ptr<OVShareButton> twitterButton;
    std::shared_ptr<OVShareButton> privacyButton;
    std::shared_ptr<ui::TextField> privacyPolicy;
    std::shared_ptr<ui::Button> hereButton;
    std::shared_ptr<OVShareButton> feedback;
    std::shared_ptr<OVShareButton> discordButton;
    std::shared_ptr<ui::TextField> copyrightText;
    std::shared_ptr<OVHorizontalOnePixelLine> horizontalSeparator;
    std::shared_ptr<OVCustomBackgroundView> backgroundView;

    // The share pane while it shows.
    const std::shared_ptr<OVShareUIController>& shareUIController() const { return shareUIController_; }
    const std::shared_ptr<ui::ViewController>& stereoInstaller() const { return stereoInstaller_; }
    const std::shared_ptr<ui::ViewController>& multiChannelInstaller() const { return multiChannelInstaller_; }

    void loadView() override;
    void viewDidLoad() override;

    // ---- Actions.
    void facebookLikeAction(ui::ActionTarget* sender);
    void twitterFollowAction(ui::ActionTarget* sender);
    void shareAction(ui::ActionTarget* sender);
    void feedbackAction(ui::ActionTarget* sender);
    void joinDiscord(ui::ActionTarget* sender);
    void hereButtonClick(ui::ActionTarget* sender);
    void gdprButton(ui::ActionTarget* sender);
    void uninstallOrvoAction(ui::ActionTarget* sender);
    void driverSwitchAction(ui::ActionTarget* sender);

    // ---- Delegates.
    void shareViewDidClose() override;
    void stereoInstallerDidFinish() override;
    void multiChannelInstallerDidFinish() override;

private:
    std::shared_ptr<OVShareUIController> shareUIController_;
    std::shared_ptr<ui::ViewController> stereoInstaller_;
    std::shared_ptr<ui::ViewController> multiChannelInstaller_;
};
