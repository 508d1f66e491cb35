/*
 * Drives the token service against a scripted account server, with time moved by hand through the
 * world's clock. A test queues answers, makes a service with a fixed identity, and starts a fetch
 * by launch, by a waiter, by the invalid-token link, by the retry timer or by the network's
 * return. It then pumps the run loop until the completion notification or a waiter's answer
 * arrives, and checks the stored token, the in-progress flag and the number of requests. Holding
 * the server's answers keeps a fetch open, so that time-outs and overlapping requests can be
 * staged.
 */
#include "app/accounts/OVAPITokenService.h"

#include "app/accounts/LTAPIFactory.h"
#include "app/accounts/LTReachability.h"
#include "app/accounts/OVKeyChainUtility.h"
#include "app/accounts/testsupport/AccountServerWorld.h"
#include "app/core/LTInterAppNotification.h"
#include "frameworks/communicator/LTCommunicationManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using accounts::test::AccountServerWorld;
using Identity = OVAPITokenService::Identity;

constexpr const char* kInvalidTokenLink = LTInterAppNotification::kInvalidTokenNotification;

Identity sampleIdentity() {
    // The values are positional: appId, deviceId, userDeviceId, product, deviceName. All five have
    // the same type, so reordering the struct's fields would still compile and would send values
    // under the wrong keys.
    return {"com.lumentide.orvo3dweb", "C02TEST0001[uid:alice]", "alice-device", "orvo3d", "Alice's Computer"};
}

// What the service announced and handed to its waiters.
struct Outcome {
    int notifications = 0;
    std::vector<std::pair<std::optional<std::string>, std::optional<fnd::Error>>> answers;

    // The callback keeps a pointer to this Outcome, which must therefore stay in place until the
    // service has answered or dropped the waiter.
    OVAPITokenService::TokenCompletion waiter() {
        return [this](const std::optional<std::string>& token, const std::optional<fnd::Error>& error) {
            answers.emplace_back(token, error);
        };
    }
};

class OVAPITokenServiceTest : public testing::Test {
protected:
    void SetUp() override {
        // With no sender given, the count covers every service alive in the test; the
        // missing-identity test relies on this when it adds up the attempts of two services.
        observation_ = fnd::NotificationCenter::defaultCenter().addObserver(
            OVAPITokenService::OVAPITokenDidGenerateNotification, nullptr, nullptr,
            [this](const auto&) { ++outcome.notifications; });
    }

    std::shared_ptr<OVAPITokenService> makeService(Identity identity = sampleIdentity()) {
        auto service = std::make_shared<OVAPITokenService>(OVConfig::Build{});
        // The identity is captured by value, because the service calls the source again for each
        // request, long after this function has returned.
        service->setIdentitySource([identity] { return identity; });
        return service;
    }

    // Launches the service and checks that launch never waits for the token.
    void launch(OVAPITokenService& service) {
        bool completed = false;
        // Nothing is pumped between the call and the check, so the completion has to run inside
        // the call itself.
        service.applicationDidFinishLaunching({}, [&] { completed = true; });
        EXPECT_TRUE(completed);
    }

    // Declared first and so destroyed last: the outcome and the observation go away while the
    // world still stands.
    AccountServerWorld world;
    Outcome outcome;

private:
    std::shared_ptr<fnd::NotificationCenter::Observation> observation_;
};

TEST_F(OVAPITokenServiceTest, TheLaunchFetchSendsTheIdentityAndKeepsTheTokenOnlyInTheSecretStore) {
    // A leftover copy in the user defaults must not count as a stored token. The launch still has
    // to send a request, and the entry must be gone once the fetch has ended.
    fnd::UserDefaults::standardUserDefaults()->setObject("appaccesstoken", fnd::Value(fnd::Data{1, 2, 3}));
    world.answerTokens({fnd::Value{{"appaccesstoken", "tok-123"}, {"status", 1}}});
    // Capturing starts before the service exists, so the later checks for the token and the
    // application secret cover the launch, the request and the answer.
    fnd::LogCapture log;
    auto service = makeService();
    launch(*service);
    EXPECT_TRUE(service->isFetchingInProcess());
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return outcome.notifications == 1; }));

    const auto requests = world.server().requests(AccountServerWorld::kTokenPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].headers.value("Content-Type"), "application/json");
    // The whole body is compared, so an additional key fails the test just as a missing one does.
    // The user's device id travels as "id_token".
    const fnd::Value expected{{"secretkey", AccountServerWorld::kAppSecret},
                              {"apptype", "mac"},
                              {"appid", "com.lumentide.orvo3dweb"},
                              {"deviceid", "C02TEST0001[uid:alice]"},
                              {"id_token", "alice-device"},
                              {"product", "orvo3d"},
                              {"device_name", "Alice's Computer"}};
    EXPECT_EQ(requests[0].json, expected);

    EXPECT_FALSE(service->isFetchingInProcess());
    EXPECT_EQ(service->getDeviceToken(), "tok-123");
    EXPECT_EQ(OVKeyChainUtility::loadValueForKey("appaccesstoken"), fnd::Value("tok-123"));
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->object("appaccesstoken").isNull());
    EXPECT_FALSE(log.contains("tok-123"));
    EXPECT_FALSE(log.contains(AccountServerWorld::kAppSecret));

    // The next launch finds the token: no request, and a caller is answered before the call returns.
    auto relaunched = makeService();
    launch(*relaunched);
    EXPECT_FALSE(relaunched->isFetchingInProcess());
    relaunched->beginFetchingTokenWithCompletion(outcome.waiter());
    ASSERT_EQ(outcome.answers.size(), 1u);
    EXPECT_EQ(outcome.answers[0].first, "tok-123");
    EXPECT_FALSE(outcome.answers[0].second);
    EXPECT_EQ(world.tokenRequests(), 1u);
}

TEST_F(OVAPITokenServiceTest, AnAnswerWithoutATokenFailsAndTheTimerRetriesUntilOneComes) {
    // Four ways to carry no usable token: no key, an empty string, a number instead of text, and
    // an array where a dictionary is expected. Each must end in the same token generation error.
    const fnd::Value tokenless[] = {
        fnd::Value::dictionary(),
        fnd::Value{{"appaccesstoken", ""}},
        fnd::Value{{"appaccesstoken", 42}},
        fnd::Value(fnd::Array{fnd::Value("tok")}),
    };
    for (const fnd::Value& answer : tokenless) {
        SCOPED_TRACE(fnd::Json::stringify(answer).value());
        // The previous round ended with "tok-late" stored. This round needs a world without it,
        // since a stored token would answer the waiter at once and no request would be sent.
        AccountServerWorld round;
        auto service = std::make_shared<OVAPITokenService>(OVConfig::Build{});
        service->setIdentitySource(sampleIdentity);
        int notified = 0;
        // Filtered to this round's service, so that the counts of 1 and 2 below belong to it
        // alone.
        auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
            OVAPITokenService::OVAPITokenDidGenerateNotification, service.get(), nullptr,
            [&](const auto&) { ++notified; });
        round.server().answerJson(AccountServerWorld::kTokenPath, answer);
        std::vector<std::optional<fnd::Error>> errors;
        // A token would be recorded as an empty entry, so comparing with a list of exactly one
        // error proves both that the waiter was called once and that it got no token.
        service->beginFetchingTokenWithCompletion(
            [&](const auto& token, const auto& error) { errors.push_back(token ? std::nullopt : error); });
        ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return notified == 1; }));
        const fnd::Error generation(LTAPIFactory::apiServerErrorDomainKey(), LTAPIFactory::tokenGenerationErrorCode());
        EXPECT_EQ(errors, (std::vector<std::optional<fnd::Error>>{generation}));
        EXPECT_EQ(service->tokenFetchError(), generation);
        EXPECT_FALSE(service->getDeviceToken());

        round.server().answerJson(AccountServerWorld::kTokenPath, fnd::Value{{"appaccesstoken", "tok-late"}});
        // Checks both sides of the limit: after 3599 seconds nothing is sent, and the 3600th
        // starts the retry.
        round.clock().advance(OVAPITokenService::kFetchInterval - 1);
        EXPECT_FALSE(service->isFetchingInProcess());
        round.clock().advance(1);
        EXPECT_TRUE(service->isFetchingInProcess());
        ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return notified == 2; }));
        EXPECT_EQ(service->getDeviceToken(), "tok-late");
        // Another full interval passes with a token stored; a timer still running would send a
        // third request here.
        round.clock().advance(OVAPITokenService::kFetchInterval);
        EXPECT_FALSE(service->isFetchingInProcess()) << "the timer ends with the token";
        EXPECT_EQ(round.server().count(AccountServerWorld::kTokenPath), 2u);
    }
}

TEST_F(OVAPITokenServiceTest, TheNetworksReturnRetriesWithoutWaitingForTheTimer) {
    world.answerTokens({fnd::Value::dictionary(), fnd::Value{{"appaccesstoken", "tok-back"}}});
    auto service = makeService();
    launch(*service);
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return outcome.notifications == 1; }));

    int notices = 0;
    // Counting the reachability notices shows when the change to offline has been delivered.
    // Without that wait, the check that nothing is sent could pass merely because the service had
    // not heard yet.
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        LTReachability::kLTReachability_NetworkStatusChangedNotification, nullptr, nullptr,
        [&](const auto&) { ++notices; });
    world.network().set({false, false});
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return notices >= 1; }));
    EXPECT_FALSE(service->isFetchingInProcess()) << "still offline: nothing is sent";

    world.network().set({true, false});
    // The clock is not advanced in this test, so the second fetch can come only from the network's
    // return and not from the retry timer.
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return outcome.notifications == 2; }));
    EXPECT_EQ(service->getDeviceToken(), "tok-back");
    EXPECT_EQ(world.tokenRequests(), 2u);
}

TEST_F(OVAPITokenServiceTest, ASilentServerFailsTheFetchOnTheProcessClockAndTheWaitersHearOfIt) {
    world.answerTokens({fnd::Value{{"appaccesstoken", "tok-never"}}});
    world.server().holdAnswers(AccountServerWorld::kTokenPath);
    auto service = makeService();
    service->beginFetchingTokenWithCompletion(outcome.waiter());
    // The request has to reach the server before the clock moves, so that the time-out strikes a
    // request that was really sent and is waiting for its answer.
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return world.tokenRequests() == 1; }));
    // At 59 seconds the fetch is still open; the next second reaches the limit of 60 and fails it.
    world.clock().advance(OVAPITokenService::kRequestTimeOut - 1);
    EXPECT_TRUE(service->isFetchingInProcess());
    world.clock().advance(1);
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return outcome.answers.size() == 1; }));
    EXPECT_FALSE(outcome.answers[0].first);
    EXPECT_EQ(outcome.answers[0].second, fnd::Error("com.lumentide", 1404));
    EXPECT_FALSE(service->isFetchingInProcess());
    EXPECT_EQ(outcome.notifications, 1);
    world.server().releaseHeld();
}

TEST_F(OVAPITokenServiceTest, AMissingDeviceIdentitySendsNothingAndFailsWithTheParameterError) {
    Identity noDevice = sampleIdentity();
    noDevice.deviceId.reset();
    Identity noUser = sampleIdentity();
    // An empty user device id is treated like an absent one, so both identities lead to the same
    // parameter error.
    noUser.userDeviceId = "";
    // Keeps both services alive after the loop; otherwise their retry timers would be gone before
    // the clock is advanced.
    std::vector<std::shared_ptr<OVAPITokenService>> services;
    for (const Identity& identity : {noDevice, noUser}) {
        auto service = services.emplace_back(makeService(identity));
        service->beginFetchingTokenWithCompletion(outcome.waiter());
        // Each service adds one answer, so the sizes match at 1 and then at 2, with no pumping in
        // between.
        ASSERT_EQ(outcome.answers.size(), services.size()) << "answered before the call returns";
        const fnd::Error missing(LTAPIFactory::parameterErrorDomainKey(), LTAPIFactory::deviceIDMissingErrorCode());
        EXPECT_EQ(outcome.answers.back().second, missing);
        EXPECT_FALSE(service->isFetchingInProcess());
    }
    EXPECT_EQ(outcome.notifications, 2);
    world.clock().advance(OVAPITokenService::kFetchInterval);
    // Two first attempts and two timer retries make 4 notifications, while the server still sees
    // no request.
    EXPECT_EQ(outcome.notifications, 4) << "both retry on the timer, and fail again";
    EXPECT_EQ(world.tokenRequests(), 0u);
}

TEST_F(OVAPITokenServiceTest, AnInvalidationDuringAFetchSendsAgainAndTheFirstAnswerDecidesForEveryWaiter) {
    world.answerTokens({fnd::Value{{"appaccesstoken", "tok-one"}}, fnd::Value{{"appaccesstoken", "tok-two"}}});
    world.server().holdAnswers(AccountServerWorld::kTokenPath);
    auto service = makeService();
    service->beginFetchingTokenWithCompletion(outcome.waiter());
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return world.tokenRequests() == 1; }));
    // The first request is held at the server, so the invalidation finds a fetch under way and
    // sends a second request beside it instead of joining.
    service->invalidateToken();
    service->beginFetchingTokenWithCompletion(outcome.waiter());
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return world.tokenRequests() == 2; }));

    world.server().releaseHeld();
    // Waiting for the notification would stop at the first answer. Both sessions must have ended
    // before the count of 1 can show that the second answer announced nothing.
    ASSERT_TRUE(AccountServerWorld::pumpUntil([] { return LTCommunicationManager::liveSessionCount() == 0; }));
    EXPECT_EQ(outcome.notifications, 1);
    ASSERT_EQ(outcome.answers.size(), 2u);
    // The order in which the two released answers arrive is not fixed, so either token is
    // accepted, provided that both waiters and the store agree on it.
    EXPECT_TRUE(outcome.answers[0].first == "tok-one" || outcome.answers[0].first == "tok-two");
    EXPECT_EQ(outcome.answers[1].first, outcome.answers[0].first);
    EXPECT_EQ(service->getDeviceToken(), outcome.answers[0].first);
    EXPECT_FALSE(service->isFetchingInProcess());
}

TEST_F(OVAPITokenServiceTest, TheInvalidTokenLinkRenewsAtMostOnceAMinuteJoinsAFetchAndSurvivesAFailure) {
    // With a token stored the launch sends nothing, which leaves the first scripted answer for the
    // link's own fetch.
    ASSERT_TRUE(OVKeyChainUtility::saveValue(fnd::Value("tok-old"), "appaccesstoken"));
    world.answerTokens({fnd::Value::dictionary(), fnd::Value{{"appaccesstoken", "tok-new"}},
                  fnd::Value{{"appaccesstoken", "tok-newer"}}});
    auto service = makeService();
    launch(*service);
    EXPECT_FALSE(service->isFetchingInProcess());
    auto link = [] { fnd::NotificationCenter::defaultCenter().post(kInvalidTokenLink); };

    link();
    // Checked without pumping: the post delivers synchronously, so the token is gone and the new
    // request started when it returns.
    EXPECT_FALSE(service->getDeviceToken()) << "the token is cleared at once";
    EXPECT_TRUE(service->isFetchingInProcess());
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return outcome.notifications == 1; }));
    EXPECT_FALSE(service->getDeviceToken()) << "the first answer carries none";

    world.clock().advance(30);
    link();
    EXPECT_FALSE(service->isFetchingInProcess()) << "a repeat within a minute is ignored";

    // The retry timer's fetch is under way when the next link comes: the link joins it.
    world.server().holdAnswers(AccountServerWorld::kTokenPath);
    // The failed fetch armed the timer 30 seconds ago; 30 + 3570 reaches the full 3600 and fires
    // it.
    world.clock().advance(OVAPITokenService::kFetchInterval - 30);
    EXPECT_TRUE(service->isFetchingInProcess());
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return world.tokenRequests() == 2; }));
    // More than a minute has passed since the first link, so the repeat rule does not apply here.
    // Only joining the open fetch keeps the request count at 2.
    link();
    world.server().releaseHeld();
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return outcome.notifications == 2; }));
    EXPECT_EQ(service->getDeviceToken(), "tok-new");
    EXPECT_EQ(world.tokenRequests(), 2u);

    // Still followed after the failure, a minute after the last renewal it caused.
    world.clock().advance(60);
    // The success has ended the retry timer, so the third fetch can come only from this link.
    link();
    EXPECT_FALSE(service->getDeviceToken());
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return outcome.notifications == 3; }));
    EXPECT_EQ(service->getDeviceToken(), "tok-newer");
}

} // namespace
