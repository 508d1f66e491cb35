// The screens where the user types an e-mail: the initial and initial sign-up screens, the account check that sends
// the user on, the main buttons' rules and the alert of a failed e-mail change.
#include "app/login/OVLoginUIViewController.h"

#include "app/accounts/OVAccountsTextUtilities.h"
#include "app/alerts/OVAlerts.h"
#include "app/controls/OVSecureTextField.h"
#include "app/controls/OVStrokeButton.h"
#include "app/controls/OVTextLineField.h"
#include "app/login/OVLoginUIViewControllerStyle.h"
#include "app/login/OVSegmentedTextFieldViewController.h"

#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

using namespace login_style;

// Turns a typed e-mail address into the next screen of the login window. Typing reruns a validator
// that reads the field and passes its verdict to enableMainButton; pressing the button hands the
// field to checkAccountStatus, which asks the server and opens the Google, Facebook, password or
// create-account screen. The load methods add their screen first, then reset its error elements
// and validate its button. The validators put up with missing fields and buttons.
void OVLoginUIViewController::enableMainButton(OVStrokeButton* button, bool enabled) {
    if (!button) {
        return;
    }
    button->setEnabled(enabled);
    // The colours are set only when enabling; a disabled button keeps its last fill and hover
    // colours.
    if (enabled) {
        button->setFillColor(kEnabledButtonFill);
        button->setHoverColor(kEnabledButtonHover);
    }
    button->setNeedsDisplay(true);
}

// ---- Initial screen.

void OVLoginUIViewController::loadLoginInitialScreen() {
    addScreen(OVLoginStage::eInitialScreen);
    continueLoginInitialScreenLoad();
}

void OVLoginUIViewController::continueLoginInitialScreenLoad() {
    setDefaultErrorElementStates(OVLoginStage::eInitialScreen);
    // Needed although nothing was typed yet, because the field may already hold an address.
    validateInitialScreenContinueButton();
    if (checkEmailScreenDescriptionField) {
        checkEmailScreenDescriptionField->setAttributedStringValue(text(screenDescription_, grey255(222), 16));
        checkEmailScreenDescriptionField->setHidden(false);
    }
    if (generalDescriptionView) {
        generalDescriptionView->setHidden(true);
    }
}

void OVLoginUIViewController::validateInitialScreenContinueButton() {
    enableMainButton(initialContinueButton.get(), initialEmailField && validateEmail(initialEmailField->stringValue()));
}

void OVLoginUIViewController::didStartEditingInitialScreenEmailField() {
    validateInitialScreenContinueButton();
}

void OVLoginUIViewController::handleCheckEmailScreenSignUpAction(ui::ActionTarget* /*sender*/) {
    loadLoginInitialSignupScreen();
}

void OVLoginUIViewController::checkAccountStatusAction(ui::ActionTarget* /*sender*/) {
    checkAccountStatus(initialEmailField.get());
}

// ---- Initial sign-up screen.

void OVLoginUIViewController::loadLoginInitialSignupScreen() {
    addScreen(OVLoginStage::eInitialSignupScreen);
    continueLoadingSignupScreen();
}

void OVLoginUIViewController::continueLoadingSignupScreen() {
    setDefaultErrorElementStates(OVLoginStage::eInitialSignupScreen);
    validateInitialSignupScreenContinueButton();
}

void OVLoginUIViewController::validateInitialSignupScreenContinueButton() {
    enableMainButton(initialSignupContinueButton.get(),
                     initialSignupEmailField && validateEmail(initialSignupEmailField->stringValue()));
}

void OVLoginUIViewController::didStartEditingInitialSignupScreenEmailField() {
    validateInitialSignupScreenContinueButton();
}

void OVLoginUIViewController::checkSignupAccountStatusAction(ui::ActionTarget* /*sender*/) {
    checkAccountStatus(initialSignupEmailField.get());
}

// ---- The account check.

void OVLoginUIViewController::checkAccountStatus(OVTextLineField* emailField) {
    willPerformStageAction();
    // An earlier fbloginclicked or handleGoogleLoginAction may have left 1 here, so the value is
    // put back before this request can fail.
    errorAssociation_ = 0;
    showProgress(true);
    // As typed: the server decides what an address is.
    const std::string email = emailField ? emailField->stringValue() : std::string();
    std::weak_ptr<OVLoginUIViewController> weak = weakSelf();
    // Copied now because admitAnswer must get the session in which the request began, not the one
    // current when the answer arrives.
    const uint64_t session = session_;
    withAPIInfo(
        [this, weak, session, email](const LTAPIInfo& apiInfo) {
            auto client = newRequest();
            client->checkAccountStateWithEmailId(
                email, apiInfo,
                [weak, session, client, email](std::optional<fnd::Error> error, bool accountExists, bool emailKnown,
                                               int64_t loginType) {
                    auto self = weak.lock();
                    if (!self) {
                        return;
                    }
                    // Comes before admitAnswer so that the request is finished even when its
                    // answer is dropped. A dropped answer then leaves the overlay and the screen
                    // as they are.
                    self->finishRequest(client);
                    if (!self->admitAnswer(session)) {
                        return;
                    }
                    self->showProgress(false);
                    // The error goes first, so the other values count only when there is none. An
                    // existing account with a login type other than Google or Facebook gets the
                    // password screen; with accountExists false the login type does not matter,
                    // and emailKnown goes along to the create-account screen.
                    if (error) {
                        self->handleError(*error);
                    } else if (accountExists && loginType == OVProfileController::kLoginTypeGoogle) {
                        self->loadGoogleLoginScreen(email);
                    } else if (accountExists && loginType == OVProfileController::kLoginTypeFacebook) {
                        self->loadFacebookLoginScreen(email);
                    } else if (accountExists) {
                        self->loadLoginScreen(email);
                    } else {
                        self->loadCreateAccountScreen(email, emailKnown);
                    }
                });
        },
        [this](const fnd::Error& error) {
            // No request was made on this path, so there is no client to finish, but the overlay
            // is already up and has to come down.
            showProgress(false);
            handleError(error);
        });
}

// ---- Main buttons of the other screens.

void OVLoginUIViewController::validateLoginScreenButton() {
    enableMainButton(loginScreenButton.get(),
                     loginScreenPasswordField && !loginScreenPasswordField->stringValue().empty());
}

void OVLoginUIViewController::validateOTPLoginButton() {
    const std::string code = segmentedTextFieldViewController_ ? segmentedTextFieldViewController_->otp() : "";
    // A missing code controller counts as an empty code. The length is in UTF-16 units, not in the
    // bytes that size() would give.
    enableMainButton(otpLoginButton.get(), utf16Length(code) == kOTPLength);
}

// Missing fields count as empty, so two absent or two empty fields match and give true. A caller
// has to test the password itself as well.
bool OVLoginUIViewController::validateConfirmPasswordField() const {
    const std::string password = createAccountPasswordField ? createAccountPasswordField->stringValue() : "";
    const std::string confirmation =
        createAccountPasswordConfirmField ? createAccountPasswordConfirmField->stringValue() : "";
    return password == confirmation;
}

void OVLoginUIViewController::validateCreateAccountButton() {
    if (!createAccountButton) {
        return;
    }
    // Off first, and back on only when all three conditions hold: with "abc" against "abd" the
    // match fails and the button stays off.
    createAccountButton->setEnabled(false);
    const std::string password = createAccountPasswordField ? createAccountPasswordField->stringValue() : "";
    const bool hasUserName = createAccountUserNameField && !createAccountUserNameField->stringValue().empty();
    if (validateConfirmPasswordField() && utf16Length(password) >= kMinimumPasswordLength && hasUserName) {
        enableMainButton(createAccountButton.get(), true);
    }
}

// ---- The alert of a failed e-mail change.

int64_t OVLoginUIViewController::showChangeEmailError(const fnd::Error& error) {
    const std::string description = "Email could not be changed for logged-in account due to error (" + error.domain() +
                                    ":" + std::to_string(error.code()) + "). Please contact support";
    return OVAlerts::OVShowLocalizedAlertWithKeysWithTitle("Email Change failed!", description,
                                                           {"Cancel", "Contact Support"});
}
