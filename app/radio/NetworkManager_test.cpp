/*
 * Sends real requests through a NetworkManager to local servers from RadioServiceFixture, one for
 * the catalogue and one for tokens. A refused catalogue request waits in the handler while the
 * manager asks for a token; what reached each server then shows how many refreshes and retries
 * took place. Completions run on the main queue, so a test sends first and then pumps that queue
 * until its condition holds. Holding back the token answer makes several refusals meet in the same
 * refresh.
 */
#include "app/radio/NetworkManager.h"

#include "app/radio/OAuth2Handler.h"
#include "app/radio/PKCS12.h"
#include "app/radio/testsupport/RadioServiceFixture.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/net/HttpTask.h"
#include "platform/net/testsupport/MainQueuePump.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

using radio::test::RadioServiceFixture;
using Fields = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kCountriesPath = "/Pillow/categories/radioline_countries";

// Shared by a test and its callback; done tells an answer that has arrived from the default
// response.
struct Outcome {
    bool done = false;
    net::HttpResponse response;
};

// The callback owns a share of the outcome, so an answer that comes after a failed ASSERT has
// ended the test still has somewhere to write.
std::shared_ptr<Outcome> send(NetworkManager& manager, const std::string& address) {
    auto outcome = std::make_shared<Outcome>();
    auto url = fnd::Url::parse(address);
    EXPECT_TRUE(url) << address;
    // A bad address has already been reported above; the empty Url only avoids reading a value
    // that is not there.
    manager.request(net::HttpRequest::get(url.value_or(fnd::Url())), [outcome](const net::HttpResponse& response) {
        outcome->response = response;
        outcome->done = true;
    });
    return outcome;
}

bool allDone(const std::vector<std::shared_ptr<Outcome>>& outcomes) {
    for (const auto& outcome : outcomes) {
        if (!outcome->done) {
            return false;
        }
    }
    return true;
}

// The fields are a list, not a map, so a comparison also checks their order and catches a field
// sent twice.
Fields firstTokenForm() {
    return {{"scope", "read"},
            {"device_serial", "test"},
            {"grant_type", "password"},
            {"client_id", RadioServiceFixture::kClientIdentifier}};
}

// The refresh form keeps each field of the first form, grant_type included, and adds the refresh
// token at the end.
Fields refreshForm(const std::string& refreshToken) {
    Fields fields = firstTokenForm();
    fields.emplace_back("refresh_token", refreshToken);
    return fields;
}

// Neither the deployment's secrets nor the tokens the service hands out may show in a log line.
void expectNothingSecretLogged(const fnd::LogCapture& log) {
    // "access-" and "refresh-" are the beginnings of the fixture's tokens, such as "access-1", so
    // a token of any number is caught.
    for (const char* secret :
         {RadioServiceFixture::kClientIdentifier, RadioServiceFixture::kPassPhrase, "access-", "refresh-"}) {
        EXPECT_FALSE(log.contains(secret)) << secret;
    }
}

TEST(NetworkManagerTest, ARefusedFirstRequestGetsOneTokenWithTheClientCertificateAndIsRetriedWithIt) {
    fnd::LogCapture log;
    RadioServiceFixture service;
    service.routeProtected(kCountriesPath, R"({"body":{}})");

    auto outcome = send(*service.manager(), service.catalogueServer().url(kCountriesPath));
    ASSERT_TRUE(net::test::MainQueuePump::runUntil([&] { return outcome->done; }));
    ASSERT_FALSE(outcome->response.error) << outcome->response.error->localizedDescription();
    EXPECT_EQ(outcome->response.statusCode, 200);

    const auto catalogue = service.catalogueServer().requests();
    // One request that was refused and its one retry.
    ASSERT_EQ(catalogue.size(), 2u);
    // "Bearer " with no token yet; the server trims the field's trailing blank, as HTTP allows.
    EXPECT_EQ(catalogue[0].headers.value("Authorization"), "Bearer");
    EXPECT_EQ(catalogue[1].headers.value("Authorization"), "Bearer access-1");

    const auto token = service.tokenServer().requests();
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0].method, "POST");
    EXPECT_EQ(token[0].path, RadioServiceFixture::kTokenPath);
    // The token request is made with the same session as the catalogue requests, yet must not
    // carry their bearer field.
    EXPECT_FALSE(token[0].headers.contains("Authorization"));
    EXPECT_EQ(RadioServiceFixture::formFields(token[0].body), firstTokenForm());
    // The client certificate has to be presented to both servers, and on the retry as well as on
    // the first attempt.
    for (const auto& request : {catalogue[0], catalogue[1], token[0]}) {
        EXPECT_NE(request.clientSubject.find("Orvo Radio Test Client"), std::string::npos) << request.target;
    }
    EXPECT_EQ(service.manager()->refreshToken(), "refresh-1");
    expectNothingSecretLogged(log);
}

// Every request refused together waits for the one refresh, and all are retried with its token.
void expectOneRefreshForConcurrentRefusals(RadioServiceFixture& service, size_t count, int refusal) {
    // The refusal is the status a request without a valid token gets. The callers pass 401 and
    // 403, so both are shown to start a refresh.
    service.routeProtected(kCountriesPath, R"({"body":{}})", refusal);
    // The token answer waits until every request has been refused, so they all meet the same refresh.
    service.holdTokens();
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (size_t i = 0; i < count; ++i) {
        outcomes.push_back(send(*service.manager(), service.catalogueServer().url(kCountriesPath)));
    }
    // The limits only keep a broken run from hanging.
    ASSERT_TRUE(net::test::MainQueuePump::runUntil([&] { return service.handler()->requestsToRetry() == count; }, 100))
        << count << " sent, " << service.handler()->requestsToRetry() << " waiting";
    // Releasing earlier would let late requests leave with the new token already set; they would
    // never be refused, and the counts below would not hold.
    service.releaseTokens();
    ASSERT_TRUE(net::test::MainQueuePump::runUntil([&] { return allDone(outcomes); }, 100)) << count;

    for (const auto& outcome : outcomes) {
        EXPECT_EQ(outcome->response.statusCode, 200);
    }
    EXPECT_EQ(service.tokenRequestCount(), 1u);
    size_t withToken = 0;
    for (const auto& request : service.catalogueServer().requests()) {
        // The comparison adds 1 for a match and 0 otherwise.
        withToken += request.headers.value("Authorization") == "Bearer access-1";
    }
    EXPECT_EQ(withToken, count);
    // With a count of 3 the catalogue sees 3 refused requests and 3 retries: 6 in all, 3 of them
    // with the new token.
    EXPECT_EQ(service.catalogueServer().requests().size(), 2 * count);
}

TEST(NetworkManagerTest, ThreeConcurrentRefusalsOverTlsShareOneTokenRequest) {
    RadioServiceFixture service;
    expectOneRefreshForConcurrentRefusals(service, 3, 401);
    // Covers the retries too, so no request went out without the client certificate.
    for (const auto& request : service.catalogueServer().requests()) {
        EXPECT_FALSE(request.clientSubject.empty());
    }
}

// Over plain loopback: each new TLS connection sets up its trust store anew, which would make a hundred
// handshakes the whole cost of this test on a loaded machine; the single refresh does not depend on TLS.
TEST(NetworkManagerTest, AHundredConcurrentRefusalsShareOneTokenRequest) {
    RadioServiceFixture::Options options;
    // Without TLS no client certificate is presented, so this test looks at the counts alone.
    options.tls = false;
    RadioServiceFixture service(options);
    expectOneRefreshForConcurrentRefusals(service, 100, 403);
}

TEST(NetworkManagerTest, AFailedRefreshFailsTheWaitingRequestsAndTheNextRefusalStartsOver) {
    fnd::LogCapture log;
    RadioServiceFixture service;
    service.routeProtected(kCountriesPath, R"({"body":{}})");
    // Answers 401 whatever token is sent, unlike the protected route, so even a retry with a fresh
    // token is refused.
    service.catalogueServer().route("/Pillow/refused", [](const auto&, auto& exchange) { exchange.respond(401); });

    // A first token, so that a refresh token is held.
    auto first = send(*service.manager(), service.catalogueServer().url(kCountriesPath));
    ASSERT_TRUE(net::test::MainQueuePump::runUntil([&] { return first->done; }));
    ASSERT_EQ(first->response.statusCode, 200);

    // The refresh is refused: every waiting request ends with its own 401.
    service.refuseTokens(400);
    service.holdTokens();
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (int i = 0; i < 3; ++i) {
        outcomes.push_back(send(*service.manager(), service.catalogueServer().url("/Pillow/refused")));
    }
    // All three must be waiting before the answer is let go, or a late one would start a refresh
    // of its own and the count of token requests would change.
    ASSERT_TRUE(net::test::MainQueuePump::runUntil([&] { return service.handler()->requestsToRetry() == 3; }));
    service.releaseTokens();
    ASSERT_TRUE(net::test::MainQueuePump::runUntil([&] { return allDone(outcomes); }));
    for (const auto& outcome : outcomes) {
        EXPECT_EQ(outcome->response.statusCode, 401);
    }
    auto token = service.tokenServer().requests();
    // One for the first request and one shared by the three that were refused together.
    ASSERT_EQ(token.size(), 2u);
    EXPECT_EQ(RadioServiceFixture::formFields(token[1].body), refreshForm("refresh-1"));
    EXPECT_TRUE(log.contains("Error in response"));
    // Dropping the refresh token is what makes the next attempt use the first form.
    EXPECT_FALSE(service.manager()->refreshToken());

    // The next refusal asks with the first form again; a request refused after its retry is not retried again.
    service.refuseTokens(0);
    // This refusal obtains a new token, is retried once and refused again; the second 401 is
    // handed to the caller instead of starting another round.
    auto again = send(*service.manager(), service.catalogueServer().url("/Pillow/refused"));
    ASSERT_TRUE(net::test::MainQueuePump::runUntil([&] { return again->done; }));
    EXPECT_EQ(again->response.statusCode, 401);
    token = service.tokenServer().requests();
    ASSERT_EQ(token.size(), 3u);
    EXPECT_EQ(RadioServiceFixture::formFields(token[2].body), firstTokenForm());
    // The first request was refused and retried (2), the three were refused and not retried as
    // their refresh failed (3), and the last was refused and retried (2): 7 in all.
    EXPECT_EQ(service.catalogueServer().requests().size(), 2u + 3u + 2u);
    expectNothingSecretLogged(log);
}

// Only a refusal is a reason to fetch a token: a 500 reaches the caller after a single attempt,
// and the token server is never asked.
TEST(NetworkManagerTest, AServerErrorIsNotRetried) {
    RadioServiceFixture service;
    service.catalogueServer().route("/Pillow/broken", [](const auto&, auto& exchange) { exchange.respond(500); });
    auto outcome = send(*service.manager(), service.catalogueServer().url("/Pillow/broken"));
    ASSERT_TRUE(net::test::MainQueuePump::runUntil([&] { return outcome->done; }));
    EXPECT_EQ(outcome->response.statusCode, 500);
    EXPECT_EQ(service.catalogueServer().requests().size(), 1u);
    EXPECT_EQ(service.tokenRequestCount(), 0u);
}

TEST(NetworkManagerTest, AServerNoConfiguredAuthorityVouchesForIsRefused) {
    RadioServiceFixture service;
    const net::test::TestCertificateAuthority stranger("Someone Else");
    // The certificate names the loopback host both ways, so that the unknown issuer, not the host
    // name, is the ground for refusal.
    const auto strangers = stranger.issueServer({"localhost"}, {"127.0.0.1"});
    const auto selfSigned = net::test::TestCertificateAuthority::selfSigned("localhost");
    struct Case {
        const char* name;
        net::test::TestCertificateAuthority::Issued certificate;
    };
    for (const auto& c : {Case{"self-signed", selfSigned}, Case{"untrusted authority", strangers}}) {
        net::test::LoopbackServer impostor(
            net::test::LoopbackServer::Tls{c.certificate.certificatePem, c.certificate.keyPem, {}});
        // The route would answer 200, so a client that accepted the certificate would show up as a
        // success.
        impostor.route(kCountriesPath, [](const auto&, auto& exchange) { exchange.respond(200, {}, "{}"); });
        RadioServiceConfiguration configuration = service.configuration();
        // Only the address changes; the trust anchors stay those of the fixture's own authority,
        // which issued neither certificate.
        configuration.catalogueBaseURL = impostor.url("/");
        auto manager = service.makeManager(configuration);

        auto outcome = send(*manager, impostor.url(kCountriesPath));
        ASSERT_TRUE(net::test::MainQueuePump::runUntil([&] { return outcome->done; })) << c.name;
        EXPECT_TRUE(outcome->response.error) << c.name;
        // The refusal comes during the handshake, before any HTTP request is written, so the
        // server has none to record.
        EXPECT_TRUE(impostor.requests().empty()) << c.name;
    }
}

TEST(NetworkManagerTest, UnusableSettingsFailEveryRequestAtOnceWithoutSendingIt) {
    fnd::LogCapture log;
    RadioServiceFixture service;
    service.routeProtected(kCountriesPath, "{}");
    const std::string damaged = service.folder() + "/damaged.p12";
    // This file can be read but not imported, which takes a different path through the constructor
    // than the absent one.
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(damaged, std::string_view("not a container")));
    struct Case {
        const char* name;
        std::optional<RadioServiceConfiguration> configuration;
        int code;
    };
    // Starts from the fixture's working configuration and applies a single change, so each case
    // built with it has one cause of failure.
    auto with = [&](auto change) {
        RadioServiceConfiguration configuration = service.configuration();
        change(configuration);
        return std::optional<RadioServiceConfiguration>(configuration);
    };
    const Case cases[] = {
        {"no settings", std::nullopt, NetworkManager::kUnavailableError},
        {"missing file", with([&](auto& c) { c.clientCertificatePath = service.folder() + "/absent.p12"; }),
         NetworkManager::kClientCertificateError},
        {"wrong pass phrase", with([](auto& c) { c.clientCertificatePassPhrase = sec::SecretValue("wrong"); }),
         NetworkManager::kClientCertificateError},
        {"damaged file", with([&](auto& c) { c.clientCertificatePath = damaged; }),
         NetworkManager::kClientCertificateError},
    };
    for (const auto& c : cases) {
        NetworkManager::Options options;
        options.configuration = c.configuration;
        // A handler of its own, since a null one would make the manager fall back to
        // OAuth2Handler::shared() and tie the cases to state outside this test.
        options.handler = std::make_shared<OAuth2Handler>();
        auto manager = NetworkManager::make(options);
        EXPECT_FALSE(manager->isAvailable()) << c.name;
        ASSERT_TRUE(manager->unavailableError()) << c.name;
        EXPECT_EQ(manager->unavailableError()->code(), c.code) << c.name;

        // The address leads to a running server with a route for it, so an empty request list at
        // the end proves that the request was stopped on this side.
        auto outcome = send(*manager, service.catalogueServer().url(kCountriesPath));
        ASSERT_TRUE(net::test::MainQueuePump::runUntil([&] { return outcome->done; })) << c.name;
        ASSERT_TRUE(outcome->response.error) << c.name;
        // The manager's own domain shows that its adapter failed the request, not the network.
        EXPECT_EQ(outcome->response.error->domain(), NetworkManager::kErrorDomain) << c.name;
    }
    EXPECT_TRUE(service.catalogueServer().requests().empty());
    EXPECT_EQ(service.tokenRequestCount(), 0u);
    // The log names the file that could not be read, which helps to find a wrong setting, while
    // the pass phrase and client identifier stay out of it.
    EXPECT_TRUE(log.contains("absent.p12"));
    expectNothingSecretLogged(log);
}

// The chain holds the issuing authority's certificate alone; the client's own is reached through
// identity().
TEST(NetworkManagerTest, TheCertificateYieldsItsIdentityAndChain) {
    RadioServiceFixture service;
    const PKCS12* imported = service.manager()->pkcs12();
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->securityError(), 0);
    ASSERT_TRUE(imported->identity());
    EXPECT_NE(imported->identity()->subject().find("Orvo Radio Test Client"), std::string::npos);
    ASSERT_EQ(imported->certChain().size(), 1u);
    EXPECT_EQ(imported->certChain()[0], service.authority().certificatePem());
}

} // namespace
