#pragma once

#include "app/devicespanels/OVMultiChannelInstallerViewControllerDelegate.h"

#include "platform/ui/ViewController.h"

#include <memory>

class OVComponentInstallAttempt;
class OVProgressController;
class OVSmallStrokeButton;

namespace ui {
class ActionTarget;
class TextField;
} // namespace ui

// The window that offers the multi-channel audio component (scene "multiChannelComponentInstaller" of the storyboard
// "OVAudioComponentInstallerScreen", which OVStereoComponentInstallController registers). "Proceed" stores the
// choice ("hasOptedToDownloadStereoDriver" NO, "IsMultiChannelDriver" YES) and installs the multi-channel variant
// through the installation manager while a progress panel covers the window; once it is installed the owner is told
// (once). A declined authorisation or a failed installation removes the panel, puts the stored choice back and leaves
// the window as it was. The owner is held weakly. Main thread only.
class OVMultiChannelComponentInstallController : public ui::ViewController {
public:
    static constexpr const char* kSceneIdentifier = "multiChannelComponentInstaller";
    static constexpr double kWidth = 480;
    static constexpr double kHeight = 220;

    OVMultiChannelComponentInstallController();
    ~OVMultiChannelComponentInstallController() override;

    std::shared_ptr<OVMultiChannelInstallerViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVMultiChannelInstallerViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // ---- Life cycle.
    void loadView() override;
    void viewWillAppear() override;

    // ---- Actions.
    void proceedAction(ui::ActionTarget* sender);
    void cancelAction(ui::ActionTarget* sender);

    bool isInstalling() const { return attempt_ != nullptr; }
    // The running attempt (null while none runs) and the progress panel over the window while it runs.
    const std::shared_ptr<OVComponentInstallAttempt>& installAttempt() const { return attempt_; }
    const std::shared_ptr<OVProgressController>& progressController() const { return progressController_; }

    // ---- Outlets.
    std::weak_ptr<OVSmallStrokeButton> proceedButton;
    std::weak_ptr<OVSmallStrokeButton> cancelButton;
    std::weak_ptr<ui::TextField> description1;
    // Held for the layout.
    std::weak_ptr<ui::TextField> description2;

private:
    void setupTexts();
    void installationEnded(bool installed);
    void setButtonsEnabled(bool enabled);

    std::weak_ptr<OVMultiChannelInstallerViewControllerDelegate> delegate_;
    std::shared_ptr<OVComponentInstallAttempt> attempt_;
    std::shared_ptr<OVProgressController> progressController_;
};
