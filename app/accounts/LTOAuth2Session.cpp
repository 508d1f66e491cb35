/*
 * Builds the provider's authorisation address and makes the two requests that follow the redirect.
 * beginAuthorization() must come before exchangeCode(), because it stores the verifier whose hash
 * went into the address and which the exchange then reveals. The access token from that answer
 * goes to fetchUserInfo(). Both answers pass through readObject(), which separates transport
 * errors, unusable bodies and refusals. cancel() ends running requests and leaves the object ready
 * for another sign-in.
 */
#include "app/accounts/LTOAuth2Session.h"

#include "app/settings/OVConfig.h"
#include "platform/foundation/Json.h"
#include "platform/net/FormEncoding.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/HttpSession.h"
#include "platform/security/ConfigurationSecrets.h"
#include "platform/security/Digest.h"
#include "platform/security/Encoding.h"
#include "platform/security/Random.h"

namespace {

// Turns standard base64 into the form that needs no escaping in an address. 32 bytes give 44
// characters with one "=", so 43 remain; 16 bytes give 24 with two, so 22 remain.
std::string base64url(const fnd::Data& bytes) {
    std::string text = sec::Encoding::base64(bytes);
    while (!text.empty() && text.back() == '=') {
        text.pop_back();
    }
    for (char& c : text) {
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    return text;
}

// No secrets store, no such key and an empty value all come back as nullopt, so callers have one
// case to check.
std::optional<std::string> setting(const char* key) {
    auto secrets = sec::ConfigurationSecrets::shared();
    if (!secrets) {
        return std::nullopt;
    }
    auto value = (*secrets)->secret(key);
    return value && !value->reveal().empty() ? std::optional<std::string>(value->reveal()) : std::nullopt;
}

// A missing setting, an address that does not parse, another scheme such as "http" and an empty
// host all fail.
bool isHttps(const std::optional<std::string>& text) {
    auto url = text ? fnd::Url::parse(*text) : std::nullopt;
    return url && url->scheme() == "https" && url->host() && !url->host()->empty();
}

fnd::Error badAnswer() {
    return fnd::Error(LTOAuth2Session::kErrorDomain, LTOAuth2Session::kBadAnswerErrorCode);
}

// The response's error, else its JSON object, else why not.
std::pair<std::optional<fnd::Value>, std::optional<fnd::Error>> readObject(const net::HttpResponse& response) {
    if (response.error) {
        return {std::nullopt, response.error};
    }
    auto parsed = fnd::Json::parse(std::string(response.body.begin(), response.body.end()));
    // The body is judged before the status code. A 400 with an HTML page is therefore a bad answer
    // (code 1), while a 400 with {"error":"invalid_grant"} is a refusal (code 2) that carries
    // "invalid_grant" in its userInfo.
    if (!parsed || !parsed->isDictionary()) {
        return {std::nullopt, badAnswer()};
    }
    if (response.statusCode < 200 || response.statusCode >= 300) {
        return {std::nullopt, fnd::Error(LTOAuth2Session::kErrorDomain, LTOAuth2Session::kRefusedErrorCode,
                                         fnd::Value{{"error", (*parsed)["error"].stringValue()}})};
    }
    return {std::move(*parsed), std::nullopt};
}

} // namespace

std::optional<LTOAuth2Configuration> LTOAuth2Configuration::fromDeployment() {
    LTOAuth2Configuration configuration;
    auto authorization = setting("OpenIDAuthorizationURL");
    auto token = setting("OpenIDTokenURL");
    auto userInfo = setting("OpenIDUserInfoURL");
    auto clientId = setting("OpenIDClientID");
    auto scheme = OVConfig::socialRedirectScheme();
    // One unusable value rejects the whole configuration, so a caller does not get a half-filled
    // one.
    if (!isHttps(authorization) || !isHttps(token) || !isHttps(userInfo) || !clientId || !scheme || scheme->empty()) {
        return std::nullopt;
    }
    configuration.authorizationURL = *authorization;
    configuration.tokenURL = *token;
    configuration.userInfoURL = *userInfo;
    configuration.clientId = *clientId;
    // The secret may be missing: it becomes empty, and exchangeCode() then leaves the field out.
    configuration.clientSecret = sec::SecretValue(setting("OpenIDClientSecret").value_or(""));
    // The scheme "ltorvo-test" gives "ltorvo-test:/oauth2redirect", with one slash and no host.
    configuration.redirectURI = *scheme + ":/oauth2redirect";
    configuration.trustAnchorsPem = OVConfig::deploymentTrustAnchorsPem();
    return configuration;
}

LTOAuth2Session::LTOAuth2Session(LTOAuth2Configuration configuration) : configuration_(std::move(configuration)) {
    net::HttpSessionConfiguration sessionConfiguration;
    sessionConfiguration.additionalTrustAnchorsPem = configuration_.trustAnchorsPem;
    session_ = std::make_shared<net::HttpSession>(std::move(sessionConfiguration));
}

LTOAuth2Session::~LTOAuth2Session() {
    session_->invalidateAndCancel();
}

std::string LTOAuth2Session::codeChallenge(const std::string& verifier) {
    // Hashes the verifier's text, not the random bytes behind it, since the text is what the
    // provider receives and hashes. The 32-byte digest becomes 43 characters.
    return base64url(sec::Digest::sha256(verifier));
}

fnd::Url LTOAuth2Session::beginAuthorization(const std::string& state) {
    // 32 random bytes make 43 characters, the shortest verifier PKCE allows. A second call
    // overwrites the first verifier, so a code from the earlier page can no longer be exchanged.
    verifier_ = base64url(sec::Random::bytes(32));
    const std::string nonce = base64url(sec::Random::bytes(16));
    // The address must parse. fromDeployment() has checked that; a configuration filled in by hand
    // must ensure it itself, also for the token and user information addresses.
    return net::FormEncoding::appendingQuery(*fnd::Url::parse(configuration_.authorizationURL),
                                             {{"response_type", "code"},
                                              {"client_id", configuration_.clientId},
                                              {"redirect_uri", configuration_.redirectURI},
                                              {"scope", configuration_.scopes},
                                              {"state", state},
                                              {"nonce", nonce},
                                              {"code_challenge", codeChallenge(verifier_)},
                                              {"code_challenge_method", "S256"}});
}

void LTOAuth2Session::exchangeCode(const std::string& code, TokenCompletion completion) {
    // redirect_uri has to repeat the value sent in the authorisation address, or the provider
    // refuses the code. The verifier itself leaves the program here for the first time; the
    // browser carried just its hash.
    std::vector<std::pair<std::string, std::string>> fields = {{"grant_type", "authorization_code"},
                                                               {"code", code},
                                                               {"redirect_uri", configuration_.redirectURI},
                                                               {"client_id", configuration_.clientId},
                                                               {"code_verifier", verifier_}};
    if (!configuration_.clientSecret.reveal().empty()) {
        fields.emplace_back("client_secret", configuration_.clientSecret.reveal());
    }
    net::HttpRequest request = net::HttpRequest::postForm(*fnd::Url::parse(configuration_.tokenURL), fields);
    request.timeout = kTimeout;
    request.maxResponseBytes = kMaxAnswerBytes;
    // The callback captures the completion and not this object, so an answer that arrives late
    // touches no member of a destroyed session.
    session_->dataTask(std::move(request), [completion = std::move(completion)](const net::HttpResponse& response) {
        auto [answer, error] = readObject(response);
        if (!answer) {
            completion(std::nullopt, std::move(error));
            return;
        }
        const fnd::Value* access = answer->find("access_token");
        // Of the three tokens, this is the one the exchange cannot do without; the other two are
        // passed on unchecked.
        if (!access || !access->isString() || access->stringValue().empty()) {
            completion(std::nullopt, badAnswer());
            return;
        }
        Tokens tokens{sec::SecretValue(access->stringValue()),
                      sec::SecretValue((*answer)["refresh_token"].stringValue()),
                      sec::SecretValue((*answer)["id_token"].stringValue())};
        completion(std::move(tokens), std::nullopt);
    });
}

void LTOAuth2Session::fetchUserInfo(const sec::SecretValue& accessToken, UserInfoCompletion completion) {
    net::HttpRequest request = net::HttpRequest::get(*fnd::Url::parse(configuration_.userInfoURL));
    request.headers.set("Authorization", "Bearer " + accessToken.reveal());
    request.timeout = kTimeout;
    request.maxResponseBytes = kMaxAnswerBytes;
    session_->dataTask(std::move(request), [completion = std::move(completion)](const net::HttpResponse& response) {
        auto [answer, error] = readObject(response);
        // The claims go out as received: an object without "sub" still counts as a success here.
        completion(std::move(answer), std::move(error));
    });
}

void LTOAuth2Session::cancel() {
    session_->invalidateAndCancel();
    net::HttpSessionConfiguration sessionConfiguration;
    sessionConfiguration.additionalTrustAnchorsPem = configuration_.trustAnchorsPem;
    // The invalidated session is replaced by one with the same trust anchors, so that later
    // requests have a usable session.
    session_ = std::make_shared<net::HttpSession>(std::move(sessionConfiguration));
}
