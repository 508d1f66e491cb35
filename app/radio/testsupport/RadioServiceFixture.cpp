/*
 * Stands up a token server and a catalogue server on loopback and builds a network manager that
 * talks to both. The constructor writes the client certificate, routes the token endpoint and
 * makes the manager last, from configuration(). The token route counts what it grants in issued_,
 * and protected routes compare a request's bearer with that count, so a new grant makes the
 * earlier token stale. Handlers and test code share the count under mutex_, while the hold and
 * refusal switches are atomics.
 */
#include "app/radio/testsupport/RadioServiceFixture.h"

#include "app/radio/NetworkManager.h"
#include "app/radio/OAuth2Handler.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Url.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace radio::test {

namespace {

net::test::LoopbackServer::Tls tlsFrom(const net::test::TestCertificateAuthority& authority) {
    // Issued for both names, so a client may reach the server by host name or by address.
    auto server = authority.issueServer({"localhost"}, {"127.0.0.1"});
    return {server.certificatePem, server.keyPem, authority.certificatePem()};
}

const net::HttpHeaders kJson{{"Content-Type", "application/json"}};

std::string makeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvo-radio-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer.
    const char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

} // namespace

RadioServiceFixture::RadioServiceFixture() : RadioServiceFixture(Options{}) {}

// Members are initialised in the order the header declares them: authority_ must stay ahead of the
// servers it issues certificates for. The servers read the parameter because options_ is declared
// after them and is not yet set.
RadioServiceFixture::RadioServiceFixture(Options options)
    : folder_(makeFolder()), authority_("Orvo Radio Test Authority"),
      tokenServer_(options.tls ? std::make_unique<net::test::LoopbackServer>(tlsFrom(authority_))
                               : std::make_unique<net::test::LoopbackServer>()),
      catalogueServer_(options.tls ? std::make_unique<net::test::LoopbackServer>(tlsFrom(authority_))
                                   : std::make_unique<net::test::LoopbackServer>()),
      options_(options),
      handler_(std::make_shared<OAuth2Handler>()) {
    const auto container = authority_.pkcs12(authority_.issueClient("Orvo Radio Test Client"), kPassPhrase);
    // The container holds the client's private key, hence owner-only access; the anchor below is
    // public.
    fnd::FileSystem::writeAtomically(certificatePath(),
                                     std::string_view(reinterpret_cast<const char*>(container.data()),
                                                      container.size()),
                                     0600);
    fnd::FileSystem::writeAtomically(folder_ + "/anchor.pem", std::string_view(authority_.certificatePem()), 0644);

    tokenServer_->route(kTokenPath, [this](const net::test::LoopbackServer::Request&,
                                           net::test::LoopbackServer::Exchange& exchange) {
        // Waits before reading the refusal, so refuseTokens() called during a hold also applies to
        // requests already waiting.
        exchange.waitUntil(tokensReleased_);
        if (int status = tokenRefusal_.load()) {
            exchange.respond(status, kJson, R"({"error":"invalid_client"})");
            return;
        }
        int number = 0;
        {
            // Concurrent requests get different numbers; a refused one has returned above and uses
            // none. The third grant gives "access-3" and "refresh-3".
            std::lock_guard lock(mutex_);
            number = ++issued_;
        }
        const std::string n = std::to_string(number);
        exchange.respond(200, kJson,
                         R"({"access_token":"access-)" + n + R"(","token_type":"bearer","expires_in":3600,)" +
                             R"("refresh_token":"refresh-)" + n + R"("})");
    });

    // Comes last because the configuration takes the servers' URLs and the path of the certificate
    // written above.
    manager_ = makeManager(configuration());
    if (options_.installShared) {
        NetworkManager::setShared(manager_);
    }
}

RadioServiceFixture::~RadioServiceFixture() {
    // Lets go any token answer still waiting on the flag before the servers are stopped.
    releaseTokens();
    if (options_.installShared) {
        // Leaves no shared manager rather than bringing back an earlier one, so fixtures that
        // install theirs must not overlap.
        NetworkManager::setShared(nullptr);
    }
    catalogueServer_->stop();
    tokenServer_->stop();
    // With an error code, remove_all reports a failed removal instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

RadioServiceConfiguration RadioServiceFixture::configuration() const {
    RadioServiceConfiguration configuration;
    configuration.tokenBaseURL = tokenServer_->url("/");
    configuration.catalogueBaseURL = catalogueServer_->url("/");
    configuration.clientIdentifier = sec::SecretValue(kClientIdentifier);
    configuration.clientCertificatePath = certificatePath();
    configuration.clientCertificatePassPhrase = sec::SecretValue(kPassPhrase);
    configuration.trustAnchorsPem = {authority_.certificatePem()};
    return configuration;
}

// Managers made here share the fixture's handler and timeout and differ only in configuration.
std::shared_ptr<NetworkManager> RadioServiceFixture::makeManager(RadioServiceConfiguration configuration) const {
    NetworkManager::Options managerOptions;
    managerOptions.configuration = std::move(configuration);
    managerOptions.handler = handler_;
    managerOptions.timeout = options_.timeout;
    return NetworkManager::make(std::move(managerOptions));
}

void RadioServiceFixture::routeProtected(const std::string& path, std::string body, int refusal) {
    catalogueServer_->route(path, [this, body = std::move(body), refusal](const net::test::LoopbackServer::Request& request,
                                                                 net::test::LoopbackServer::Exchange& exchange) {
        // Looked up per request, not when the route is set, so the route follows later grants.
        const std::string token = currentAccessToken();
        // Before the first grant the token is empty, and a bare "Bearer " must not pass as a
        // match.
        if (!token.empty() && request.headers.value("Authorization") == "Bearer " + token) {
            exchange.respond(200, kJson, body);
        } else {
            exchange.respond(refusal, kJson, R"({"error":"invalid_token"})");
        }
    });
}

std::string RadioServiceFixture::currentAccessToken() const {
    std::lock_guard lock(mutex_);
    return issued_ == 0 ? std::string() : "access-" + std::to_string(issued_);
}

std::vector<std::pair<std::string, std::string>> RadioServiceFixture::formFields(const std::string& encoded) {
    std::vector<std::pair<std::string, std::string>> fields;
    auto decode = [](std::string text) {
        for (char& c : text) {
            // Done before percent-decoding, so that an encoded plus survives: "a+b%2Bc" becomes "a
            // b+c".
            if (c == '+') {
                c = ' ';
            }
        }
        return fnd::Url::removingPercentEncoding(text).value_or(text);
    };
    size_t start = 0;
    // "<=" keeps an empty last field: "a=1&" gives "a" with "1", then an empty pair. Empty input
    // gives no fields.
    while (start <= encoded.size() && !encoded.empty()) {
        size_t end = encoded.find('&', start);
        if (end == std::string::npos) {
            end = encoded.size();
        }
        const std::string field = encoded.substr(start, end - start);
        // Splits at the first "=", so "a=b=c" gives "a" and "b=c"; without one, the value is
        // empty.
        const size_t equals = field.find('=');
        fields.emplace_back(decode(field.substr(0, equals)),
                            equals == std::string::npos ? std::string() : decode(field.substr(equals + 1)));
        start = end + 1;
    }
    return fields;
}

} // namespace radio::test
