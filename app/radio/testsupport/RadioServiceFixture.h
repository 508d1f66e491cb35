#pragma once

#include "app/settings/RadioServiceConfiguration.h"
#include "platform/net/testsupport/LoopbackServer.h"
#include "platform/net/testsupport/TestCertificateAuthority.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class NetworkManager;
class OAuth2Handler;

namespace radio::test {

// A radio service on loopback for one test: a token server and a catalogue server over TLS, both with certificates
// from a test authority and both requiring a client certificate from it; the client's PKCS #12 file and the
// authority's PEM in a deployment folder; and, while the fixture lives, a NetworkManager built on that
// configuration (with a handler of its own) in place of the shared one.
//
// The token server hands out "access-1", "access-2", ... with refresh tokens "refresh-1", ...; protected catalogue
// routes answer 401 to any bearer but the last one handed out.
class RadioServiceFixture {
public:
    static constexpr const char* kClientIdentifier = "test-radio-client-identifier";
    static constexpr const char* kPassPhrase = "test-radio-pass-phrase";
    static constexpr const char* kTokenPath = "/auth/token";

    struct Options {
        // false: the manager is made but not installed as the shared one.
        bool installShared = true;
        // false: both servers speak plain HTTP (the manager still loads its client certificate), for tests of many
        // concurrent connections, where each TLS handshake's trust-store set-up would dominate.
        bool tls = true;
        // Seconds for the manager's session: generous, as a loaded machine may take long over a hundred handshakes.
        double timeout = 180;
    };

    RadioServiceFixture();
    explicit RadioServiceFixture(Options options);
    ~RadioServiceFixture();
    RadioServiceFixture(const RadioServiceFixture&) = delete;
    RadioServiceFixture& operator=(const RadioServiceFixture&) = delete;

    net::test::LoopbackServer& tokenServer() { return *tokenServer_; }
    net::test::LoopbackServer& catalogueServer() { return *catalogueServer_; }
    const net::test::TestCertificateAuthority& authority() const { return authority_; }
    // The deployment folder (client certificate "client.p12", anchor "anchor.pem"), a temporary folder of its own
    // (HOME is left alone, so the fixture goes inside any test home).
    const std::string& folder() const { return folder_; }
    std::string certificatePath() const { return folder_ + "/client.p12"; }
    // What the manager was built on; a copy changed and handed to makeManager() tries other settings.
    RadioServiceConfiguration configuration() const;
    std::shared_ptr<NetworkManager> makeManager(RadioServiceConfiguration configuration) const;

    const std::shared_ptr<NetworkManager>& manager() const { return manager_; }
    const std::shared_ptr<OAuth2Handler>& handler() const { return handler_; }

    // The token endpoint answers with this status and no token from now on (0: tokens again).
    void refuseTokens(int status) { tokenRefusal_ = status; }
    // Token answers wait while held (so that refusals can pile up behind one refresh), and go once released.
    void holdTokens() { tokensReleased_ = false; }
    void releaseTokens() { tokensReleased_ = true; }
    // Routes `path` on the catalogue server: `body` as JSON for the current bearer, `refusal` otherwise.
    void routeProtected(const std::string& path, std::string body, int refusal = 401);
    // The last access token handed out ("" before the first).
    std::string currentAccessToken() const;
    size_t tokenRequestCount() const { return tokenServer_->requests().size(); }

    // The fields of a form body or query, decoded, in order.
    static std::vector<std::pair<std::string, std::string>> formFields(const std::string& encoded);

private:
    std::string folder_;
    net::test::TestCertificateAuthority authority_;
    std::unique_ptr<net::test::LoopbackServer> tokenServer_;
    std::unique_ptr<net::test::LoopbackServer> catalogueServer_;
    Options options_;
    std::shared_ptr<OAuth2Handler> handler_;
    std::shared_ptr<NetworkManager> manager_;
    std::atomic<int> tokenRefusal_{0};
    std::atomic<bool> tokensReleased_{true};
    mutable std::mutex mutex_;
    int issued_ = 0;
};

} // namespace radio::test
