/*
 * Runs the login window: it shows and closes it, keeps its screens on a stack, covers them with a
 * progress overlay and sends the requests behind them. showLoginWindowWithFrame starts a showing
 * with a new session number, and addScreen and goBackToPreviousScreen move along the stack.
 * Answers come late, so a request notes the session number and asks admitAnswer before acting on
 * the window. A finished login goes through didCompleteLogin, which tells the delegate once;
 * closeLoginWindow takes the window down. Changing the email address and fetching the user's
 * profile work without a showing.
 */
#include "app/login/OVLoginUIViewController.h"

#include "app/accounts/LTAPIFactory.h"
#include "app/accounts/LTAPIInfo.h"
#include "app/accounts/LTAccountsManager.h"
#include "app/accounts/LTAuthInfo.h"
#include "app/accounts/LTUserAccount.h"
#include "app/accounts/OVAPIPrevalidationService.h"
#include "app/accounts/OVAPITokenService.h"
#include "app/accounts/OVChangeLoginEmailRequest.h"
#include "app/accounts/OVUserProfileFetchRequest.h"
#include "app/controls/OVChildWindow.h"
#include "app/controls/OVLoginViewHoverButton.h"
#include "app/controls/OVProgressController.h"
#include "app/controls/OVSecureTextField.h"
#include "app/controls/OVStrokeButton.h"
#include "app/controls/OVTextLineField.h"
#include "app/controls/PrivacyURL.h"
#include "app/core/LTInterAppNotification.h"
#include "app/core/LTWebLoginState.h"
#include "app/effects/OVHelpAction.h"
#include "app/login/OVFBOTPLoginUIController.h"
#include "app/login/OVLoginUIViewControllerStyle.h"
#include "app/login/OVSegmentedTextFieldViewController.h"
#include "app/mainwindow/OVRouter.h"
#include "app/settings/OVConfig.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

using namespace login_style;

namespace {

constexpr const char* kChangeEmailProgressKey = "Changing Email...";
constexpr const char* kChangeEmailSubject = "Change Email";

} // namespace

// The gate and the profile request are left unset here; gate() and profiles() then fall back to
// the shared ones.
OVLoginUIViewController::Dependencies OVLoginUIViewController::standardDependencies() {
    Dependencies dependencies;
    dependencies.makeProfileController = [] { return OVProfileController::make(); };
    dependencies.makeFBOTPLoginController = [] { return OVFBOTPLoginUIController::make(); };
    dependencies.openURL = [](const std::string& url) { return ui::Application::shared().openURL(url); };
    return dependencies;
}

// The factory hands the controller out as a plain action target, so code that knows only the class
// name can create one without including this header.
void OVLoginUIViewController::registerClass() {
    registerNibs();
    ui::ClassRegistry::registerClass(kClassName, [] {
        std::shared_ptr<OVLoginWindow> window = make();
        return std::shared_ptr<ui::ActionTarget>(window);
    });
}

// The view is loaded here and not in the constructor, because shared_from_this(), which
// selfPointer() needs, works only once a shared pointer owns the object.
std::shared_ptr<OVLoginUIViewController> OVLoginUIViewController::make(Dependencies dependencies) {
    if (!ui::Nib::isRegistered(kNibName) || !ui::Nib::isRegistered(kWindowNibName)) {
        registerNibs();
    }
    auto controller = std::make_shared<OVLoginUIViewController>(std::move(dependencies));
    controller->loadViewIfNeeded();
    return controller;
}

OVLoginUIViewController::OVLoginUIViewController(Dependencies dependencies)
    : ui::ViewController(kNibName), dependencies_(std::move(dependencies)) {
    // newRequest() calls this without looking, so an empty one is filled in even when the caller
    // passed its own dependencies.
    if (!dependencies_.makeProfileController) {
        dependencies_.makeProfileController = [] { return OVProfileController::make(); };
    }
}

// Cuts the ties through which something still alive could call into a controller that is going
// away: the login observation, a login under way and the fields' delegate. Callbacks of requests
// need no step here, as they hold the controller weakly.
OVLoginUIViewController::~OVLoginUIViewController() {
    customLoginObservation_.reset();
    if (loginHandler_) {
        loginHandler_->cancelLogin();
    }
    // The fields outlive nothing of ours, but a window another owner still holds must not call back here.
    for (ui::TextField* field : std::initializer_list<ui::TextField*>{
             initialEmailField.get(), initialSignupEmailField.get(), createAccountEmailField.get(),
             createAccountUserNameField.get(), createAccountPasswordField.get(),
             createAccountPasswordConfirmField.get(), loginScreenEmailField.get(), loginScreenPasswordField.get()}) {
        if (field) {
            field->setDelegate(nullptr);
        }
    }
    if (loginWindow_) {
        loginWindow_->orderOut();
    }
}

OVAPIPrevalidationService& OVLoginUIViewController::gate() const {
    return dependencies_.gate ? *dependencies_.gate : OVAPIPrevalidationService::shared();
}

OVUserProfileFetchRequest& OVLoginUIViewController::profiles() const {
    return dependencies_.profiles ? *dependencies_.profiles : OVUserProfileFetchRequest::shared();
}

// The cast is needed because shared_from_this() yields the base type. It may be called only while
// a shared pointer owns the controller, so not from the constructor or the destructor.
std::shared_ptr<OVLoginUIViewController> OVLoginUIViewController::selfPointer() {
    return std::static_pointer_cast<OVLoginUIViewController>(shared_from_this());
}

void OVLoginUIViewController::viewDidLoad() {
    awakeFromNib();
}

// ---- The owner's calls.

void OVLoginUIViewController::setDelegate(std::weak_ptr<OVLoginUIViewControllerDelegate> delegate) {
    // Held weakly, so the controller does not keep its owner alive; didCompleteLogin checks
    // whether it is still there.
    delegate_ = std::move(delegate);
}

// The title is remembered even while its field is not connected, so a call before the view has
// loaded is not lost. The description below works the same way.
void OVLoginUIViewController::setScreenTitle(const std::string& title) {
    screenTitle_ = title;
    if (screenTitleField) {
        screenTitleField->setAttributedStringValue(text(title, grey255(222), 20));
    }
}

void OVLoginUIViewController::setScreenDescription(const std::string& description) {
    screenDescription_ = description;
    if (generalDescriptionField) {
        generalDescriptionField->setString(description);
        generalDescriptionField->setTextColor(grey255(222, 0.85));
        generalDescriptionField->setFont(font(16));
    }
}

void OVLoginUIViewController::setLoginWindow(std::shared_ptr<OVChildWindow> window,
                                             std::shared_ptr<ui::View> container) {
    // showLoginWindowWithFrame needs both by the time the window's nib has loaded and gives up if
    // either is empty. closeLoginWindow lets go of both.
    loginWindow_ = std::move(window);
    loginContainerView_ = std::move(container);
}

void OVLoginUIViewController::showLoginWindowWithFrame(const ui::Rect& frame, uint64_t screen) {
    // A window that is already up stays as it is: neither the new frame nor the new screen is
    // applied until closeLoginWindow has emptied the pointer.
    if (loginWindow_) {
        return;
    }
    const std::shared_ptr<ui::View>& content = view();
    if (!ui::Nib::loadNibNamed(kWindowNibName, *asTarget()) || !loginWindow_ || !loginContainerView_) {
        return;
    }
    // A new showing: whatever the last one left on the stack belongs to it.
    ++session_;
    // Both flags make admitAnswer refuse answers. Left over from the last showing, they would
    // block those of this one too. Older answers are kept out by the session number instead: one
    // sent in session 1 no longer fits once this showing has made it 2.
    finished_ = false;
    closed_ = false;
    // The stack is checked as well, because activeStage() reports the initial screen even when
    // nothing was pushed. The view has to be taken out before the stack is cleared, while the top
    // entry still tells which one it is.
    if (ui::View* shown = activeStageView(); shown && !loginStages_.empty()) {
        shown->removeFromSuperview();
    }
    loginStages_.clear();

    // Tied to the app's window when there is one, so it stays above it; otherwise it is shown on
    // its own.
    if (auto parent = OVRouter::sharedRouter().getAppWindow()) {
        parent->addChildWindow(loginWindow_, ui::OrderingMode::Above);
    }
    loginWindow_->setBackgroundColor(grey255(112));
    loginWindow_->setFrame(frame, true);
    loginWindow_->setMovable(false);
    loginWindow_->makeKeyAndOrderFront();

    content->setFrame(loginContainerView_->bounds());
    // Must come before the constraints, since applyConstraintsToView does nothing for a view
    // without a superview.
    loginContainerView_->addSubview(content);
    applyConstraintsToView(*content);
    // Layout is forced now because loading a screen reads the scroll area's height in addScreen,
    // which would otherwise still be the size from before the window got its frame.
    loginContainerView_->layoutSubtreeIfNeeded();
    loadScreen(screen);
}

void OVLoginUIViewController::loadScreen(uint64_t screen) {
    // Only 0, the initial screen, is loaded by number. Any other value leaves the window without a
    // screen.
    if (screen == 0) {
        loadLoginInitialScreen();
    }
}

void OVLoginUIViewController::closeLoginWindow() {
    // A second call finds no window and does nothing. The delegate is not told from here, and the
    // stack is left alone: the next showing clears it.
    if (!loginWindow_) {
        return;
    }
    // Answers still on their way belong to a window nobody sees any more.
    closed_ = true;
    stopObservingCustomLogin();
    loginWindow_->orderOut();
    if (auto parent = OVRouter::sharedRouter().getAppWindow()) {
        parent->removeChildWindow(loginWindow_.get());
    }
    if (isViewLoaded()) {
        view()->removeFromSuperview();
    }
    // Dropped last, as the steps above still need the window. The empty pointer is also what lets
    // showLoginWindowWithFrame open a new one.
    loginWindow_.reset();
    loginContainerView_.reset();
}

// ---- The stage stack.

OVLoginStage OVLoginUIViewController::activeStage() const {
    // An empty stack reads as the initial screen, so a caller that must tell the two apart has to
    // look at loginStages_ as well.
    return loginStages_.empty() ? OVLoginStage::eInitialScreen : loginStages_.back();
}

// Changes the stack and the controls around the screen, but not the screen's view; addScreen swaps
// that. The reset at the end shows the sign-up button, so validateSignUpButton has to follow.
void OVLoginUIViewController::pushLoginStage(OVLoginStage stage) {
    loginStages_.push_back(stage);
    validateBackButton();
    discardStatus();
    resetControlsInLeftTab();
}

OVLoginStage OVLoginUIViewController::popLoginStage() {
    // The stack must not be empty here, as back() and pop_back() are undefined then.
    // goBackToPreviousScreen checks it first.
    const OVLoginStage top = loginStages_.back();
    loginStages_.pop_back();
    validateBackButton();
    discardStatus();
    // A custom login being waited for belongs to the screen that is left, so its result must not
    // arrive on the one beneath.
    stopObservingCustomLogin();
    resetControlsInLeftTab();
    return top;
}

void OVLoginUIViewController::flushLoginStage() {
    loginStages_.clear();
    validateBackButton();
    discardStatus();
}

void OVLoginUIViewController::willPerformStageAction() {
    discardStatus();
}

void OVLoginUIViewController::addScreen(OVLoginStage stage) {
    // Looked up before the push, because afterwards the top of the stack is the new screen and the
    // old view would stay behind under it.
    if (ui::View* shown = activeStageView()) {
        shown->removeFromSuperview();
    }
    pushLoginStage(stage);
    if (ui::View* stageView = activeStageView(); stageView && loginContentScrollView) {
        const double areaHeight = loginContentScrollView->frame().size.height;
        // A screen is only ever made taller. With an area 600 high, one of 480 is stretched to
        // 600, while one of 700 keeps its height and can be scrolled.
        if (areaHeight > stageView->frame().size.height) {
            ui::Rect frame = stageView->frame();
            frame.size.height = areaHeight;
            stageView->setFrame(frame);
        }
        if (const auto& document = loginContentScrollView->documentView()) {
            document->addSubview(stageView->shared_from_this());
            applyConstraintsToView(*stageView);
        }
    }
    // Has to come after the push, which made the sign-up button and its message visible; this
    // hides them again unless the new top is the initial screen.
    validateSignUpButton();
}

void OVLoginUIViewController::goBackToPreviousScreen() {
    // The same order as in addScreen: the view goes while its stage is still on top. From the
    // initial and the login screen, the pop leaves only the initial one, so the back button
    // disappears and the sign-up button returns.
    if (ui::View* shown = activeStageView()) {
        shown->removeFromSuperview();
    }
    if (!loginStages_.empty()) {
        popLoginStage();
        if (ui::View* stageView = activeStageView(); stageView && loginContentScrollView) {
            if (const auto& document = loginContentScrollView->documentView()) {
                document->addSubview(stageView->shared_from_this());
                applyConstraintsToView(*stageView);
            }
        }
    }
    validateSignUpButton();
}

void OVLoginUIViewController::validateBackButton() {
    if (backButton) {
        // With a single screen there is nothing beneath to go back to, so it takes two for the
        // button to show.
        backButton->setHidden(loginStages_.size() < 2);
    }
}

void OVLoginUIViewController::validateSignUpButton() {
    // Here an empty stack does not count as the initial screen: after flushLoginStage the button
    // and its message would be hidden.
    const bool hidden = loginStages_.empty() || loginStages_.back() != OVLoginStage::eInitialScreen;
    if (signupButton) {
        signupButton->setHidden(hidden);
    }
    if (accountMessageField) {
        accountMessageField->setHidden(hidden);
    }
}

// Puts the left pane into its common state: sign-up offer and general description visible, the
// three descriptions of single screens hidden. Since a push or a pop runs this, a screen that
// wants its own description must show it afterwards.
void OVLoginUIViewController::resetControlsInLeftTab() {
    if (signupButton) {
        signupButton->setHidden(false);
    }
    if (accountMessageField) {
        accountMessageField->setHidden(false);
    }
    for (const auto& field :
         {loginScreenDescriptionField, createAccountScreenDescriptionField, checkEmailScreenDescriptionField}) {
        if (field) {
            field->setHidden(true);
        }
    }
    if (generalDescriptionView) {
        generalDescriptionView->setHidden(false);
    }
}

void OVLoginUIViewController::applyConstraintsToView(ui::View& view) {
    // The bars in the formats below stand for the superview's edges, so there is nothing to pin to
    // without one.
    if (!view.superview()) {
        return;
    }
    // Otherwise the view's old frame would be turned into constraints of its own, which would
    // compete with the four edges pinned below.
    view.setTranslatesAutoresizingMaskIntoConstraints(false);
    const std::map<std::string, ui::View*> views{{"view", &view}};
    ui::LayoutConstraint::activateConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat("H:|-0-[view]-0-|", 0, {}, views));
    ui::LayoutConstraint::activateConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat("V:|-0-[view]-0-|", 0, {}, views));
}

// ---- Progress overlay.

void OVLoginUIViewController::showProgress(bool show) {
    showProgress(show, std::nullopt);
}

void OVLoginUIViewController::showProgressWithMessage(const std::string& key) {
    showProgress(true, key);
}

void OVLoginUIViewController::showProgress(bool show, const std::optional<std::string>& key) {
    // Hiding throws the controller away, so the next overlay can carry another message. Showing
    // twice in a row keeps the first controller and its message, and only the position is worked
    // out again.
    if (!show) {
        if (progressView) {
            progressView->setHidden(true);
        }
        if (progressController_ && progressController_->isViewLoaded()) {
            progressController_->view()->removeFromSuperview();
        }
        progressController_.reset();
        return;
    }
    double top = kProgressTopConstant;
    double bottom = kProgressBottomConstant;
    double spacing = kProgressBottomSpacing;
    if (!loginStages_.empty() && loginStages_.back() == OVLoginStage::eAccountCallbackScreen) {
        // The overlay leaves the screen's description above it and its login line below it readable. Positions are
        // measured from the bottom of the screen, whichever way the screen's view counts.
        const double viewHeight =
            loginCreateAccountCallbackView ? loginCreateAccountCallbackView->frame().size.height : 0;
        // Gives the height of a field's lower edge above the screen's bottom. In a flipped view
        // 500 high, a field at y 100 with height 60 gives 500 - 100 - 60 = 340; in an unflipped
        // view the origin is that distance already.
        auto fromBottom = [&](const ui::View& field) {
            const ui::Rect frame = field.frame();
            return loginCreateAccountCallbackView && loginCreateAccountCallbackView->isFlipped()
                       ? viewHeight - frame.origin.y - frame.size.height
                       : frame.origin.y;
        };
        const double descriptionY = callbackScreenDescriptionField ? fromBottom(*callbackScreenDescriptionField) : 0;
        // For the field at 340 in a view of 500, the top is 500 - 340 = 160 plus the spacing, just
        // under the description's lower edge.
        top = viewHeight - descriptionY + kCallbackProgressSpacing;
        if (callbackScreenLoginDescriptionField) {
            bottom = -(fromBottom(*callbackScreenLoginDescriptionField) +
                       callbackScreenLoginDescriptionField->frame().size.height + kCallbackProgressSpacing);
        } else {
            bottom = -kCallbackProgressSpacing;
        }
        spacing = kCallbackProgressSpacing;
    }
    if (progressTopConstraint) {
        progressTopConstraint->setConstant(top);
    }
    if (progressBottomConstraint) {
        progressBottomConstraint->setConstant(bottom);
    }
    if (progressView) {
        progressView->setHidden(false);
    }
    if (!progressController_) {
        progressController_ = std::make_shared<OVProgressController>();
        progressController_->backgroundColor = rgb255(11, 12, 13);
        if (key) {
            progressController_->message = localized(*key);
        }
        progressController_->bottomSpacing = spacing;
        progressController_->loadCustomNib();
        if (progressView) {
            const auto& overlay = progressController_->view();
            overlay->setFrame(progressView->bounds());
            progressView->addSubview(overlay);
            applyConstraintsToView(*overlay);
        }
    }
    // Takes the keyboard from the field being edited, so that typing does not go on under the
    // overlay.
    if (loginWindow_) {
        loginWindow_->makeFirstResponder(nullptr);
    }
}

// ---- Requests and their answers.

bool OVLoginUIViewController::admitAnswer(uint64_t session) {
    // An answer counts only for the showing it was asked in, and only while that showing is
    // neither finished nor closed. Code that changes the window after a wait should ask this
    // first.
    if (session == session_ && !finished_ && !closed_) {
        return true;
    }
    // Takes down the overlay the refused request may have left. For an older session it stays,
    // because the overlay on screen may belong to a request of the newer showing.
    if (session == session_) {
        showProgress(false);
    }
    return false;
}

// The list shares ownership of the client, so it lives on while its request is under way even if
// the caller drops it. finishRequest must be called once the answer is in, or the client stays in
// the list.
std::shared_ptr<OVProfileController> OVLoginUIViewController::newRequest() {
    auto client = dependencies_.makeProfileController();
    pendingRequests_.push_back(client);
    return client;
}

void OVLoginUIViewController::finishRequest(const std::shared_ptr<OVProfileController>& client) {
    std::erase(pendingRequests_, client);
}

// Fetches the API token that a request to the account server needs, then calls send or failed,
// never both. Neither is called when the controller is gone or admitAnswer refuses. That check
// covers this wait only: the answer to what send starts needs its own.
void OVLoginUIViewController::withAPIInfo(std::function<void(const LTAPIInfo& apiInfo)> send,
                                          std::function<void(const fnd::Error&)> failed) {
    std::weak_ptr<OVLoginUIViewController> weak = weakSelf();
    const uint64_t session = session_;
    gate().handleAPIPrevalidationWithErrorHandler(
        nullptr, [weak, session, send = std::move(send), failed = std::move(failed)](
                     bool success, const std::optional<std::string>& token, const std::optional<fnd::Error>& error) {
            auto self = weak.lock();
            if (!self || !self->admitAnswer(session)) {
                return;
            }
            // A success without a token is treated as a failure. If the gate gave no error, a
            // token generation error stands in, so failed always has one to show.
            if (!success || !token) {
                failed(error.value_or(
                    fnd::Error(LTAPIFactory::apiServerErrorDomainKey(), LTAPIFactory::tokenGenerationErrorCode())));
                return;
            }
            send(LTAPIInfo::generateAPIInfo(*token));
        });
}

// ---- Completion.

void OVLoginUIViewController::didCompleteLoginSuccessfully(const std::shared_ptr<LTUserAccount>& account,
                                                           bool /*isSocialLogin*/) {
    // A login that comes through after the window was closed or finished is dropped here, so its
    // account is not added.
    if (!account || finished_ || closed_) {
        return;
    }
    // Added before the completion, so the account is already known to the accounts manager when
    // the delegate is told.
    LTAccountsManager::shared().add(account);
    didCompleteLogin();
}

void OVLoginUIViewController::didCompleteLogin() {
    // The delegate hears of the end once per showing, however many ways lead here. Closing the
    // window by its button is one of them, so the call tells the owner that the login is over, not
    // that somebody signed in.
    if (finished_) {
        return;
    }
    cleanupPendingTasks();
    flushLoginStage();
    // Set before the delegate is called: if the delegate comes back into this method, the check at
    // the top stops it. Answers that arrive from now on are refused by admitAnswer.
    finished_ = true;
    stopObservingCustomLogin();
    if (auto owner = delegate_.lock()) {
        owner->didCompleteLogin();
    }
}

void OVLoginUIViewController::cleanupPendingTasks() {
    if (loginHandler_) {
        loginHandler_->cancelLogin();
    }
}

// ---- Account operations of a signed-in user.

void OVLoginUIViewController::handleChangeEmail(const std::string& newEmail) {
    // Needs a signed-in account with a user id and a session token, and a new address. If one is
    // missing it returns before the overlay appears, so nothing is left to take down.
    const std::shared_ptr<LTUserAccount> account = LTAccountsManager::shared().activeUserAccount();
    const std::optional<std::string> token = account ? account->accessToken() : std::nullopt;
    if (!account || !account->userId() || account->userId()->empty() || !token || token->empty() || newEmail.empty()) {
        return;
    }
    showProgressWithMessage(kChangeEmailProgressKey);
    // Both callbacks hold the request, which keeps it alive after this method has returned.
    auto request = std::make_shared<OVChangeLoginEmailRequest>();
    std::weak_ptr<OVLoginUIViewController> weak = weakSelf();
    // The user id and the session are copied now, so the change still goes to the account it was
    // asked for if another one becomes active during the wait.
    gate().handleAPIPrevalidationWithErrorHandler(
        nullptr, [weak, request, newEmail, userId = *account->userId(), session = sec::SecretValue(*token)](
                     bool success, const std::optional<std::string>& apiToken, const std::optional<fnd::Error>&) {
            // Only the controller's life is checked, not admitAnswer: the change belongs to a
            // signed-in user and has no login showing that could be over.
            auto self = weak.lock();
            if (!self) {
                return;
            }
            if (!success || !apiToken) {
                self->showProgress(false);
                return;
            }
            request->changeEmailToNewEmail(newEmail, userId, session, LTAPIInfo::generateAPIInfo(*apiToken),
                                           [weak, request](std::optional<fnd::Error> error) {
                                               auto self = weak.lock();
                                               if (!self) {
                                                   return;
                                               }
                                               self->showProgress(false);
                                               if (!error) {
                                                   return;
                                               }
                                               // This error means the API token was refused, so it
                                               // is dropped and not used again. The change itself
                                               // is not sent a second time; the user sees the error
                                               // like any other.
                                               if (error->domain() == LTAPIFactory::parameterErrorDomainKey() &&
                                                   error->code() == LTAPIFactory::invalidTokenErrorCode()) {
                                                   OVAPITokenService::shared()->invalidateToken();
                                               }
                                               // The answer 1 opens the help page, with the error
                                               // passed along; any other answer just ends the
                                               // operation.
                                               if (self->showChangeEmailError(*error) == 1) {
                                                   OVHelpAction help;
                                                   help.setUrl(OVConfig::helpLink());
                                                   help.setShouldAppendDefaultParamaeter(true);
                                                   help.openHelpURLWithSubject(kChangeEmailSubject, *error,
                                                                               std::nullopt);
                                               }
                                           });
        });
}

void OVLoginUIViewController::fetchUserInfo(const std::shared_ptr<LTUserAccount>& account,
                                            std::function<void(std::optional<std::string> email)> completion) {
    // No step holds the controller, so the completion is called even if the login window closes or
    // the controller goes away meanwhile. The profile request is held by plain pointer and must
    // outlive the wait.
    gate().handleAPIPrevalidationWithErrorHandler(
        nullptr, [account, profileFetch = &profiles(), completion = std::move(completion)](
                     bool, const std::optional<std::string>& token, const std::optional<fnd::Error>&) {
            // The token alone decides; the success flag is not read. Without a token or an account
            // the completion gets an empty result, so the caller is never left waiting at this
            // point.
            if (!token || !account) {
                completion(std::nullopt);
                return;
            }
            profileFetch->fetchUserInformationWith(
                account->userId().value_or(""), sec::SecretValue(account->accessToken().value_or("")),
                LTAPIInfo::generateAPIInfo(*token),
                [completion](std::optional<fnd::Value> profile, std::optional<fnd::Error>) {
                    std::optional<std::string> email;
                    // An address is passed on only if the profile is a dictionary with a string
                    // under the email key. A failed request, a missing entry or another type ends
                    // as an empty result, and the error itself is not handed on.
                    if (profile && profile->isDictionary()) {
                        const fnd::Value& value = (*profile)[LTAPIFactory::emailIdKey()];
                        if (value.isString()) {
                            email = value.stringValue();
                        }
                    }
                    completion(email);
                });
        });
}

// ---- Text fields.

void OVLoginUIViewController::controlTextDidChange(const Notification& notification) {
    // The sender is told by its address. The email fields of the create-account and login screens
    // have no branch, so typing there has no effect here.
    const void* field = notification.object;
    if (field == initialEmailField.get()) {
        didStartEditingInitialScreenEmailField();
    } else if (field == initialSignupEmailField.get()) {
        didStartEditingInitialSignupScreenEmailField();
    } else if (field == createAccountUserNameField.get()) {
        didStartEditingCreateAccountUserNameField();
    } else if (field == createAccountPasswordField.get()) {
        didStartEditingCreateAccountPasswordField();
    } else if (field == createAccountPasswordConfirmField.get()) {
        didStartEditingCreateAccountConfirmPasswordField();
    } else if (field == loginScreenPasswordField.get()) {
        didStartEditingLoginScreenPasswordField();
    }
}

void OVLoginUIViewController::controlTextDidEndEditing(const Notification& notification) {
    // Editing also ends when the user tabs away or clicks elsewhere. Only the Return key may move
    // on or submit, so other movements, or a notification without one, stop here.
    const fnd::Value& movement = notification.userInfo["NSTextMovement"];
    if (!movement.isNumber() || movement.intValue() != kReturnTextMovement) {
        return;
    }
    const void* field = notification.object;
    if (field == loginScreenPasswordField.get()) {
        customLoginAction(nullptr);
    } else if (field == createAccountUserNameField.get()) {
        if (loginWindow_ && createAccountPasswordField) {
            loginWindow_->makeFirstResponder(createAccountPasswordField.get());
        }
    } else if (field == createAccountPasswordField.get()) {
        std::weak_ptr<OVLoginUIViewController> weak = weakSelf();
        // The focus moves a little later and not within the end of editing. The window may have
        // closed by then, so the controller, the window and the field are looked up again.
        fnd::DispatchQueue::main()->after(kConfirmFieldFocusDelay, [weak] {
            auto self = weak.lock();
            if (self && self->loginWindow_ && self->createAccountPasswordConfirmField) {
                self->loginWindow_->makeFirstResponder(self->createAccountPasswordConfirmField.get());
            }
        });
    } else if (field == createAccountPasswordConfirmField.get()) {
        // Return must not get round the button: while the form leaves it disabled, the key does
        // nothing either.
        if (createAccountButton && createAccountButton->isEnabled()) {
            handleCreateAccountAction(nullptr);
        }
    }
}

// ---- Left-pane and title-bar buttons.

void OVLoginUIViewController::goBack(ui::ActionTarget* /*sender*/) {
    goBackToPreviousScreen();
}

void OVLoginUIViewController::closeLoginUI(ui::ActionTarget* /*sender*/) {
    // Closing takes the road of a finished login: a login under way is cancelled, the stack is
    // emptied and the delegate is told, but no account is added.
    didCompleteLogin();
}

void OVLoginUIViewController::handleSignUpAction(ui::ActionTarget* /*sender*/) {
    loadCreateAccountScreen(std::nullopt, false);
}

void OVLoginUIViewController::handlePrivacyAction(ui::ActionTarget* /*sender*/) {
    PrivacyURL::openPrivacyPolicyURL();
}
