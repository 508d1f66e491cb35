#pragma once

#include "app/accounts/LTAPIInfo.h"
#include "app/accounts/LTUserAccount.h"
#include "app/accounts/OVSocialSignIn.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "platform/security/SecretValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

class LTCommunicationManager;
class LTCommunicationResponse;
class LTCommunicationTask;

namespace ui {
class Window;
}

// The step at which a social login ended.
enum class LTSocialLoginStage : int64_t { socialSignIn = 1, serverLogin = 2 };

// The account API client: every road to a signed-in account ends in one of its requests. A caller makes one client
// (make()), calls one operation and keeps the client until the completion has run. Each request goes on a request
// manager of its own, as a plain JSON body without the default parameters; completions run once, on the main thread.
// The client keeps no account state: it neither stores accounts nor refreshes the API token nor shows anything.
class OVProfileController : public std::enable_shared_from_this<OVProfileController> {
public:
    // The fixed label of the login window as the screen a request came from ("screen", and "srcsreen" of the code
    // login).
    static constexpr const char* kLoginSourceScreen = "OVLoginWindow";
    static constexpr const char* kLogoutRequestIdentifier = "LogoutRequest";
    static constexpr const char* kOTPProduct = "orvo3d";
    static constexpr int kPasswordHashCost = 6;
    static constexpr int64_t kLoginTypeFacebook = 1;
    static constexpr int64_t kLoginTypeGoogle = 2;
    static constexpr int64_t kLoginTypeEmail = 4;

    using AccountCompletion = std::function<void(std::shared_ptr<LTUserAccount>, std::optional<fnd::Error>)>;
    using SuccessCompletion = std::function<void(bool, std::optional<fnd::Error>)>;
    using LoginCallback =
        std::function<void(std::shared_ptr<LTUserAccount>, std::optional<fnd::Error>, LTSocialLoginStage)>;
    // Asked with the social account's e-mail before the server social login; false stops the login.
    using RegisterStartCallback = std::function<bool(std::optional<std::string> email)>;
    using AccountStateCompletion =
        std::function<void(std::optional<fnd::Error>, bool accountExists, bool emailKnown, int64_t loginType)>;
    using LogoutCompletion = std::function<void(std::optional<fnd::Value> answer, std::optional<fnd::Error>)>;

    // What the client works with; the standard ones hash with bcrypt and sign in through the browser.
    struct Dependencies {
        std::function<fnd::Expected<std::string>(const sec::SecretValue& password)> hashPassword;
        // Either may answer null when that sign-in cannot run here.
        std::function<std::shared_ptr<OVSocialSignIn>()> makeFacebookSignIn;
        std::function<std::shared_ptr<OVSocialSignIn>()> makeGoogleSignIn;
    };
    static Dependencies standardDependencies();

    static std::shared_ptr<OVProfileController> make(Dependencies dependencies = standardDependencies());

    OVProfileController(const OVProfileController&) = delete;
    OVProfileController& operator=(const OVProfileController&) = delete;
    ~OVProfileController();

    // Logs in with e-mail and password, both sent as typed. `additionalInfo` entries replace parameters of the
    // same key.
    void loginWithEmailId(const std::string& email, const sec::SecretValue& password, const LTAPIInfo& apiInfo,
                          const fnd::Dictionary& additionalInfo, AccountCompletion completion);
    // Creates an account: the e-mail lower-cased, the password sent only as its bcrypt hash. Nothing is sent when
    // hashing fails.
    void createAccountWithEmailId(const std::string& email, const sec::SecretValue& password,
                                  const std::string& userName, const LTAPIInfo& apiInfo,
                                  const fnd::Dictionary& additionalInfo, SuccessCompletion completion);
    void executeResendEmailWithEmailId(const std::string& email, const LTAPIInfo& apiInfo,
                                       SuccessCompletion completion);
    // The same with entries added to the body (or replacing its own), as the sign-up takes them.
    void executeResendEmailWithEmailId(const std::string& email, const LTAPIInfo& apiInfo,
                                       const fnd::Dictionary& additionalInfo, SuccessCompletion completion);
    void executeForgotPasswordWithEmailId(const std::string& email, const LTAPIInfo& apiInfo,
                                          SuccessCompletion completion);

    // Asks the server to make and mail a one-time code; the identity is not sent.
    void requestOTPFor(const std::string& email, const LTAPIInfo& apiInfo, SuccessCompletion completion);
    void loginWithOTPFor(const std::string& email, const sec::SecretValue& otp, const LTAPIInfo& apiInfo,
                         AccountCompletion completion);

    // Runs the outside sign-in, asks `registerStart`, then the server social login; ends through `loginCallback`.
    void handleFacebookLogin(ui::Window* parentWindow, const LTAPIInfo& apiInfo, LoginCallback loginCallback,
                             RegisterStartCallback registerStart);
    void handleGoogleLogin(ui::Window* parentWindow, const LTAPIInfo& apiInfo, LoginCallback loginCallback,
                           RegisterStartCallback registerStart);
    // The server social login (login type 1 Facebook, 2 Google); its result goes to loginCallback().
    void socialLoginWithUserDetails(const SocialUserDetails& details, const LTAPIInfo& apiInfo, int64_t loginType);
    // A social result that arrives later calls nothing back.
    void cancelLogin();

    void checkAccountStateWithEmailId(const std::string& email, const LTAPIInfo& apiInfo,
                                      AccountStateCompletion completion);
    // Returns kLogoutRequestIdentifier.
    std::string logoutWithUserId(const std::string& userId, const sec::SecretValue& session, const LTAPIInfo& apiInfo,
                                 LogoutCompletion completion);
    // Cancels the last logout when the identifier is kLogoutRequestIdentifier; anything else changes nothing.
    void cancelRequest(const std::string& identifier);

    const LoginCallback& loginCallback() const { return loginCallback_; }
    void setLoginCallback(LoginCallback callback) { loginCallback_ = std::move(callback); }
    const RegisterStartCallback& socialLoginRegisterStartCallback() const { return socialLoginRegisterStartCallback_; }
    void setSocialLoginRegisterStartCallback(RegisterStartCallback callback) {
        socialLoginRegisterStartCallback_ = std::move(callback);
    }
    const std::shared_ptr<LTCommunicationTask>& logoutRequest() const { return logoutRequest_; }

    // How answers are read, apart from the transport.
    static std::pair<std::shared_ptr<LTUserAccount>, std::optional<fnd::Error>>
    readLoginAnswer(const LTCommunicationResponse& response);
    static std::optional<fnd::Error> readSignupAnswer(const LTCommunicationResponse& response);
    static std::optional<fnd::Error> readResendEmailAnswer(const LTCommunicationResponse& response,
                                                           const std::string& email);
    static std::optional<fnd::Error> readForgotPasswordAnswer(const LTCommunicationResponse& response);
    static std::optional<fnd::Error> readOTPRequestAnswer(const LTCommunicationResponse& response);
    static std::pair<std::shared_ptr<LTUserAccount>, std::optional<fnd::Error>>
    readOTPLoginAnswer(const LTCommunicationResponse& response);
    static std::pair<std::shared_ptr<LTUserAccount>, std::optional<fnd::Error>>
    readSocialLoginAnswer(const LTCommunicationResponse& response, const SocialUserDetails& details,
                          int64_t loginType);
    struct AccountState {
        std::optional<fnd::Error> error;
        bool accountExists = false;
        bool emailKnown = false;
        int64_t loginType = kLoginTypeEmail;
    };
    static AccountState readAccountStateAnswer(const LTCommunicationResponse& response);
    static std::optional<fnd::Error> readLogoutAnswer(const LTCommunicationResponse& response);

    // The text's integer as the server's text statuses are read: leading blanks, a sign, then digits ("1200abc" is
    // 1200, "abc" is 0); saturates at the ends of the range.
    static int64_t leadingInteger(const std::string& text);

private:
    explicit OVProfileController(Dependencies dependencies);

    using Handler = std::function<void(const LTCommunicationResponse&)>;
    // Sends the parameters to the address on a manager of its own, which the handler keeps until it has run.
    void send(const std::string& url, fnd::Value parameters, Handler handler);
    void handleSocialLogin(std::shared_ptr<OVSocialSignIn> signIn, ui::Window* parentWindow, const LTAPIInfo& apiInfo,
                           int64_t loginType, LoginCallback loginCallback, RegisterStartCallback registerStart);
    void socialSignInEnded(const std::shared_ptr<OVSocialSignIn>& signIn, int64_t status,
                           std::optional<SocialUserDetails> details, std::optional<fnd::Error> error,
                           const LTAPIInfo& apiInfo, int64_t loginType);
    void finishSocialLogin(std::shared_ptr<LTUserAccount> account, std::optional<fnd::Error> error,
                           LTSocialLoginStage stage);

    Dependencies dependencies_;
    std::shared_ptr<LTCommunicationTask> logoutRequest_;
    LoginCallback loginCallback_;
    RegisterStartCallback socialLoginRegisterStartCallback_;
    std::set<std::shared_ptr<OVSocialSignIn>> signIns_;
};
