/*
 * Tests the redirect rules at two levels. The first tests call RedirectPolicy::next() on tables of
 * requests and compare method, body and field names. The others run HttpSession and
 * HttpStreamReader against loopback servers, where a redirecting server sends the client to itself
 * or to a second origin. What that second origin recorded shows which fields really travelled, and
 * whether a refused hop was sent at all.
 */
#include "platform/net/RedirectPolicy.h"

#include "platform/net/HttpSession.h"
#include "platform/net/HttpStreamReader.h"
#include "platform/net/UrlError.h"
#include "platform/net/testsupport/LoopbackServer.h"
#include "platform/net/testsupport/TestCertificateAuthority.h"

#include <gtest/gtest.h>
#include <mutex>

namespace net {
namespace {

using test::LoopbackServer;
using test::TestCertificateAuthority;

fnd::Url urlOf(const std::string& text) {
    // Dereferenced without a check, so the text must be a valid address.
    return *fnd::Url::parse(text);
}

// A request carrying a key, a token, a cookie and harmless fields, as callers of this folder set them.
HttpRequest keyedRequest(std::string method, const std::string& url) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = urlOf(url);
    request.headers = {{"Authorization", "Bearer secret"},
                       {"X-Api-Key", "k-123"},
                       {"Private-Token", "t-456"},
                       {"Cookie", "session=1"},
                       {"Accept", "audio/*"},
                       {"Range", "bytes=10-"},
                       {"User-Agent", "Orvo"}};
    // Only a POST gets a body. Its Content-Type is set after the other fields and so stands last,
    // an order the table test relies on.
    if (request.method == "POST") {
        request.body = "a=1";
        request.headers.set("Content-Type", "application/x-www-form-urlencoded");
    }
    return request;
}

// Gives the names in stored order, so comparing two lists also checks that a redirect does not
// reorder the fields.
std::vector<std::string> namesOf(const HttpHeaders& headers) {
    std::vector<std::string> names;
    for (const auto& [name, value] : headers.fields())
        names.push_back(name);
    return names;
}

// Same order as in keyedRequest(), without the Content-Type that a POST adds.
const std::vector<std::string> kAllFields = {"Authorization", "X-Api-Key", "Private-Token", "Cookie",
                                             "Accept",        "Range",     "User-Agent"};
// The three fields of keyedRequest() that the allow-list holds; the four before them name a caller
// and must stay behind.
const std::vector<std::string> kHarmlessFields = {"Accept", "Range", "User-Agent"};

// Each row gives one hop and what must come out of it. The PUT rows separate 303, which turns the
// method into GET, from 302, which leaves it. The last rows change host, port and scheme one at a
// time, as each alone makes another origin.
TEST(RedirectPolicyTest, MethodBodyAndFieldsOfTheNextHop) {
    struct Case {
        const char* method;
        int status;
        const char* from;
        const char* to;
        const char* nextMethod;
        bool keepsBody;
        std::vector<std::string> fields; // without the body's Content-Type
    } cases[] = {
        // Same origin (an explicit default port, a host in capitals): everything goes along.
        {"GET", 302, "https://api.test/a", "https://API.test:443/b", "GET", false, kAllFields},
        {"POST", 307, "http://api.test/a", "http://api.test/b", "POST", true, kAllFields},
        {"POST", 308, "http://api.test/a", "http://api.test/b", "POST", true, kAllFields},
        {"POST", 301, "http://api.test/a", "http://api.test/b", "GET", false, kAllFields},
        {"POST", 302, "http://api.test/a", "http://api.test/b", "GET", false, kAllFields},
        {"PUT", 303, "http://api.test/a", "http://api.test/b", "GET", false, kAllFields},
        {"PUT", 302, "http://api.test/a", "http://api.test/b", "PUT", false, kAllFields},
        {"HEAD", 303, "http://api.test/a", "http://api.test/b", "HEAD", false, kAllFields},
        // Another host, port or scheme: only harmless fields, however the key is named.
        {"GET", 301, "https://api.test/a", "https://cdn.test/b", "GET", false, kHarmlessFields},
        {"GET", 302, "http://api.test/a", "http://api.test:8080/b", "GET", false, kHarmlessFields},
        {"GET", 302, "http://api.test/a", "https://api.test/b", "GET", false, kHarmlessFields},
        {"POST", 307, "https://api.test/a", "https://cdn.test/b", "POST", true, kHarmlessFields},
    };
    for (const auto& c : cases) {
        std::string label = std::string(c.method) + " " + std::to_string(c.status) + " " + c.from + " -> " + c.to;
        auto next = RedirectPolicy::next(keyedRequest(c.method, c.from), c.status, urlOf(c.to));
        // Stops the test when a hop is refused, since the checks below read the request inside the
        // result.
        ASSERT_TRUE(next) << label;
        EXPECT_EQ(next->method, c.nextMethod) << label;
        EXPECT_EQ(next->url, urlOf(c.to)) << label;
        // For GET, PUT and HEAD this is empty in any case, as keyedRequest() gives only a POST a
        // body.
        EXPECT_EQ(next->body, c.keepsBody ? "a=1" : "") << label;
        auto fields = c.fields;
        // Content-Type is on the allow-list, so it stays with a kept body even in the row that
        // goes to cdn.test.
        if (c.keepsBody)
            fields.push_back("Content-Type");
        EXPECT_EQ(namesOf(next->headers), fields) << label;
    }
}

TEST(RedirectPolicyTest, RefusesOtherSchemesAndDowngradesThatCarryCredentials) {
    // The first two rows step down from https with keys set, once to the same host name and once
    // to another. The next two take the same step with no fields added or with harmless ones, and
    // go through. The last two fail on the scheme alone, before fields are looked at.
    struct Case {
        HttpRequest request;
        const char* to;
        int error; // 0: followed
    } cases[] = {
        {keyedRequest("GET", "https://api.test/a"), "http://api.test/b", kUrlErrorSecureConnectionFailed},
        {keyedRequest("GET", "https://api.test/a"), "http://cdn.test/b", kUrlErrorSecureConnectionFailed},
        {HttpRequest::get(urlOf("https://api.test/a")), "http://cdn.test/b", 0},
        {HttpRequest{"GET", urlOf("https://api.test/a"), {{"Accept", "*/*"}, {"Ice-MetaData", "1"}}, {}},
         "http://cdn.test/b", 0},
        {keyedRequest("GET", "http://api.test/a"), "file:///etc/passwd", kUrlErrorUnsupportedUrl},
        {keyedRequest("GET", "http://api.test/a"), "ftp://api.test/b", kUrlErrorUnsupportedUrl},
    };
    for (const auto& c : cases) {
        // The requests are all GET, which a 302 leaves alone, so only the scheme and the fields
        // decide the outcome.
        auto next = RedirectPolicy::next(c.request, 302, urlOf(c.to));
        if (c.error == 0) {
            EXPECT_TRUE(next) << c.to;
        } else {
            ASSERT_FALSE(next) << c.to;
            EXPECT_EQ(next.error().code(), c.error) << c.to;
            // The code is only meaningful within its domain, so both are checked.
            EXPECT_EQ(next.error().domain(), kUrlErrorDomain);
        }
    }
}

// Two loopback origins: `server_` redirects, `other_` records what reached it.
class RedirectFollowingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both servers answer /landing with the method and body they received. A GET gives "landed
        // GET " with a space at the end, because the body after it is empty.
        for (LoopbackServer* server : {&server_, &other_})
            server->route("/landing", [](const LoopbackServer::Request& request, LoopbackServer::Exchange& exchange) {
                exchange.respond(200, {}, "landed " + request.method + " " + request.body);
            });
        // Leads to the other origin: the servers listen on different ports, so the host name being
        // the same does not help.
        server_.route("/away", [this](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
            // A body on the redirect itself, which must reach nobody.
            exchange.respond(302, {{"Location", other_.url("/landing")}}, "moved away");
        });
        server_.route("/home", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
            // A Location without a host stays on the server that sent it.
            exchange.respond(302, {{"Location", "/landing"}}, "moved home");
        });
        server_.route("/see-other", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
            // Without a leading slash the address is resolved against "/see-other", which gives
            // "/landing".
            exchange.respond(303, {{"Location", "landing"}});
        });
        server_.route("/temporary", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
            // The one route here that must keep a POST and its body.
            exchange.respond(307, {{"Location", "/landing"}});
        });
    }

    LoopbackServer server_;
    LoopbackServer other_;
};

TEST_F(RedirectFollowingTest, ASessionSendsCredentialsOnlyToTheirOwnOrigin) {
    HttpSessionConfiguration configuration;
    // Default headers of the session go through the same policy as fields of the request:
    // X-Session-Key must be dropped on the way to another origin, while User-Agent may go along.
    configuration.defaultHeaders = {{"X-Session-Key", "s-789"}, {"User-Agent", "Orvo"}};
    HttpSession session(configuration);

    HttpResponse away = session.fetchSynchronously(keyedRequest("GET", server_.url("/away")));
    ASSERT_TRUE(away.succeeded()) << away.error->localizedDescription();
    // The body is that of the last hop alone, without the "moved away" text of the redirect.
    EXPECT_EQ(away.body, "landed GET ");
    // The response reports the address that answered, not the one that was asked for.
    EXPECT_EQ(away.url.absoluteString(), other_.url("/landing"));
    // Must hold before the loops below read the first recorded request.
    ASSERT_EQ(other_.requests().size(), 1u);
    for (const char* name : {"Authorization", "X-Api-Key", "Private-Token", "Cookie", "X-Session-Key"})
        EXPECT_FALSE(other_.requests()[0].headers.contains(name)) << name;
    for (const char* name : {"Accept", "Range", "User-Agent"})
        EXPECT_TRUE(other_.requests()[0].headers.contains(name)) << name;

    HttpResponse home = session.fetchSynchronously(keyedRequest("GET", server_.url("/home")));
    EXPECT_EQ(home.body, "landed GET ");
    // The session sent two requests here, /home and then /landing, so the last one recorded is the
    // hop after the redirect.
    auto sameOrigin = server_.requests().back();
    EXPECT_EQ(sameOrigin.path, "/landing");
    EXPECT_EQ(sameOrigin.headers.value("X-Api-Key"), "k-123");
    EXPECT_EQ(sameOrigin.headers.value("Private-Token"), "t-456");
    // The session's own key is still there on the second hop, as the origin did not change.
    EXPECT_EQ(sameOrigin.headers.value("X-Session-Key"), "s-789");
}

TEST_F(RedirectFollowingTest, ASessionKeepsTheMethodRules) {
    HttpSession session;
    // Each case posts the form a=1. After the 303 and the 302 it arrives as a GET with no body;
    // after the 307 it arrives as the same POST.
    struct Case {
        const char* path;
        const char* body;
    } cases[] = {{"/see-other", "landed GET "}, {"/temporary", "landed POST a=1"}, {"/home", "landed GET "}};
    for (const auto& c : cases) {
        HttpResponse response =
            session.fetchSynchronously(HttpRequest::postForm(urlOf(server_.url(c.path)), {{"a", "1"}}));
        EXPECT_EQ(response.statusCode, 200) << c.path;
        EXPECT_EQ(response.body, c.body) << c.path;
        auto arrived = server_.requests().back();
        // The form's Content-Type must arrive with a POST and be gone from a GET: both sides are
        // true for /temporary and false for the other two.
        EXPECT_EQ(arrived.headers.contains("Content-Type"), arrived.method == "POST") << c.path;
    }
}

TEST_F(RedirectFollowingTest, HttpsToHttpIsRefusedWhenCredentialsWereSet) {
    TestCertificateAuthority authority;
    // Issued for both the name and the loopback address, so that the host in the server's address
    // matches the certificate.
    auto certificate = authority.issueServer({"localhost"}, {"127.0.0.1"});
    LoopbackServer secure(LoopbackServer::Tls{certificate.certificatePem, certificate.keyPem, {}});
    secure.route("/down", [this](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.respond(301, {{"Location", other_.url("/landing")}});
    });
    HttpSessionConfiguration configuration;
    // Makes the session accept the test authority, without which the handshake would fail before
    // any redirect arrived.
    configuration.additionalTrustAnchorsPem = {authority.certificatePem()};
    HttpSession session(configuration);

    auto keyed = HttpRequest::get(urlOf(secure.url("/down")));
    // One field outside the allow-list is enough to have the step to http refused.
    keyed.headers.set("X-Api-Key", "k-123");
    HttpResponse refused = session.fetchSynchronously(keyed);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code(), kUrlErrorSecureConnectionFailed);
    // The refusal comes before anything is sent, so the second server has seen no request at all.
    EXPECT_TRUE(other_.requests().empty());

    // The same route without a key is followed. This also shows that the TLS connection works, so
    // the error above came from the redirect and not from the handshake.
    HttpResponse plain = session.fetchSynchronously(HttpRequest::get(urlOf(secure.url("/down"))));
    EXPECT_EQ(plain.body, "landed GET ");
    EXPECT_EQ(other_.requests().size(), 1u);
}

// What a stream reader told its delegate.
struct StreamOutcome {
    // Guards the fields below, which the delegate's functions write and the test reads, possibly
    // on different threads.
    std::mutex mutex;
    // A list rather than one value, so that a redirect's own status would show up beside the final
    // one.
    std::vector<int> statuses;
    std::string bytes;
    std::vector<fnd::Error> failures;
    bool done = false;

    // The returned functions hold a pointer to this object, so it must outlive the reader they are
    // given to.
    HttpStreamReader::Delegate delegate() {
        return {[this](int status, const HttpHeaders&) {
                    std::lock_guard lock(mutex);
                    statuses.push_back(status);
                },
                [this](const uint8_t* data, size_t size) {
                    std::lock_guard lock(mutex);
                    bytes.append(reinterpret_cast<const char*>(data), size);
                },
                [this] {
                    std::lock_guard lock(mutex);
                    done = true;
                },
                [this](const fnd::Error& error) {
                    std::lock_guard lock(mutex);
                    failures.push_back(error);
                    // A failure ends the stream too; without this the wait for finished() would
                    // not end in the error case.
                    done = true;
                }};
    }
    bool finished() {
        std::lock_guard lock(mutex);
        return done;
    }
};

TEST_F(RedirectFollowingTest, AStreamReaderFollowsTheSameRules) {
    // Redirects to itself without end, so only the reader's limit on hops can finish the transfer.
    server_.route("/loop", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.respond(302, {{"Location", "/loop"}});
    });
    struct Case {
        const char* path;
        std::string bytes;
        int error;
    } cases[] = {{"/away", "landed GET ", 0}, {"/loop", "", kUrlErrorHttpTooManyRedirects}};
    for (const auto& c : cases) {
        // Declared before the reader, and so destroyed after it, as the reader's delegate points
        // into it.
        StreamOutcome outcome;
        HttpStreamReader::Options options;
        options.url = urlOf(server_.url(c.path));
        // One harmless field and one key, to tell the two apart at the other server.
        options.headers = {{"Ice-MetaData", "1"}, {"X-Api-Key", "k-123"}};
        HttpStreamReader reader(options, outcome.delegate());
        reader.start();
        ASSERT_TRUE(server_.waitFor([&] { return outcome.finished(); })) << c.path;
        // Cancelled before the lock is taken, so a delegate function still running can get the
        // mutex and finish.
        reader.cancel();
        std::lock_guard lock(outcome.mutex);
        // For /away the bytes must not include "moved away", the body of the redirect itself.
        EXPECT_EQ(outcome.bytes, c.bytes) << c.path;
        if (c.error) {
            // Too many hops must be reported exactly once.
            ASSERT_EQ(outcome.failures.size(), 1u);
            EXPECT_EQ(outcome.failures[0].code(), c.error);
        } else {
            // The delegate hears only of the final 200; the 302 before it is handled inside the
            // reader.
            EXPECT_EQ(outcome.statuses, std::vector<int>{200});
            EXPECT_TRUE(outcome.failures.empty());
        }
    }
    // Only /away leads to this server, as /loop stays on the first one, so one request is expected
    // from the two cases.
    ASSERT_EQ(other_.requests().size(), 1u);
    EXPECT_EQ(other_.requests()[0].headers.value("Ice-MetaData"), "1");
    EXPECT_FALSE(other_.requests()[0].headers.contains("X-Api-Key"));
}

} // namespace
} // namespace net
