#pragma once

#include "app/accounts/OVProfileController.h"
#include "app/login/OVLoginStage.h"
#include "app/login/OVSegmentedTextFieldViewControllerDelegate.h"
#include "app/mainwindow/OVMainPanels.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "platform/ui/Rect.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LTUserAccount;
class OVAPIPrevalidationService;
class OVUserProfileFetchRequest;
class OVChildWindow;
class OVFBOTPLoginUIController;
class OVHorizontalOnePixelLine;
class OVHoverImageButton;
class OVImageStrokeButton;
class OVLoginViewHoverButton;
class OVProgressController;
class OVSecureTextField;
class OVSegmentedTextFieldViewController;
class OVStrokeButton;
class OVTextLineField;
class OVVerticalOnePixelLine;

namespace ui {
class Button;
class ClipView;
class LayoutConstraint;
class ScrollView;
class TextField;
class TextView;
class View;
class Window;
} // namespace ui

// The login window laid over the main window: a stack of screens (stages) in a scrolling area on the right, a left
// pane with title, description, sign-up prompt, need-help and privacy buttons, and a progress overlay while a
// request runs. The screens check the e-mail, then sign up or in by password, mailed one-time code, a social
// account in the browser, or hand over to the e-mail code window; every failure becomes a message in the active
// screen's status line.
//
// Each showing is a session of its own: answers that arrive for an older showing, or after this one finished, only
// take the progress overlay away, so a late login never stores an account or tells the owner twice. The web-login
// callback counts only while the account-callback screen (or one above it) is shown, nobody is signed in, the link
// carried the state the screen issued, and the account server confirms the session by the profile fetch.
//
// Made by name ("OVLoginUIViewController") through the class registry; main thread only.
class OVLoginUIViewController : public ui::ViewController,
                                public OVLoginWindow,
                                public ui::TextFieldDelegate,
                                public OVSegmentedTextFieldViewControllerDelegate {
public:
    static constexpr const char* kClassName = "OVLoginUIViewController";
    static constexpr const char* kNibName = "OVLoginUIViewController";
    static constexpr const char* kWindowNibName = "OVStoreLoginWindow";

    // The progress overlay's placement everywhere but the account-callback screen.
    static constexpr double kProgressTopConstant = 45;
    static constexpr double kProgressBottomConstant = -1;
    static constexpr double kProgressBottomSpacing = 65;
    // On the account-callback screen the overlay keeps this distance from the texts it must not cover.
    static constexpr double kCallbackProgressSpacing = 20;
    static constexpr int kMinimumPasswordLength = 8;
    static constexpr size_t kOTPLength = 6;
    // The Return key in the create-account password field moves on one main-queue hop later.
    static constexpr double kConfirmFieldFocusDelay = 0.00009;
    static constexpr int64_t kReturnTextMovement = 16;

    // What the window works with; tests replace the account client and the e-mail code window.
    struct Dependencies {
        // Null: the process's shared gate and profile fetch.
        OVAPIPrevalidationService* gate = nullptr;
        OVUserProfileFetchRequest* profiles = nullptr;
        std::function<std::shared_ptr<OVProfileController>()> makeProfileController;
        // Null: the e-mail code window cannot open, and the hand-over only takes the overlay away.
        std::function<std::shared_ptr<OVFBOTPLoginUIController>()> makeFBOTPLoginController;
        // Opens an address in the user's browser (the web-login page); answers whether it was handed over.
        std::function<bool(const std::string& url)> openURL;
    };
    static Dependencies standardDependencies();

    // Registers both interfaces and the class under kClassName (start-up, once; repeating is harmless).
    static void registerNibs();
    static void registerClass();

    static std::shared_ptr<OVLoginUIViewController> make(Dependencies dependencies = standardDependencies());

    explicit OVLoginUIViewController(Dependencies dependencies);
    ~OVLoginUIViewController() override;

    // ---- OVLoginWindow (the owner).
    void setDelegate(std::weak_ptr<OVLoginUIViewControllerDelegate> delegate) override;
    void setScreenTitle(const std::string& title) override;
    void setScreenDescription(const std::string& description) override;
    void showLoginWindowWithFrame(const ui::Rect& frame) override { showLoginWindowWithFrame(frame, 0); }
    // Screen 0 opens the initial screen; any other leaves the content area empty.
    void showLoginWindowWithFrame(const ui::Rect& frame, uint64_t screen);
    void closeLoginWindow() override;

    const std::string& screenTitle() const { return screenTitle_; }
    const std::string& screenDescription() const { return screenDescription_; }
    const std::shared_ptr<OVChildWindow>& loginWindow() const { return loginWindow_; }
    const std::shared_ptr<ui::View>& loginContainerView() const { return loginContainerView_; }
    // The number of the current showing; 0 before the first.
    uint64_t session() const { return session_; }
    // Whether the current showing has told its owner didCompleteLogin.
    bool isFinished() const { return finished_; }

    // ---- The stage stack.
    const std::vector<OVLoginStage>& loginStages() const { return loginStages_; }
    // The top stage; eInitialScreen while the stack is empty.
    OVLoginStage activeStage() const;
    void addScreen(OVLoginStage stage);
    void goBackToPreviousScreen();
    void pushLoginStage(OVLoginStage stage);
    OVLoginStage popLoginStage();
    void flushLoginStage();
    void willPerformStageAction();
    ui::View* activeStageView() const;
    ui::TextField* activeStageStatusField() const;
    ui::Button* activeStageNeedHelpButton() const;
    uint64_t errorAssociation() const { return errorAssociation_; }
    void setErrorAssociation(uint64_t association) { errorAssociation_ = association; }
    void resetControlsInLeftTab();
    void validateBackButton();
    void validateSignUpButton();
    void applyConstraintsToView(ui::View& view);

    // ---- Progress overlay.
    void showProgress(bool show);
    void showProgressWithMessage(const std::string& key);
    const std::shared_ptr<OVProgressController>& progressController() const { return progressController_; }

    // ---- Completion.
    // Stores the account and finishes; nothing without an account or for an answer of another showing.
    void didCompleteLoginSuccessfully(const std::shared_ptr<LTUserAccount>& account, bool isSocialLogin);
    void didCompleteLogin();
    void cleanupPendingTasks();

    // ---- Account operations for a signed-in user.
    void handleChangeEmail(const std::string& newEmail);
    void fetchUserInfo(const std::shared_ptr<LTUserAccount>& account,
                       std::function<void(std::optional<std::string> email)> completion);

    // ---- Errors and messages.
    void handleError(const fnd::Error& error);
    void handleError(const fnd::Error& error, const std::string& message);
    std::string generateErrorDescriptionKeyForError(const fnd::Error& error) const;
    void showSuccessMessage(const std::string& message);
    void handleAPIResponseError(const fnd::Error& error);
    void discardStatus();
    void willShowActiveStageStatus();
    void validateContactSupportOnError();
    void hideNeedHelp();
    void contactSupportForError();
    const std::optional<fnd::Error>& stageError() const { return stageError_; }

    // ---- Initial and initial sign-up screens, shared rules.
    void loadLoginInitialScreen();
    void continueLoginInitialScreenLoad();
    void validateInitialScreenContinueButton();
    void didStartEditingInitialScreenEmailField();
    void loadLoginInitialSignupScreen();
    void continueLoadingSignupScreen();
    void validateInitialSignupScreenContinueButton();
    void didStartEditingInitialSignupScreenEmailField();
    // Answers the alert's button: 0 "Cancel", 1 "Contact Support".
    int64_t showChangeEmailError(const fnd::Error& error);

    // ---- Password, one-time code and social screens.
    void loadLoginScreen(const std::string& email);
    void validateLoginScreenButton();
    void didStartEditingLoginScreenPasswordField();
    void loadOTPLoginScreen(const std::string& email);
    void didGenerateOTP();
    void validateOTPLoginButton();
    void loadFacebookLoginScreen(const std::optional<std::string>& email);
    void loadGoogleLoginScreen(const std::optional<std::string>& email);
    void handleFacebookLogin();
    void handleGoogleLogin();
    void handleFacebookOTPLogin();
    // Both social sign-ins run in the browser the same way; they differ in the client call, the screen whose button
    // then reads "Try again", the text shown while the server registers the account, and what may divert the start.
    using SocialSignIn = void (OVProfileController::*)(ui::Window*, const LTAPIInfo&,
                                                        OVProfileController::LoginCallback,
                                                        OVProfileController::RegisterStartCallback);
    using SocialButtonField = std::shared_ptr<ui::TextField> OVLoginUIViewController::*;
    void runSocialLogin(SocialSignIn signIn, OVLoginStage screen, SocialButtonField button, const char* registerKey,
                        std::function<bool()> divert);
    void showSocialLoginFailure(OVLoginStage screen, SocialButtonField button, const fnd::Error& error);
    // The code field's delegate calls.
    void didDeleteSegmentedText() override;
    void didEndEditingSegmentedText() override;

    // ---- Create-account, account-callback and verified screens.
    void loadCreateAccountScreen(const std::optional<std::string>& email, bool emailExists);
    void validateCreateAccountButton();
    void validateCreateAccountPasswordField();
    void validateCreateAccountConfirmPasswordField();
    bool validateConfirmPasswordField() const;
    void didStartEditingCreateAccountUserNameField();
    void didStartEditingCreateAccountPasswordField();
    void didStartEditingCreateAccountConfirmPasswordField();
    void loadCallbackScreen(const std::string& email, bool isVerificationPending);
    void loadEmailVerifiedScreen();
    // The screens' answers to errors of the server's response domain.
    void handleCreateAccountScreenResponseError(const fnd::Error& error);
    void handleAccountCallbackScreenResponseError(const fnd::Error& error);
    void handleLoginScreenResponseError(const fnd::Error& error);
    void handleOTPLoginResponseError(const fnd::Error& error);
    // The e-mail the account-callback screen names (resend and its login button use it).
    const std::string& callbackEmail() const { return callbackEmail_; }
    // The web-login page's address with the state issued for the account-callback screen.
    std::string webLoginPageURL() const;

    // ---- Button actions (the sender is ignored).
    void goBack(ui::ActionTarget* sender);
    void closeLoginUI(ui::ActionTarget* sender);
    void handleSignUpAction(ui::ActionTarget* sender);
    void handlePrivacyAction(ui::ActionTarget* sender);
    void contactSupport(ui::ActionTarget* sender);
    void checkAccountStatusAction(ui::ActionTarget* sender);
    void checkSignupAccountStatusAction(ui::ActionTarget* sender);
    void handleCheckEmailScreenSignUpAction(ui::ActionTarget* sender);
    void customLoginAction(ui::ActionTarget* sender);
    void forgotPasswordAction(ui::ActionTarget* sender);
    void didTapLoginWithOTP(ui::ActionTarget* sender);
    void didTapOTPLogin(ui::ActionTarget* sender);
    void didTapRequestAgain(ui::ActionTarget* sender);
    void fbloginclicked(ui::ActionTarget* sender);
    void fbloginScreenclicked(ui::ActionTarget* sender);
    void handleGoogleLoginAction(ui::ActionTarget* sender);
    void googleloginScreenclicked(ui::ActionTarget* sender);
    void handleCreateAccountAction(ui::ActionTarget* sender);
    void resendEmail(ui::ActionTarget* sender);
    void handleCallbackScreenLoginAction(ui::ActionTarget* sender);
    // The account-callback screen's "Continue in browser" link.
    void continueInBrowser(ui::ActionTarget* sender);

    // ---- Text fields.
    void controlTextDidChange(const Notification& notification) override;
    void controlTextDidEndEditing(const Notification& notification) override;

    void viewDidLoad() override;

    // ---- Outlets: the window and left pane.
    std::shared_ptr<ui::TextField> screenTitleField;
    std::shared_ptr<OVHoverImageButton> closeButton;
    std::shared_ptr<ui::Button> backButton;
    std::shared_ptr<OVHorizontalOnePixelLine> titleBarBottomLine;
    std::shared_ptr<OVVerticalOnePixelLine> verticalSeperator;
    std::shared_ptr<ui::ScrollView> loginContentScrollView;
    std::shared_ptr<ui::ClipView> loginContentClipView;
    std::shared_ptr<ui::ScrollView> generalDescriptionView;
    std::shared_ptr<ui::TextView> generalDescriptionField;
    std::shared_ptr<ui::LayoutConstraint> generalDescriptionFieldHeight;
    std::shared_ptr<ui::TextField> checkEmailScreenDescriptionField;
    std::shared_ptr<ui::TextField> createAccountScreenDescriptionField;
    std::shared_ptr<ui::TextField> loginScreenDescriptionField;
    std::shared_ptr<ui::TextField> accountMessageField;
    std::shared_ptr<OVLoginViewHoverButton> signupButton;
    std::shared_ptr<OVLoginViewHoverButton> needHelpButton;
    std::shared_ptr<OVLoginViewHoverButton> privacyButton;
    std::shared_ptr<ui::View> progressView;
    std::shared_ptr<ui::LayoutConstraint> progressTopConstraint;
    std::shared_ptr<ui::LayoutConstraint> progressBottomConstraint;

    // Stage 0, initial.
    std::shared_ptr<ui::View> loginInitialView;
    std::shared_ptr<ui::TextField> checkEmailScreenHeading;
    std::shared_ptr<ui::TextField> initialViewStatusField;
    std::shared_ptr<OVTextLineField> initialEmailField;
    std::shared_ptr<OVStrokeButton> initialContinueButton;
    std::shared_ptr<OVImageStrokeButton> loginInitialViewFacebookButton;
    std::shared_ptr<OVImageStrokeButton> loginInitialViewGoogleButton;
    std::shared_ptr<ui::LayoutConstraint> initialScreenDefaultConstraint;
    std::shared_ptr<ui::LayoutConstraint> initialScreenStatusConstraint;
    std::shared_ptr<ui::TextField> initialViewSocialLoginStatusField;
    std::shared_ptr<ui::LayoutConstraint> initialSocialDefaultConstraint;
    std::shared_ptr<ui::LayoutConstraint> initialSocialStatusConstraint;
    std::shared_ptr<OVLoginViewHoverButton> checkEmailScreenSignUpButton;

    // Stage 1, initial sign-up.
    std::shared_ptr<ui::View> loginSignupInitialView;
    std::shared_ptr<ui::TextField> checkEmailSignupScreenHeading;
    std::shared_ptr<ui::TextField> initialSignupViewStatusField;
    std::shared_ptr<OVTextLineField> initialSignupEmailField;
    std::shared_ptr<OVStrokeButton> initialSignupContinueButton;
    std::shared_ptr<OVImageStrokeButton> loginInitialSignupViewFacebookButton;
    std::shared_ptr<OVImageStrokeButton> loginInitialSignupViewGoogleButton;
    std::shared_ptr<ui::LayoutConstraint> initialSignupScreenDefaultConstraint;
    std::shared_ptr<ui::LayoutConstraint> initialSignupScreenStatusConstraint;
    std::shared_ptr<ui::TextField> initialSignupViewSocialLoginStatusField;
    std::shared_ptr<ui::LayoutConstraint> initialSignupSocialDefaultConstraint;
    std::shared_ptr<ui::LayoutConstraint> initialSignupSocialStatusConstraint;

    // Stage 2, create account.
    std::shared_ptr<ui::View> loginCreateAccountView;
    std::shared_ptr<ui::TextField> signupScreenHeading;
    std::shared_ptr<ui::TextField> createAccountStatusField;
    std::shared_ptr<OVTextLineField> createAccountEmailField;
    std::shared_ptr<OVHorizontalOnePixelLine> createAccountEmailFieldUnderline;
    std::shared_ptr<OVSecureTextField> createAccountPasswordField;
    std::shared_ptr<OVSecureTextField> createAccountPasswordConfirmField;
    std::shared_ptr<OVTextLineField> createAccountUserNameField;
    std::shared_ptr<OVStrokeButton> createAccountButton;
    std::shared_ptr<ui::LayoutConstraint> createAccountScreenDefaultConstraint;
    std::shared_ptr<ui::LayoutConstraint> createAccountScreenStatusConstraint;
    std::shared_ptr<ui::TextField> createAccountSocialLoginStatusField;
    std::shared_ptr<ui::LayoutConstraint> createAccountSocialLoginDefaultConstraint;
    std::shared_ptr<ui::LayoutConstraint> createAccountSocialLoginStatusConstraint;
    std::shared_ptr<OVImageStrokeButton> createAccountFacebookButton;
    std::shared_ptr<OVImageStrokeButton> createAccountGoogleButton;

    // Stage 3, account callback.
    std::shared_ptr<ui::View> loginCreateAccountCallbackView;
    std::shared_ptr<ui::TextField> accountCallbackScreenHeading;
    std::shared_ptr<ui::TextField> accountCallbackScreenStatusField;
    std::shared_ptr<ui::TextField> callbackScreenDescriptionField;
    std::shared_ptr<ui::TextField> callbackScreenResendDescriptionField;
    std::shared_ptr<ui::TextField> callbackScreenLoginDescriptionField;
    std::shared_ptr<OVStrokeButton> resendEmailButton;
    std::shared_ptr<OVLoginViewHoverButton> callbackScreenLoginButton;
    std::shared_ptr<OVLoginViewHoverButton> continueInBrowserButton;
    std::shared_ptr<ui::LayoutConstraint> resendErrorBottomSpacing;

    // Stage 4, login.
    std::shared_ptr<ui::View> customLoginView;
    std::shared_ptr<ui::TextField> loginScreenHeading;
    std::shared_ptr<ui::TextField> loginScreenStatusField;
    std::shared_ptr<OVTextLineField> loginScreenEmailField;
    std::shared_ptr<OVHorizontalOnePixelLine> loginScreenEmailFieldUnderline;
    std::shared_ptr<OVSecureTextField> loginScreenPasswordField;
    std::shared_ptr<OVStrokeButton> loginScreenButton;
    std::shared_ptr<OVLoginViewHoverButton> forgotPasswordButton;
    std::shared_ptr<ui::LayoutConstraint> loginScreenDefaultConstraint;
    std::shared_ptr<ui::LayoutConstraint> loginScreenStatusConstraint;
    std::shared_ptr<ui::TextField> loginScreenSocialLoginErrorField;
    std::shared_ptr<ui::TextField> orLabel;
    std::shared_ptr<OVStrokeButton> loginWithOTPButton;

    // Stage 5, Facebook.
    std::shared_ptr<ui::View> facebookLoginView;
    std::shared_ptr<ui::TextField> facebookLoginScreenHeading;
    std::shared_ptr<ui::TextField> facebookLoginStatusField;
    std::shared_ptr<OVImageStrokeButton> facebookLoginScreenButton;
    std::shared_ptr<ui::TextField> loginWithFaceBookField;
    std::shared_ptr<ui::LayoutConstraint> facebookLoginScreenDefaultConstraint;
    std::shared_ptr<ui::LayoutConstraint> facebookLoginScreenStatusConstraint;
    std::shared_ptr<ui::TextField> facebookLoginDescriptionField;

    // Stage 6, Google.
    std::shared_ptr<ui::View> googleLoginView;
    std::shared_ptr<ui::TextField> googleLoginScreenHeading;
    std::shared_ptr<ui::TextField> googleLoginStatusField;
    std::shared_ptr<OVImageStrokeButton> googleLoginScreenButton;
    std::shared_ptr<ui::TextField> loginWithGoogleField;
    std::shared_ptr<ui::LayoutConstraint> googleLoginScreenDefaultConstraint;
    std::shared_ptr<ui::LayoutConstraint> googleLoginScreenStatusConstraint;
    std::shared_ptr<ui::TextField> googleLoginDescriptionField;

    // Stage 7, e-mail verified.
    std::shared_ptr<ui::View> createAccountVerifiedView;
    std::shared_ptr<ui::TextField> createAccountVerifiedScreenHeading;

    // Stage 10, one-time code.
    std::shared_ptr<ui::View> loginWithOTPView;
    std::shared_ptr<ui::TextField> otpEmailField;
    std::shared_ptr<ui::TextField> otpVerifyMessageLabel;
    std::shared_ptr<ui::TextField> otpConfirmationMessageLabel;
    std::shared_ptr<OVLoginViewHoverButton> requestAgainButton;
    std::shared_ptr<OVStrokeButton> otpLoginButton;
    std::shared_ptr<ui::TextField> otpLoginScreenTitle;
    std::shared_ptr<ui::View> otpView;

    // The window's interface sets these.
    void setLoginWindow(std::shared_ptr<OVChildWindow> window, std::shared_ptr<ui::View> container);

    const std::shared_ptr<OVSegmentedTextFieldViewController>& segmentedTextFieldViewController() const {
        return segmentedTextFieldViewController_;
    }
    const std::shared_ptr<OVProfileController>& loginHandler() const { return loginHandler_; }
    const std::shared_ptr<OVFBOTPLoginUIController>& fbOTPLoginController() const { return fbOTPLoginController_; }

private:
    struct StageEntry;

    StageEntry stageEntry(OVLoginStage stage) const;
    std::shared_ptr<OVLoginUIViewController> selfPointer();
    ui::ActionTarget* asTarget() { return static_cast<ui::ViewController*>(this); }
    void awakeFromNib();
    void setUpView();
    void loadScreen(uint64_t screen);
    void showProgress(bool show, const std::optional<std::string>& key);
    void setDefaultErrorElementStates(OVLoginStage stage);
    // Asks the gate for the API token; `send` runs with the identity, `failed` with the gate's error, each only
    // while the showing that asked lasts (a finished showing only loses its overlay).
    void withAPIInfo(std::function<void(const LTAPIInfo& apiInfo)> send, std::function<void(const fnd::Error&)> failed);
    // Whether an answer for the showing `session` may act: only while that showing lasts. A finished or closed
    // showing's answer only takes its overlay away; an older showing's does nothing.
    bool admitAnswer(uint64_t session);
    OVAPIPrevalidationService& gate() const;
    OVUserProfileFetchRequest& profiles() const;
    std::weak_ptr<OVLoginUIViewController> weakSelf() { return selfPointer(); }
    // Keeps the client until its completion has run.
    std::shared_ptr<OVProfileController> newRequest();
    void finishRequest(const std::shared_ptr<OVProfileController>& client);
    void checkAccountStatus(OVTextLineField* emailField);
    void enableMainButton(OVStrokeButton* button, bool enabled);
    void didReceiveCustomLoginCallback(const Notification& notification);
    void stopObservingCustomLogin();
    void completeWebLogin(uint64_t session, const std::string& userId, const std::string& sessionToken);

    Dependencies dependencies_;
    std::weak_ptr<OVLoginUIViewControllerDelegate> delegate_;
    std::string screenTitle_;
    std::string screenDescription_;
    std::shared_ptr<OVChildWindow> loginWindow_;
    std::shared_ptr<ui::View> loginContainerView_;
    std::vector<OVLoginStage> loginStages_;
    std::optional<fnd::Error> stageError_;
    uint64_t errorAssociation_ = 0;
    std::shared_ptr<OVProfileController> loginHandler_;
    std::shared_ptr<OVFBOTPLoginUIController> fbOTPLoginController_;
    std::shared_ptr<OVProgressController> progressController_;
    std::shared_ptr<OVSegmentedTextFieldViewController> segmentedTextFieldViewController_;
    std::shared_ptr<fnd::NotificationCenter::Observation> customLoginObservation_;
    std::string callbackEmail_;
    std::string webLoginState_;
    uint64_t session_ = 0;
    bool finished_ = false;
    bool closed_ = false;
    // Requests in flight, each kept until its completion has run.
    std::vector<std::shared_ptr<OVProfileController>> pendingRequests_;
};
