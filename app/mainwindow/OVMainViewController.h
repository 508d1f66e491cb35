#pragma once

#include "app/controls/OVCustomBackgroundDelegate.h"
#include "app/mainwindow/OVMainPanels.h"

#include "platform/foundation/NotificationCenter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class OVColorBorderView;
class OVCustomBackgroundView;
class OVCustomButton;
class OVFillButton;
class OVHoverButtonBackground;
class OVOverlay;
class OVSmallStrokeButton;

namespace fnd {
class Timer;
}

namespace ui {
class Button;
class ImageView;
class LayoutConstraint;
class TextField;
class View;
} // namespace ui

// The main window's content: the containers the router lays the panels into, and what lies over and between them:
// the effects-off look (a cover with its switch-on and "Experience More" buttons, grey pictures over the four
// sections), the controlled-boost and distortion hints, the player-effects warning, the enable-effects hint (up
// while the product is off and its power was never switched, following every power action), the equalizer tutorial
// panel, the soft-rendering introduction's host, the first-run notices, and a key monitor (space plays and pauses
// the player outside text fields, Escape ends the equalizer's edit mode). The router reaches it
// through OVMainContent and calls tearDown before it drops the window. Main thread only; notifications from other
// threads are handled on the main queue.
class OVMainViewController : public OVMainContent, public OVCustomBackgroundDelegate {
public:
    static constexpr const char* kOrvoStateKey = "kOrvoState";
    static constexpr const char* kRadioOrvoStateKey = "kRadioOrvoState";
    static constexpr const char* kSystemwideTutorialShownKey = "XASSystewideTutorialShown";
    static constexpr const char* kPlayerOnboardViewKey = "XASPlayerOnboardView";
    static constexpr const char* kOrvoOffTutorialShownKey = "OnboardingOrvoOffTutorialShown";
    static constexpr const char* kEqEditTutorialStateKey = "eqEditTutorialState";
    static constexpr const char* kDistortionInfoShownKey = "OrvoDistortionInfoShown";
    static constexpr const char* kBrowserStateKey = "BrowserState";
    static constexpr const char* kDeviceInstallationDidSucceededNotification = "kDeviceInstallationDidSucceeded";
    static constexpr const char* kDeviceProfileDidChangeNotification = "DeviceProfileDidChangeNotification";
    static constexpr const char* kShouldUpdatePlayerUINotification = "shouldUpdatePlayerUINotification";
    static constexpr const char* kUnsupportedDriverNotification = "OVUnsupportedDriverNonSwitchableStateNotification";
    static constexpr const char* kDeviceInstallationSuceededNotification = "DeviceInstallationSuceeded";
    static constexpr const char* kEQTutorialDidRemoveNotification = "ovEQTutorialDidRemoveNotification";
    static constexpr uint16_t kSpaceKeyCode = 49;
    static constexpr uint16_t kEscapeKeyCode = 53;
    static constexpr double kBlinkInterval = 5.0;
    static constexpr double kExperienceMoreInterval = 5.0;
    static constexpr double kSystemWideInterval = 10.0;
    static constexpr double kEqualizerHeight = 387.0;
    static constexpr double kContentWidth = 1100.0;
    static constexpr double kContentHeight = 686.0;
    // The player (64) and the 15 points below it.
    static constexpr double kPlayerContainerHeight = 79.0;
    // The tint over a section's grey picture.
    static constexpr double kSectionTintAlpha = 0.85;

    OVMainViewController();
    ~OVMainViewController() override;

    // Registers this class under its name, so that the "Main" storyboard makes it as the window's content.
    static void registerClass();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

    // ---- OVMainContent.
    ui::View* gainLiftContainerView() override;
    ui::View* effectsContainerView() override;
    ui::View* equalizerContainerView() override;
    ui::View* surroundContainerView() override;
    ui::View* playerContainerView() override;
    ui::View* titleBarContainerView() override;
    ui::LayoutConstraint* playerContainerViewHeight() override;
    ui::LayoutConstraint* titlebarContainerHeightConstraint() override;
    void showTitleBarUI() override;
    void showSectionOverlays(bool cover) override;
    void showEffectsOffOverlay() override;
    void hideEffectsOffOverlay() override;
    void showSoftRenderIntroduction(bool withDescription) override;
    void tearDown() override;
    void invalidateSystemwideTutorialTimers() override;

    void customBackgroundViewClicked() override;
    void didDropMediaItems(const std::vector<OVMediaItemRef>& items);

    // Actions.
    void effectsOnButtonClick(ui::ActionTarget* sender);
    void warningButtonClick(ui::ActionTarget* sender);
    void experienceMOreButtonAction(ui::ActionTarget* sender);
    void controlBoostOkClick(ui::ActionTarget* sender);
    void okButtonClick(ui::ActionTarget* sender);
    void experienceMoreButtonClick(ui::ActionTarget* sender);
    void experienceOkButtonClick(ui::ActionTarget* sender);
    void orvoPlayerOkButtonClick(ui::ActionTarget* sender);

    // Hints and looks other parts call.
    void showControlBoostTutorial();
    void showDistortionTutorial();
    void hideControlBoostTutorial();
    void updateWarningButton();
    void refreshEffectsLook();
    void removeEqualizerTutorial();

    // Timers.
    void startBlinkTimer();
    void startExperienceMoreTimer();
    void startSystemWideTimer();
    void blinkTimerFired();
    void experienceMoreTimerFired();
    void systemWideTimerFired();
    // The volume panel stops these when the user enables system-wide processing there.
    void invalidateSystemWideTimer();
    void invalidateBlinkTimer();

    const std::shared_ptr<fnd::Timer>& blinkTimer() const { return blinkTimer_; }
    const std::shared_ptr<fnd::Timer>& expMoreTimer() const { return expMoreTimer_; }
    const std::shared_ptr<fnd::Timer>& systemWideTimer() const { return systemWideTimer_; }
    bool hasKeyMonitor() const { return localMonitor_ != 0; }
    bool hasControlBoostTutorial() const { return hasControlBoostTutorial_; }
    bool isDistortionTutor() const { return isDistortionTutor_; }
    bool hasUnsupportedDriverNotice() const { return hasUnsupportedDriverNotice_; }
    // Times expMoreButton blinked (the blink itself runs on its layer).
    int experienceMoreBlinks() const { return experienceMoreBlinks_; }

    // Outlets.
    std::shared_ptr<OVCustomBackgroundView> customBackgroundView;
    std::shared_ptr<OVOverlay> effectsDisableOverlay;
    std::shared_ptr<OVCustomButton> effectsOnButton;
    std::shared_ptr<ui::Button> warningButton;
    std::shared_ptr<ui::TextField> orvoOffText;
    std::shared_ptr<OVCustomButton> expMoreButton;
    std::shared_ptr<ui::View> surroundContainer;
    std::shared_ptr<OVCustomBackgroundView> playerContainer;
    std::shared_ptr<ui::View> titleBarContainer;
    std::shared_ptr<ui::LayoutConstraint> titlebarContainerHeight;
    std::shared_ptr<ui::LayoutConstraint> eqHeightConstraint;
    std::shared_ptr<OVCustomBackgroundView> equalizerContainer;
    std::shared_ptr<ui::View> gainLiftContainer;
    std::shared_ptr<ui::View> effectsContainer;
    std::shared_ptr<ui::LayoutConstraint> playerContainerHeight;
    std::shared_ptr<OVCustomBackgroundView> controlBoostview;
    std::shared_ptr<ui::LayoutConstraint> controlBoostTopConstraint;
    std::shared_ptr<ui::TextField> controlBoostTextField;
    std::shared_ptr<ui::ImageView> controlBoostTutorialArrow;
    std::shared_ptr<OVSmallStrokeButton> controlBoostOkButton;
    std::shared_ptr<OVCustomBackgroundView> softRenderIntroView;
    // First-run views.
    std::shared_ptr<OVCustomBackgroundView> onboardingView;
    std::shared_ptr<OVColorBorderView> experienceSystemWideView;
    std::shared_ptr<OVColorBorderView> systemPlayerView;
    std::shared_ptr<OVCustomButton> experienceMoreButton;
    std::shared_ptr<ui::TextField> experienceButtonLabel1;
    std::shared_ptr<ui::TextField> experienceButtonLabel2;
    std::shared_ptr<ui::TextField> systemPlayerHeading1;
    std::shared_ptr<ui::TextField> systemPlayerDesc1;
    std::shared_ptr<OVFillButton> okButton1;
    std::shared_ptr<OVFillButton> okButton2;
    std::shared_ptr<ui::ImageView> topArrowImage;
    std::shared_ptr<ui::ImageView> bottomArrowImage;
    // Equalizer tutorial and the rest.
    std::shared_ptr<OVCustomBackgroundView> eqGifView;
    std::shared_ptr<OVCustomBackgroundView> eqGifContainerView;
    std::shared_ptr<OVHoverButtonBackground> okGotItButton;
    std::shared_ptr<ui::TextField> editingEqLabel;
    std::shared_ptr<OVCustomBackgroundView> profileView;
    std::shared_ptr<OVCustomBackgroundView> tutorDisableView;
    std::shared_ptr<ui::ImageView> enableOrvoArrow;
    std::shared_ptr<ui::View> enableOrvoMessageContainer;
    std::shared_ptr<ui::TextField> enableOrvoMessageHeading;
    std::shared_ptr<ui::TextField> enableOrvoMessageDesc;
    // The grey section covers, nullptr while none.
    std::shared_ptr<OVCustomBackgroundView> volumeOverlayView;
    std::shared_ptr<OVCustomBackgroundView> effectsOverlayView;
    std::shared_ptr<OVCustomBackgroundView> equalizerOverlayView;
    std::shared_ptr<OVCustomBackgroundView> surroundOverlayView;
    std::shared_ptr<ui::View> softRenderView;

    // The twelve first-run views, in declaration order.
    std::vector<ui::View*> experienceViews() const;

private:
    void buildContainers(ui::View& root);
    void buildEffectsOffCover(ui::View& root);
    void buildHints(ui::View& root);
    void buildExperienceViews(ui::View& root);
    void setUpEffectsOffTexts();
    void setUpExperienceViews();
    void setUpEqualizerTutorialTexts();
    void showExperienceViews();
    void hideExperienceViews();
    void acknowledgeSystemwideNotice();
    void updateEnableEffectsHint();
    bool offersExperienceMore() const;
    bool isSystemwideAvailable() const;
    std::shared_ptr<OVCustomBackgroundView> makeSectionCover(ui::View& section);
    void installKeyMonitor();
    void removeKeyMonitor();
    void registerObservers();
    void observe(const char* name, std::function<void(const fnd::NotificationCenter::Notification&)> handler);
    void stopObservingInstallation();
    void invalidateTimers();
    std::shared_ptr<fnd::Timer> scheduleTimer(std::shared_ptr<fnd::Timer>& slot, double interval, bool repeats,
                                              void (OVMainViewController::*fired)());

    std::shared_ptr<fnd::Timer> blinkTimer_;
    std::shared_ptr<fnd::Timer> expMoreTimer_;
    std::shared_ptr<fnd::Timer> systemWideTimer_;
    uint64_t localMonitor_ = 0;
    bool isEQTutorialDisplayed_ = false;
    bool isDistortionTutor_ = false;
    bool hasControlBoostTutorial_ = false;
    bool hasUnsupportedDriverNotice_ = false;
    int experienceMoreBlinks_ = 0;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
    std::shared_ptr<fnd::NotificationCenter::Observation> installationObservation_;
};
