#pragma once

#include "app/accounts/LTUserAccount.h"
#include "app/accounts/OVFBOTPVerificationDelegate.h"
#include "app/login/OVFBCustomWindow.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionTarget.h"
#include "platform/ui/TextFieldDelegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class OVAPIPrevalidationService;
class OVCustomBackgroundView;
class OVFBEmailOTPLogin;
class OVInDeterminateCircularProgress;
class OVProfileController;
class OVStrokeButton;
class OVTextLineField;

namespace ui {
class Button;
class ModalPresentation;
class TextField;
class Window;
} // namespace ui

// The e-mail code sheet of the login window, for accounts made through Facebook sign-in: the account is checked
// first (only a Facebook-made account gets a code), then the server mails a code and checks the entry itself, and
// an accepted entry hands the signed-in account to the opener. Nothing here makes, keeps or compares a code. One
// controller per attempt; the opener keeps it until `completion` has run. Main thread only.
class OVFBOTPLoginUIController : public ui::ActionTarget,
                                 public OVFBOTPVerificationDelegate,
                                 public ui::TextFieldDelegate,
                                 public std::enable_shared_from_this<OVFBOTPLoginUIController> {
public:
    static constexpr const char* kNibName = "OVFBOTPLoginWindow";

    using RegisterCallback = std::function<void()>;
    // (status, account, error): status is true once an entry was accepted; a close before that gives (false, null,
    // none).
    using Completion =
        std::function<void(bool status, std::shared_ptr<LTUserAccount> account, std::optional<fnd::Error> error)>;

    // Where the requests go; the standard ones use the process's gate and fresh account clients.
    struct Links {
        OVAPIPrevalidationService* gate = nullptr;
        std::function<std::shared_ptr<OVProfileController>()> makeClient;
    };
    static Links standardLinks();

    // Loads the sheet; the controller is its code sender's delegate, so it lives in a shared pointer.
    static std::shared_ptr<OVFBOTPLoginUIController> make(Links links = standardLinks());
    ~OVFBOTPLoginUIController() override;
    OVFBOTPLoginUIController(const OVFBOTPLoginUIController&) = delete;
    OVFBOTPLoginUIController& operator=(const OVFBOTPLoginUIController&) = delete;

    // Keeps the callbacks and shows the sheet on the parent. `registerCallback` runs when an entry was accepted,
    // just before the sheet ends and `completion` runs with the account.
    void validateFacebookLoginWithParentWindow(ui::Window& parent, RegisterCallback registerCallback,
                                               Completion completion);
    // The loading step (from make()); false when the layout could not be built.
    bool loadWindowFromNib();

    // Actions of the layout.
    void generateOTP(ui::Button* sender);
    void verifyOTP(ui::Button* sender);
    void resendOTP(ui::Button* sender);
    void closeOTPVerification(ui::Button* sender);
    // Text-change observers.
    void emailFieldTextDidChange(const fnd::NotificationCenter::Notification& notification);
    void otpFieldTextDidChange(const fnd::NotificationCenter::Notification& notification);

    // Return in the address field is Send Code, in the code field Verify.
    bool controlTextViewDoCommandBySelector(ui::Control& control, ui::TextView& editor,
                                            std::string_view command) override;

    // OVFBOTPVerificationDelegate.
    void didSendOTP() override;
    void didFailOTPGeneration(int64_t errorCode) override;
    void didFailOTPGenerationForNetwork() override;
    void didEnterWrongOTP(int64_t attempts) override;
    void didReachWrongOTPLimit() override;
    void didVerifyOTP(const std::shared_ptr<LTUserAccount>& account) override;
    void didFailOTPVerification(const fnd::Error& error) override;

    // Outlets, filled by the layout.
    std::weak_ptr<OVCustomBackgroundView> titleContainer;
    std::weak_ptr<ui::TextField> titleLabel;
    std::weak_ptr<OVCustomBackgroundView> containerView;
    std::weak_ptr<ui::Button> closeButton;
    std::shared_ptr<OVCustomBackgroundView> otpGenerationView;
    std::weak_ptr<ui::TextField> messageField;
    std::weak_ptr<OVTextLineField> emailField;
    std::weak_ptr<OVStrokeButton> generateOTPButton;
    std::shared_ptr<OVInDeterminateCircularProgress> generationProgressView;
    std::weak_ptr<ui::TextField> generationProgressLabel;
    std::shared_ptr<OVCustomBackgroundView> otpVerificationView;
    std::weak_ptr<OVTextLineField> otpField;
    std::weak_ptr<OVStrokeButton> verifyButton;
    std::weak_ptr<OVStrokeButton> resendOTPButton;
    std::weak_ptr<ui::TextField> otpVerifyMessage;
    std::weak_ptr<OVInDeterminateCircularProgress> resendProgressView;
    std::weak_ptr<ui::TextField> resendProgressLabel;
    std::shared_ptr<OVFBCustomWindow> otpWindow;

    const std::shared_ptr<OVFBEmailOTPLogin>& otpLoginHandler() const { return otpLoginHandler_; }
    const std::string& emailID() const { return emailID_; }
    const std::shared_ptr<LTUserAccount>& account() const { return account_; }
    const std::optional<fnd::Error>& error() const { return error_; }
    bool status() const { return status_; }
    // Whether the sheet is on its parent now.
    bool isSheetShown() const { return sheet_ != nullptr; }

private:
    explicit OVFBOTPLoginUIController(Links links);

    void showGenerationView();
    void showVerificationView();
    void startProgress(OVInDeterminateCircularProgress& progress);
    void stopProgress(OVInDeterminateCircularProgress& progress);
    void accountStateAnswered(bool accountExists, int64_t loginType);
    // The first screen's or, once it is up, the second screen's error line, with the controls usable again.
    void showSendFailure(const std::string& message);
    bool isVerificationViewShown() const;
    void endSheet();
    void finish();

    Links links_;
    std::shared_ptr<OVFBEmailOTPLogin> otpLoginHandler_;
    std::shared_ptr<OVProfileController> profileController_;
    std::unique_ptr<ui::ModalPresentation> sheet_;
    RegisterCallback registerCallback_;
    Completion completion_;
    std::string emailID_;
    std::shared_ptr<LTUserAccount> account_;
    std::optional<fnd::Error> error_;
    bool status_ = false;
    bool finished_ = false;
    std::shared_ptr<fnd::NotificationCenter::Observation> emailObservation_;
    std::shared_ptr<fnd::NotificationCenter::Observation> otpObservation_;
};
