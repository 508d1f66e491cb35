#pragma once

#include "app/devicespanels/OVStereoInstallerViewControllerDelegate.h"

#include "platform/ui/ViewController.h"

#include <memory>

class OVComponentInstallAttempt;
class OVCustomUnderlineButton;
class OVProgressController;
class OVSmallStrokeButton;

namespace ui {
class ActionTarget;
class ImageView;
class TextField;
class TextView;
} // namespace ui

// The window that offers the stereo audio component (scene "stereoComponentInstallViewController" of the storyboard
// "OVAudioComponentInstallerScreen"). "Proceed" stores the choice ("hasOptedToDownloadStereoDriver" YES) and installs
// the stereo variant of the virtual device through the installation manager while a progress panel covers the
// window; once it is installed the owner is told (once) and dismisses the window. A declined authorisation or a
// failed installation removes the panel, puts the stored choice back (OVComponentInstallAttempt) and leaves the
// window as it was, so that the user may try again or cancel.
// "click here" (the button and the link in the explanation) opens the configured https article and leaves the window
// open. The owner is held weakly: a window whose owner went away ignores "Cancel" and keeps the effects of "Proceed".
// Main thread only.
class OVStereoComponentInstallController : public ui::ViewController {
public:
    static constexpr const char* kStoryboardName = "OVAudioComponentInstallerScreen";
    static constexpr const char* kSceneIdentifier = "stereoComponentInstallViewController";
    static constexpr double kWidth = 520;
    static constexpr double kHeight = 430;

    // Registers the storyboard "OVAudioComponentInstallerScreen" with both component windows (the stereo one is the
    // initial scene); safe to call more than once.
    static void registerStoryboard();

    OVStereoComponentInstallController();
    ~OVStereoComponentInstallController() override;

    std::shared_ptr<OVStereoInstallerViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVStereoInstallerViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // ---- Life cycle.
    void loadView() override;
    void viewWillAppear() override;

    // ---- Actions.
    void proceedAction(ui::ActionTarget* sender);
    void cancelAction(ui::ActionTarget* sender);
    void clickHereButtonAction(ui::ActionTarget* sender);

    // Whether an installation runs now (the buttons are off).
    bool isInstalling() const { return attempt_ != nullptr; }
    // The running attempt (null while none runs) and the progress panel over the window while it runs.
    const std::shared_ptr<OVComponentInstallAttempt>& installAttempt() const { return attempt_; }
    const std::shared_ptr<OVProgressController>& progressController() const { return progressController_; }

    // ---- Outlets.
    std::weak_ptr<ui::ImageView> imageView;
    std::shared_ptr<ui::TextView> descriptionView;
    std::weak_ptr<ui::TextField> description3;
    std::weak_ptr<OVCustomUnderlineButton> clickhereButton;
    // Held for the layout.
    std::weak_ptr<ui::TextField> description2;
    std::weak_ptr<ui::TextField> description1;
    std::weak_ptr<OVSmallStrokeButton> proceedButton;
    std::weak_ptr<OVSmallStrokeButton> cancelButton;

private:
    class LinkDelegate;

    void setupTexts();
    void installationEnded(bool installed);
    void setButtonsEnabled(bool enabled);

    std::weak_ptr<OVStereoInstallerViewControllerDelegate> delegate_;
    std::shared_ptr<OVComponentInstallAttempt> attempt_;
    std::shared_ptr<OVProgressController> progressController_;
    std::unique_ptr<LinkDelegate> linkDelegate_;
};
