#pragma once

#include "app/settings/RadioServiceConfiguration.h"
#include "platform/foundation/Error.h"
#include "platform/net/HttpSession.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class OAuth2Handler;
class PKCS12;

namespace net {
class HttpTask;
class Reachability;
} // namespace net

// The program's one connection to the radio service: the HTTP session every radio request goes through, the client
// identity it presents, the trust anchors it adds to the system's store, and the access token kept fresh through
// OAuth2Handler. Without usable settings (missing keys, a certificate that does not import) radio is unavailable:
// the session still exists, but every request fails at once with kErrorDomain and nothing is sent.
class NetworkManager : public std::enable_shared_from_this<NetworkManager> {
public:
    static constexpr const char* kErrorDomain = "OVRadioServiceErrorDomain";
    static constexpr int kUnavailableError = 1;       // settings missing
    static constexpr int kClientCertificateError = 2; // certificate missing, unreadable or not importable

    struct Options {
        // nullopt: radio unavailable.
        std::optional<RadioServiceConfiguration> configuration;
        // The handler installed as adapter and retrier; OAuth2Handler::shared() when null.
        std::shared_ptr<OAuth2Handler> handler;
        // Whether the Internet can be reached; net::Reachability::shared() when null.
        net::Reachability* reachability = nullptr;
        // Seconds; 0 keeps the session's default.
        double timeout = 0;
    };

    // A manager whose session is ready; its handler refreshes through it.
    static std::shared_ptr<NetworkManager> make(Options options);

    // Only through make(), which ties the handler's refresh to the made manager.
    class Key {
        friend class NetworkManager;
        Key() = default;
    };
    NetworkManager(Key, Options options);
    ~NetworkManager();
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    // Built on first use from OVConfig::radioServiceConfiguration().
    static std::shared_ptr<NetworkManager> shared();
    // Puts a manager in place of the shared one (a test's, over a loopback server); null forgets it, so the next
    // shared() builds from the configuration again.
    static void setShared(std::shared_ptr<NetworkManager> manager);

    std::shared_ptr<net::HttpSession> sessionManager() const { return session_; }
    // Sends one request through the session; its completion runs once on the main queue.
    std::shared_ptr<net::HttpTask> request(net::HttpRequest request, net::HttpSession::Completion completion) const;

    bool isAvailable() const { return !unavailableError_.has_value(); }
    // Why radio is unavailable (never naming a setting's value); nullopt when it is available.
    const std::optional<fnd::Error>& unavailableError() const { return unavailableError_; }
    // Both end in "/"; empty when no configuration was given.
    const std::string& tokenBaseURL() const { return tokenBaseURL_; }
    const std::string& catalogueBaseURL() const { return catalogueBaseURL_; }
    // The token form's "client_id". Never log it.
    const sec::SecretValue& clientIdentifier() const { return clientIdentifier_; }
    const std::shared_ptr<OAuth2Handler>& handler() const { return handler_; }
    net::Reachability& reachability() const;
    // The certificate file's import; null when no file was read.
    const PKCS12* pkcs12() const { return pkcs12_.get(); }

    // The token request in flight (the last one started), and the refresh token of the last token answer. Main
    // thread.
    std::shared_ptr<net::HttpTask> currentTokenRequest() const { return request_; }
    std::optional<std::string> refreshToken() const { return refreshToken_; }

    // Asks the token endpoint for a token: the refresh form while a refresh token is held, else the first form.
    // A token answer stores both tokens and sets the handler's access token; anything else logs "Error in
    // response", forgets the refresh token (so the next try starts over with the first form) and reports false.
    // Main thread; the completion runs on the main thread.
    void refreshAccessToken(std::function<void(bool)> completion);

private:
    std::optional<fnd::Error> unavailableError_;
    std::string tokenBaseURL_;
    std::string catalogueBaseURL_;
    sec::SecretValue clientIdentifier_;
    std::shared_ptr<OAuth2Handler> handler_;
    net::Reachability* reachability_ = nullptr;
    std::unique_ptr<PKCS12> pkcs12_;
    std::shared_ptr<net::HttpSession> session_;
    std::shared_ptr<net::HttpTask> request_;
    std::optional<std::string> refreshToken_;
};
