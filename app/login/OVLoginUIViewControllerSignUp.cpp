// The screens where an account is made and its e-mail confirmed: create account, the account-callback screen with
// its resend, its login button and the web login that signs the user in, and the verified screen.
#include "app/login/OVLoginUIViewController.h"

#include "app/accounts/LTAPIFactory.h"
#include "app/accounts/LTAccountsManager.h"
#include "app/accounts/LTAuthInfo.h"
#include "app/accounts/LTUserAccount.h"
#include "app/accounts/OVAccountsTextUtilities.h"
#include "app/accounts/OVUserProfileFetchRequest.h"
#include "app/controls/OVChildWindow.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/controls/OVSecureTextField.h"
#include "app/controls/OVStrokeButton.h"
#include "app/controls/OVTextLineField.h"
#include "app/core/LTInterAppNotification.h"
#include "app/core/LTWebLoginState.h"
#include "app/login/OVLoginUIViewControllerStyle.h"
#include "app/settings/OVConfig.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Url.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

#include <algorithm>

using namespace login_style;

namespace {

// Carries a person from the sign-up form to a signed-in account. The form is posted with a freshly
// issued state value, and success or a "verification pending" answer leads to the callback screen,
// which waits for a notification carrying the web-login link. A link is taken up only when its
// state equals webLoginState_, and a profile fetch must then succeed before an account is built
// from it. Network answers hold the controller weakly and go through admitAnswer with the session
// number read at the start, so an answer it refuses changes no screen.
constexpr const char* kLogComponent = "login";
// One name serves the sign-up and resend requests, the page address built by webLoginPageURL and
// the query of the returning link. All of them must agree, or the comparison in
// didReceiveCustomLoginCallback fails.
constexpr const char* kStateParameter = "state";
constexpr const char* kSessionParameter = "session";
constexpr const char* kUserIdParameter = "userid";
// Keys of the profile dictionary the account server answers with. They are separate from the
// link's query names above, though both describe the same user.
constexpr const char* kProfileEmailKey = "emailid";
constexpr const char* kProfileUserNameKey = "username";
// The sign-up screen reached from the left pane knows no address yet; its description says what an account gives.
constexpr const char* kSignupInformativeDescriptionKey = "Signup screen informative description";
constexpr const char* kResendSuccessKey = "Resend Email Success Message";

// A missing key, a value that is not a string and an empty string all come back as nullopt, so
// callers have one case to handle. Callers check isDictionary before they pass a value in.
std::optional<std::string> textOf(const fnd::Value& dictionary, const char* key) {
    const fnd::Value& value = dictionary[key];
    if (value.isString() && !value.stringValue().empty()) {
        return value.stringValue();
    }
    return std::nullopt;
}

} // namespace

// ---- Create-account screen.

void OVLoginUIViewController::loadCreateAccountScreen(const std::optional<std::string>& email, bool emailExists) {
    addScreen(OVLoginStage::eCreateAccountScreen);
    // Without an address the emailExists flag is ignored. With one, true picks the platform
    // account text and false the plain sign-up text.
    const char* key = !email        ? kSignupInformativeDescriptionKey
                      : emailExists ? "Signup screen iOS platform account description"
                                    : "Signup screen description";
    if (createAccountScreenDescriptionField) {
        createAccountScreenDescriptionField->setAttributedStringValue(text(localized(key), kDescription, 13));
        createAccountScreenDescriptionField->setHidden(false);
    }
    if (generalDescriptionView) {
        generalDescriptionView->setHidden(true);
    }
    // The same controls serve every visit, so the field is unlocked and its line made opaque
    // first. Otherwise a visit without an address would inherit the locked field and the 0.6 line
    // of an earlier visit with one.
    if (createAccountEmailField) {
        createAccountEmailField->setEditable(true);
        createAccountEmailField->setSelectable(true);
    }
    if (createAccountEmailFieldUnderline) {
        createAccountEmailFieldUnderline->setLineColor(
            createAccountEmailFieldUnderline->lineColor().withAlphaComponent(1));
    }
    // An address known beforehand is shown in the fixed-e-mail colour and cannot be edited; the
    // dimmed underline marks the field as locked.
    if (email && createAccountEmailField) {
        createAccountEmailField->setAttributedStringValue(text(*email, kFixedEmail, 12));
        createAccountEmailField->setEditable(false);
        if (createAccountEmailFieldUnderline) {
            createAccountEmailFieldUnderline->setLineColor(
                createAccountEmailFieldUnderline->lineColor().withAlphaComponent(0.6));
        }
    }
    // Focus goes to the user name whether or not an address was given.
    if (loginWindow_ && createAccountUserNameField) {
        loginWindow_->makeFirstResponder(createAccountUserNameField.get());
    }
    setDefaultErrorElementStates(OVLoginStage::eCreateAccountScreen);
    // The fields may still hold text from an earlier visit, so the button and both password
    // colours are worked out from what they contain now.
    validateCreateAccountButton();
    validateCreateAccountPasswordField();
    validateCreateAccountConfirmPasswordField();
}

// Gives feedback by colour only; the refusal of a short password is in handleCreateAccountAction,
// against the same minimum. Length is counted in UTF-16 units: "é" is two bytes but counts 1,
// while an emoji of four bytes counts 2.
void OVLoginUIViewController::validateCreateAccountPasswordField() {
    if (createAccountPasswordField) {
        const bool longEnough = utf16Length(createAccountPasswordField->stringValue()) >= kMinimumPasswordLength;
        createAccountPasswordField->setTextColor(longEnough ? ui::Color::green() : ui::Color::red());
    }
}

void OVLoginUIViewController::validateCreateAccountConfirmPasswordField() {
    if (createAccountPasswordConfirmField) {
        createAccountPasswordConfirmField->setTextColor(validateConfirmPasswordField() ? ui::Color::green()
                                                                                       : ui::Color::red());
    }
}

void OVLoginUIViewController::didStartEditingCreateAccountUserNameField() {
    validateCreateAccountButton();
}

// A change here can make or break the match with the confirmation, so both fields are coloured
// again, not just the one being typed in.
void OVLoginUIViewController::didStartEditingCreateAccountPasswordField() {
    validateCreateAccountPasswordField();
    validateCreateAccountConfirmPasswordField();
    validateCreateAccountButton();
}

// Typing the confirmation cannot change the password's length, so the password field's own colour
// is left alone.
void OVLoginUIViewController::didStartEditingCreateAccountConfirmPasswordField() {
    validateCreateAccountConfirmPasswordField();
    validateCreateAccountButton();
}

// Checks the password length, then asks for the API info and posts the form. Both a clean answer
// and a pending one end on the callback screen; every other error goes to handleError.
void OVLoginUIViewController::handleCreateAccountAction(ui::ActionTarget* /*sender*/) {
    willPerformStageAction();
    errorAssociation_ = 0;
    const std::string password = createAccountPasswordField ? createAccountPasswordField->stringValue() : "";
    // Tested before the progress display starts, so this early return has nothing to undo.
    if (utf16Length(password) < static_cast<size_t>(kMinimumPasswordLength)) {
        handleError(
            fnd::Error(LTAPIFactory::parameterErrorDomainKey(), LTAPIFactory::passwordLengthInsufficientErrorCode()),
            localized("Signup Password Length Error Message"));
        return;
    }
    showProgress(true);
    // The texts are copied now and travel with the callback, so edits made while the API info is
    // awaited do not alter what is sent.
    const std::string email = createAccountEmailField ? createAccountEmailField->stringValue() : "";
    const std::string userName = createAccountUserNameField ? createAccountUserNameField->stringValue() : "";
    std::weak_ptr<OVLoginUIViewController> weak = weakSelf();
    const uint64_t session = session_;
    withAPIInfo(
        [this, weak, session, email, userName, secret = sec::SecretValue(password)](const LTAPIInfo& apiInfo) {
            // The verification mail's link comes back through the web-login page, which hands this value back: only
            // a sign-in this window started can sign the program in.
            webLoginState_ = LTWebLoginState::shared().issue();
            fnd::Dictionary additionalInfo;
            additionalInfo[kStateParameter] = fnd::Value(webLoginState_);
            auto client = newRequest();
            client->createAccountWithEmailId(
                email, secret, userName, apiInfo, additionalInfo,
                [weak, session, client, email](bool, std::optional<fnd::Error> error) {
                    auto self = weak.lock();
                    if (!self) {
                        return;
                    }
                    // The request is finished before the session is tested, so an answer that
                    // admitAnswer refuses still has its request closed. The progress display is
                    // touched only after that test, because by then it may belong to a newer
                    // showing.
                    self->finishRequest(client);
                    if (!self->admitAnswer(session)) {
                        return;
                    }
                    self->showProgress(false);
                    // The server reports an account still waiting for confirmation as an error,
                    // yet for this flow it is a way forward. Domain and code are both compared,
                    // since a code has meaning only within its domain.
                    const bool pending = error && error->domain() == LTAPIFactory::apiResponseErrorDomainKey() &&
                                         error->code() == LTAPIFactory::signupEmailVerificationPendingErrorCode();
                    if (!error || pending) {
                        self->loadCallbackScreen(email, pending);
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

// Acts on one code only, that of an address already registered, and gives it a text of its own.
// For any other code it does nothing.
void OVLoginUIViewController::handleCreateAccountScreenResponseError(const fnd::Error& error) {
    if (error.code() == LTAPIFactory::signupEmailExistisErrorCode()) {
        handleError(error, localized("SignUp Account Exists Message"));
    }
}

// ---- Account-callback screen.

void OVLoginUIViewController::loadCallbackScreen(const std::string& email, bool isVerificationPending) {
    // Kept because the resend and login buttons are pressed later, when the create-account field
    // may no longer show this address.
    callbackEmail_ = email;
    // A state still outstanding was sent with this sign-up's mail; any other screen that leads here needs its own.
    if (webLoginState_.empty() || !LTWebLoginState::shared().hasOutstandingValue()) {
        webLoginState_ = LTWebLoginState::shared().issue();
    }
    std::weak_ptr<OVLoginUIViewController> weak = weakSelf();
    // The callback holds the controller weakly, so the observation does not keep it alive. Storing
    // the new observation replaces the one left from an earlier visit to this screen.
    customLoginObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        LTInterAppNotification::kCustomLoginNotification, nullptr, nullptr,
        [weak](const fnd::NotificationCenter::Notification& notification) {
            if (auto self = weak.lock()) {
                self->didReceiveCustomLoginCallback(notification);
            }
        });
    if (callbackScreenDescriptionField) {
        // The pending text is used as it stands; the other one is a format whose "%@" is replaced
        // by the address.
        callbackScreenDescriptionField->setStringValue(
            isVerificationPending ? localized("SignUp Account Email Verification Pending Message")
                                  : format(localized("Callback Screen Description"), {email}));
    }
    if (callbackScreenResendDescriptionField) {
        callbackScreenResendDescriptionField->setStringValue(localized("Callback Screen Resend Description"));
    }
    if (callbackScreenLoginDescriptionField) {
        callbackScreenLoginDescriptionField->setStringValue(
            localized("App will auto login after your verification. If it doesn't, please"));
    }
    addScreen(OVLoginStage::eAccountCallbackScreen);
    setDefaultErrorElementStates(OVLoginStage::eAccountCallbackScreen);
}

// The work is queued on the main queue, with the session number read at the click. If the
// controller has gone or the session is refused by the time the block runs, no mail is requested.
void OVLoginUIViewController::resendEmail(ui::ActionTarget* /*sender*/) {
    willPerformStageAction();
    std::weak_ptr<OVLoginUIViewController> weak = weakSelf();
    const uint64_t session = session_;
    fnd::DispatchQueue::main()->async([weak, session] {
        auto self = weak.lock();
        if (!self || !self->admitAnswer(session)) {
            return;
        }
        self->errorAssociation_ = 0;
        self->showProgress(true);
        if (self->resendEmailButton) {
            // Stays disabled while the request runs, so one click cannot be followed by a second.
            // Both ways out, the answer and a failure to get the API info, must enable it again.
            self->resendEmailButton->setEnabled(false);
        }
        // The e-mail the screen names: the create-account field may hold another one, or none, when the screen
        // came from the login screen.
        const std::string email = self->callbackEmail_;
        self->withAPIInfo(
            [raw = self.get(), weak, session, email](const LTAPIInfo& apiInfo) {
                // Each new mail carries a new value; the link of the one before no longer signs in.
                raw->webLoginState_ = LTWebLoginState::shared().issue();
                auto client = raw->newRequest();
                fnd::Dictionary additionalInfo;
                additionalInfo[kStateParameter] = fnd::Value(raw->webLoginState_);
                client->executeResendEmailWithEmailId(
                    email, apiInfo, additionalInfo, [weak, session, client, email](bool, std::optional<fnd::Error> error) {
                        auto self = weak.lock();
                        if (!self) {
                            return;
                        }
                        self->finishRequest(client);
                        // Enabled before the session is tested: the button is reused by later
                        // showings, and an early return would leave it disabled for them.
                        if (self->resendEmailButton) {
                            self->resendEmailButton->setEnabled(true);
                        }
                        if (!self->admitAnswer(session)) {
                            return;
                        }
                        self->showProgress(false);
                        if (error) {
                            self->handleError(*error);
                        } else {
                            self->showSuccessMessage(format(localized(kResendSuccessKey), {email}));
                        }
                    });
            },
            [raw = self.get()](const fnd::Error& error) {
                raw->showProgress(false);
                if (raw->resendEmailButton) {
                    raw->resendEmailButton->setEnabled(true);
                }
                raw->handleError(error);
            });
    });
}

// Passes on the address this screen was loaded with, so that it need not be typed again.
void OVLoginUIViewController::handleCallbackScreenLoginAction(ui::ActionTarget* /*sender*/) {
    loadLoginScreen(callbackEmail_);
}

// Gives an empty string when the host or the state is missing, which continueInBrowser takes as
// nothing to open. With the state "abc" the result ends in "/?state=abc".
std::string OVLoginUIViewController::webLoginPageURL() const {
    const std::string host = OVConfig::webLoginHost();
    if (host.empty() || webLoginState_.empty()) {
        return {};
    }
    return "https://" + host + "/?" + kStateParameter + "=" + webLoginState_;
}

void OVLoginUIViewController::continueInBrowser(ui::ActionTarget* /*sender*/) {
    const std::string url = webLoginPageURL();
    if (!url.empty() && dependencies_.openURL) {
        dependencies_.openURL(url);
    }
}

// Deals only with the code saying that no verification mail exists for the address; other codes
// are left untouched.
void OVLoginUIViewController::handleAccountCallbackScreenResponseError(const fnd::Error& error) {
    if (error.code() != LTAPIFactory::verificationEmailNotExistErrorCode()) {
        return;
    }
    // The address comes from the error's own details. Where they hold none, the message is still
    // shown, with an empty string in place of the address.
    std::string email;
    if (error.userInfo().isDictionary()) {
        email = textOf(error.userInfo(), "email").value_or("");
    }
    handleError(error, format(localized("Verification Email not exist error code"), {email}));
}

// Does nothing when no observation is held. A later loadCallbackScreen starts a new one.
void OVLoginUIViewController::stopObservingCustomLogin() {
    if (customLoginObservation_) {
        customLoginObservation_.reset();
    }
}

void OVLoginUIViewController::didReceiveCustomLoginCallback(const Notification& notification) {
    // Only while the callback screen (or one above it) is on screen for a showing that has not ended.
    const bool callbackShown =
        std::find(loginStages_.begin(), loginStages_.end(), OVLoginStage::eAccountCallbackScreen) != loginStages_.end();
    // The test for an empty state matters for the comparison below: a link without a state
    // parameter reads as an empty string, which would equal an empty webLoginState_.
    if (!callbackShown || !loginWindow_ || finished_ || closed_ || webLoginState_.empty()) {
        return;
    }
    const fnd::Value& link = notification.userInfo[LTInterAppNotification::kLoginURLKey];
    const std::optional<fnd::Url> url = link.isString() ? fnd::Url::parse(link.stringValue()) : std::nullopt;
    // A link that is not a string, cannot be parsed or names a host other than the configured one
    // is ignored without a message. webLoginState_ is kept, so the proper link can still arrive
    // afterwards.
    if (!url || url->host().value_or("") != OVConfig::webLoginHost()) {
        return;
    }
    const auto query = queryDictionary(link.stringValue());
    // An absent parameter reads as an empty string, so the checks below treat missing and empty
    // alike.
    auto valueOf = [&query](const char* key) {
        auto found = query.find(key);
        return found == query.end() ? std::string() : found->second;
    };
    // The value this screen issued, not merely one the program issued for another sign-in.
    if (valueOf(kStateParameter) != webLoginState_) {
        fnd::Log::info(kLogComponent, "a web-login link for another sign-in is dropped");
        return;
    }
    // With an account already active the link is ignored, so it cannot replace the user who is
    // signed in.
    if (LTAccountsManager::shared().activeUserAccount()) {
        return;
    }
    const std::string userId = valueOf(kUserIdParameter);
    const std::string sessionToken = valueOf(kSessionParameter);
    if (userId.empty() || sessionToken.empty()) {
        return;
    }
    // Cleared before the fetch begins, so the same link delivered twice stops at the empty-state
    // test above. After a failed fetch a new value is needed, which resendEmail or another
    // loadCallbackScreen issues.
    webLoginState_.clear();
    completeWebLogin(session_, userId, sessionToken);
}

// Asks the account server for the profile with the link's user id and session, and builds the
// account only from a good answer. The fail callback serves both the API info step and the fetch.
void OVLoginUIViewController::completeWebLogin(uint64_t session, const std::string& userId,
                                               const std::string& sessionToken) {
    showProgress(true);
    std::weak_ptr<OVLoginUIViewController> weak = weakSelf();
    auto fail = [weak](const fnd::Error& error) {
        if (auto self = weak.lock()) {
            self->showProgress(false);
            // Shown as it stands: the callback screen reads only its own resend answers.
            self->handleError(error, self->generateErrorDescriptionKeyForError(error));
        }
    };
    // A link proves nothing by itself: the account server must know the session before an account is stored.
    withAPIInfo(
        [weak, session, userId, sessionToken, fail, profileFetch = &profiles()](const LTAPIInfo& apiInfo) {
            profileFetch->fetchUserInformationWith(
                userId, sec::SecretValue(sessionToken), apiInfo,
                [weak, session, userId, sessionToken, fail](std::optional<fnd::Value> profile,
                                                            std::optional<fnd::Error> error) {
                    auto self = weak.lock();
                    if (!self || !self->admitAnswer(session)) {
                        return;
                    }
                    // An answer with no error can still lack a profile or hold one that is not a
                    // dictionary. Such an answer has no error to show, so an unknown server error
                    // stands in for it.
                    if (error || !profile || !profile->isDictionary()) {
                        fail(error.value_or(
                            fnd::Error(LTAPIFactory::apiServerErrorDomainKey(), LTAPIFactory::unknownErrorCode())));
                        return;
                    }
                    // Asked a second time because the fetch takes a while and another sign-in may
                    // have finished meanwhile. That account stays, and only the progress display
                    // is ended.
                    if (LTAccountsManager::shared().activeUserAccount()) {
                        self->showProgress(false);
                        return;
                    }
                    self->showProgress(false);
                    auto authInfo = std::make_shared<LTAuthInfo>();
                    // The session value from the link becomes the account's access token, now that
                    // the server has answered for it.
                    authInfo->setAccessToken(sessionToken);
                    auto account = std::make_shared<LTUserAccount>();
                    account->setAuthInfo(authInfo);
                    account->setUserId(userId);
                    // textOf leaves the e-mail or user name unset when the profile lacks it;
                    // neither is required for the sign-in to go on.
                    account->setEmail(textOf(*profile, kProfileEmailKey));
                    account->setUserName(textOf(*profile, kProfileUserNameKey));
                    self->loadEmailVerifiedScreen();
                    self->didCompleteLoginSuccessfully(account, false);
                });
        },
        fail);
}

// Adds the stage and nothing more; completeWebLogin hands the account on right after this call.
void OVLoginUIViewController::loadEmailVerifiedScreen() {
    addScreen(OVLoginStage::eEmailVerifiedScreen);
}
