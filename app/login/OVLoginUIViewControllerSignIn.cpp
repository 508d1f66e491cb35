// The screens that sign a user in: password (with its recovery and the request of a mailed code), the one-time code,
// and the social sign-ins in the browser with the hand-over to the e-mail code window.
#include "app/login/OVLoginUIViewController.h"

#include "app/accounts/LTAPIFactory.h"
#include "app/controls/OVChildWindow.h"
#include "app/controls/OVLoginViewHoverButton.h"
#include "app/controls/OVSecureTextField.h"
#include "app/controls/OVTextLineField.h"
#include "app/login/OVFBOTPLoginUIController.h"
#include "app/login/OVLoginUIViewControllerStyle.h"
#include "app/login/OVSegmentedTextFieldViewController.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

using namespace login_style;

namespace {

// Takes a password, a mailed code or a browser sign-in to a finished login. The password and code
// requests share one path: raise the overlay, note the session, get the API info, send through a
// new client, then in the answer finish the client, ask admitAnswer, lower the overlay and pick a
// screen, a message or didCompleteLoginSuccessfully. Facebook and Google share runSocialLogin
// instead, which keeps its controller in loginHandler_, while the e-mail code window lives in
// fbOTPLoginController_. The address travels between the steps in the screens' own e-mail fields.
constexpr const char* kContinueInBrowserKey = "Continue in your browser";
constexpr const char* kRegisterFacebookKey = "Register Facebook Login process message";
constexpr const char* kRegisterGoogleKey = "Register Google Login process message";
constexpr const char* kTryAgainKey = "Try Again";
constexpr const char* kLoginWithKey = "Login with";

// Domain and code must both match, since another domain may use the same number for something
// else. An empty optional gives false, so callers can ask before they know whether there was an
// error.
bool isResponseError(const std::optional<fnd::Error>& error, int64_t code) {
    return error && error->domain() == LTAPIFactory::apiResponseErrorDomainKey() && error->code() == code;
}

} // namespace

// ---- Password login screen.

void OVLoginUIViewController::loadLoginScreen(const std::string& email) {
    addScreen(OVLoginStage::eLoginScreen);
    setDefaultErrorElementStates(OVLoginStage::eLoginScreen);
    // This field is more than a label: customLoginAction, forgotPasswordAction, didTapLoginWithOTP
    // and didTapRequestAgain read the address back from it, so its text must stay the bare e-mail.
    if (loginScreenEmailField) {
        loginScreenEmailField->setAttributedStringValue(text(email, kFixedEmail, 12));
    }
    // Puts the cursor in the password field, as the address is already settled. Both the window
    // and the field are needed for that.
    if (loginWindow_ && loginScreenPasswordField) {
        loginWindow_->makeFirstResponder(loginScreenPasswordField.get());
    }
    // This description takes the place of the general one; didGenerateOTP hides both once a code
    // is on its way.
    if (loginScreenDescriptionField) {
        loginScreenDescriptionField->setAttributedStringValue(
            text(localized("Login Screen Description"), kDescription, 13));
        loginScreenDescriptionField->setHidden(false);
    }
    if (generalDescriptionView) {
        generalDescriptionView->setHidden(true);
    }
    validateLoginScreenButton();
}

void OVLoginUIViewController::didStartEditingLoginScreenPasswordField() {
    validateLoginScreenButton();
}

void OVLoginUIViewController::customLoginAction(ui::ActionTarget* /*sender*/) {
    willPerformStageAction();
    errorAssociation_ = 0;
    showProgress(true);
    const std::string email = loginScreenEmailField ? loginScreenEmailField->stringValue() : std::string();
    // Read before the request starts, so typing while the API info is fetched does not change what
    // is sent. Unlike the address, the password travels on wrapped in a SecretValue.
    const sec::SecretValue password(loginScreenPasswordField ? loginScreenPasswordField->stringValue() : "");
    std::weak_ptr<OVLoginUIViewController> weak = weakSelf();
    const uint64_t session = session_;
    withAPIInfo(
        [this, weak, session, email, password](const LTAPIInfo& apiInfo) {
            auto client = newRequest();
            client->loginWithEmailId(
                email, password, apiInfo, {},
                [weak, session, client, email](std::shared_ptr<LTUserAccount> account,
                                               std::optional<fnd::Error> error) {
                    auto self = weak.lock();
                    if (!self) {
                        return;
                    }
                    self->finishRequest(client);
                    if (!self->admitAnswer(session)) {
                        return;
                    }
                    self->showProgress(false);
                    // The two codes that lead to another screen are tested before the general
                    // error branch, which would otherwise catch them and show a message. An empty
                    // error falls through all three tests to the successful login.
                    if (isResponseError(error, LTAPIFactory::loginAccountNotExistErrorCode())) {
                        // Steps back before adding the next screen, so that the password screen is
                        // left first. The false stands where checkAccountStatus passes the
                        // server's emailKnown.
                        self->goBackToPreviousScreen();
                        self->loadCreateAccountScreen(email, false);
                    } else if (isResponseError(error,
                                               LTAPIFactory::loginAccountCreationVerificationPendingErrorCode())) {
                        self->goBackToPreviousScreen();
                        self->loadCallbackScreen(email, true);
                    } else if (error) {
                        self->handleError(*error);
                    } else {
                        // The second argument separates the ways in: false for a password or a
                        // mailed code, true for the social sign-ins.
                        self->didCompleteLoginSuccessfully(account, false);
                    }
                });
        },
        [this](const fnd::Error& error) {
            showProgress(false);
            handleError(error);
        });
}

void OVLoginUIViewController::forgotPasswordAction(ui::ActionTarget* /*sender*/) {
    willPerformStageAction();
    errorAssociation_ = 0;
    showProgress(true);
    // Off while the request runs, so a second press cannot send another one. Both the answer and
    // the failure handler must turn it on again.
    if (forgotPasswordButton) {
        forgotPasswordButton->setEnabled(false);
    }
    const std::string email = loginScreenEmailField ? loginScreenEmailField->stringValue() : std::string();
    std::weak_ptr<OVLoginUIViewController> weak = weakSelf();
    const uint64_t session = session_;
    withAPIInfo(
        [this, weak, session, email](const LTAPIInfo& apiInfo) {
            auto client = newRequest();
            client->executeForgotPasswordWithEmailId(
                email, apiInfo, [weak, session, client, email](bool, std::optional<fnd::Error> error) {
                    auto self = weak.lock();
                    if (!self) {
                        return;
                    }
                    self->finishRequest(client);
                    // Done before admitAnswer: if a dropped answer returned first, the button
                    // would stay disabled.
                    if (self->forgotPasswordButton) {
                        self->forgotPasswordButton->setEnabled(true);
                    }
                    if (!self->admitAnswer(session)) {
                        return;
                    }
                    self->showProgress(false);
                    // The answer's bool is not looked at; the absence of an error alone counts as
                    // success.
                    if (error) {
                        self->handleError(*error);
                    } else {
                        self->showSuccessMessage(format(localized("Recovery Email Success Message"), {email}));
                    }
                });
        },
        [this](const fnd::Error& error) {
            showProgress(false);
            // The request never went out on this path, so its answer cannot re-enable the button
            // and it has to happen here.
            if (forgotPasswordButton) {
                forgotPasswordButton->setEnabled(true);
            }
            handleError(error);
        });
}

void OVLoginUIViewController::didTapLoginWithOTP(ui::ActionTarget* /*sender*/) {
    willPerformStageAction();
    errorAssociation_ = 0;
    showProgress(true);
    const std::string email = loginScreenEmailField ? loginScreenEmailField->stringValue() : std::string();
    std::weak_ptr<OVLoginUIViewController> weak = weakSelf();
    const uint64_t session = session_;
    withAPIInfo(
        [this, weak, session, email](const LTAPIInfo& apiInfo) {
            auto client = newRequest();
            client->requestOTPFor(
                email, apiInfo, [weak, session, client, email](bool success, std::optional<fnd::Error> error) {
                    auto self = weak.lock();
                    if (!self) {
                        return;
                    }
                    self->finishRequest(client);
                    if (!self->admitAnswer(session)) {
                        return;
                    }
                    self->showProgress(false);
                    // Either sign of success is enough: success false with no error still opens
                    // the code screen, and so does success true with an error. The branches below
                    // are reached only with an error present, which is why the last one can
                    // dereference it.
                    if (success || !error) {
                        self->loadOTPLoginScreen(email);
                    } else if (isResponseError(error, LTAPIFactory::loginAccountNotExistErrorCode())) {
                        self->goBackToPreviousScreen();
                        self->loadCreateAccountScreen(email, false);
                    } else {
                        self->handleError(*error);
                    }
                });
        },
        [this](const fnd::Error& error) {
            showProgress(false);
            handleError(error);
        });
}

// Picks the text by code alone and does not look at the domain, so it expects an error already
// known to be an API response. Codes it does not know go on to handleOTPLoginResponseError: an
// invalid one-time code leaves key null here and gets its "Invalid OTP Message" there.
void OVLoginUIViewController::handleLoginScreenResponseError(const fnd::Error& error) {
    const char* key = nullptr;
    if (error.code() == LTAPIFactory::loginPasswordErrorCode()) {
        key = "Login Password Incorrect Message";
    } else if (error.code() == LTAPIFactory::recoveryEmailNotExistErrorCode()) {
        key = "Recovery Password Incorrect Message";
    } else if (error.code() == LTAPIFactory::loginAccountNotExistErrorCode()) {
        key = "Login Account does not exist Error Message";
    }
    if (key) {
        handleError(error, localized(key));
    } else {
        handleOTPLoginResponseError(error);
    }
}

// ---- One-time-code screen.

void OVLoginUIViewController::loadOTPLoginScreen(const std::string& email) {
    addScreen(OVLoginStage::eOTPLoginScreen);
    if (otpEmailField) {
        otpEmailField->setAttributedStringValue(text(email, grey255(222, 0.85), 12));
    }
    // The rest is shared with didTapRequestAgain, which needs the same reset for a new code but no
    // second screen.
    didGenerateOTP();
}

void OVLoginUIViewController::didGenerateOTP() {
    if (otpVerifyMessageLabel) {
        otpVerifyMessageLabel->setHidden(false);
    }
    showSuccessMessage(localized("OTP Login Verify Message"));
    if (loginScreenDescriptionField) {
        loginScreenDescriptionField->setHidden(true);
    }
    if (generalDescriptionView) {
        generalDescriptionView->setHidden(true);
    }
    // A newly sent code makes the digits typed so far useless. They must be cleared before the
    // button is validated, as the validator reads the code from these segments and would otherwise
    // judge the old one.
    if (segmentedTextFieldViewController_) {
        segmentedTextFieldViewController_->clearAll();
    }
    validateOTPLoginButton();
}

// A deletion can make a complete code too short, so the button is judged again here just as it is
// when editing ends.
void OVLoginUIViewController::didDeleteSegmentedText() {
    validateOTPLoginButton();
}

void OVLoginUIViewController::didEndEditingSegmentedText() {
    validateOTPLoginButton();
}

void OVLoginUIViewController::didTapOTPLogin(ui::ActionTarget* /*sender*/) {
    willPerformStageAction();
    errorAssociation_ = 0;
    showProgress(true);
    // loadOTPLoginScreen put the address here, so the code is checked against the e-mail shown on
    // this screen.
    const std::string email = otpEmailField ? otpEmailField->stringValue() : std::string();
    const sec::SecretValue code(segmentedTextFieldViewController_ ? segmentedTextFieldViewController_->otp() : "");
    std::weak_ptr<OVLoginUIViewController> weak = weakSelf();
    const uint64_t session = session_;
    withAPIInfo(
        [this, weak, session, email, code](const LTAPIInfo& apiInfo) {
            auto client = newRequest();
            client->loginWithOTPFor(email, code, apiInfo,
                                    [weak, session, client, email](std::shared_ptr<LTUserAccount> account,
                                                                   std::optional<fnd::Error> error) {
                                        auto self = weak.lock();
                                        if (!self) {
                                            return;
                                        }
                                        self->finishRequest(client);
                                        if (!self->admitAnswer(session)) {
                                            return;
                                        }
                                        self->showProgress(false);
                                        // Only a missing account leaves the code screen. Other
                                        // errors, a wrong code among them, go to handleError with
                                        // the screen still in place, so the user can type again.
                                        if (isResponseError(error, LTAPIFactory::loginAccountNotExistErrorCode())) {
                                            self->goBackToPreviousScreen();
                                            self->loadCreateAccountScreen(email, false);
                                        } else if (error) {
                                            self->handleError(*error);
                                        } else {
                                            self->didCompleteLoginSuccessfully(account, false);
                                        }
                                    });
        },
        [this](const fnd::Error& error) {
            showProgress(false);
            handleError(error);
        });
}

void OVLoginUIViewController::didTapRequestAgain(ui::ActionTarget* /*sender*/) {
    showProgress(true);
    // Taken from the password screen's field, which loadLoginScreen filled before a code could be
    // asked for from there.
    const std::string email = loginScreenEmailField ? loginScreenEmailField->stringValue() : std::string();
    std::weak_ptr<OVLoginUIViewController> weak = weakSelf();
    const uint64_t session = session_;
    withAPIInfo(
        [this, weak, session, email](const LTAPIInfo& apiInfo) {
            auto client = newRequest();
            client->requestOTPFor(email, apiInfo,
                                  [weak, session, client](bool success, std::optional<fnd::Error> error) {
                                      auto self = weak.lock();
                                      if (!self) {
                                          return;
                                      }
                                      self->finishRequest(client);
                                      if (!self->admitAnswer(session)) {
                                          return;
                                      }
                                      self->showProgress(false);
                                      // The same test as in didTapLoginWithOTP, but success only
                                      // resets the code screen already showing: loadOTPLoginScreen
                                      // would add it a second time.
                                      if (success || !error) {
                                          self->didGenerateOTP();
                                      } else {
                                          self->handleError(*error);
                                      }
                                  });
        },
        [this](const fnd::Error& error) {
            showProgress(false);
            handleError(error);
        });
}

// Turns three one-time-code errors into their own texts. With any other code key stays null and
// the method does nothing, so it adds no message of its own.
void OVLoginUIViewController::handleOTPLoginResponseError(const fnd::Error& error) {
    const char* key = nullptr;
    if (error.code() == LTAPIFactory::otpGenerationErrorCode()) {
        key = "Failed to Generate OTP";
    } else if (error.code() == LTAPIFactory::otpSendErrorErrorCode()) {
        key = "Failed to Send OTP";
    } else if (error.code() == LTAPIFactory::invalidOTPErrorCode()) {
        key = "Invalid OTP Message";
    }
    if (key) {
        handleError(error, localized(key));
    }
}

// ---- Facebook and Google screens.

void OVLoginUIViewController::loadFacebookLoginScreen(const std::optional<std::string>& email) {
    if (facebookLoginDescriptionField) {
        // Without an address the placeholder in the text is filled with a single space.
        facebookLoginDescriptionField->setStringValue(
            format(localized("Facebook Login Screen Description"), {email.value_or(" ")}));
    }
    // Puts the normal caption back, since showSocialLoginFailure may have changed it to "Try
    // Again" on an earlier attempt.
    if (loginWithFaceBookField) {
        loginWithFaceBookField->setStringValue(localized(kLoginWithKey));
    }
    addScreen(OVLoginStage::eFacebookLoginScreen);
    setDefaultErrorElementStates(OVLoginStage::eFacebookLoginScreen);
}

void OVLoginUIViewController::loadGoogleLoginScreen(const std::optional<std::string>& email) {
    addScreen(OVLoginStage::eGoogleLoginScreen);
    setDefaultErrorElementStates(OVLoginStage::eGoogleLoginScreen);
    if (googleLoginDescriptionField) {
        googleLoginDescriptionField->setStringValue(
            format(localized("Google Login Screen Description"), {email.value_or(" ")}));
    }
    if (loginWithGoogleField) {
        loginWithGoogleField->setStringValue(localized(kLoginWithKey));
    }
}

void OVLoginUIViewController::fbloginclicked(ui::ActionTarget* /*sender*/) {
    // This action and fbloginScreenclicked run the same sign-in and differ only in this value, 1
    // here and 0 there; the two Google actions are split the same way. It is set before the
    // sign-in starts so that it is in place for whatever error follows.
    errorAssociation_ = 1;
    handleFacebookLogin();
}

void OVLoginUIViewController::fbloginScreenclicked(ui::ActionTarget* /*sender*/) {
    errorAssociation_ = 0;
    handleFacebookLogin();
}

void OVLoginUIViewController::handleGoogleLoginAction(ui::ActionTarget* /*sender*/) {
    errorAssociation_ = 1;
    handleGoogleLogin();
}

void OVLoginUIViewController::googleloginScreenclicked(ui::ActionTarget* /*sender*/) {
    errorAssociation_ = 0;
    handleGoogleLogin();
}

void OVLoginUIViewController::handleFacebookLogin() {
    // Noted at the click and captured by value, because the lambda below runs only after the API
    // info has arrived, when another screen may be active.
    const OVLoginStage startedOn = activeStage();
    runSocialLogin(&OVProfileController::handleFacebookLogin, OVLoginStage::eFacebookLoginScreen,
                   &OVLoginUIViewController::loginWithFaceBookField, kRegisterFacebookKey, [this, startedOn] {
                       // Two conditions divert to the e-mail code window: the click came from the
                       // initial screen and the defaults say that Facebook login fails. A click on
                       // the Facebook screen itself goes to the browser even with that setting on.
                       if (startedOn == OVLoginStage::eInitialScreen &&
                           OVDefaults::sharedDefaults()->facebookLoginFails()) {
                           handleFacebookOTPLogin();
                           return true;
                       }
                       return false;
                   });
}

// Google has no alternative path, so its divert function returns false and the browser sign-in
// goes ahead.
void OVLoginUIViewController::handleGoogleLogin() {
    runSocialLogin(&OVProfileController::handleGoogleLogin, OVLoginStage::eGoogleLoginScreen,
                   &OVLoginUIViewController::loginWithGoogleField, kRegisterGoogleKey, [] { return false; });
}

void OVLoginUIViewController::showSocialLoginFailure(OVLoginStage screen, SocialButtonField button,
                                                     const fnd::Error& error) {
    // The caption changes only while the provider's own screen is active. After a Google failure
    // that began on the initial screen and is still there, activeStage() is eInitialScreen, not
    // eGoogleLoginScreen: the caption stays, and the error is reported all the same.
    if (activeStage() == screen && this->*button) {
        (this->*button)->setStringValue(localized(kTryAgainKey));
    }
    handleError(error);
}

// One path for both providers: signIn is the controller method to call, button the member field
// whose caption shows a failure, and registerKey the message for the step after the browser. The
// divert function may take the whole sign-in over, and then has to deal with the overlay too.
void OVLoginUIViewController::runSocialLogin(SocialSignIn signIn, OVLoginStage screen, SocialButtonField button,
                                             const char* registerKey, std::function<bool()> divert) {
    willPerformStageAction();
    // The sign-in itself happens in the user's browser; the overlay says so.
    showProgressWithMessage(kContinueInBrowserKey);
    std::weak_ptr<OVLoginUIViewController> weak = weakSelf();
    const uint64_t session = session_;
    withAPIInfo(
        [this, weak, session, signIn, screen, button, registerKey,
         divert = std::move(divert)](const LTAPIInfo& apiInfo) {
            // Asked only now, with the API info at hand and the overlay already up. True means
            // that another flow has taken over, so no profile controller is made and neither
            // callback below will run to lower the overlay.
            if (divert()) {
                return;
            }
            // The member keeps the controller alive while the user is in the browser, since the
            // callbacks below do not hold it.
            loginHandler_ = dependencies_.makeProfileController();
            ((*loginHandler_).*signIn)(
                loginWindow_.get(), apiInfo,
                [weak, session, screen, button](std::shared_ptr<LTUserAccount> account,
                                                std::optional<fnd::Error> error, LTSocialLoginStage) {
                    auto self = weak.lock();
                    // Checked before loginHandler_ is touched, so an answer from an earlier
                    // session cannot release a controller that a newer attempt has stored there.
                    if (!self || !self->admitAnswer(session)) {
                        return;
                    }
                    self->showProgress(false);
                    // The client is still on the stack: let it go on a later turn.
                    fnd::DispatchQueue::main()->async([handler = std::move(self->loginHandler_)] {});
                    // With neither an error nor an account nothing more happens: the overlay is
                    // gone and the user stays on the same screen.
                    if (error) {
                        self->showSocialLoginFailure(screen, button, *error);
                    } else if (account) {
                        self->didCompleteLoginSuccessfully(account, true);
                    }
                },
                [weak, session, registerKey](std::optional<std::string>) {
                    auto self = weak.lock();
                    // Returns false when this controller is gone or the session is no longer
                    // admitted, and true once the registration message is up. The string passed in
                    // is not used.
                    if (!self || !self->admitAnswer(session)) {
                        return false;
                    }
                    // The browser message is taken down before the next one goes up, so the
                    // overlay changes its text between the two steps.
                    self->showProgress(false);
                    self->showProgressWithMessage(registerKey);
                    return true;
                });
        },
        [this, screen, button](const fnd::Error& error) {
            showProgress(false);
            // Fails before any profile controller exists, so there is nothing to release, but the
            // user sees the same caption and error as after a failed sign-in.
            showSocialLoginFailure(screen, button, error);
        });
}

void OVLoginUIViewController::handleFacebookOTPLogin() {
    // runSocialLogin has raised the overlay and left it to this method, so both early exits must
    // lower it or it would stay over the window. The window is tested here because it is
    // dereferenced below.
    if (!dependencies_.makeFBOTPLoginController || !loginWindow_) {
        showProgress(false);
        return;
    }
    fbOTPLoginController_ = dependencies_.makeFBOTPLoginController();
    // The factory may exist and still return nothing, which ends the attempt in the same quiet
    // way.
    if (!fbOTPLoginController_) {
        showProgress(false);
        return;
    }
    std::weak_ptr<OVLoginUIViewController> weak = weakSelf();
    const uint64_t session = session_;
    fbOTPLoginController_->validateFacebookLoginWithParentWindow(
        *loginWindow_,
        [weak, session] {
            auto self = weak.lock();
            // An intermediate step: it only swaps the overlay's message, and the login is not
            // complete until the next callback runs.
            if (self && self->admitAnswer(session)) {
                self->showProgress(false);
                self->showProgressWithMessage(kRegisterFacebookKey);
            }
        },
        [weak, session](bool, std::shared_ptr<LTUserAccount> account, std::optional<fnd::Error> error) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            // The sheet's controller is still on the stack: let it go on a later turn.
            fnd::DispatchQueue::main()->async([controller = std::move(self->fbOTPLoginController_)] {});
            // Stands after the hand-off above, so the window's controller is released even when
            // the answer is dropped.
            if (!self->admitAnswer(session)) {
                return;
            }
            self->showProgress(false);
            // The error alone decides here; the callback's bool is ignored. As this path starts on
            // the initial screen, the Facebook caption changes only if the Facebook screen has
            // become active meanwhile.
            if (error) {
                self->showSocialLoginFailure(OVLoginStage::eFacebookLoginScreen,
                                             &OVLoginUIViewController::loginWithFaceBookField, *error);
            } else {
                self->didCompleteLoginSuccessfully(account, true);
            }
        });
}
