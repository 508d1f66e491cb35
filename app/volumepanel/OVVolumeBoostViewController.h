#pragma once

#include "app/controls/OVPopOverWindowControllerDelegate.h"
#include "app/devices/OVDeviceAccessState.h"
#include "app/devices/OVDeviceInstallationManager.h"
#include "app/devices/OVDeviceInstallationManagerDelegateProtocol.h"
#include "app/mainwindow/OVMainPanels.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Rect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class OVAdaptiveGradientSlider;
class OVCustomBackgroundView;
class OVCustomButton;
class OVPopOverWindowController;
class OVVerticalOnePixelLine;
class OVHorizontalOnePixelLine;
class OVVolumeBoostVM;

namespace ui {
class AttributedString;
class Button;
class LayoutConstraint;
class TextField;
class View;
} // namespace ui

// The main window's volume column (storyboard "OVGainLift"): the power button that switches the effects off, the
// boost slider with its percentage, the output row with the headphone-profile and per-application buttons, the
// notice shown while FaceTime, AirPlay or an unsupported output pauses system-wide processing, and the button that
// starts system-wide processing with the flow behind it (capture question, permission window, component prompt,
// installation). The router makes it once with the main window and keeps it for the run.
//
// The layout is a function of the access state, "ShouldUseTapPlaythrough", the output state, whether the director
// can play system-wide and "ApplicationWideVolumeState"; every notice recomputes the part it concerns. The one lever
// is `headphoneTrailing`, the space between the headphone box and the per-application box, which moves the headphone
// box over the place of hidden controls or makes room for the notice and the system-wide button.
//
// Definitions are split by job: OVVolumeBoostViewController.cpp (life cycle, boost, pop-overs, notices),
// OVVolumeBoostViewControllerScene.cpp (the views), OVVolumeBoostViewControllerSystemWide.cpp (the enable flow).
// Main thread only; the delayed guard releases hold the controller weakly.
class OVVolumeBoostViewController : public OVVolumeBoostPanel,
                                    public OVPopOverWindowControllerDelegate,
                                    public OVDeviceInstallationManagerDelegateProtocol {
public:
    static constexpr const char* kStoryboardName = "OVGainLift";
    static constexpr const char* kSceneIdentifier = "OVVolumeBoostViewController";

    // The panel's first size (the main window's column); the power button's centre stays 60 points below its top and
    // in the middle of its width, where the window's power button has always been.
    static constexpr ui::Rect kPanelFrame{0, 0, 300, 557};
    static constexpr double kPowerButtonSize = 50;
    static constexpr double kPowerButtonCentreFromTop = 60;

    static constexpr double kNormalHeadphoneTrailingValue = 10;
    static constexpr double kSystemwidePermissionTrailingValue = 60;
    static constexpr double kSystemWideHeadphoneTrailingValue = 37;
    static constexpr double kTapHeadphoneTrailing = -37;
    static constexpr double kTapApproachHeadphoneTrailing = -60;
    // The pop-over hangs this far below the top of the window, measured from the per-application box's height.
    static constexpr double kPopoverTopInset = 78;
    static constexpr double kActionGuardDelay = 0.2;
    static constexpr double kHeadphoneRepositionDelay = 0.1;
    static constexpr double kNoticeOffset = 8;

    static constexpr const char* kShouldUseTapPlaythrough = "ShouldUseTapPlaythrough";
    static constexpr const char* kApplicationWideVolumeState = "ApplicationWideVolumeState";
    static constexpr const char* kSystemwideTutorialShownKey = "XASSystewideTutorialShown";
    static constexpr const char* kInstallationCompleted = "InstallationCompleted";
    static constexpr const char* kRadioOrvoState = "kRadioOrvoState";

    static constexpr const char* kSliderMouseUpNotification = "SliderMouseUpNotification";
    static constexpr const char* kOutputDeviceSwitchNotification = "ovOutputDeviceSwitchNotification";
    static constexpr const char* kFaceTimeIsStartedNotification = "kFaceTimeIsStartedNotification";
    static constexpr const char* kFaceTimeEndedNotification = "kFaceTimeEndedNotification";
    static constexpr const char* kOrvoDeviceUninstalledNotification = "OrvoDeviceUninstalledNotification";
    static constexpr const char* kOrvoDeviceStateChangeNotification = "OrvoDeviceStateChangeNotification";
    static constexpr const char* kAppWideVolumeStateChangeNotification = "AppWideVolumeStateChangeNotification";
    static constexpr const char* kEffectInterruptedNotification = "OVAudioEngineEffectInterruptedNotification";
    static constexpr const char* kEffectInterruptionClearedNotification =
        "OVAudioEngineEffectInterruptionClearedNotification";
    static constexpr const char* kPlaythroughApproachDidChangeNotification =
        "OVPlaythroughApproachDidChangeNotification";
    static constexpr const char* kStatusWindowDidOpenNotification = "StatusWindowDidOpenNotification";
    static constexpr const char* kAudioProfileChangeNotification = "OVAudioProfileChangeNotification";
    static constexpr const char* kAppsVolumeControlTutorialShowNotification =
        "appsVolumeControllerTutorialShowNNotification";

    static constexpr const char* kOrvoOnOffToolTip = "OrvoOnOffToolTip";
    static constexpr const char* kBoostSliderToolTip = "BoostSliderToolTip";
    static constexpr const char* kHeadphoneProxyButtonToolTip = "HeadphoneProxyButtonToolTip";
    static constexpr const char* kAppVolumeControlButtonToolTipItem = "AppVolumeControlButtonToolTipItem";

    OVVolumeBoostViewController();
    ~OVVolumeBoostViewController() override;

    // Registers the storyboard "OVGainLift" with this controller as its initial scene, in the place of the main
    // window's stand-in.
    static void registerStoryboard();

    // The boost level as the label shows it: trunc((level - 1) / (maximum - 1) × 100); 0 when the maximum leaves no
    // range (a maximum of 1 or below).
    static int64_t boostPercentage(double level, double maximum);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

    // ---- OVVolumeBoostPanel.
    ui::View* orvoButton() override;
    ui::View* orvoOnLabel() override;
    ui::Button* enableSysWideButton() override;
    bool hasPopOverWindowController() const override { return popOverWindowController_ != nullptr; }
    void hidePopover() override;
    ui::View* headphoneProxyButton() override;
    bool isFaceTimeButtonHidden() const override;
    void enableSystemwidePlayback() override;
    void enableSystemwidePlaybackWithCompletion(std::function<void(bool accepted)> completion) override;
    void endSystemwideTutorial() override;

    // ---- Actions.
    void orvoButtonAction(ui::ActionTarget* sender);
    void volumeGradientSliderAction(ui::ActionTarget* sender);
    void volumeSliderAction(ui::ActionTarget* sender);
    void appVolumeControlAction(ui::ActionTarget* sender);
    void headphoneButtonClick(ui::ActionTarget* sender);
    void didTapOnFacetimeButton(ui::ActionTarget* sender);
    void enableSystemWide(ui::ActionTarget* sender);

    // ---- Notices and refreshes, each also callable directly.
    void ov_updateSystemWideUI();
    void ov_deviceStateChanged() { ov_updateSystemWideUI(); }
    void ov_appUninstall() { ov_updateSystemWideUI(); }
    void ov_didChangePlaythroughApproach();
    void ov_deviceSwitched();
    void ov_updateUI();
    void updateAppVolumeUI();
    void ov_sliderValueChangeCompleted();
    void ov_statusWindowDidOpen();
    void ov_appsVolumeControlTutorialDidShow() { registerAppVolumeToolTip(); }

    // ---- The boost.
    void updateBoostSliderState();
    void refreshBoostLevel();
    void configureBoostSliderRange();
    void updateBoostPercentage();

    // ---- The output-state notice.
    void updateOutputStateNotice();
    static ui::AttributedString noticeTitle(std::string_view key);
    static ui::AttributedString multiLineNoticeTitle(std::string_view key);

    // ---- The per-application pop-over and its guard.
    void createAppVolumePopover();
    void showAppVolumePopover();
    // Where the pop-over hangs: the per-application box in screen coordinates, its y moved to y + H - 78 - h (H the
    // window's height, h the box's).
    ui::Rect appVolumePopoverAnchor() const;
    void releaseHeadphoneActionGuard();
    void releaseVolumeControlActionGuard();
    void scheduleHeadphonePopoverReposition();
    bool shouldDisableVolumeControlAction() const { return shouldDisableVolumeControlAction_; }
    const std::shared_ptr<OVPopOverWindowController>& popOverWindowController() const {
        return popOverWindowController_;
    }

    // OVPopOverWindowControllerDelegate.
    void popOverDidClose() override;
    void willResignPopOverWindow() override;
    void didResignPopOverWindow() override;

    // ---- The system-wide enable flow.
    void configureSystemWideButton();
    void requestSystemwidePlayback();
    void installAudioDriver();
    // The stereo component is installed here like the other (the installer reads the stored variant), so the
    // maker's page is never needed; kept for callers that ask for it, it opens only the configured article.
    void openStereoDriverInstallerPage();
    // OVDeviceInstallationManagerDelegateProtocol.
    void deviceInstallationDidSucceeded() override;
    // The attempt running now, none before the first or after the flow let it go.
    const std::shared_ptr<OVDeviceInstallationManager>& installationManager() const { return installationManager_; }

    // ---- The tool tips.
    void registerToolTips();
    void registerAppVolumeToolTip();

    // ---- Outlets.
    std::shared_ptr<ui::TextField> orvoOnLabelField;
    std::shared_ptr<OVCustomButton> orvoPowerButton;
    std::shared_ptr<ui::TextField> volumeBoostLabel;
    std::shared_ptr<OVAdaptiveGradientSlider> volumeGradientSlider;
    std::shared_ptr<ui::TextField> volumeBoostPercentage;
    std::shared_ptr<OVVerticalOnePixelLine> vertical1PixelLine;
    std::shared_ptr<OVVerticalOnePixelLine> onePixelVerticalLine;
    std::shared_ptr<OVHorizontalOnePixelLine> topHorizontalSeparator;
    std::shared_ptr<OVHorizontalOnePixelLine> bottomHorizontalSeparator;
    std::shared_ptr<OVCustomBackgroundView> backgroundView;
    std::shared_ptr<ui::TextField> outputLabel;
    std::shared_ptr<OVCustomBackgroundView> headphoneView;
    std::shared_ptr<ui::Button> headphoneButton;
    std::shared_ptr<ui::Button> headphoneProxy;
    std::shared_ptr<ui::LayoutConstraint> headphoneTrailing;
    std::shared_ptr<OVCustomBackgroundView> appVolumeControlView;
    std::shared_ptr<ui::TextField> appVolumeControlLabel;
    std::shared_ptr<ui::Button> appVolumeControl;
    std::shared_ptr<ui::Button> appVolumeControlButton;
    std::shared_ptr<OVCustomButton> facetimeButton;
    std::shared_ptr<OVCustomButton> sysWideButton;

    const std::shared_ptr<OVVolumeBoostVM>& volumeBoostVM() const { return volumeBoostVM_; }
    // The image name appVolumeControl shows ("other-app-icon_ON" or "other-app-icon_OFF").
    const std::string& appVolumeControlImageName() const { return appVolumeControlImageName_; }
    // The image name the notice or the system-wide button shows; empty while none.
    const std::string& facetimeButtonImageName() const { return facetimeButtonImageName_; }
    const std::string& sysWideButtonImageName() const { return sysWideButtonImageName_; }

private:
    void buildScene(ui::View& root);
    void configureAppearance();
    void registerObservers();
    void observe(const char* name, void (OVVolumeBoostViewController::*handler)());
    void setPerApplicationControlsHidden(bool hidden);
    double standardHeadphoneSpacing(OVDeviceAccessState state, bool tap) const;
    void showNotice(const ui::AttributedString& title, const std::string& image, bool multiLine);
    void runAccessStateSwitch(bool offerLogin, std::function<void(bool accepted)> completion);
    std::shared_ptr<OVVolumeBoostViewController> self();
    std::weak_ptr<OVVolumeBoostViewController> weakSelf();

    std::shared_ptr<OVVolumeBoostVM> volumeBoostVM_;
    std::shared_ptr<OVPopOverWindowController> popOverWindowController_;
    std::shared_ptr<OVDeviceInstallationManager> installationManager_;
    bool shouldDisableVolumeControlAction_ = false;
    std::string appVolumeControlImageName_;
    std::string facetimeButtonImageName_;
    std::string sysWideButtonImageName_;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
};
