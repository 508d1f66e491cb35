/*
 * Drives OAuth2Handler through its adapt and retry calls directly, with no session and no network.
 * A hand-operated refresh stands in for the token request: retry() posts the refresh to the main
 * queue, the tests pump that queue until it has begun, then end it with a chosen result. Decisions
 * are captured by the completions, so a test can tell an immediate answer from one that is still
 * waiting. Pumping has to come before ending a refresh, because the completion to call exists only
 * once the posted block has run.
 */
#include "app/radio/OAuth2Handler.h"

#include "platform/net/testsupport/MainQueuePump.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// The token base lies under the catalogue base on purpose: a token address matches both, so only
// the handler's second check keeps it from counting as a catalogue request.
constexpr const char* kCatalogue = "https://catalogue.example/api/";
constexpr const char* kToken = "https://catalogue.example/api/auth/";

// EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
// value. A bad address is reported and the test goes on with an empty Url.
net::HttpRequest requestTo(const std::string& address) {
    auto url = fnd::Url::parse(address);
    EXPECT_TRUE(url) << address;
    return net::HttpRequest::get(url.value_or(fnd::Url()));
}

// Sets nothing but the status, the one response field that retry() reads; 0 stands for a request
// that got no answer.
net::HttpResponse answer(int status) {
    net::HttpResponse response;
    response.statusCode = status;
    return response;
}

// A refresh the test ends by hand, counting how often it was asked for.
struct ManualRefresh {
    // Goes up when the posted block runs, not when retry() returns, so the tests wait on it
    // through the pump.
    int started = 0;
    // Empty until the refresher has been called; calling it earlier would throw
    // std::bad_function_call.
    std::function<void(bool)> finish;

    // The returned function keeps a plain pointer to this object, so the object must still exist
    // when the main queue runs the posted refresh.
    OAuth2Handler::Refresher refresher() {
        return [this](std::function<void(bool)> completion) {
            ++started;
            finish = std::move(completion);
        };
    }
};

TEST(OAuth2HandlerTest, BearerGoesOnlyToTheCatalogueOrigin) {
    auto handler = std::make_shared<OAuth2Handler>();
    // A null refresher is enough here, because adapt() never starts a refresh.
    handler->configure(kCatalogue, kToken, nullptr);
    struct Case {
        const char* address;
        bool bearer;
    };
    const Case cases[] = {
        {"https://catalogue.example/api/Pillow/search?page=0", true},
        {"https://catalogue.example/api/", true},
        {"https://catalogue.example/api/auth/token", false},      // the token endpoint, though under the base
        {"https://catalogue.example/apix/Pillow", false},         // a prefix of the text, not of the path
        {"https://catalogue.example.evil.net/api/Pillow", false}, // a prefix of the host
        {"http://catalogue.example/api/Pillow", false},           // another scheme
        {"https://catalogue.example:8443/api/Pillow", false},     // another port
        {"https://streams.example/live/station.mp3", false},      // a station's stream
        {"https://images.example/logo.png", false},               // a logo
    };
    for (const auto& c : cases) {
        auto adapted = handler->adapt(requestTo(c.address));
        ASSERT_TRUE(adapted) << c.address;
        // No token has been set yet, so a catalogue request carries just the prefix, while the
        // others must have no such field at all.
        EXPECT_EQ(adapted->headers.value("Authorization"),
                  c.bearer ? std::optional<std::string>("Bearer ") : std::nullopt)
            << c.address;
    }
    // The token is read at the time of adapting, so a request adapted after the change carries the
    // new one without another configure().
    handler->setAccessToken("abc");
    EXPECT_EQ(handler->adapt(requestTo(cases[0].address))->headers.value("Authorization"), "Bearer abc");
}

TEST(OAuth2HandlerTest, OnlyAFirstRefusalOfACatalogueRequestWaitsForARefresh) {
    struct Case {
        const char* address;
        int status;
        int retryCount;
        bool waits;
    };
    const Case cases[] = {
        {"https://catalogue.example/api/Pillow/x", 401, 0, true},
        {"https://catalogue.example/api/Pillow/x", 403, 0, true},
        {"https://catalogue.example/api/Pillow/x", 401, 1, false}, // refused again after its retry
        {"https://catalogue.example/api/Pillow/x", 500, 0, false},
        {"https://catalogue.example/api/Pillow/x", 404, 0, false},
        {"https://catalogue.example/api/Pillow/x", 0, 0, false},     // a transport failure
        {"https://catalogue.example/api/auth/token", 401, 0, false}, // a refused token request
        {"https://streams.example/live.mp3", 403, 0, false},
    };
    // A new handler for each case, because a waiting case leaves its refresh unfinished and the
    // next refusal would join it instead of being judged alone.
    for (const auto& c : cases) {
        auto handler = std::make_shared<OAuth2Handler>();
        ManualRefresh refresh;
        handler->configure(kCatalogue, kToken, refresh.refresher());
        // Stays empty as long as the handler has not answered, which is how a waiting request
        // shows.
        std::optional<net::RetryDecision> decision;
        handler->retry(requestTo(c.address), answer(c.status), c.retryCount,
                       [&](net::RetryDecision d) { decision = d; });
        if (c.waits) {
            EXPECT_FALSE(decision) << c.address << " " << c.status;
            EXPECT_TRUE(handler->isRefreshing());
            // Lets the posted refresh run while `refresh` is still in scope, as the block writes
            // into it.
            EXPECT_TRUE(net::test::MainQueuePump::runUntil([&] { return refresh.started == 1; }));
        } else {
            // These refusals are answered inside retry() itself, so the decision is there without
            // pumping.
            ASSERT_TRUE(decision) << c.address << " " << c.status << " " << c.retryCount;
            EXPECT_EQ(decision->kind, net::RetryDecision::Kind::DoNotRetry);
            EXPECT_FALSE(handler->isRefreshing());
        }
    }
}

TEST(OAuth2HandlerTest, RefusalsShareOneRefreshWhoseEndAnswersThemInOrder) {
    // Success and failure take the same path through the waiting list and differ only in the
    // decision handed out.
    for (bool succeeded : {true, false}) {
        auto handler = std::make_shared<OAuth2Handler>();
        ManualRefresh refresh;
        handler->configure(kCatalogue, kToken, refresh.refresher());
        // Pairs the caller's index with its decision, so one comparison checks the order, the kind
        // and that nobody is answered twice.
        std::vector<std::pair<int, net::RetryDecision::Kind>> answered;
        for (int i = 0; i < 3; ++i) {
            // These requests carry no Authorization field, so the handler's check for a replaced
            // token does not apply and they go straight to the waiting list.
            handler->retry(requestTo("https://catalogue.example/api/Pillow/x"), answer(401), 0,
                           [&answered, i](net::RetryDecision d) { answered.emplace_back(i, d.kind); });
        }
        ASSERT_TRUE(net::test::MainQueuePump::runUntil([&] { return refresh.started > 0; }));
        // The refresh has started but not ended, so all three completions are still held.
        EXPECT_EQ(handler->requestsToRetry(), 3u);
        // A refusal while the refresh runs joins it.
        handler->retry(requestTo("https://catalogue.example/api/Pillow/y"), answer(403), 0,
                       [&answered](net::RetryDecision d) { answered.emplace_back(3, d.kind); });
        EXPECT_EQ(refresh.started, 1);
        // Runs refreshFinished() on this thread before returning, so the four answers are in by
        // the next check.
        refresh.finish(succeeded);

        const auto kind = succeeded ? net::RetryDecision::Kind::Retry : net::RetryDecision::Kind::DoNotRetry;
        const std::vector<std::pair<int, net::RetryDecision::Kind>> expected = {
            {0, kind}, {1, kind}, {2, kind}, {3, kind}};
        EXPECT_EQ(answered, expected);
        EXPECT_FALSE(handler->isRefreshing());
        EXPECT_EQ(handler->requestsToRetry(), 0u);

        // The next refusal starts a new refresh instead of waiting for the finished one.
        handler->retry(requestTo("https://catalogue.example/api/Pillow/x"), answer(401), 0, [](net::RetryDecision) {});
        EXPECT_TRUE(net::test::MainQueuePump::runUntil([&] { return refresh.started == 2; }));
    }
}

// Refusals that come back after the refresh ended, for requests sent with the token it replaced, try the new token
// at once: a burst of refusals costs one token request, not one per straggler.
TEST(OAuth2HandlerTest, ARefusalOfAReplacedTokenRetriesWithoutAnotherRefresh) {
    auto handler = std::make_shared<OAuth2Handler>();
    ManualRefresh refresh;
    handler->configure(kCatalogue, kToken, refresh.refresher());
    // Sets the field by hand, because retry() learns which token a request was sent with by
    // comparing this text with the current one.
    auto sentWith = [](const std::string& authorization) {
        net::HttpRequest request = requestTo("https://catalogue.example/api/Pillow/x");
        request.headers.set("Authorization", authorization);
        return request;
    };
    // The handler has no token yet, so "Bearer " equals its current value: the refusal counts
    // against the current token and starts a refresh.
    handler->retry(sentWith("Bearer "), answer(401), 0, [](net::RetryDecision) {});
    ASSERT_TRUE(net::test::MainQueuePump::runUntil([&] { return refresh.started == 1; }));
    // The token is stored before the refresh ends, as a real refresher does; requests retried at
    // that point would be adapted with it.
    handler->setAccessToken("fresh");
    refresh.finish(true);

    std::optional<net::RetryDecision::Kind> straggler;
    // "Bearer " now differs from "Bearer fresh" and no refresh is running, so the answer is an
    // immediate retry.
    handler->retry(sentWith("Bearer "), answer(401), 0, [&](net::RetryDecision d) { straggler = d.kind; });
    EXPECT_EQ(straggler, net::RetryDecision::Kind::Retry);
    EXPECT_FALSE(handler->isRefreshing());
    // The new token refused is another matter: that needs a refresh.
    handler->retry(sentWith("Bearer fresh"), answer(401), 0, [](net::RetryDecision) {});
    EXPECT_TRUE(handler->isRefreshing());
    EXPECT_TRUE(net::test::MainQueuePump::runUntil([&] { return refresh.started == 2; }));
}

} // namespace
