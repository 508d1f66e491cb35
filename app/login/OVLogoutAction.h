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

// Where a logout stands.
enum class OVLogoutActionStage { confirming = 0, loggingOut = 1, closed = 2 };

// The logout the user asks for: a window over the blurred main window that confirms, asks the server to end the
// session and shows the result. Closing the window after a logout the server confirmed (or one of an account that
// cannot be used, lacking its user id or session) removes the account and then clears the API token; the
// completion hears whether that happened. The progress screen's Cancel cancels the request and keeps the account.
// One action per run; the caller keeps it until the completion has run. Main thread only.
class OVLogoutAction : public ui::ActionTarget, public std::enable_shared_from_this<OVLogoutAction> {
public:
    static constexpr const char* kNibName = "OVLogoutActionWindow";

    struct Links {
        OVLogoutActionRequest::Links request;
        LTAccountsManager* accounts = nullptr;
        // The window the flow attaches to; the router's main window in the program.
        std::function<std::shared_ptr<ui::Window>()> mainWindow;
        std::function<bool()> isInternetReachable;
    };
    static Links standardLinks();

    static std::shared_ptr<OVLogoutAction> make(Links links = standardLinks());
    ~OVLogoutAction() override;
    OVLogoutAction(const OVLogoutAction&) = delete;
    OVLogoutAction& operator=(const OVLogoutAction&) = delete;

    // Starts the flow on the confirmation screen; returns at once. Without a main window or a layout to show, the
    // completion hears false at once.
    void handleLogoutAction(std::shared_ptr<LTUserAccount> account, std::function<void(bool)> completion);

    // Actions.
    void proceedLogoutAction(ui::Button* sender);
    void cancelLogoutAction(ui::Button* sender);
    void cancelActiveStage(ui::Button* sender);
    void closeLogoutWindowAction(ui::Button* sender);

    OVLogoutActionStage stage() const { return stage_; }
    bool isLoggedOutSuccessfully() const { return isLoggedOutSuccessfully_; }
    // The client's identifier of the logout request once it was sent.
    std::optional<std::string> logoutRequestId() const { return request_ ? request_->logoutRequestId() : std::nullopt; }
    const std::shared_ptr<OVHorizontalStoreProgressController>& progressController() const {
        return progressController_;
    }
    const std::shared_ptr<OVBlurBackgroundViewController>& backgroundViewController() const {
        return backgroundViewController_;
    }
    const std::shared_ptr<OVLogoutActionRequest>& request() const { return request_; }

    // Outlets of the layout.
    std::shared_ptr<ui::View> containerView;
    std::shared_ptr<ui::Window> logoutWindow;
    std::weak_ptr<ui::View> contentContainerView;
    std::shared_ptr<ui::TextField> logoutTitleField;
    std::shared_ptr<ui::View> confirmationView;
    std::weak_ptr<ui::TextField> confirmationTitle;
    std::weak_ptr<ui::TextField> confirmationMessage;
    std::weak_ptr<OVStrokeButton> confirmButton;
    std::weak_ptr<OVStrokeButton> cancelButton;
    std::shared_ptr<ui::View> statusView;
    std::weak_ptr<ui::TextField> statusTitle;
    std::weak_ptr<ui::TextField> statusMessage;
    std::weak_ptr<OVStrokeButton> statusOKButton;
    std::shared_ptr<ui::View> stageProgressView;
    std::weak_ptr<ui::View> stageProgressContainerView;
    std::weak_ptr<OVStrokeButton> cancelStageButton;
    std::shared_ptr<ui::View> errorView;
    std::weak_ptr<ui::TextField> errorMessage;
    std::weak_ptr<ui::TextField> errorTitle;
    std::weak_ptr<OVStrokeButton> errorOKButton;

private:
    explicit OVLogoutAction(Links links);

    void setUpWindow();
    void detachScreens();
    void showConfirmation();
    void showProgress(const std::string& messageKey, bool cancellable);
    void dropProgress();
    void answered(OVLogoutActionRequest::Outcome outcome, std::optional<fnd::Error> error);
    void showResult(const std::optional<fnd::Error>& error);
    void close();

    Links links_;
    std::function<void(bool)> completionHandler_;
    std::shared_ptr<LTUserAccount> account_;
    OVLogoutActionStage stage_ = OVLogoutActionStage::confirming;
    std::shared_ptr<OVBlurBackgroundViewController> backgroundViewController_;
    std::shared_ptr<OVHorizontalStoreProgressController> progressController_;
    std::shared_ptr<OVLogoutActionRequest> request_;
    bool isLoggedOutSuccessfully_ = false;
};
