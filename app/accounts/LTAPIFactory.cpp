/*
 * Builds the account endpoints by appending a fixed path to the base that OVConfig gives for the
 * current build mode. The named methods go through accountURL(), which also parses the text, or
 * through accountURLString(), which returns it as it is. Nothing is kept between calls.
 */
#include "app/accounts/LTAPIFactory.h"

#include "app/settings/OVConfig.h"
#include "platform/foundation/Log.h"

#include <cstdlib>

namespace {

constexpr const char* kLoginPath = "users/login/";
constexpr const char* kCheckUserPath = "users/checkuser/";
constexpr const char* kResendEmailPath = "users/resend-email/";
constexpr const char* kForgotPasswordPath = "users/forgot-password/";
constexpr const char* kSignupPath = "registerencryp/";
constexpr const char* kSocialLoginPath = "users/sociallogin/";
constexpr const char* kLogoutPath = "users/logout/";
constexpr const char* kAppAuthenticationPath = "users/appauthentication/";
// The leading slash here and in the next path is deliberate data: joined to a base that ends in a
// slash it gives the doubled one, so it must not be tidied away.
constexpr const char* kRequestOTPPath = "/users/request-otp";
constexpr const char* kLoginWithOTPPath = "/users/login";
constexpr const char* kUserInfoFetchPath = "users/userinfo";
constexpr const char* kChangeLoginEmailPath = "users/change-email/";

} // namespace

std::string LTAPIFactory::accountURLString(const std::string& path) {
    // Plain joining: a new path must bring its own slashes, since a missing or extra one goes to
    // the server unchanged.
    return OVConfig::accountAPIBaseURL(OVConfig::isProductionModeSubscriptionBuild()) + path;
}

fnd::Url LTAPIFactory::accountURL(const std::string& path) {
    const std::string text = accountURLString(path);
    auto url = fnd::Url::parse(text);
    if (!url) {
        // The bases are checked https addresses and the paths fixed texts: this is a fault of the program itself.
        fnd::Log::error("LTAPIFactory", "An account endpoint does not form a URL");
        // Callers get a plain Url with no way to see a failure, so the program stops here.
        // Addresses returned as text skip this check.
        std::abort();
    }
    return std::move(*url);
}

fnd::Url LTAPIFactory::loginURL() {
    return accountURL(kLoginPath);
}
fnd::Url LTAPIFactory::checkUserURL() {
    return accountURL(kCheckUserPath);
}
fnd::Url LTAPIFactory::resendEmailURL() {
    return accountURL(kResendEmailPath);
}
fnd::Url LTAPIFactory::forgotPasswordURL() {
    return accountURL(kForgotPasswordPath);
}
fnd::Url LTAPIFactory::signupURL() {
    return accountURL(kSignupPath);
}
fnd::Url LTAPIFactory::socialLoginURL() {
    return accountURL(kSocialLoginPath);
}
fnd::Url LTAPIFactory::logoutURL() {
    return accountURL(kLogoutPath);
}
fnd::Url LTAPIFactory::appAuthenticationURL() {
    return accountURL(kAppAuthenticationPath);
}
fnd::Url LTAPIFactory::requestOTPURL() {
    return accountURL(kRequestOTPPath);
}
std::string LTAPIFactory::loginWithOTPURL() {
    return accountURLString(kLoginWithOTPPath);
}
std::string LTAPIFactory::userInfoFetchURL() {
    return accountURLString(kUserInfoFetchPath);
}
fnd::Url LTAPIFactory::changeLoginEmailURL() {
    return accountURL(kChangeLoginEmailPath);
}
