#pragma once

#include "app/devicespanels/OVScreenType.h"

#include "platform/ui/ViewController.h"
#include "platform/ui/WindowDelegate.h"

#include <memory>

namespace ui {
class ImageView;
class LayoutConstraint;
class TextField;
} // namespace ui

class OVHorizontalOnePixelLine;
class OVHoverTitleButton;
class OVRestartViewControllerDelegate;
class OVSmallStrokeButton;

// The screen that ends a successful installation or upgrade, presented as a modal window by the install or upgrade
// screen. Its restart form announces the installation; on platform version 13 and later it offers "Continue" with a
// note to restart should audio misbehave, before that only "Restart". Declining the restart ("Cancel") makes the
// presenter show the caution form, which warns that some applications may need restarting. The flow ends with a
// system restart, with "Continue" (the presenter closes the install window) or with closing the window (the
// program quits after asking). The screen is its window's delegate. Main thread only.
class OVRestartViewController : public ui::ViewController, public ui::WindowDelegate {
public:
    static constexpr const char* kStoryboardName = "OVInstallScreen";
    static constexpr const char* kRestartSceneIdentifier = "RestartViewController";
    static constexpr const char* kErrorSceneIdentifier = "ErrorViewController";
    static constexpr const char* kRestartSkippedNotification = "ovRestartSkippedAfterDeviceInstallation";
    static constexpr const char* kInstallationSuccessScreenShownKey = "InstallationSuccessScreenShown";
    // The first platform version whose restart form offers "Continue".
    static constexpr int64_t kContinueMajorVersion = 13;
    static constexpr double kWidth = 560;
    static constexpr double kHeight = 360;

    OVRestartViewController();
    ~OVRestartViewController() override;

    // The form of that type from the storyboard, screenType set; null when the storyboard is not registered.
    static std::shared_ptr<OVRestartViewController> instantiate(OVScreenType type);
    // Adds the two scenes to the install flow's storyboard.
    static void addScenes(ui::Storyboard& storyboard);

    OVScreenType screenType() const { return screenType_; }
    void setScreenType(OVScreenType type) { screenType_ = type; }
    // Not owned; the presenter outlives the screen it presents.
    OVRestartViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(OVRestartViewControllerDelegate* delegate) { delegate_ = delegate; }

    // Outlets.
    std::shared_ptr<ui::ImageView> topIcon;
    std::shared_ptr<ui::TextField> firstLabel;
    std::shared_ptr<ui::TextField> secondLabel;
    std::shared_ptr<ui::TextField> secondLabelSeconLine;
    std::shared_ptr<ui::TextField> secondLableThirdLine;
    std::shared_ptr<ui::TextField> secondLabelFourthLabel;
    std::shared_ptr<OVHorizontalOnePixelLine> restartMessageHorizontalLine;
    std::shared_ptr<OVSmallStrokeButton> continueButton;
    std::shared_ptr<OVHoverTitleButton> restartSecondaryButton;
    std::shared_ptr<OVSmallStrokeButton> cancelButton;
    std::shared_ptr<OVSmallStrokeButton> restartOnErrorButton;
    std::shared_ptr<ui::LayoutConstraint> secondLabelSeconLineTop;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

    // Actions.
    void restartAction(ui::ActionTarget* sender);
    void cancelAction(ui::ActionTarget* sender);
    void continueAction(ui::ActionTarget* sender);

    // Window delegate.
    bool windowShouldClose(ui::Window& window) override;
    void windowWillClose(const Notification& notification) override;

    // Whether the running platform gets the "Continue" form.
    static bool offersContinue();
    // "Quit Orvo 3D": true unless the user chose "Cancel". The install flow's windows ask it before they close.
    static bool confirmQuit();

private:
    void setUpRestartForm();
    void setUpCautionForm();
    void layOutLines();

    OVScreenType screenType_ = OVScreenType::eRestart;
    OVRestartViewControllerDelegate* delegate_ = nullptr;
    // Weak: the window may go first, and the delegate is taken back only from a window still there.
    std::weak_ptr<ui::Window> delegatedWindow_;
};
