#pragma once

#include "platform/ui/ViewController.h"
#include "platform/ui/WindowDelegate.h"

#include <memory>

namespace ui {
class TextField;
} // namespace ui

class OVInstallSuccessControllerDelegate;
class OVSmallStrokeButton;

// The congratulation that can end the install flow: the product now works system-wide, surround is best on
// headphones, and "Start Orvoing" records the onboarding flags and asks the owner to fade out and close the install
// window. Nothing in the program presents it; the gallery shows it. Closing its window quits after asking. Main
// thread only.
class OVInstallSuccessController : public ui::ViewController, public ui::WindowDelegate {
public:
    static constexpr const char* kSceneIdentifier = "OVInstallSuccessController";
    static constexpr const char* kInstallationSuccessScreenShownKey = "InstallationSuccessScreenShown";
    static constexpr const char* kOnboardingShownKey = "OnboardingShown";
    static constexpr const char* kOnboardingVideoShownKey = "OnboardingVideoShown";
    static constexpr double kWidth = 560;
    static constexpr double kHeight = 360;

    OVInstallSuccessController();
    ~OVInstallSuccessController() override;

    // Adds the screen's scene to the install flow's storyboard.
    static void addScene(ui::Storyboard& storyboard);

    // Not owned.
    OVInstallSuccessControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(OVInstallSuccessControllerDelegate* delegate) { delegate_ = delegate; }
    // Set when the button was pressed outside the in-application install edition.
    bool shownMainWindow() const { return shownMainWindow_; }

    // Outlets.
    std::shared_ptr<ui::TextField> installationMessageLabel;
    std::shared_ptr<ui::TextField> congratulationsLabel;
    std::shared_ptr<OVSmallStrokeButton> startOrvoingButton;
    std::shared_ptr<ui::TextField> headphoneMessage;
    std::shared_ptr<ui::TextField> secondHeadphoneMessage;

    void loadView() override;
    void viewWillAppear() override;
    void viewDidAppear() override;

    void startOrvoinTapped(ui::ActionTarget* sender);

    bool windowShouldClose(ui::Window& window) override;
    void windowWillClose(const Notification& notification) override;

private:
    void hideTitleBarButtons();

    OVInstallSuccessControllerDelegate* delegate_ = nullptr;
    bool shownMainWindow_ = false;
    // Weak: the window may go first, and the delegate is taken back only from a window still there.
    std::weak_ptr<ui::Window> delegatedWindow_;
};
