#pragma once

#include "app/accounts/LTUserAccount.h"
#include "app/login/OVLogoutActionRequest.h"

#include "platform/foundation/Error.h"
#include "platform/ui/ActionTarget.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class LTAccountsManager;
class OVBlurBackgroundViewController;
class OVHorizontalStoreProgressController;
class OVStrokeButton;

namespace ui {
class Button;
class TextField;
class View;
class Window;
} // namespace ui

// The sign-out the service demands (this device removed, the session invalid, the user blocked): a window over the
// blurred main window shows progress while the server is asked to end the session, then that the user was signed
// out. Whatever the server, the gate or the network answer, closing the window removes the account and then clears
// the API token: the session is over either way. One action per run; the caller keeps it until the completion has
// run. Main thread only.
class OVForceLogoutAction : public ui::ActionTarget, public std::enable_shared_from_this<OVForceLogoutAction> {
public:
    static constexpr const char* kNibName = "OVForceLogoutActionWindow";

    struct Links {
        OVLogoutActionRequest::Links request;
        LTAccountsManager* accounts = nullptr;
        // The router's main window in the program.
        std::function<std::shared_ptr<ui::Window>()> mainWindow;
    };
    static Links standardLinks();

    static std::shared_ptr<OVForceLogoutAction> make(Links links = standardLinks());
    ~OVForceLogoutAction() override;
    OVForceLogoutAction(const OVForceLogoutAction&) = delete;
    OVForceLogoutAction& operator=(const OVForceLogoutAction&) = delete;

    // Shows the window and sends the request; returns at once. Without a main window to attach to, the account is
    // signed out here at once and the completion runs.
    void handleLogoutAction(std::shared_ptr<LTUserAccount> account, std::function<void()> completion);
    void closeLogoutWindowAction(ui::Button* sender);

    bool isLoggedOutSuccessfully() const { return isLoggedOutSuccessfully_; }
    // Whether the completion screen is up (the only one with a way out).
    bool isShowingCompletion() const;
    // The client's identifier of the logout request once it was sent.
    std::optional<std::string> logoutRequestId() const { return request_ ? request_->logoutRequestId() : std::nullopt; }
    const std::shared_ptr<OVHorizontalStoreProgressController>& progressController() const {
        return progressController_;
    }
    const std::shared_ptr<OVBlurBackgroundViewController>& backgroundViewController() const {
        return backgroundViewController_;
    }

    // Outlets of the layout.
    std::shared_ptr<ui::View> containerView;
    std::shared_ptr<ui::Window> logoutWindow;
    std::weak_ptr<ui::View> contentContainerView;
    std::shared_ptr<ui::TextField> logoutTitleField;
    std::shared_ptr<ui::View> statusView;
    std::weak_ptr<ui::TextField> statusMessage;
    std::weak_ptr<OVStrokeButton> statusOKButton;
    std::shared_ptr<ui::View> stageProgressView;
    std::weak_ptr<ui::View> stageProgressContainerView;
    std::weak_ptr<OVStrokeButton> cancelStageButton;

private:
    explicit OVForceLogoutAction(Links links);

    void detachScreens();
    void dropProgress();
    void answered(std::optional<fnd::Error> error);
    void showCompletion();
    void close();

    Links links_;
    std::function<void()> completionHandler_;
    std::shared_ptr<LTUserAccount> account_;
    std::shared_ptr<OVBlurBackgroundViewController> backgroundViewController_;
    std::shared_ptr<OVHorizontalStoreProgressController> progressController_;
    std::shared_ptr<OVLogoutActionRequest> request_;
    bool isLoggedOutSuccessfully_ = false;
    bool closed_ = false;
};
