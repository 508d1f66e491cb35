/*
 * Builds the logout window in code and drives it from confirmation to result. Loading the layout
 * runs buildWindow, which fills the action's outlets; handleLogoutAction then shows the
 * confirmation screen and presents the window. Confirming starts a request, whose outcome passes
 * through answered to showResult. Two members steer the flow: stage_ decides whether a click or an
 * answer still counts, and isLoggedOutSuccessfully_ records the verdict. That verdict takes effect
 * only in close(), which removes the account, clears the token and calls the completion, so
 * nothing is removed while a screen is still showing.
 */
#include "app/login/OVLogoutAction.h"

#include "app/accounts/LTAPIFactory.h"
#include "app/accounts/LTAccountsManager.h"
#include "app/accounts/LTReachability.h"
#include "app/accounts/OVAPITokenService.h"
#include "app/controls/OVBlurBackgroundViewController.h"
#include "app/controls/OVChildWindow.h"
#include "app/controls/OVHorizontalStoreProgressController.h"
#include "app/controls/OVStrokeButton.h"
#include "app/login/OVLogoutActionScreens.h"
#include "app/mainwindow/OVRouter.h"

#include "platform/net/UrlError.h"
#include "platform/ui/Action.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

using Screens = OVLogoutActionScreens;

// Layout builder for kNibName. It returns false for a target that is not an OVLogoutAction, before
// anything is created. The outlets are assigned together at the end. The action gets strong
// references to the window, title and four screens, but weak ones to the holder, labels and
// buttons, so code using those must lock them first.
bool buildWindow(ui::ActionTarget& target) {
    auto* owner = dynamic_cast<OVLogoutAction*>(&target);
    if (!owner) {
        return false;
    }
    std::shared_ptr<ui::TextField> title;
    std::shared_ptr<ui::View> holder;
    auto window = Screens::makeWindow(title, holder);

    auto confirmation = Screens::makeScreen();
    auto confirmationTitle = Screens::addLabel(*confirmation, {20, 120, 360, 26});
    auto confirmationMessage = Screens::addLabel(*confirmation, {20, 62, 360, 54});
    // These two buttons start with empty actions; showConfirmation gives them their real ones.
    // They span 60 to 190 and 210 to 340, so the pair is centred on x = 200, like the labels (20
    // to 380) and the single button of the other screens (135 to 265).
    auto cancel = Screens::addButton(*confirmation, {60, 16, 130, 32}, *owner, ui::Action());
    auto confirm = Screens::addButton(*confirmation, {210, 16, 130, 32}, *owner, ui::Action());

    auto progress = Screens::makeScreen();
    auto progressHolder = std::make_shared<ui::View>(ui::Rect(20, 58, 360, 104));
    progress->addSubview(progressHolder);
    auto cancelStage = Screens::addButton(*progress, {135, 16, 130, 32}, *owner,
                                          ui::Action("cancelActiveStage:", &OVLogoutAction::cancelActiveStage));

    auto status = Screens::makeScreen();
    auto statusTitle = Screens::addLabel(*status, {20, 120, 360, 26});
    auto statusMessage = Screens::addLabel(*status, {20, 62, 360, 54});
    auto statusOK =
        Screens::addButton(*status, {135, 16, 130, 32}, *owner,
                           ui::Action("closeLogoutWindowAction:", &OVLogoutAction::closeLogoutWindowAction));

    auto error = Screens::makeScreen();
    auto errorTitle = Screens::addLabel(*error, {20, 120, 360, 26});
    auto errorMessage = Screens::addLabel(*error, {20, 62, 360, 54});
    auto errorOK = Screens::addButton(*error, {135, 16, 130, 32}, *owner,
                                      ui::Action("closeLogoutWindowAction:", &OVLogoutAction::closeLogoutWindowAction));

    owner->logoutWindow = window;
    owner->contentContainerView = holder;
    owner->logoutTitleField = title;
    owner->confirmationView = confirmation;
    owner->confirmationTitle = confirmationTitle;
    owner->confirmationMessage = confirmationMessage;
    owner->confirmButton = confirm;
    owner->cancelButton = cancel;
    owner->statusView = status;
    owner->statusTitle = statusTitle;
    owner->statusMessage = statusMessage;
    owner->statusOKButton = statusOK;
    owner->stageProgressView = progress;
    owner->stageProgressContainerView = progressHolder;
    owner->cancelStageButton = cancelStage;
    owner->errorView = error;
    owner->errorMessage = errorMessage;
    owner->errorTitle = errorTitle;
    owner->errorOKButton = errorOK;
    return true;
}

// The initialiser exists for its side effect: it registers the builder under kNibName, which must
// have happened before handleLogoutAction loads the layout by that name.
bool registered = [] {
    ui::Nib::registerNib(OVLogoutAction::kNibName, &buildWindow);
    return true;
}();

// A field that no longer exists is skipped and its text dropped.
void setText(const std::weak_ptr<ui::TextField>& field, const ui::AttributedString& text) {
    if (auto shown = field.lock()) {
        shown->setAttributedStringValue(text);
    }
}

// "(domain:code)", put straight after the message.
std::string suffix(const fnd::Error& error) {
    // Domain "D" with code -5 gives "(D:-5)". No space is added in front.
    return "(" + error.domain() + ":" + std::to_string(error.code()) + ")";
}

} // namespace

// The window and the reachability are lambdas, so they are looked up when the flow needs them, not
// when the links are made.
OVLogoutAction::Links OVLogoutAction::standardLinks() {
    return Links{OVLogoutActionRequest::standardLinks(), &LTAccountsManager::shared(),
                 [] { return OVRouter::sharedRouter().getAppWindow(); },
                 [] { return LTReachability::sharedReachability().isInternetReachable(); }};
}

// The constructor is private, which rules out std::make_shared. The action must be owned by a
// shared_ptr, because proceedLogoutAction relies on weak_from_this(); without such an owner the
// weak pointer would be empty and the answer lost.
std::shared_ptr<OVLogoutAction> OVLogoutAction::make(Links links) {
    return std::shared_ptr<OVLogoutAction>(new OVLogoutAction(std::move(links)));
}

OVLogoutAction::OVLogoutAction(Links links) : links_(std::move(links)) {
    (void)registered;
}

// Covers an action released before close() ran: the request is cancelled and the window dismissed,
// but the account is not removed and the completion is not called, even if the logout had
// succeeded.
OVLogoutAction::~OVLogoutAction() {
    if (request_) {
        request_->cancel();
    }
    Screens::dismiss(backgroundViewController_, logoutWindow);
}

// The completion and account are stored before anything can fail, because the early exit reports
// through close(), which passes on the still false success flag. The confirmation is put in place
// before the window is presented.
void OVLogoutAction::handleLogoutAction(std::shared_ptr<LTUserAccount> account, std::function<void(bool)> completion) {
    completionHandler_ = std::move(completion);
    account_ = std::move(account);
    std::shared_ptr<ui::Window> mainWindow = links_.mainWindow ? links_.mainWindow() : nullptr;
    if (!mainWindow || !ui::Nib::loadNibNamed(kNibName, *this) || !logoutWindow) {
        // Nothing to attach to: the flow ends before it began, and nothing changed.
        close();
        return;
    }
    setUpWindow();
    showConfirmation();
    backgroundViewController_ = Screens::present(logoutWindow, *mainWindow, containerView);
}

void OVLogoutAction::setUpWindow() {
    // The confirm button is not in this list; showConfirmation styles it together with its action.
    const std::pair<std::weak_ptr<OVStrokeButton>, const char*> buttons[] = {
        {cancelButton, "Cancel"}, {cancelStageButton, "Cancel"}, {errorOKButton, "Got it"}, {statusOKButton, "OK"}};
    for (const auto& [button, key] : buttons) {
        if (auto shown = button.lock()) {
            Screens::styleButton(*shown, key);
        }
    }
    if (logoutTitleField) {
        logoutTitleField->setAttributedStringValue(Screens::titleText(Screens::localized("Logout Screen Title")));
    }
}

// Run before another screen is attached, so that at most one of the four sits in the holder.
// Outlets that were never filled are skipped.
void OVLogoutAction::detachScreens() {
    for (const auto& screen : {stageProgressView, errorView, statusView, confirmationView}) {
        if (screen) {
            Screens::detach(*screen);
        }
    }
}

void OVLogoutAction::showConfirmation() {
    detachScreens();
    auto holder = contentContainerView.lock();
    if (holder && confirmationView) {
        Screens::attach(*confirmationView, *holder);
    }
    if (auto confirm = confirmButton.lock()) {
        Screens::styleButton(*confirm, "Proceed Logout Title");
        confirm->setAction(ui::Action("proceedLogoutAction:", &OVLogoutAction::proceedLogoutAction));
        confirm->setTarget(this);
    }
    if (auto cancel = cancelButton.lock()) {
        cancel->setAction(ui::Action("cancelLogoutAction:", &OVLogoutAction::cancelLogoutAction));
        cancel->setTarget(this);
    }
    setText(confirmationTitle, Screens::titleText(Screens::localized("Logout confirmation title")));
    setText(confirmationMessage, Screens::messageText(Screens::localized("Logout confirmation message")));
}

// Swaps in the progress screen. Any earlier progress controller is dropped before a new one goes
// into the same container, so two never overlap there.
void OVLogoutAction::showProgress(const std::string& messageKey, bool cancellable) {
    detachScreens();
    auto holder = contentContainerView.lock();
    if (holder && stageProgressView) {
        Screens::attach(*stageProgressView, *holder);
    }
    auto cancel = cancelStageButton.lock();
    if (cancel) {
        cancel->setEnabled(cancellable);
    }
    dropProgress();
    if (auto progressHolder = stageProgressContainerView.lock()) {
        progressController_ = Screens::showProgress(*progressHolder, cancel.get(), messageKey);
    }
}

void OVLogoutAction::dropProgress() {
    // The view is asked for only once it is loaded; otherwise there is nothing to detach.
    if (progressController_ && progressController_->isViewLoaded()) {
        Screens::detach(*progressController_->view());
    }
    progressController_.reset();
}

// Only the first confirmation counts: the stage has moved on by a second click, and it never
// returns to confirming. Without an account the click does nothing, and the window stays open for
// Cancel.
void OVLogoutAction::proceedLogoutAction(ui::Button*) {
    if (stage_ != OVLogoutActionStage::confirming || !account_) {
        return;
    }
    // Set before the request starts, because answered ignores outcomes in any other stage, even
    // one delivered from within start().
    stage_ = OVLogoutActionStage::loggingOut;
    // The request can be called off while it runs: Cancel cancels it and keeps the account.
    showProgress("Logout Progress Message", true);
    request_ = OVLogoutActionRequest::make(links_.request);
    // The action owns the request, so the callback holds it weakly: the request does not keep the
    // action alive, and an answer arriving after its release is dropped.
    std::weak_ptr<OVLogoutAction> weak = weak_from_this();
    request_->start(account_, [weak](OVLogoutActionRequest::Outcome outcome, std::optional<fnd::Error> error) {
        if (auto self = weak.lock()) {
            self->answered(outcome, std::move(error));
        }
    });
}

// Turns the outcome into the success flag and a screen. An answer that comes after close() is
// ignored. The stage stays loggingOut while the result is shown; only close() ends it.
void OVLogoutAction::answered(OVLogoutActionRequest::Outcome outcome, std::optional<fnd::Error> error) {
    if (stage_ != OVLogoutActionStage::loggingOut) {
        return;
    }
    switch (outcome) {
    case OVLogoutActionRequest::Outcome::notSent:
        // An account without its user id or session can never be used again: it goes here, whatever the server
        // would have said.
        isLoggedOutSuccessfully_ = true;
        showResult(std::nullopt);
        return;
    case OVLogoutActionRequest::Outcome::gateFailed:
        showResult(error);
        return;
    case OVLogoutActionRequest::Outcome::answered:
        break;
    }
    if (!error) {
        isLoggedOutSuccessfully_ = true;
    } else if (OVLogoutActionRequest::isInvalidTokenError(error)) {
        // The error is kept and the flag stays false, so the error screen appears and the account
        // remains.
        OVLogoutActionRequest::invalidateToken(request_->tokenService());
    } else if (error->domain() == LTAPIFactory::parameterErrorDomainKey() &&
               error->code() == LTAPIFactory::invalidSessionIdErrorCode()) {
        // The server no longer knows the session: it has ended already.
        isLoggedOutSuccessfully_ = true;
        // With the error cleared, showResult takes the success path.
        error.reset();
    }
    showResult(error);
}

// No error means the status screen, anything else the error screen. This only displays; the
// account is still there until the user closes the window.
void OVLogoutAction::showResult(const std::optional<fnd::Error>& error) {
    dropProgress();
    detachScreens();
    auto holder = contentContainerView.lock();
    if (!error) {
        if (holder && statusView) {
            Screens::attach(*statusView, *holder);
        }
        setText(statusMessage, Screens::messageText(Screens::localized("Logout Completion Message")));
        setText(statusTitle, Screens::titleText(Screens::localized("Logout Status title")));
        return;
    }
    if (holder && errorView) {
        Screens::attach(*errorView, *holder);
    }
    const std::string parameter = LTAPIFactory::parameterErrorDomainKey();
    const std::string networkTitle = "Logout Failed Network Error Title";
    // The title holds a key that is localized at the end, while the message is already localized
    // text, since the suffix has to be appended to it.
    std::string title = "Logout Failed Title";
    std::string message = Screens::localized("Logout Failed Message") + suffix(*error);
    // Without a reachability link the internet counts as reachable.
    const bool reachable = !links_.isInternetReachable || links_.isInternetReachable();
    // The order matters: while offline, an error of any domain gets the network message, which
    // carries no suffix. Only then are parameter errors told apart: an invalid token changes title
    // and message, while the others change the title and keep the default message with its suffix.
    if (error->domain() == net::kUrlErrorDomain || !reachable) {
        title = networkTitle;
        message = Screens::localized("Logout Failed Network Error Message");
    } else if (error->domain() == parameter && error->code() == LTAPIFactory::invalidTokenErrorCode()) {
        // The token was invalidated when the answer came; once is enough.
        title = networkTitle;
        message = Screens::localized("Logout Failed Internal Error Message") + suffix(*error);
    } else if (error->domain() == parameter) {
        title = networkTitle;
    }
    setText(errorTitle, Screens::titleText(Screens::localized(title)));
    setText(errorMessage, Screens::messageText(message));
}

void OVLogoutAction::cancelLogoutAction(ui::Button*) {
    close();
}

void OVLogoutAction::cancelActiveStage(ui::Button*) {
    if (request_) {
        request_->cancel();
    }
    close();
}

// Shared by the OK buttons of the status and error screens; the success flag, not the button,
// decides whether the account goes.
void OVLogoutAction::closeLogoutWindowAction(ui::Button*) {
    close();
}

// The common end of the flow, whether cancelled, failed or finished. A second call returns at
// once, so the removal and the completion happen at most once.
void OVLogoutAction::close() {
    if (stage_ == OVLogoutActionStage::closed) {
        return;
    }
    // Set first, so that an answer set off by the cancel below finds the stage closed and is
    // ignored.
    stage_ = OVLogoutActionStage::closed;
    if (request_) {
        // A request still under way when the window goes is called off; its answer would change nothing now.
        request_->cancel();
    }
    dropProgress();
    Screens::dismiss(backgroundViewController_, logoutWindow);
    // Missing links are skipped one by one, and the completion still hears the flag as it stands.
    if (isLoggedOutSuccessfully_ && account_) {
        if (links_.accounts) {
            links_.accounts->remove(account_);
        }
        if (links_.request.tokenService) {
            links_.request.tokenService->clearToken();
        }
    }
    // Moved to a local so the member is empty before the call. The completion may release the last
    // reference to this action, so keep the call last and touch no member after it.
    auto completion = std::move(completionHandler_);
    completionHandler_ = nullptr;
    if (completion) {
        completion(isLoggedOutSuccessfully_);
    }
}
