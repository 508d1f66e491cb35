// The look of every screen, set in code once the interface has loaded: texts by key, "Helvetica Neue" and the
// colours of the window.
#include "app/login/OVLoginUIViewController.h"

#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/controls/OVHoverImageButton.h"
#include "app/controls/OVImageStrokeButton.h"
#include "app/controls/OVLoginViewHoverButton.h"
#include "app/controls/OVSecureTextField.h"
#include "app/controls/OVStrokeButton.h"
#include "app/controls/OVTextLineField.h"
#include "app/controls/OVVerticalOnePixelLine.h"
#include "app/login/OVLoginUIViewControllerStyle.h"
#include "app/login/OVSegmentedTextFieldViewController.h"
#include "app/settings/OVConfig.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <map>
#include <string>

using namespace login_style;

namespace {

// Gives the login window's controls their texts, fonts, colours and images. awakeFromNib is the
// way in: it empties the stage list, calls setUpView and then settles the progress view, back
// button and general description. The helpers that take a control skip a null one, so a control
// absent from the interface costs nothing but its styling. setUpView writes its values outright
// and makes the code field once, so it can run again.
constexpr const char* kFacebookTitle = "Facebook";
constexpr const char* kGoogleTitle = "Google";
// Image names are kept apart from the titles because the two differ, even in letter case:
// "FaceBook" here, "Facebook" on the button.
constexpr const char* kFacebookImage = "FaceBook";
constexpr const char* kGoogleImage = "GoogleButton";

constexpr ui::Color kWhite = rgb255(255, 255, 255);
// The blue of kEnabledButtonFill at 0.36 opacity. The blue buttons below take it for both fill and
// hover, so pointing at them changes nothing while they wear this look.
constexpr ui::Color kBlue036 = rgb255(0, 86, 172, 0.36);
// The placeholders sit raised, as the product's current look has them.
constexpr double kPlaceholderBaselineOffset = 3;

// The colour is given on the 0–255 scale: 222 / 255 is about 0.87, a light grey just short of
// white.
void setHeading(const std::shared_ptr<ui::TextField>& field, const char* key) {
    if (field) {
        field->setStringValue(localized(key));
        field->setTextColor(grey255(222));
        field->setFont(font(22));
    }
}

// Takes finished text, not a key, so callers look the text up first; this lets screenTitle_ pass
// through unchanged.
void setLabel(const std::shared_ptr<ui::TextField>& field, const std::string& string, ui::Color color, double size) {
    if (field) {
        field->setAttributedStringValue(text(string, color, size));
    }
}

void setHoverButton(const std::shared_ptr<OVLoginViewHoverButton>& button, const char* key, ui::Color title,
                    ui::Color hover, double size = 13) {
    if (button) {
        button->setTitle(localized(key));
        button->setFontColorWithTitleColor(title, hover, font(size));
    }
}

// Styles the hint only. The colour and font of what the user types are not touched here.
void setPlaceholder(const std::shared_ptr<ui::TextField>& field, const char* key) {
    if (!field) {
        return;
    }
    ui::TextAttributes attributes;
    attributes.foregroundColor = kFieldPlaceholder;
    attributes.font = font(12);
    attributes.baselineOffset = kPlaceholderBaselineOffset;
    field->setPlaceholderAttributedString(ui::AttributedString(localized(key), attributes));
}

// Filled by position in the calls below, so the order of the members matters. In the "Resend
// Email" style the 11 is the title size and the 12 the corner radius; swapping these two members
// would still compile.
struct FilledStyle {
    const char* titleKey;
    ui::Color titleColor;
    double titleSize;
    double radius;
    ui::Color fill;
    ui::Color hover;
    std::optional<ui::Color> stroke;
};

void setFilledButton(const std::shared_ptr<OVStrokeButton>& button, const FilledStyle& style) {
    if (!button) {
        return;
    }
    button->setUseFillButton(true);
    button->setButtonRadius(style.radius);
    button->setFillColor(style.fill);
    button->setHoverColor(style.hover);
    // Without a stroke colour the button keeps the one it already has; nothing is reset.
    if (style.stroke) {
        button->setStrokeColor(style.stroke);
    }
    button->setAttributedTitle(text(localized(style.titleKey), style.titleColor, style.titleSize, true));
}

// The social buttons draw an image they do not own: the window keeps each one alive for the program's life.
std::shared_ptr<ui::Image> socialImage(const char* name) {
    // One cache serves every login window. A first request for a name inserts an empty entry and
    // then loads the image; a name that gave no image stays empty and is tried again on the next
    // call.
    static std::map<std::string, std::shared_ptr<ui::Image>> images;
    auto& image = images[name];
    if (!image) {
        image = ui::Image::named(name);
    }
    return image;
}

// The flag picks one of two fixed looks, Facebook for true and Google for false. Their titles are
// used as written, with no lookup by key.
void setSocialButton(const std::shared_ptr<OVImageStrokeButton>& button, bool facebook, double radius) {
    if (!button) {
        return;
    }
    button->setUseFillButton(true);
    button->setButtonRadius(radius);
    if (facebook) {
        button->setFillColor(rgb255(0, 131, 244));
        button->setHoverColor(rgb255(0, 115, 243, 0.7));
        button->setAttributedTitle(text(kFacebookTitle, kWhite, 10, true));
        button->setButtonImage(socialImage(kFacebookImage));
    } else {
        button->setFillColor(kWhite);
        button->setHoverColor(rgb255(255, 252, 238, 0.7));
        button->setAttributedTitle(text(kGoogleTitle, rgb255(0, 0, 0, 0.7), 10, true));
        button->setButtonImage(socialImage(kGoogleImage));
    }
}

// Hides the field each time it runs, so setting the views up again also takes down a status
// message then on screen.
void setStatusField(const std::shared_ptr<ui::TextField>& field) {
    if (field) {
        field->setHidden(true);
        field->setFont(font(kMessageSize));
    }
}

} // namespace

void OVLoginUIViewController::awakeFromNib() {
    // The two pictures given to the button in the interface become its resting and hover images.
    if (closeButton) {
        closeButton->setNormalImage(closeButton->image());
        closeButton->setHoverImage(closeButton->alternateImage());
    }
    if (titleBarBottomLine) {
        titleBarBottomLine->setLineColor(grey255(101));
    }
    // didReceiveCustomLoginCallback looks for the callback stage in this list, so while the list
    // is empty a web-login link is ignored.
    loginStages_.clear();
    setUpView();
    if (progressView) {
        progressView->setHidden(true);
    }
    validateBackButton();
    // Comes after setUpView on purpose of order: at load this opaque grey replaces the 0.85 one
    // set there for a screen description. The font is 16 in both places.
    if (generalDescriptionField) {
        generalDescriptionField->setTextColor(grey255(222));
        generalDescriptionField->setFont(font(16));
    }
}

void OVLoginUIViewController::setUpView() {
    if (loginContentScrollView) {
        loginContentScrollView->setHasVerticalScroller(true);
    }
    if (verticalSeperator) {
        verticalSeperator->setLineColor(grey255(112));
    }
    // An empty title leaves whatever text the interface gave the field.
    if (screenTitleField && !screenTitle_.empty()) {
        setLabel(screenTitleField, screenTitle_, rgb255(161, 181, 188), 20);
    }

    // Window, left pane and the screens' texts.
    if (backButton) {
        backButton->setAttributedTitle(text(localized("Back"), rgb255(105, 117, 128), 12));
    }
    setHoverButton(signupButton, "Sign up", grey255(222), grey255(220, 0.5));
    setHoverButton(checkEmailScreenSignUpButton, "Create Account", grey255(222), grey255(220, 0.5));
    setHoverButton(needHelpButton, "Login Need Help", grey255(222), grey255(222, 0.3));
    setLabel(accountMessageField, localized("Dont have a Orvo3D account?"), rgb255(105, 117, 128), 14);
    setHoverButton(privacyButton, "Privacy policy - Terms of Service", rgb255(145, 157, 168),
                   rgb255(145, 157, 168, 0.5), 12);
    // Runs the other way from the buttons above: it rests at 0.7 opacity and becomes opaque under
    // the pointer, where they fade.
    setHoverButton(forgotPasswordButton, "Forgot Password?", rgb255(117, 121, 136, 0.7), rgb255(117, 121, 136), 12);
    setHoverButton(callbackScreenLoginButton, "Login", grey255(222), grey255(220, 0.5));
    setHoverButton(continueInBrowserButton, "Continue in browser", grey255(222), grey255(220, 0.5));
    // These screens share one heading text, so a change to that key's translation shows on all of
    // them.
    for (const auto& heading : {checkEmailScreenHeading, loginScreenHeading, googleLoginScreenHeading,
                                facebookLoginScreenHeading, createAccountVerifiedScreenHeading, otpLoginScreenTitle}) {
        setHeading(heading, "Login Screen Heading");
    }
    setHeading(signupScreenHeading, "Sign up Screen Heading");
    setHeading(checkEmailSignupScreenHeading, "Sign up Screen Heading");
    setHeading(accountCallbackScreenHeading, "Email Verify Screen Heading");
    if (otpVerifyMessageLabel) {
        otpVerifyMessageLabel->setStringValue(localized("OTP Login Verify Message"));
    }
    setLabel(otpConfirmationMessageLabel, localized("OTP Login Confirmation Message"), grey255(222, 0.85), 12);
    if (requestAgainButton) {
        requestAgainButton->setAttributedTitle(text(localized("Request again"), rgb255(117, 121, 136), 11, true,
                                                    ui::TextAttributes::kUnderlineStyleSingle));
    }
    // Sets only colour and size, as most of these texts depend on the screen being shown and come
    // later, for example from loadCallbackScreen. An attributed text, such as the one
    // loadCreateAccountScreen sets, brings its own colour and font instead.
    for (const auto& field :
         {checkEmailScreenDescriptionField, createAccountScreenDescriptionField, loginScreenDescriptionField,
          callbackScreenDescriptionField, callbackScreenResendDescriptionField, callbackScreenLoginDescriptionField,
          facebookLoginDescriptionField, googleLoginDescriptionField, otpEmailField, loginWithFaceBookField,
          loginWithGoogleField}) {
        if (field) {
            field->setTextColor(grey255(222, 0.85));
            field->setFont(font(13));
        }
    }
    for (const auto& field :
         {initialViewStatusField, initialViewSocialLoginStatusField, initialSignupViewStatusField,
          initialSignupViewSocialLoginStatusField, createAccountStatusField, createAccountSocialLoginStatusField,
          accountCallbackScreenStatusField, loginScreenStatusField, loginScreenSocialLoginErrorField,
          facebookLoginStatusField, googleLoginStatusField}) {
        setStatusField(field);
    }

    // Placeholders.
    setPlaceholder(initialEmailField, "Enter your Email");
    setPlaceholder(initialSignupEmailField, "Enter your Email");
    setPlaceholder(createAccountUserNameField, "Username");
    setPlaceholder(createAccountPasswordField, "Password");
    setPlaceholder(loginScreenPasswordField, "Password");
    setPlaceholder(createAccountPasswordConfirmField, "Confirm Password");
    setPlaceholder(createAccountEmailField, "Email");

    // Filled buttons.
    const FilledStyle continueStyle{"Continue", kWhite, 11, 12, kBlue036, kBlue036, std::nullopt};
    setFilledButton(initialContinueButton, continueStyle);
    setFilledButton(initialSignupContinueButton, continueStyle);
    setFilledButton(createAccountButton, {"Create Account", kWhite, 14, 5, kBlue036, kBlue036, std::nullopt});
    setFilledButton(loginScreenButton, {"Login", kWhite, 14, 5, kBlue036, kBlue036, std::nullopt});
    setFilledButton(otpLoginButton, {"Login", kWhite, 14, 16, kBlue036, kBlue036, std::nullopt});
    const ui::Color dark = rgb255(60, 60, 65);
    // The only filled button here with a stroke colour. Its hover is the same dark fill at 0.8
    // opacity.
    setFilledButton(loginWithOTPButton,
                    {"Login with OTP", kWhite, 14, 5, dark, dark.withAlphaComponent(0.8), rgb255(179, 179, 179)});
    setFilledButton(resendEmailButton,
                    {"Resend Email", grey255(222, 0.88), 11, 12, dark, dark.withAlphaComponent(0.8), std::nullopt});
    if (orLabel) {
        orLabel->setAttributedStringValue(text(localized("OR"), kWhite, 14, true));
    }

    // Social buttons.
    setSocialButton(loginInitialViewFacebookButton, true, 15);
    setSocialButton(loginInitialSignupViewFacebookButton, true, 15);
    setSocialButton(createAccountFacebookButton, true, 18);
    setSocialButton(facebookLoginScreenButton, true, 18);
    setSocialButton(loginInitialViewGoogleButton, false, 15);
    setSocialButton(loginInitialSignupViewGoogleButton, false, 15);
    setSocialButton(createAccountGoogleButton, false, 18);
    setSocialButton(googleLoginScreenButton, false, 18);

    // Done after the styling, so both controls are dressed even when hidden. There is no opposite
    // branch: with the setting on, their visibility is left as it was.
    if (!OVConfig::shouldEnableOTPLogin()) {
        if (orLabel) {
            orLabel->setHidden(true);
        }
        if (loginWithOTPButton) {
            loginWithOTPButton->setHidden(true);
        }
    }

    // The code field is made once, however often the views are set up.
    if (!segmentedTextFieldViewController_) {
        segmentedTextFieldViewController_ = std::make_shared<OVSegmentedTextFieldViewController>();
        // The field reports back to this controller through the delegate interface. The cast is
        // resolved at compile time, so the controller must derive from that interface.
        segmentedTextFieldViewController_->setDelegate(
            std::static_pointer_cast<OVSegmentedTextFieldViewControllerDelegate>(selfPointer()));
        if (otpView) {
            const auto& field = segmentedTextFieldViewController_->view();
            // The container's bounds, not its frame, are used because a subview is placed in its
            // container's own coordinates. The field is added before the constraints are applied,
            // since constraints can tie two views only once they share a hierarchy.
            field->setFrame(otpView->bounds());
            otpView->addSubview(field);
            applyConstraintsToView(*field);
        }
    }

    // An empty description leaves the field's present text, colour and font alone; at load
    // awakeFromNib then styles it anyway.
    if (generalDescriptionField && !screenDescription_.empty()) {
        generalDescriptionField->setString(screenDescription_);
        generalDescriptionField->setTextColor(grey255(222, 0.85));
        generalDescriptionField->setFont(font(16));
    }
}
