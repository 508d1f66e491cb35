/*
 * Runs the push transport against a loopback TLS server and checks what it delivers, what it
 * acknowledges and when it polls again. The fixture joins three sources of progress: the server
 * answers in real time, the transport's waits follow a manual clock, and callbacks run only while
 * a test pumps the main run loop. A test therefore queues answers first, starts the transport,
 * pumps until a condition holds, and then moves the clock to the edge of a wait. The last test
 * needs none of this and feeds JSON straight to the parser.
 */
#include "frameworks/pushkit/LTPushTransport.h"

#include "frameworks/pushkit/testsupport/LTPushServerFake.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/net/testsupport/FakeReachability.h"
#include "platform/security/Encoding.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Kind = LTPushServerFake::Request::Kind;

// Title and body are derived from the id, so note("n1") compares equal to the delivered payload
// field by field.
LTPushNotificationPayload note(std::string id, std::optional<std::string> url = std::nullopt) {
    return LTPushNotificationPayload{id, "Title " + id, "Body " + id, std::move(url)};
}

// Members are destroyed in reverse order, so the transport goes first, while the server, the
// delivered list and the callback its delivery uses still exist.
class LTPushTransportTest : public ::testing::Test {
protected:
    // The server holds an idle poll for 5 real seconds, long enough for a test to queue a
    // notification into a poll already being held.
    explicit LTPushTransportTest(LTPushServerFake::Options options = {false, 5.0}) : server(options) {
        server.addRegisteredToken(sec::Encoding::hex(token));
    }

    // An empty argument selects the registered token, so this helper cannot start a transport
    // without one; the refusal test builds its own.
    LTPushTransport& start(fnd::Data withToken = {}) {
        LTPushTransport::Configuration configuration{server.pollURL(), withToken.empty() ? token : withToken,
                                                     server.trustAnchorsPem()};
        transport = std::make_unique<LTPushTransport>(std::move(configuration),
                                                      [this](const LTPushNotificationPayload& payload) {
                                                          delivered.push_back(payload);
                                                          // Runs after the payload is stored, so a callback
                                                          // that stops the transport still leaves that payload
                                                          // counted.
                                                          if (onDelivery) {
                                                              onDelivery();
                                                          }
                                                      });
        EXPECT_TRUE(transport->start());
        return *transport;
    }

    // Counts the polls of the whole test, not of the current transport; a test that starts several
    // must compare with an earlier count.
    size_t polls() const { return server.requests(Kind::Poll).size(); }

    bool pumpUntil(const std::function<bool()>& condition) { return LTPushServerFake::pumpMainUntil(condition); }

    // Pumps until the poll that is on its way has been answered and its outcome handled.
    bool settle(size_t pollsSeen) {
        // Suits only outcomes followed by a wait. The manual clock stands still, so after a
        // failure the transport stays idle and the condition can be seen; after a delivery the
        // next poll may start at once.
        return pumpUntil([&] { return polls() >= pollsSeen && !transport->isPollInFlight(); });
    }

    // Declared before the transport so that the home, the clock and the reachability are in place
    // when it is made and outlive it.
    fnd::test::TemporaryHome home{"pushkit-transport"};
    fnd::ScopedManualClock clock;
    net::test::FakeReachability reachability;
    fnd::Data token = fnd::Data(32, 0x5A);
    LTPushServerFake server;
    std::vector<LTPushNotificationPayload> delivered;
    std::function<void()> onDelivery;
    std::unique_ptr<LTPushTransport> transport;
};

TEST_F(LTPushTransportTest, DeliversEachNotificationOnceAndAcknowledgesItWithTheNextPoll) {
    server.queueNotification(note("n1", "https://example.com/news"));
    start();
    // Waiting for the second poll as well matters, because the acknowledgement of n1 travels only
    // with that poll.
    ASSERT_TRUE(pumpUntil([&] { return delivered.size() == 1 && polls() >= 2; }));
    EXPECT_EQ(delivered[0], note("n1", "https://example.com/news"));

    // The second poll has already removed n1 or will do so before it answers, so its answer
    // carries n2 alone, whether it is being held or has just arrived.
    server.queueNotification(note("n2"));
    ASSERT_TRUE(pumpUntil([&] { return delivered.size() == 2 && polls() >= 3; }));
    EXPECT_EQ(delivered[1], note("n2"));

    auto requests = server.requests(Kind::Poll);
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0].ack, std::nullopt);
    EXPECT_EQ(requests[1].ack, "n1");
    EXPECT_EQ(requests[2].ack, "n2");
    for (const auto& request : requests) {
        EXPECT_EQ(request.authorization, "Bearer " + sec::Encoding::hex(token));
        EXPECT_EQ(request.method, "GET");
    }
    EXPECT_EQ(delivered.size(), 2u) << "an acknowledged notification came again";
}

// The fake puts all seven in its first answer and the transport takes five. Acknowledging "5"
// removes 1 to 5 at the server, and the second answer brings 6 and 7.
TEST_F(LTPushTransportTest, MoreThanFivePendingArriveInTurnsAndNoneIsSkipped) {
    for (int i = 1; i <= 7; ++i) {
        server.queueNotification(note(std::to_string(i)));
    }
    start();
    ASSERT_TRUE(pumpUntil([&] { return delivered.size() == 7; }));
    std::vector<std::string> ids;
    for (const auto& payload : delivered) {
        ids.push_back(payload.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
    ASSERT_GE(polls(), 2u);
    // The acknowledgement must name the last one delivered, not the last one received: "7" would
    // make the server drop 6 and 7 undelivered.
    EXPECT_EQ(server.requests(Kind::Poll)[1].ack, "5");
}

TEST_F(LTPushTransportTest, FailuresBackOffFromThirtySecondsDoublingToAnHourAndASuccessResetsIt) {
    // Each wait doubles the one before until the cap: after 1920 the double would be 3840, so 3600
    // is used and then repeated.
    const std::vector<double> waits = {30, 60, 120, 240, 480, 960, 1920, 3600, 3600};
    for (size_t i = 0; i < waits.size(); ++i) {
        // One raw answer per expected failure; the server hands them out in order, one to each
        // poll, before it looks at its notification queue.
        server.queueRawPollAnswer(503, R"({"error":"busy"})");
    }
    start();
    for (size_t i = 0; i < waits.size(); ++i) {
        ASSERT_TRUE(settle(i + 1)) << "failure " << i;
        EXPECT_EQ(transport->currentBackOff(), waits[i]) << "failure " << i;
        // Stops one second short of the wait to show that no poll starts early; the next second
        // must start it.
        clock->advance(waits[i] - 1);
        EXPECT_FALSE(transport->isPollInFlight()) << "polled early after failure " << i;
        clock->advance(1);
        EXPECT_TRUE(transport->isPollInFlight()) << "not polled after the wait of failure " << i;
    }
    // The tenth poll is already under way and no raw answers are left, so it is answered from the
    // notification queue.
    server.queueNotification(note("back"));
    ASSERT_TRUE(pumpUntil([&] { return delivered.size() == 1; }));
    EXPECT_EQ(transport->currentBackOff(), 0);
}

TEST_F(LTPushTransportTest, AnswersThatAreNotNotificationsDeliverNothingAndBackOff) {
    struct Case {
        const char* what;
        int status;
        std::string body;
    };
    // The JSON is well formed and the filler alone is 65536 bytes, so the whole body exceeds the
    // limit and only its size can be the reason for refusing it.
    const std::string oversized =
        R"({"notifications":[{"id":"big","body":")" + std::string(LTPushTransport::kMaxAnswerBytes, 'x') + "\"}]}";
    // The first case has a valid list under a 503, so the status must decide before the body is
    // considered.
    const std::vector<Case> cases = {
        {"server error", 503, R"({"notifications":[{"id":"a"}]})"},
        {"not JSON", 200, "<html>hello</html>"},
        {"no list", 200, R"({"news":[{"id":"a"}]})"},
        {"list of the wrong type", 200, R"({"notifications":{"id":"a"}})"},
        {"larger than 64 KB", 200, oversized},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        delivered.clear();
        server.queueRawPollAnswer(c.status, c.body);
        // The server and its request log are shared by the cases, so each case waits for one poll
        // more than it found.
        const size_t before = polls();
        start();
        ASSERT_TRUE(settle(before + 1));
        EXPECT_EQ(transport->currentBackOff(), LTPushTransport::kFirstBackOff);
        EXPECT_TRUE(delivered.empty());
        EXPECT_EQ(transport->pendingAcknowledgement(), std::nullopt);
        // Each case gets a new transport. Keeping one would double the back-off from case to case,
        // and the check for the first wait would fail.
        transport.reset();
    }
}

// The waiting notification would answer a registered token at once, so an empty delivery list here
// comes from the 401.
TEST_F(LTPushTransportTest, APollWithAnUnregisteredTokenIsRefusedAndBacksOff) {
    server.queueNotification(note("secret"));
    start(fnd::Data(32, 0x01));
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(transport->currentBackOff(), LTPushTransport::kFirstBackOff);
    EXPECT_TRUE(delivered.empty());
}

TEST_F(LTPushTransportTest, TheNetworkComingBackCutsTheBackOffShort) {
    server.queueRawPollAnswer(503, "{}");
    start();
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(transport->currentBackOff(), LTPushTransport::kFirstBackOff);

    server.queueNotification(note("n1"));
    // The network must first go away for its return to count as a change. The clock is not
    // advanced, so the 30 s wait cannot have run out by itself.
    reachability.set({false, false});
    reachability.set({true, false});
    ASSERT_TRUE(pumpUntil([&] { return delivered.size() == 1; })) << "the clock never moved: only the network did";
    EXPECT_EQ(polls(), 2u);
}

// Both notifications arrive in one answer, so the transport has to notice the stop between two
// deliveries and not only between polls.
TEST_F(LTPushTransportTest, StoppedFromInsideADeliveryItDeliversNoMoreAndNeverPollsAgain) {
    server.queueNotification(note("1"));
    server.queueNotification(note("2"));
    onDelivery = [&] { transport->stop(); };
    start();
    ASSERT_TRUE(pumpUntil([&] { return !delivered.empty(); }));
    EXPECT_FALSE(transport->isRunning());
    // An hour is the longest wait the transport uses, so any poll still scheduled would fall due
    // here.
    clock->advance(LTPushTransport::kMaxBackOff);
    for (int turn = 0; turn < 50; ++turn) {
        fnd::RunLoop::main().runOnce();
    }
    EXPECT_EQ(delivered.size(), 1u);
    EXPECT_EQ(polls(), 1u);
}

TEST_F(LTPushTransportTest, TheTokenDoesNotFollowARedirectToAnotherServer) {
    // With no hold and no registered token, this server refuses the redirected poll at once and
    // the transport goes into back-off.
    LTPushServerFake elsewhere({false, 0.0});
    server.queueRawPollAnswer(302, "", {{"Location", elsewhere.pollURL().absoluteString()}});
    LTPushTransport::Configuration configuration{server.pollURL(), token, server.trustAnchorsPem()};
    // The second server's authority is trusted too; otherwise a failed TLS handshake would keep
    // the request away and the header check would prove nothing.
    configuration.trustAnchorsPem.push_back(elsewhere.trustAnchorsPem().front());
    transport = std::make_unique<LTPushTransport>(std::move(configuration), [](const auto&) {});
    ASSERT_TRUE(transport->start());
    // The count covers the first server only; the redirected request is finished once the poll is
    // no longer in flight.
    ASSERT_TRUE(settle(1));
    ASSERT_EQ(elsewhere.requests(Kind::Poll).size(), 1u) << "the redirect was not followed at all";
    EXPECT_EQ(elsewhere.requests(Kind::Poll)[0].authorization, "");
    EXPECT_EQ(server.requests(Kind::Poll)[0].authorization, "Bearer " + sec::Encoding::hex(token));
}

TEST_F(LTPushTransportTest, RefusesToStartWithoutHttpsOrAToken) {
    // Uses the fake's real port and path, so the scheme is the only thing wrong with this address.
    fnd::Url plain = *fnd::Url::parse("http://127.0.0.1:" + std::to_string(server.pollURL().port().value_or(0)) +
                                      LTPushServerFake::kPollPath);
    struct Case {
        const char* what;
        fnd::Url url;
        fnd::Data token;
    };
    const std::vector<Case> cases = {
        {"plain http", plain, token},
        {"a file", fnd::Url::fileURLWithPath("/etc/passwd"), token},
        {"no token", server.pollURL(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LTPushTransport refused({c.url, c.token, server.trustAnchorsPem()}, [](const auto&) {});
        EXPECT_FALSE(refused.start());
        EXPECT_FALSE(refused.isRunning());
    }
    EXPECT_EQ(polls(), 0u);
}

// The hold time is fixed when the fixture builds its server, so a different one needs a fixture of
// its own.
class LTPushTransportQuickServerTest : public LTPushTransportTest {
protected:
    LTPushTransportQuickServerTest() : LTPushTransportTest({false, 0.0}) {}
};

// An empty answer is a success, so the back-off stays 0 and only the minimum spacing delays the
// next poll. The clock has not moved since the poll began, so the full 10 s remain: idle at 9.5,
// polling at 10.
TEST_F(LTPushTransportQuickServerTest, AServerThatDoesNotHoldPollsIsAskedAtMostEveryTenSeconds) {
    start();
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(transport->currentBackOff(), 0);
    clock->advance(LTPushTransport::kMinimumPollSpacing - 0.5);
    EXPECT_FALSE(transport->isPollInFlight());
    clock->advance(0.5);
    EXPECT_TRUE(transport->isPollInFlight());
}

TEST(LTPushTransportAnswerTest, NotificationsAreCheckedAndCutToTheLimits) {
    const std::string longTitle(300, 'T');
    std::string accents;
    for (int i = 0; i < 1200; ++i) {
        accents += "\xC3\xA9"; // é: two bytes, one character
    }
    const std::string longUrl = "https://example.com/" + std::string(LTPushTransport::kMaxUrlBytes, 'u');
    // Of nine entries, those without an id, not an object or with a 129-byte id are dropped and
    // take no place in the limit of five. The fifth accepted one is "e", the eighth in the list.
    fnd::Array list = {
        fnd::Value{{"id", "a"}, {"title", longTitle}, {"body", accents}, {"url", "https://example.com/a"}},
        fnd::Value{{"title", "no id"}},
        fnd::Value("not an object"),
        fnd::Value{{"id", 42}, {"title", 7}, {"url", longUrl}},
        fnd::Value{{"id", std::string(LTPushTransport::kMaxIdBytes + 1, 'i')}},
        fnd::Value{{"id", "c"}},
        fnd::Value{{"id", "d"}},
        fnd::Value{{"id", "e"}},
        fnd::Value{{"id", "beyond the fifth"}},
    };
    fnd::Value answer{{"notifications", fnd::Value(list)}};
    auto parsed = LTPushTransport::parseAnswer(fnd::Json::stringify(answer).value());
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), LTPushTransport::kMaxNotificationsPerAnswer);

    const auto& first = (*parsed)[0];
    EXPECT_EQ(first.title, std::string(LTPushTransport::kMaxTitleCharacters, 'T'));
    // 1200 two-byte characters are cut to 1000 characters, which is 2000 bytes; a limit counted in
    // bytes would give half of that.
    EXPECT_EQ(first.body.size(), LTPushTransport::kMaxBodyCharacters * 2) << "cut inside a character";
    EXPECT_EQ(first.url, "https://example.com/a");

    const auto& numbered = (*parsed)[1];
    // A numeric id is turned into text, while a numeric title becomes empty.
    EXPECT_EQ(numbered.id, "42");
    EXPECT_EQ(numbered.title, "") << "a title that is not text";
    EXPECT_EQ(numbered.url, std::nullopt) << "an overlong link is dropped, the notification kept";

    std::vector<std::string> ids;
    for (const auto& payload : *parsed) {
        ids.push_back(payload.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "42", "c", "d", "e"}));

    // These must differ from an empty list: nullopt means a failed poll that backs off, an empty
    // list a poll that succeeded with nothing to deliver.
    for (const char* bad : {"", "[]", "{\"notifications\": null}", "{\"notifications\": [", "null"}) {
        EXPECT_EQ(LTPushTransport::parseAnswer(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(LTPushTransport::parseAnswer(R"({"notifications": []})")->size(), 0u);
}

} // namespace
