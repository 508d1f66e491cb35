#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Value.h"
#include "platform/security/SecretValue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace net {
class HttpSession;
}

// Where the OpenID provider of the social sign-in is and who the product is to it. All of it comes from the
// deployment file; nothing of it is in the source tree.
struct LTOAuth2Configuration {
    std::string authorizationURL;
    std::string tokenURL;
    std::string userInfoURL;
    std::string clientId;
    sec::SecretValue clientSecret;
    // The product's own scheme, handed back to the program by the desktop.
    std::string redirectURI;
    std::string scopes = "openid email profile";
    std::vector<std::string> trustAnchorsPem;

    // From "OpenIDAuthorizationURL", "OpenIDTokenURL", "OpenIDUserInfoURL" (https each), "OpenIDClientID",
    // "OpenIDClientSecret" and "SocialRedirectScheme"; nullopt when one is missing or not https.
    static std::optional<LTOAuth2Configuration> fromDeployment();
};

// An OpenID Connect client of the authorisation-code flow with PKCE (S256): the address that opens the provider's
// sign-in in the browser, the code exchange and the user information. It trusts no claim of the ID token; the
// account server checks it. Completions run on the main queue.
class LTOAuth2Session {
public:
    struct Tokens {
        sec::SecretValue accessToken;
        sec::SecretValue refreshToken;
        sec::SecretValue idToken;
    };
    using TokenCompletion = std::function<void(std::optional<Tokens>, std::optional<fnd::Error>)>;
    using UserInfoCompletion = std::function<void(std::optional<fnd::Value>, std::optional<fnd::Error>)>;

    static constexpr const char* kErrorDomain = "LTOAuth2ErrorDomain";
    static constexpr int64_t kBadAnswerErrorCode = 1;
    static constexpr int64_t kRefusedErrorCode = 2;
    static constexpr int64_t kMaxAnswerBytes = 256 * 1024;
    static constexpr double kTimeout = 30;

    explicit LTOAuth2Session(LTOAuth2Configuration configuration);
    ~LTOAuth2Session();
    LTOAuth2Session(const LTOAuth2Session&) = delete;
    LTOAuth2Session& operator=(const LTOAuth2Session&) = delete;

    // Starts one authorisation with a fresh verifier and nonce: the address to open in the browser.
    fnd::Url beginAuthorization(const std::string& state);
    // base64url(SHA-256(verifier)) without padding.
    static std::string codeChallenge(const std::string& verifier);
    const std::string& codeVerifier() const { return verifier_; }

    void exchangeCode(const std::string& code, TokenCompletion completion);
    void fetchUserInfo(const sec::SecretValue& accessToken, UserInfoCompletion completion);
    // Ends whatever is under way; its completion gets the cancellation.
    void cancel();

private:
    LTOAuth2Configuration configuration_;
    std::string verifier_;
    std::shared_ptr<net::HttpSession> session_;
};
