// The login window's one road for the end of a request: the stage table (which view, status line and need-help
// button belong to a screen, and how it makes room for a message), errors turned into messages, success messages
// and the support page.
#include "app/login/OVLoginUIViewController.h"

#include "app/accounts/LTAPIFactory.h"
#include "app/accounts/LTAPIInfo.h"
#include "app/accounts/OVAPITokenService.h"
#include "app/alerts/OVAlerts.h"
#include "app/controls/OVLoginViewHoverButton.h"
#include "app/effects/OVHelpAction.h"
#include "app/login/OVLoginUIViewControllerStyle.h"
#include "app/settings/OVConfig.h"

#include "platform/ui/Button.h"
#include "platform/ui/ConstraintAnimator.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"

using namespace login_style;

namespace {

// Compared with error.domain() as text in two places: generateErrorDescriptionKeyForError picks
// the network message by it, and validateContactSupportOnError hides the need-help button for it.
constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
constexpr const char* kFacebookDeveloperErrorDomain = "FBDeveloeprErrorDomain";

// The messages whose texts are ours to choose.
constexpr const char* kNetworkErrorKey = "Login Network Error Message";
constexpr const char* kInternalErrorKey = "Login Internal Error Message";
constexpr const char* kTokenGenerationErrorKey = "Login Token Generation Error Message";
constexpr const char* kInvalidTokenErrorKey = "Login Invalid Token Error Message";
// The fallback of generateErrorDescriptionKeyForError, taken when none of the rules before it
// matches.
constexpr const char* kUnknownErrorKey = "Login Unknown Error Message";
constexpr const char* kFacebookDeveloperMessageKey = "Facebook developer Error message";
constexpr const char* kFacebookDeveloperAlertTitleKey = "Facebook developer Error Alert Title";
constexpr const char* kFacebookDeveloperAlertMessageKey = "Facebook developer Error Alert message";
constexpr const char* kSupportSubject = "Login Error";
constexpr const char* kMissing = "Missing";

// "%@ (%@: % zd)": the text, the domain and the code, a space standing before a code that is not negative.
std::string withDomainAndCode(const std::string& message, const fnd::Error& error) {
    // std::to_string already writes the minus sign, so the extra space is added for zero and
    // above. With the text "Offline" and the domain NSURLErrorDomain, code -1009 gives "Offline
    // (NSURLErrorDomain: -1009)", while code 500 gives two spaces after the colon.
    const std::string code = (error.code() >= 0 ? " " : "") + std::to_string(error.code());
    return message + " (" + error.domain() + ": " + code + ")";
}

// Accepts null because stageEntry leaves out the pairs a screen does not have. The login screen,
// for one, has no social pair, yet discardStatus passes all four constraints through here.
void setConstraintActive(const std::shared_ptr<ui::LayoutConstraint>& constraint, bool active) {
    if (constraint) {
        constraint->setActive(active);
    }
}

} // namespace

// Walks the format once and puts the next argument in place of each "%@". "%@ of %@" with {"a",
// "b"} gives "a of b"; with {"a"} alone it gives "a of %@", since a placeholder with no argument
// left is copied as it stands. Surplus arguments are dropped, and a "%@" inside an argument is not
// expanded, because only the format is scanned.
std::string login_style::format(const std::string& format, std::initializer_list<std::string> arguments) {
    std::string result;
    auto next = arguments.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        // Near the end compare looks at what is left, so a lone "%" in last place does not match
        // and is copied.
        if (format.compare(i, 2, "%@") == 0 && next != arguments.end()) {
            result += *next++;
            ++i;
        } else {
            result += format[i];
        }
    }
    return result;
}

// What the frame looks up for a stage. Stages 7, 8, 9 and 10 have no room to make and nothing to discard.
struct OVLoginUIViewController::StageEntry {
    // The views are borrowed: the controller's shared pointers hold them, so an entry is for use
    // within one call and must not be kept.
    ui::View* view = nullptr;
    ui::TextField* mainStatus = nullptr;
    // The same field as mainStatus on screens with a single status line.
    ui::TextField* socialStatus = nullptr;
    ui::Button* needHelp = nullptr;
    // When false, setDefaultErrorElementStates and willShowActiveStageStatus change nothing, and
    // discardStatus stops after hiding the status field.
    bool hasStatusOperations = false;
    // The constraint pairs the will-show and discard operations switch: main area, then social area.
    std::shared_ptr<ui::LayoutConstraint> mainDefault;
    std::shared_ptr<ui::LayoutConstraint> mainStatusConstraint;
    std::shared_ptr<ui::LayoutConstraint> socialDefault;
    std::shared_ptr<ui::LayoutConstraint> socialStatusConstraint;
    // Whether the will-show operation acts only for messages of the e-mail road.
    bool mainOnly = false;
};

// Builds the entry anew from the controller's current members, so before the interface is built
// the pointers come out null and callers test them. A stage without a case gets the empty entry.
// The braced lists are matched to StageEntry by position, and neighbouring values share a type, so
// a swapped pair still compiles: keep main before social and default before status.
OVLoginUIViewController::StageEntry OVLoginUIViewController::stageEntry(OVLoginStage stage) const {
    StageEntry entry;
    switch (stage) {
    case OVLoginStage::eInitialScreen:
        entry = {loginInitialView.get(),
                 initialViewStatusField.get(),
                 initialViewSocialLoginStatusField.get(),
                 needHelpButton.get(),
                 true,
                 initialScreenDefaultConstraint,
                 initialScreenStatusConstraint,
                 initialSocialDefaultConstraint,
                 initialSocialStatusConstraint,
                 false};
        break;
    case OVLoginStage::eInitialSignupScreen:
        entry = {loginSignupInitialView.get(),
                 initialSignupViewStatusField.get(),
                 initialSignupViewSocialLoginStatusField.get(),
                 needHelpButton.get(),
                 true,
                 initialSignupScreenDefaultConstraint,
                 initialSignupScreenStatusConstraint,
                 initialSignupSocialDefaultConstraint,
                 initialSignupSocialStatusConstraint,
                 false};
        break;
    case OVLoginStage::eCreateAccountScreen:
        entry = {loginCreateAccountView.get(),
                 createAccountStatusField.get(),
                 createAccountSocialLoginStatusField.get(),
                 needHelpButton.get(),
                 true,
                 createAccountScreenDefaultConstraint,
                 createAccountScreenStatusConstraint,
                 createAccountSocialLoginDefaultConstraint,
                 createAccountSocialLoginStatusConstraint,
                 false};
        break;
    case OVLoginStage::eAccountCallbackScreen:
        // One status line serves both associations here. The four constraints are null because
        // this screen makes room through resendErrorBottomSpacing, which willShowActiveStageStatus
        // and discardStatus handle in branches of their own.
        entry = {loginCreateAccountCallbackView.get(),
                 accountCallbackScreenStatusField.get(),
                 accountCallbackScreenStatusField.get(),
                 needHelpButton.get(),
                 true,
                 nullptr,
                 nullptr,
                 nullptr,
                 nullptr,
                 true};
        break;
    case OVLoginStage::eLoginScreen:
        // The social error field sits inside the main area, in space kept for it, so there is no
        // social pair and mainOnly leaves the layout alone for a social message.
        entry = {customLoginView.get(),
                 loginScreenStatusField.get(),
                 loginScreenSocialLoginErrorField.get(),
                 needHelpButton.get(),
                 true,
                 loginScreenDefaultConstraint,
                 loginScreenStatusConstraint,
                 nullptr,
                 nullptr,
                 true};
        break;
    case OVLoginStage::eFacebookLoginScreen:
        entry = {facebookLoginView.get(),
                 facebookLoginStatusField.get(),
                 facebookLoginStatusField.get(),
                 needHelpButton.get(),
                 true,
                 facebookLoginScreenDefaultConstraint,
                 facebookLoginScreenStatusConstraint,
                 nullptr,
                 nullptr,
                 true};
        break;
    case OVLoginStage::eGoogleLoginScreen:
        entry = {googleLoginView.get(),
                 googleLoginStatusField.get(),
                 googleLoginStatusField.get(),
                 needHelpButton.get(),
                 true,
                 googleLoginScreenDefaultConstraint,
                 googleLoginScreenStatusConstraint,
                 nullptr,
                 nullptr,
                 true};
        break;
    case OVLoginStage::eEmailVerifiedScreen:
        // This screen has nowhere to show a message: with null fields and no button, handleError
        // still remembers the error but displays nothing.
        entry.view = createAccountVerifiedView.get();
        break;
    case OVLoginStage::eOTPLoginScreen:
        // The message label has a fixed place between the code view and the button, so
        // hasStatusOperations stays false. needHelp stays null too, so
        // validateContactSupportOnError does not touch the button on this stage.
        entry.view = loginWithOTPView.get();
        entry.mainStatus = otpVerifyMessageLabel.get();
        entry.socialStatus = otpVerifyMessageLabel.get();
        break;
    }
    return entry;
}

ui::View* OVLoginUIViewController::activeStageView() const {
    return stageEntry(activeStage()).view;
}

ui::TextField* OVLoginUIViewController::activeStageStatusField() const {
    const StageEntry entry = stageEntry(activeStage());
    // A value of 0 stands for the main area and any other for the social one. It must be set
    // before a message is shown, or the text lands in the wrong area.
    return errorAssociation_ == 0 ? entry.mainStatus : entry.socialStatus;
}

ui::Button* OVLoginUIViewController::activeStageNeedHelpButton() const {
    return stageEntry(activeStage()).needHelp;
}

// Hides both status lines whichever one was in use, and the need-help button with them. It changes
// no constraints; moving the areas back is left to discardStatus.
void OVLoginUIViewController::setDefaultErrorElementStates(OVLoginStage stage) {
    const StageEntry entry = stageEntry(stage);
    if (!entry.hasStatusOperations) {
        return;
    }
    for (ui::TextField* field : {entry.mainStatus, entry.socialStatus}) {
        if (field) {
            field->setHidden(true);
        }
    }
    hideNeedHelp();
}

// Makes room for the text, so handleError and showSuccessMessage call it first. On the initial
// screen a main message moves the main area's top from 64 to 100, and a social one moves the
// social area's from 190 to 226. Calling it again while a message is up sets the same states
// again, so the room does not add up.
void OVLoginUIViewController::willShowActiveStageStatus() {
    const OVLoginStage stage = activeStage();
    const StageEntry entry = stageEntry(stage);
    if (!entry.hasStatusOperations) {
        return;
    }
    if (stage == OVLoginStage::eAccountCallbackScreen) {
        if (errorAssociation_ == 0 && resendErrorBottomSpacing) {
            // A fixed target and not an increment, so repeated messages do not widen the gap.
            resendErrorBottomSpacing->animator().setConstant(20);
        }
        return;
    }
    // Deactivate before activating: both constraints of a pair pin the same edge.
    if (errorAssociation_ == 1 && !entry.mainOnly) {
        setConstraintActive(entry.socialDefault, false);
        setConstraintActive(entry.socialStatusConstraint, true);
    } else if (errorAssociation_ == 0) {
        setConstraintActive(entry.mainDefault, false);
        setConstraintActive(entry.mainStatusConstraint, true);
    }
}

// Undoes what a message did to the active stage. The error is forgotten first, so from then on
// contactSupport does nothing. It works on activeStage(), so it must run while the screen with the
// message is still the active one, or that screen's areas stay pushed down.
void OVLoginUIViewController::discardStatus() {
    stageError_.reset();
    // Done before the hasStatusOperations test so that the OTP screen, which returns there, still
    // has its message hidden.
    if (ui::TextField* field = activeStageStatusField()) {
        field->setHidden(true);
    }
    const OVLoginStage stage = activeStage();
    const StageEntry entry = stageEntry(stage);
    if (!entry.hasStatusOperations) {
        return;
    }
    setDefaultErrorElementStates(stage);
    if (stage == OVLoginStage::eAccountCallbackScreen) {
        if (accountCallbackScreenStatusField) {
            accountCallbackScreenStatusField->setStringValue("");
        }
        if (resendErrorBottomSpacing) {
            // Set without the animator, unlike the opening of the gap in
            // willShowActiveStageStatus.
            resendErrorBottomSpacing->setConstant(0);
        }
        return;
    }
    // Activate the default before deactivating the status variant.
    setConstraintActive(entry.mainDefault, true);
    setConstraintActive(entry.mainStatusConstraint, false);
    // Both pairs are reset without asking errorAssociation_, so a message in either area, or in
    // both, is undone.
    setConstraintActive(entry.socialDefault, true);
    setConstraintActive(entry.socialStatusConstraint, false);
}

void OVLoginUIViewController::hideNeedHelp() {
    if (needHelpButton) {
        needHelpButton->setHidden(true);
    }
}

// Works from stageError_, so handleError stores the error before calling it. A network error hides
// the button; another error, or none stored, shows it. The screens share this one button, so it
// has to be set both ways and not just when it should appear.
void OVLoginUIViewController::validateContactSupportOnError() {
    ui::Button* button = activeStageNeedHelpButton();
    if (!button) {
        return;
    }
    button->setHidden(stageError_ && stageError_->domain() == kURLErrorDomain);
}

// ---- Errors and messages.

void OVLoginUIViewController::handleError(const fnd::Error& error) {
    // Drops the refused token but does not return: the same error goes on to get its message
    // below.
    if (error.domain() == LTAPIFactory::parameterErrorDomainKey() &&
        error.code() == LTAPIFactory::invalidTokenErrorCode()) {
        OVAPITokenService::shared()->invalidateToken();
    }
    // The server's own answers are worded by the active screen, so they leave here before the
    // general message would be shown.
    if (error.domain() == LTAPIFactory::apiResponseErrorDomainKey()) {
        handleAPIResponseError(error);
        return;
    }
    handleError(error, generateErrorDescriptionKeyForError(error));
    // The message is already on the screen when the alert asks. An answer of 0 is taken as
    // "Proceed", the first title in the list, so the order of the titles matters.
    if (error.domain() == kFacebookDeveloperErrorDomain) {
        const int64_t answer = OVAlerts::OVShowLocalizedAlertWithKeysWithTitle(
            kFacebookDeveloperAlertTitleKey, kFacebookDeveloperAlertMessageKey, {"Proceed", "Close"});
        if (answer == 0) {
            handleFacebookOTPLogin();
        }
    }
}

// Returns finished, localized text and not a key. The rules are tried from top to bottom and the
// first match wins. In the parameter error domain two codes have a text of their own; another code
// there falls through to the unknown-error text, which still names the domain and the code.
std::string OVLoginUIViewController::generateErrorDescriptionKeyForError(const fnd::Error& error) const {
    const std::string& domain = error.domain();
    const int64_t code = error.code();
    if (domain == kURLErrorDomain) {
        return withDomainAndCode(localized(kNetworkErrorKey), error);
    }
    if (domain == LTAPIFactory::parameterErrorDomainKey() && code == LTAPIFactory::deviceIDMissingErrorCode()) {
        return withDomainAndCode(localized(kInternalErrorKey), error);
    }
    if (domain == LTAPIFactory::apiServerErrorDomainKey()) {
        return withDomainAndCode(
            localized(code == LTAPIFactory::tokenGenerationErrorCode() ? kTokenGenerationErrorKey : kInternalErrorKey),
            error);
    }
    if (domain == LTAPIFactory::parameterErrorDomainKey() && code == LTAPIFactory::invalidTokenErrorCode()) {
        return withDomainAndCode(localized(kInvalidTokenErrorKey), error);
    }
    if (domain == kFacebookDeveloperErrorDomain) {
        // The one text that goes out without domain and code.
        return localized(kFacebookDeveloperMessageKey);
    }
    return withDomainAndCode(localized(kUnknownErrorKey), error);
}

void OVLoginUIViewController::handleError(const fnd::Error& error, const std::string& message) {
    // The order matters: the error has to be stored before validateContactSupportOnError judges
    // the button by it. It is stored even if the stage has no status field, so that contactSupport
    // can report it.
    willShowActiveStageStatus();
    stageError_ = error;
    validateContactSupportOnError();
    if (ui::TextField* field = activeStageStatusField()) {
        field->setAttributedStringValue(text(message, kErrorMessage, kMessageSize));
        field->setHidden(false);
    }
}

void OVLoginUIViewController::showSuccessMessage(const std::string& message) {
    // Shares the room and the field with errors but leaves stageError_ and the need-help button as
    // they were. A caller that wants an earlier error gone must call discardStatus first.
    willShowActiveStageStatus();
    if (ui::TextField* field = activeStageStatusField()) {
        field->setAttributedStringValue(text(message, kSuccessMessage, kMessageSize));
        field->setHidden(false);
    }
}

void OVLoginUIViewController::handleAPIResponseError(const fnd::Error& error) {
    // The stage is read now, not when the request was sent, so the screen in front at this moment
    // words the answer.
    switch (activeStage()) {
    case OVLoginStage::eCreateAccountScreen:
        handleCreateAccountScreenResponseError(error);
        break;
    case OVLoginStage::eAccountCallbackScreen:
        handleAccountCallbackScreenResponseError(error);
        break;
    case OVLoginStage::eLoginScreen:
        handleLoginScreenResponseError(error);
        break;
    case OVLoginStage::eOTPLoginScreen:
        handleOTPLoginResponseError(error);
        break;
    default:
        // The e-mail check and the social screens show nothing for the server's own answers.
        break;
    }
}

// ---- Support.

void OVLoginUIViewController::contactSupport(ui::ActionTarget* /*sender*/) {
    // Without a stored error a click does nothing, as is the case after discardStatus.
    if (stageError_) {
        contactSupportForError();
    }
}

void OVLoginUIViewController::contactSupportForError() {
    // Tested here as well, because the error is dereferenced below and this method does not rely
    // on its caller's check.
    if (!stageError_) {
        return;
    }
    // Only identity values that are no secret go into the address: it ends up in browser histories and the help
    // site's logs, so the API token never does.
    const LTAPIInfo identity = LTAPIInfo::generateBasicAPIInfo();
    // Null and empty both become "Missing", so the two device identities carry a visible value.
    // The two app values below fall back to an empty string instead.
    auto orMissing = [](const std::optional<std::string>& value) {
        return value && !value->empty() ? *value : std::string(kMissing);
    };
    OVHelpAction::Parameters parameters{
        {"DeviceID", orMissing(identity.deviceId())},
        {"UserDeviceID", orMissing(identity.userDeviceId())},
        {"AppID", identity.appId().value_or("")},
        {"AppType", identity.appType().value_or("")},
    };
    OVHelpAction help;
    help.setUrl(OVConfig::helpLink());
    help.openHelpURLWithSubject(kSupportSubject, *stageError_, parameters);
}
