/*
 * Builds the sign-out window in code and takes one action from showing it to removing the account.
 * handleLogoutAction() stores the account and completion, loads the layout, shows the progress
 * screen and starts the request. Every answer the action still accepts leads through answered() to
 * the completion screen, whose OK button calls close(). That is where the account and token go and
 * the completion runs, and closed_ lets it happen once.
 */
#include "app/login/OVForceLogoutAction.h"

#include "app/accounts/LTAccountsManager.h"
#include "app/accounts/OVAPITokenService.h"
#include "app/controls/OVBlurBackgroundViewController.h"
#include "app/controls/OVChildWindow.h"
#include "app/controls/OVHorizontalStoreProgressController.h"
#include "app/controls/OVStrokeButton.h"
#include "app/login/OVLogoutActionScreens.h"
#include "app/mainwindow/OVRouter.h"

#include "platform/ui/Action.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

using Screens = OVLogoutActionScreens;

// Stands in for a nib file: it fills the outlets of the action that loads it and fails for any
// other kind of target. Several outlets are weak and do not keep their views alive, so later code
// locks and tests them before use.
bool buildWindow(ui::ActionTarget& target) {
    auto* owner = dynamic_cast<OVForceLogoutAction*>(&target);
    if (!owner) {
        return false;
    }
    std::shared_ptr<ui::TextField> title;
    std::shared_ptr<ui::View> holder;
    auto window = Screens::makeWindow(title, holder);

    auto progress = Screens::makeScreen();
    auto progressHolder = std::make_shared<ui::View>(ui::Rect(20, 58, 360, 104));
    progress->addSubview(progressHolder);
    // The forced sign-out cannot be called off: its Cancel stays disabled and sends nothing.
    auto cancelStage = Screens::addButton(*progress, {135, 16, 130, 32}, *owner, ui::Action());

    auto status = Screens::makeScreen();
    auto statusMessage = Screens::addLabel(*status, {20, 62, 360, 80});
    auto statusOK =
        Screens::addButton(*status, {135, 16, 130, 32}, *owner,
                           ui::Action("closeLogoutWindowAction:", &OVForceLogoutAction::closeLogoutWindowAction));

    owner->logoutWindow = window;
    owner->contentContainerView = holder;
    owner->logoutTitleField = title;
    owner->statusView = status;
    owner->statusMessage = statusMessage;
    owner->statusOKButton = statusOK;
    owner->stageProgressView = progress;
    owner->stageProgressContainerView = progressHolder;
    owner->cancelStageButton = cancelStage;
    return true;
}

// Runs during static initialisation, so the name has a builder when an action later loads it.
bool registered = [] {
    ui::Nib::registerNib(OVForceLogoutAction::kNibName, &buildWindow);
    return true;
}();

} // namespace

OVForceLogoutAction::Links OVForceLogoutAction::standardLinks() {
    return Links{OVLogoutActionRequest::standardLinks(), &LTAccountsManager::shared(),
                 [] { return OVRouter::sharedRouter().getAppWindow(); }};
}

// The constructor is private, so std::make_shared cannot reach it. Shared ownership is required
// because handleLogoutAction() uses weak_from_this().
std::shared_ptr<OVForceLogoutAction> OVForceLogoutAction::make(Links links) {
    return std::shared_ptr<OVForceLogoutAction>(new OVForceLogoutAction(std::move(links)));
}

OVForceLogoutAction::OVForceLogoutAction(Links links) : links_(std::move(links)) {
    (void)registered;
}

// An action released before close() ends its request and window but leaves the account in place
// and does not run the completion.
OVForceLogoutAction::~OVForceLogoutAction() {
    if (request_) {
        request_->cancel();
    }
    Screens::dismiss(backgroundViewController_, logoutWindow);
}

void OVForceLogoutAction::handleLogoutAction(std::shared_ptr<LTUserAccount> account, std::function<void()> completion) {
    completionHandler_ = std::move(completion);
    account_ = std::move(account);
    // The service has ended the session already: whatever follows, the account goes when the window closes.
    isLoggedOutSuccessfully_ = true;
    std::shared_ptr<ui::Window> mainWindow = links_.mainWindow ? links_.mainWindow() : nullptr;
    // The account, completion and success flag are already set, so closing here still removes the
    // account and reports back, all before this call returns.
    if (!mainWindow || !ui::Nib::loadNibNamed(kNibName, *this) || !logoutWindow) {
        close();
        return;
    }
    for (const auto& [button, key] : {std::pair{cancelStageButton, "Cancel"}, std::pair{statusOKButton, "OK"}}) {
        if (auto shown = button.lock()) {
            Screens::styleButton(*shown, key);
        }
    }
    if (logoutTitleField) {
        logoutTitleField->setAttributedStringValue(Screens::titleText(Screens::localized("Logout Screen Title")));
    }
    backgroundViewController_ = Screens::present(logoutWindow, *mainWindow, containerView);

    detachScreens();
    auto holder = contentContainerView.lock();
    if (holder && stageProgressView) {
        Screens::attach(*stageProgressView, *holder);
    }
    auto cancel = cancelStageButton.lock();
    if (cancel) {
        cancel->setEnabled(false);
    }
    if (auto progressHolder = stageProgressContainerView.lock()) {
        progressController_ = Screens::showProgress(*progressHolder, cancel.get(), "Logout Progress Message");
    }
    request_ = OVLogoutActionRequest::make(links_.request);
    // The action owns the request, so its callback holds the action weakly; a strong reference
    // could keep both alive in a circle. The outcome is ignored because success and failure lead
    // to the same screen.
    std::weak_ptr<OVForceLogoutAction> weak = weak_from_this();
    request_->start(account_, [weak](OVLogoutActionRequest::Outcome, std::optional<fnd::Error> error) {
        if (auto self = weak.lock()) {
            self->answered(std::move(error));
        }
    });
}

void OVForceLogoutAction::detachScreens() {
    for (const auto& screen : {stageProgressView, statusView}) {
        if (screen) {
            Screens::detach(*screen);
        }
    }
}

void OVForceLogoutAction::dropProgress() {
    if (progressController_ && progressController_->isViewLoaded()) {
        Screens::detach(*progressController_->view());
    }
    progressController_.reset();
}

// An answer that arrives after closing is dropped. An invalid-token error also has the request's
// token service drop that token; a network error, for example, goes straight to the completion
// screen.
void OVForceLogoutAction::answered(std::optional<fnd::Error> error) {
    if (closed_) {
        return;
    }
    if (OVLogoutActionRequest::isInvalidTokenError(error)) {
        OVLogoutActionRequest::invalidateToken(request_->tokenService());
    }
    showCompletion();
}

void OVForceLogoutAction::showCompletion() {
    // Both screens share one holder, so progress is cleared away before the status screen goes in.
    dropProgress();
    detachScreens();
    if (auto holder = contentContainerView.lock(); holder && statusView) {
        Screens::attach(*statusView, *holder);
    }
    if (auto message = statusMessage.lock()) {
        message->setAttributedStringValue(
            Screens::messageText(Screens::localized("Force Logout Completion Message"), true));
    }
}

// The status view exists from the moment the layout is loaded, so its place in a view tree, not
// the pointer, tells whether it is showing.
bool OVForceLogoutAction::isShowingCompletion() const {
    return statusView && statusView->superview() && !statusView->isHidden();
}

void OVForceLogoutAction::closeLogoutWindowAction(ui::Button*) {
    close();
}

void OVForceLogoutAction::close() {
    if (closed_) {
        return;
    }
    // Set before anything else is called, so a call back into close() from the steps below returns
    // at once.
    closed_ = true;
    if (request_) {
        request_->cancel();
    }
    dropProgress();
    Screens::dismiss(backgroundViewController_, logoutWindow);
    if (isLoggedOutSuccessfully_ && account_) {
        if (links_.accounts) {
            links_.accounts->remove(account_);
        }
        if (links_.request.tokenService) {
            links_.request.tokenService->clearToken();
        }
    }
    // The handler is moved out before it runs, so it cannot run twice and stays valid if it lets
    // go of this action. No member is touched after the call.
    auto completion = std::move(completionHandler_);
    completionHandler_ = nullptr;
    if (completion) {
        completion();
    }
}
