#pragma once

#include "app/accounts/LTOAuth2Session.h"
#include "app/accounts/OVSocialSignIn.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/NotificationCenter.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The Google sign-in in the user's browser: the provider's page is opened with a one-time state (LTWebLoginState)
// and a PKCE challenge; the redirect comes back through the product's scheme ("LTInterAppNotificationGoogleLogin")
// and is taken only with its unused, unexpired state; then the code is exchanged and the user information fetched.
// Status 0: cancelled (or no parent window); 1: signed in; 2: failed ("GAuth:<domain>", "GAuthUInfo:<domain>").
class LTGoogleSignIn : public OVSocialSignIn, public std::enable_shared_from_this<LTGoogleSignIn> {
public:
    static constexpr const char* kErrorDomain = "GoogleLoginErrorDomain";
    static constexpr int64_t kCancelledCode = -1000;

    // How the provider's page reaches the browser; the desktop's opener unless a test records.
    using Opener = std::function<fnd::Status(const std::string& url)>;

    static std::shared_ptr<LTGoogleSignIn> make(LTOAuth2Configuration configuration, Opener opener = {});

    void start(ui::Window* parentWindow, Completion completion) override;
    void removeLoginWindow() override;

    // The provider's claims under the keys the social login reads, each "" when missing.
    static fnd::Value convertUserInfoWithUserInfo(const fnd::Value& userInfo);

private:
    LTGoogleSignIn(LTOAuth2Configuration configuration, Opener opener);
    void didTrigegrCallbackEvent(const std::string& total);
    void finish(int64_t status, std::optional<SocialUserDetails> details, std::optional<fnd::Error> error);
    static fnd::Error remade(const std::string& prefix, const fnd::Error& error);

    LTOAuth2Session session_;
    Opener opener_;
    Completion completion_;
    std::optional<std::string> state_;
    std::shared_ptr<fnd::NotificationCenter::Observation> observation_;
};
