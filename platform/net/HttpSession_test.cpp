/*
 * Drives HttpSession through real HTTP exchanges with a loopback server and checks both what the
 * caller gets back and what the server received. Most tests go through fetch, which starts a data
 * task and pumps the main queue until the completion has stored an answer; others use
 * fetchSynchronously, which needs no pumping. Tests that count deliveries call send and then
 * settle, to give a surplus completion time to show up. Handlers, hooks and completions may run on
 * other threads than the test, so the flags and counters they share with it are atomic or guarded
 * by a mutex.
 */
#include "platform/net/HttpSession.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Value.h"
#include "platform/net/FormEncoding.h"
#include "platform/net/OriginMatcher.h"
#include "platform/net/UrlError.h"
#include "platform/net/testsupport/LoopbackServer.h"
#include "platform/net/testsupport/MainQueuePump.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <thread>

namespace net {
namespace {

using test::LoopbackServer;
using test::MainQueuePump;

// Dereferences the parse result unchecked, so the text must be a valid address.
fnd::Url urlOf(const std::string& text) {
    return *fnd::Url::parse(text);
}

// Runs requests against a loopback server and collects their completions on the main queue.
class HttpSessionTest : public ::testing::Test {
protected:
    // Keeps every answer rather than the last one, so a double delivery shows as a second element.
    // onMainThread starts true and stays false once any completion has run elsewhere.
    struct Outcome {
        std::vector<HttpResponse> responses;
        bool onMainThread = true;
    };

    // The completion shares ownership of the outcome, so one that arrives late still has somewhere
    // to write. Several requests may share one outcome. Nothing locks it, which relies on the
    // session completing on the main queue.
    std::shared_ptr<HttpTask> send(HttpSession& session, HttpRequest request, std::shared_ptr<Outcome> outcome) {
        return session.dataTask(std::move(request), [outcome](const HttpResponse& response) {
            outcome->onMainThread = outcome->onMainThread && fnd::DispatchQueue::isMainThread();
            outcome->responses.push_back(response);
        });
    }

    // When no answer arrives, the failed expectation is what reports it: the default response
    // returned then has status 0 and no error, so succeeded() would be true. Use it only with
    // sessions that complete on the main queue, because both the pumping and the thread check
    // depend on that.
    HttpResponse fetch(HttpSession& session, HttpRequest request) {
        auto outcome = std::make_shared<Outcome>();
        send(session, std::move(request), outcome);
        EXPECT_TRUE(MainQueuePump::runUntil([&] { return !outcome->responses.empty(); }));
        EXPECT_TRUE(outcome->onMainThread);
        return outcome->responses.empty() ? HttpResponse{} : outcome->responses.front();
    }

    // Drains the main queue a little longer, so that a second completion would have arrived.
    void settle() {
        // The marker is queued behind completions that were dispatched earlier, so they have run
        // by the time it is set.
        std::atomic<bool> marker{false};
        fnd::DispatchQueue::main()->async([&] { marker = true; });
        MainQueuePump::runUntil([&] { return marker.load(); });
    }

    // What handlers share with a test lives in the fixture, before the server, so that it outlives the server's
    // threads.
    std::atomic<bool> release_{false};
    // Set by a handler after it has written part of an answer, so that a test can cancel a
    // transfer already under way.
    std::atomic<bool> started_{false};
    // Number of requests that have reached a handler which gives no answer.
    std::atomic<int> waiting_{0};
    LoopbackServer server_;
};

// Checks the request as the server saw it as well as the answer. The status is 203 rather than 200
// so that a hard-coded success would be noticed.
TEST_F(HttpSessionTest, GetSendsTheQueryAndOnlyTheHeadersItWasGiven) {
    server_.route("/search", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.respond(203, {{"X-Answer", "42"}, {"Content-Type", "text/plain"}}, "found");
    });
    HttpSession session;
    auto request = HttpRequest::get(
        FormEncoding::appendingQuery(urlOf(server_.url("/search")), {{"q", "a&b=c+d;e"}, {"lang", "fr"}}));
    request.headers.set("X-Custom", "Value");
    HttpResponse response = fetch(session, request);

    // The streamed message is evaluated only when the assertion fails, which is exactly when error
    // holds a value.
    ASSERT_TRUE(response.succeeded()) << response.error->localizedDescription();
    EXPECT_EQ(response.statusCode, 203);
    EXPECT_EQ(response.body, "found");
    // The server sent "X-Answer"; the lower-case lookup checks that names match whatever their
    // case.
    EXPECT_EQ(response.headers.value("x-answer"), "42");
    auto received = server_.requests().at(0);
    EXPECT_EQ(received.method, "GET");
    // Characters with a meaning in a query are escaped inside the value: & becomes %26, = becomes
    // %3D, + becomes %2B and ; becomes %3B. The & before lang stays bare because it separates two
    // fields.
    EXPECT_EQ(received.query, "q=a%26b%3Dc%2Bd%3Be&lang=fr");
    HttpHeaders expected{{"Host", "127.0.0.1:" + std::to_string(server_.port())}, {"X-Custom", "Value"}};
    // Comparing the whole set, not single fields, makes any header added on the way, such as a
    // User-Agent, fail the test.
    EXPECT_EQ(received.headers, expected);
}

// The handler echoes the body, so the response shows what arrived. In the form, a space becomes
// %20 rather than +, in names as well as values, and "ë" becomes its two UTF-8 bytes, %C3%AB.
TEST_F(HttpSessionTest, PostsFormAndJsonBodiesWithTheirContentTypes) {
    server_.route("/post", [](const LoopbackServer::Request& request, LoopbackServer::Exchange& exchange) {
        exchange.respond(200, {}, request.body);
    });
    HttpSession session;
    struct Case {
        HttpRequest request;
        std::string body;
        std::string contentType;
    } cases[] = {
        {HttpRequest::postForm(urlOf(server_.url("/post")), {{"user name", "Zoë"}, {"pass", "p&w=1"}}),
         "user%20name=Zo%C3%AB&pass=p%26w%3D1", "application/x-www-form-urlencoded"},
        {HttpRequest::postJson(urlOf(server_.url("/post")), R"({"a":[1,2]})"), R"({"a":[1,2]})", "application/json"},
    };
    for (auto& c : cases) {
        HttpResponse response = fetch(session, c.request);
        EXPECT_EQ(response.body, c.body);
        auto received = server_.requests().back();
        EXPECT_EQ(received.method, "POST");
        EXPECT_EQ(received.headers.value("Content-Type"), c.contentType);
        // The length counts the encoded bytes: 35 for the form and 11 for the JSON text.
        EXPECT_EQ(received.headers.value("Content-Length"), std::to_string(c.body.size()));
        // libcurl sends an Accept field by default and can add Expect: 100-continue to a post;
        // neither was asked for, so neither may reach the server.
        EXPECT_FALSE(received.headers.contains("Expect"));
        EXPECT_FALSE(received.headers.contains("Accept"));
    }
    // Keep-alive: one connection carried both.
    EXPECT_EQ(server_.connectionsAccepted(), 1u);
}

TEST_F(HttpSessionTest, StatusCodesAreAnswersNotErrors) {
    server_.route("/missing", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.respond(500, {}, "oops");
    });
    HttpSession session;
    HttpResponse response = fetch(session, HttpRequest::get(urlOf(server_.url("/missing"))));
    EXPECT_TRUE(response.succeeded());
    EXPECT_EQ(response.statusCode, 500);
    EXPECT_EQ(response.body, "oops");
}

TEST_F(HttpSessionTest, ATimeOutIsEnforcedByTheTransferAndDeliveredOnce) {
    server_.route("/slow", [this](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.waitUntil(release_);
    });
    HttpSession session;
    auto request = HttpRequest::get(urlOf(server_.url("/slow")));
    request.timeout = 0.2;
    auto outcome = std::make_shared<Outcome>();
    send(session, request, outcome);
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return !outcome->responses.empty(); }));
    // Without this wait the size check below would pass even if a second completion were still
    // queued.
    settle();
    ASSERT_EQ(outcome->responses.size(), 1u);
    ASSERT_TRUE(outcome->responses[0].error);
    EXPECT_EQ(outcome->responses[0].error->domain(), kUrlErrorDomain);
    EXPECT_EQ(outcome->responses[0].error->code(), kUrlErrorTimedOut);
    // Lets the handler leave its wait before the fixture is torn down.
    release_ = true;
}

// The handler announces 1000000 bytes and sends the 7 of "partial", which leaves the transfer open
// in the middle of its body. Cancelling twice in a row and once more after completion must still
// give a single answer.
TEST_F(HttpSessionTest, CancelStopsTheTransferAndDeliversCancelledOnce) {
    server_.route("/slow", [this](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\npartial");
        started_ = true;
        exchange.waitForClientClose();
    });
    HttpSession session;
    auto outcome = std::make_shared<Outcome>();
    auto task = send(session, HttpRequest::get(urlOf(server_.url("/slow"))), outcome);
    // Cancelling earlier could stop the request before it reached the server, and then there would
    // be no open connection to see closed.
    ASSERT_TRUE(server_.waitFor([&] { return started_.load(); }));
    task->cancel();
    task->cancel();
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return !outcome->responses.empty(); }));
    // Shows that cancelling really ends the connection and does not merely hide the answer from
    // the caller.
    ASSERT_TRUE(server_.waitFor([&] { return server_.connectionsClosedByClient() == 1; }));
    task->cancel(); // after completion: nothing
    settle();
    ASSERT_EQ(outcome->responses.size(), 1u);
    ASSERT_TRUE(outcome->responses[0].error);
    EXPECT_EQ(outcome->responses[0].error->code(), kUrlErrorCancelled);
    EXPECT_TRUE(task->isCompleted());
}

// Covers both ways to be cancelled: three transfers are stopped in the engine and a fourth request
// is refused by dataTask, which makes 4 answers with the same error code.
TEST_F(HttpSessionTest, InvalidateAndCancelReachesEveryTaskAndLaterOnes) {
    server_.route("/slow", [this](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        ++waiting_;
        exchange.waitForClientClose();
    });
    HttpSession session;
    auto outcome = std::make_shared<Outcome>();
    for (int i = 0; i < 3; ++i)
        send(session, HttpRequest::get(urlOf(server_.url("/slow"))), outcome);
    // Waits until all three requests are inside the handler, so that the invalidation meets
    // running transfers.
    ASSERT_TRUE(server_.waitFor([&] { return waiting_.load() == 3; }));
    session.invalidateAndCancel();
    // Sent after the invalidation, so it takes the early branch in dataTask and never starts a
    // transfer.
    send(session, HttpRequest::get(urlOf(server_.url("/slow"))), outcome);
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return outcome->responses.size() == 4; }));
    settle();
    ASSERT_EQ(outcome->responses.size(), 4u);
    for (const auto& response : outcome->responses)
        EXPECT_EQ(response.error->code(), kUrlErrorCancelled);
}

// Calls dataTask directly because fetch pumps the main queue and expects to be answered there,
// whereas these completions run on a serial queue of their own.
TEST_F(HttpSessionTest, CompletionsRunOnTheChosenQueue) {
    server_.route("/", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.respond(200, {}, "x");
    });
    HttpSessionConfiguration configuration;
    configuration.completionQueue = fnd::DispatchQueue::serial("net.test.completions");
    HttpSession session(configuration);
    std::atomic<bool> onQueue{false};
    std::atomic<bool> done{false};
    session.dataTask(HttpRequest::get(urlOf(server_.url("/"))), [&](const HttpResponse&) {
        // Written before done, since the test reads onQueue as soon as it sees done set.
        onQueue = configuration.completionQueue->isCurrent();
        done = true;
    });
    ASSERT_TRUE(server_.waitFor([&] { return done.load(); }));
    EXPECT_TRUE(onQueue.load());
}

// Checks the scheme rule in three places: the address first asked for, the target of a redirect,
// and the blocking call.
TEST_F(HttpSessionTest, OnlyHttpAndHttpsAreFetched) {
    server_.route("/to-file", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.respond(302, {{"Location", "file:///etc/passwd"}});
    });
    HttpSession session;
    for (std::string address : {"file:///etc/passwd", "ftp://127.0.0.1/x", "data:text/plain,hello", "orvo://x/y"}) {
        HttpResponse response = fetch(session, HttpRequest::get(urlOf(address)));
        ASSERT_TRUE(response.error) << address;
        EXPECT_EQ(response.error->code(), kUrlErrorUnsupportedUrl) << address;
    }
    // Must come before the redirect case, which does connect. Zero connections here show that the
    // refusals above happened without contacting this server.
    EXPECT_EQ(server_.connectionsAccepted(), 0u);
    // The first address is plain http and passes, so the refusal has to come from checking the
    // Location of the 302 answer.
    HttpResponse redirected = fetch(session, HttpRequest::get(urlOf(server_.url("/to-file"))));
    ASSERT_TRUE(redirected.error);
    EXPECT_EQ(redirected.error->code(), kUrlErrorUnsupportedUrl);
    // The fetch of a synchronous caller is refused the same way.
    EXPECT_EQ(session.fetchSynchronously(HttpRequest::get(urlOf("file:///etc/hosts"))).error->code(),
              kUrlErrorUnsupportedUrl);
}

// The query carries the hop number. "/loop" counts as hop 0 and redirects to "/loop?1", and so on
// up to "/loop?10", which answers 200: ten redirects, eleven requests. One redirect more than that
// is an error, which "/forever" provokes by pointing at itself.
TEST_F(HttpSessionTest, RedirectsAreFollowedAtMostTenTimes) {
    server_.route("/loop", [&](const LoopbackServer::Request& request, LoopbackServer::Exchange& exchange) {
        int hop = request.query.empty() ? 0 : std::stoi(request.query);
        if (hop == 10)
            exchange.respond(200, {}, "arrived");
        else
            exchange.respond(302, {{"Location", "/loop?" + std::to_string(hop + 1)}});
    });
    server_.route("/forever", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.respond(302, {{"Location", "/forever"}});
    });
    HttpSession session;
    HttpResponse tenHops = fetch(session, HttpRequest::get(urlOf(server_.url("/loop"))));
    EXPECT_EQ(tenHops.body, "arrived");
    // The response carries the last address, made absolute from the relative Location.
    EXPECT_EQ(tenHops.url.absoluteString(), server_.url("/loop?10"));
    HttpResponse endless = fetch(session, HttpRequest::get(urlOf(server_.url("/forever"))));
    ASSERT_TRUE(endless.error);
    EXPECT_EQ(endless.error->code(), kUrlErrorHttpTooManyRedirects);
}

// Both bodies have 5000 bytes against a cap of 4096. The second is sent without a Content-Length
// and ends when the connection closes, so there the cap can only be enforced by counting the bytes
// as they arrive.
TEST_F(HttpSessionTest, SizeAndTimeCapsFailWithClearErrors) {
    server_.route("/big", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.respond(200, {}, std::string(5000, 'x'));
    });
    server_.route("/big-unsized", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(5000, 'x'));
        exchange.closeAfterwards();
    });
    HttpSession session;
    for (const char* path : {"/big", "/big-unsized"}) {
        auto request = HttpRequest::get(urlOf(server_.url(path)));
        request.maxResponseBytes = 4096;
        HttpResponse response = fetch(session, request);
        ASSERT_TRUE(response.error) << path;
        EXPECT_EQ(response.error->code(), kUrlErrorDataLengthExceedsMaximum) << path;
        // The message must name the cap, so that a reader of the error can tell which limit was
        // hit.
        EXPECT_NE(response.error->localizedDescription().find("4096"), std::string::npos);
    }
    auto fits = HttpRequest::get(urlOf(server_.url("/big")));
    // A body exactly as long as the cap is accepted: the limit is inclusive.
    fits.maxResponseBytes = 5000;
    EXPECT_EQ(session.fetchSynchronously(fits).body.size(), 5000u);
}

TEST_F(HttpSessionTest, NetworkFailuresMapToUrlErrors) {
    int closedPort;
    {
        // Lives just long enough to obtain a port number; after this block nothing from the test
        // listens on it, so the connection is refused.
        LoopbackServer gone;
        closedPort = gone.port();
    }
    HttpSession session;
    auto request = HttpRequest::get(urlOf("http://127.0.0.1:" + std::to_string(closedPort) + "/"));
    HttpResponse response = session.fetchSynchronously(request);
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->code(), kUrlErrorCannotConnectToHost);
    // The error also carries the failing address, in the same text form as the request's.
    EXPECT_EQ(response.error->userInfo()[kErrorFailingUrlStringKey].stringValue(), request.url.absoluteString());
}

// Oversizes the header in two ways that must end in the same error. One answer has a single line
// of more than 1048576 bytes; the other has 1100 lines of little more than 1000 bytes each, where
// no line is long but the total passes 1.1 million.
TEST_F(HttpSessionTest, AnOversizedHeaderIsNamedAsSuch) {
    // libcurl turns one line past its limit into "out of memory" and many lines into a lost connection.
    server_.route("/one-line", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.write("HTTP/1.1 200 OK\r\nX-Big: " + std::string(1 << 20, 'a') + "\r\n\r\nhello");
        exchange.closeAfterwards();
    });
    server_.route("/many-lines", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        std::string head = "HTTP/1.1 200 OK\r\n";
        for (int i = 0; i < 1100; ++i)
            head += "X-" + std::to_string(i) + ": " + std::string(1000, 'b') + "\r\n";
        exchange.write(head + "\r\nhello");
        exchange.closeAfterwards();
    });
    HttpSession session;
    for (const char* path : {"/one-line", "/many-lines"}) {
        HttpResponse response = session.fetchSynchronously(HttpRequest::get(urlOf(server_.url(path))));
        ASSERT_TRUE(response.error) << path;
        EXPECT_EQ(response.error->code(), kUrlErrorBadServerResponse) << path;
        EXPECT_EQ(response.error->localizedDescription(), "The server's response header is too large.") << path;
    }
}

// The adapter can return a changed request or an error. The first fetch shows the added header
// arriving at the server; the second shows the adapter's own error reaching the caller unchanged.
TEST_F(HttpSessionTest, TheAdapterAddsAHeaderOrFailsTheRequestUnsent) {
    server_.route("/api/me",
                  [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) { exchange.respond(200); });
    auto api = *OriginMatcher::make(urlOf(server_.url("/api")));
    HttpSessionConfiguration configuration;
    configuration.adapter = [api](HttpRequest request) -> fnd::Expected<HttpRequest> {
        if (request.url.path() == "/api/refuse")
            return fnd::Error("test", 7);
        // The token is attached only to addresses that the matcher built from "/api" accepts, so
        // an adapter shared by a whole session does not send it elsewhere.
        if (api.matches(request.url))
            request.headers.set("Authorization", "Bearer t1");
        return request;
    };
    HttpSession session(configuration);
    EXPECT_EQ(fetch(session, HttpRequest::get(urlOf(server_.url("/api/me")))).statusCode, 200);
    EXPECT_EQ(server_.requests().at(0).headers.value("Authorization"), "Bearer t1");

    HttpResponse refused = fetch(session, HttpRequest::get(urlOf(server_.url("/api/refuse"))));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(*refused.error, fnd::Error("test", 7));
    // Still only the first request: the refused one was never sent.
    EXPECT_EQ(server_.requests().size(), 1u);
}

// A server that accepts only the token "fresh", and a token store whose refresh gives `refreshedToken`.
struct TokenFixture {
    // Guards token and retryCounts, which are touched by the session's thread, the refresh thread
    // and the test. refreshedToken is set before the session exists and only read afterwards.
    std::mutex mutex;
    std::string token = "stale";
    std::string refreshedToken;
    std::vector<int> retryCounts;

    // The hooks hold a bare pointer to the fixture, so it must outlive the session that uses them;
    // declare it first, as the test below does.
    HttpSessionConfiguration configuration() {
        HttpSessionConfiguration configuration;
        configuration.adapter = [this](HttpRequest request) -> fnd::Expected<HttpRequest> {
            std::lock_guard lock(mutex);
            request.headers.set("Authorization", "Bearer " + token);
            return request;
        };
        // The decision comes later, from another thread, as it would after a token refresh.
        configuration.retrier = [this](const HttpRequest&, const HttpResponse& response, int retryCount,
                                       RetryCompletion decide) {
            {
                std::lock_guard lock(mutex);
                retryCounts.push_back(retryCount);
            }
            // Gives up on any status but 401, and after one retry, so a refresh that yields
            // another rejected token cannot loop.
            if (response.statusCode != 401 || retryCount > 0)
                return decide(RetryDecision::doNotRetry());
            std::thread([this, decide] {
                {
                    // The new token has to be stored before decide is called, because the retry
                    // runs the adapter again and that is where the token is read. The lock is
                    // released first, so nothing that decide sets off has to wait for it.
                    std::lock_guard lock(mutex);
                    token = refreshedToken;
                }
                decide(RetryDecision::retryAfter(0.01));
                decide(RetryDecision::retry()); // a second answer is ignored
            }).detach();
        };
        return configuration;
    }
};

// With "fresh", the first attempt gets 401, the retrier is called with count 0, and the retry gets
// 200, which does not call it again: counts {0}. With "still-stale", the retry gets 401 too, the
// retrier is called with count 1 and declines: counts {0, 1}. Either way two requests are sent,
// and a final 401 is delivered as an answer, not an error.
TEST_F(HttpSessionTest, TheRetrierRetriesOnceAfterADeferredDecisionAndThenGivesUp) {
    server_.route("/api", [](const LoopbackServer::Request& request, LoopbackServer::Exchange& exchange) {
        exchange.respond(request.headers.value("Authorization") == "Bearer fresh" ? 200 : 401);
    });
    struct Case {
        std::string refreshedToken;
        int status;
    } cases[] = {{"fresh", 200}, {"still-stale", 401}};
    for (const auto& c : cases) {
        TokenFixture tokens;
        tokens.refreshedToken = c.refreshedToken;
        HttpSession session(tokens.configuration());
        // The server's log keeps growing across both cases, so only the difference belongs to this
        // one.
        size_t before = server_.requests().size();
        HttpResponse response = fetch(session, HttpRequest::get(urlOf(server_.url("/api"))));
        EXPECT_TRUE(response.succeeded());
        EXPECT_EQ(response.statusCode, c.status);
        auto requests = server_.requests();
        ASSERT_EQ(requests.size() - before, 2u);
        EXPECT_EQ(requests.back().headers.value("Authorization"), "Bearer " + c.refreshedToken);
        // The counts were written on the session's thread, so reading them takes the same lock.
        std::lock_guard lock(tokens.mutex);
        EXPECT_EQ(tokens.retryCounts, (c.status == 200 ? std::vector<int>{0} : std::vector<int>{0, 1}));
    }
}

// The two servers share a host but not a port, which is enough to make them different origins.
// "/away" leads to the other server and must lose the header; "/home" stays on the same server and
// must keep it.
TEST_F(HttpSessionTest, ARedirectToAnotherOriginDropsTheAuthorizationHeader) {
    LoopbackServer other;
    other.route("/landing", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.respond(200, {}, "other");
    });
    server_.route("/landing", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.respond(200, {}, "same");
    });
    server_.route("/away", [&](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.respond(302, {{"Location", other.url("/landing")}});
    });
    server_.route("/home", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.respond(302, {{"Location", "/landing"}});
    });
    HttpSession session;
    for (const char* path : {"/away", "/home"}) {
        auto request = HttpRequest::get(urlOf(server_.url(path)));
        request.headers.set("Authorization", "Bearer secret");
        fetch(session, request);
    }
    // Only "/away" leads here; a second request would mean that the relative Location was resolved
    // against the wrong server.
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_FALSE(other.requests()[0].headers.contains("Authorization"));
    // "/home" is fetched last, so the final entry in the log is its redirected request.
    EXPECT_EQ(server_.requests().back().path, "/landing");
    EXPECT_EQ(server_.requests().back().headers.value("Authorization"), "Bearer secret");
}

} // namespace
} // namespace net
