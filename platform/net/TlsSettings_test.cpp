/*
 * Fetches from a loopback TLS server whose certificates a test authority issues on the spot, to
 * show which servers a session accepts and how it presents a client identity. The system's store
 * does not know that authority, so acceptance has to come from the configured anchor. The server's
 * list of requests shows whether anything got past the handshake.
 */
#include "platform/net/HttpSession.h"
#include "platform/net/UrlError.h"
#include "platform/net/testsupport/LoopbackServer.h"
#include "platform/net/testsupport/TestCertificateAuthority.h"

#include <gtest/gtest.h>

namespace net {
namespace {

using test::LoopbackServer;
using test::TestCertificateAuthority;

// Sends the subject of the client's certificate back as the body, so a test can tell which
// identity reached the server.
void answerOk(LoopbackServer& server) {
    server.route("/", [](const LoopbackServer::Request& request, LoopbackServer::Exchange& exchange) {
        exchange.respond(200, {}, request.clientSubject);
    });
}

// Each call has a session of its own, so no connection made under another configuration can be
// reused.
HttpResponse get(const std::string& url, HttpSessionConfiguration configuration) {
    HttpSession session(std::move(configuration));
    return session.fetchSynchronously(HttpRequest::get(*fnd::Url::parse(url)));
}

TEST(TlsSettingsTest, ServersAreAcceptedOnlyWithAValidChainAndHostName) {
    TestCertificateAuthority authority;
    auto trusted = authority.issueServer({"localhost"}, {"127.0.0.1"});
    // Signed by the same authority as `trusted`, so the host name alone can be the reason for a
    // refusal.
    auto namedElsewhere = authority.issueServer({"elsewhere.test"}, {});
    // Bears the name localhost but has no link to the authority, so here the chain is what fails.
    auto selfSigned = TestCertificateAuthority::selfSigned("localhost");
    HttpSessionConfiguration withAnchor;
    withAnchor.additionalTrustAnchorsPem = {authority.certificatePem()};

    struct Case {
        const char* name;
        TestCertificateAuthority::Issued certificate;
        HttpSessionConfiguration configuration;
        std::optional<int> error;
    } cases[] = {
        {"signed by the added anchor", trusted, withAnchor, std::nullopt},
        {"without the anchor", trusted, {}, kUrlErrorServerCertificateUntrusted},
        {"self-signed", selfSigned, withAnchor, kUrlErrorServerCertificateUntrusted},
        {"another host name", namedElsewhere, withAnchor, kUrlErrorServerCertificateUntrusted},
    };
    for (auto& c : cases) {
        LoopbackServer server(LoopbackServer::Tls{c.certificate.certificatePem, c.certificate.keyPem, {}});
        answerOk(server);
        HttpResponse response = get(server.url("/"), c.configuration);
        if (c.error) {
            ASSERT_TRUE(response.error) << c.name;
            EXPECT_EQ(response.error->code(), *c.error) << c.name;
            // Verification fails during the handshake, before the client would send its request.
            EXPECT_TRUE(server.requests().empty()) << c.name;
        } else {
            ASSERT_TRUE(response.succeeded()) << c.name << ": " << response.error->localizedDescription();
            EXPECT_EQ(response.statusCode, 200) << c.name;
        }
    }
}

TEST(TlsSettingsTest, AServerThatRequiresAClientCertificateAcceptsThePkcs12Identity) {
    TestCertificateAuthority authority;
    auto serverCertificate = authority.issueServer({"localhost"}, {"127.0.0.1"});
    // The third field makes the server demand a client certificate issued by this authority.
    LoopbackServer server(
        LoopbackServer::Tls{serverCertificate.certificatePem, serverCertificate.keyPem, authority.certificatePem()});
    answerOk(server);
    auto container = authority.pkcs12(authority.issueClient("Orvo Client"), "pass phrase");
    auto identity = sec::Identity::fromPkcs12(container, sec::SecretValue("pass phrase"));
    ASSERT_TRUE(identity) << identity.error().localizedDescription();

    HttpSessionConfiguration configuration;
    configuration.additionalTrustAnchorsPem = {authority.certificatePem()};
    // The anchor is already in place, so the server itself is trusted and the missing client
    // certificate is what makes this fetch fail.
    HttpResponse refused = get(server.url("/"), configuration);
    ASSERT_TRUE(refused.error);
    // Under TLS 1.3 a client may finish its handshake before the server's refusal arrives, so the
    // failure can surface in more than one way; the domain is the same for each.
    EXPECT_EQ(refused.error->domain(), kUrlErrorDomain);
    EXPECT_TRUE(server.requests().empty());

    configuration.clientIdentity = *identity;
    HttpResponse accepted = get(server.url("/"), configuration);
    ASSERT_TRUE(accepted.succeeded()) << accepted.error->localizedDescription();
    EXPECT_NE(accepted.body.find("CN=Orvo Client"), std::string::npos);
}

} // namespace
} // namespace net
