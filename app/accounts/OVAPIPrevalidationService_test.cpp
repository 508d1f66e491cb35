/*
 * Drives the gate with a real token service against a test server and checks who is answered, with
 * what and in which order. call() records each answer with its caller's number, so comparing the
 * whole list checks order as well as content. Answers that need the server arrive while
 * pumpUntil() runs; those given at once are checked without it. ScriptedHandler stands in for the
 * alerts and decides how often a caller goes back to the gate.
 */
#include "app/accounts/OVAPIPrevalidationService.h"

#include "app/accounts/LTAPIFactory.h"
#include "app/accounts/OVAPITokenService.h"
#include "app/accounts/OVKeyChainUtility.h"
#include "app/accounts/testsupport/AccountServerWorld.h"
#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using accounts::test::AccountServerWorld;

// The error the gate makes itself when there is no network.
const fnd::Error kOffline("NSURLErrorDomain", -1009);

struct Result {
    int caller;
    bool success;
    std::optional<std::string> token;
    std::optional<fnd::Error> error;
    // Compares member by member, so a wrong token or error fails a test as surely as a wrong
    // order.
    bool operator==(const Result&) const = default;
};

// Answers 1 (queue again) a given number of times, then 0; records what it was shown.
class ScriptedHandler : public OVAPIErrorHandlerInterface {
public:
    explicit ScriptedHandler(int retries) : retries_(retries) {}
    int64_t handleError(const fnd::Error& error, const std::optional<std::string>& identifier) override {
        shown.emplace_back(error, identifier);
        // The count is tested before it drops: 3 gives kRetry for 3, 2 and 1, and 0 on the fourth
        // call.
        return retries_-- > 0 ? kRetry : 0;
    }
    std::vector<std::pair<fnd::Error, std::optional<std::string>>> shown;

private:
    int retries_;
};

class OVAPIPrevalidationServiceTest : public testing::Test {
protected:
    // The gate is built on tokens and so is declared after it; in the opposite order it would
    // receive an unset pointer.
    OVAPIPrevalidationServiceTest() : tokens(std::make_shared<OVAPITokenService>(OVConfig::Build{})), gate(tokens) {
        // Both device ids are filled in, because without them the service fails the fetch before
        // it sends a request.
        tokens->setIdentitySource([] {
            return OVAPITokenService::Identity{"com.lumentide.orvo3dweb", "C02TEST0001", "alice-device", "orvo3d",
                                               std::nullopt};
        });
    }

    void call(int caller, std::shared_ptr<OVAPIErrorHandlerInterface> handler = nullptr) {
        gate.handleAPIPrevalidationWithErrorHandler(std::move(handler),
                                                    [this, caller](bool success, const auto& token, const auto& error) {
                                                        results.push_back({caller, success, token, error});
                                                    });
    }

    // Declared first and therefore destroyed last, after the gate and the test's own hold on the
    // token service.
    AccountServerWorld world;
    std::shared_ptr<OVAPITokenService> tokens;
    OVAPIPrevalidationService gate;
    std::vector<Result> results;
};

TEST_F(OVAPIPrevalidationServiceTest, CallersWithoutATokenShareOneFetchAndAreAnsweredInCallOrder) {
    world.answerTokens({fnd::Value{{"appaccesstoken", "tok-shared"}}});
    for (int caller = 1; caller <= 3; ++caller) {
        call(caller);
    }
    // The first caller started the fetch and the other two joined the list; none has been answered
    // yet.
    EXPECT_EQ(gate.waitingCallers(), 3u);
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return results.size() == 3; }));
    const std::vector<Result> expected = {{1, true, "tok-shared", std::nullopt},
                                          {2, true, "tok-shared", std::nullopt},
                                          {3, true, "tok-shared", std::nullopt}};
    EXPECT_EQ(results, expected);
    // One request served all three callers.
    EXPECT_EQ(world.tokenRequests(), 1u);
    EXPECT_EQ(gate.waitingCallers(), 0u);

    // With the token at hand a caller is answered before the call returns.
    call(4);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results.back(), (Result{4, true, "tok-shared", std::nullopt}));
}

TEST_F(OVAPIPrevalidationServiceTest, WithoutNetworkEveryCallerFailsAtOnceEvenDuringAFetch) {
    world.server().answerJson(AccountServerWorld::kTokenPath, fnd::Value{{"appaccesstoken", "tok"}});
    // Keeps the fetch under way for the whole test, so the failures below cannot come from its
    // answer.
    world.server().holdAnswers(AccountServerWorld::kTokenPath);
    tokens->beginFetchingToken();
    ASSERT_TRUE(tokens->isFetchingInProcess());
    // The gate looks at the network before it joins a fetch, so a running fetch does not make the
    // callers wait.
    world.network().set({false, false});

    auto persistent = std::make_shared<ScriptedHandler>(3);
    call(1, persistent);
    call(2);
    const std::vector<Result> expected = {{1, false, std::nullopt, kOffline}, {2, false, std::nullopt, kOffline}};
    EXPECT_EQ(results, expected);
    // Three answers of kRetry and the final 0 make four showings, all inside call(1); caller 2 has
    // no handler and fails directly.
    ASSERT_EQ(persistent->shown.size(), 4u) << "asked again at once while it answers 1";
    for (const auto& [error, identifier] : persistent->shown) {
        EXPECT_EQ(error, kOffline);
        EXPECT_EQ(identifier, "FetchingDeviceToken");
    }
    world.server().releaseHeld();
}

TEST_F(OVAPIPrevalidationServiceTest, AFailedFetchFailsEveryCallerAndARetryQueuesItsCallerForANewFetch) {
    // The first answer is an empty dictionary, which the token service turns into the token
    // generation error; the second one carries a token.
    world.answerTokens({fnd::Value::dictionary(), fnd::Value{{"appaccesstoken", "tok-second"}}});
    auto retryOnce = std::make_shared<ScriptedHandler>(1);
    call(1, retryOnce);
    call(2);
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return results.size() == 2; }));

    const fnd::Error generation(LTAPIFactory::apiServerErrorDomainKey(), LTAPIFactory::tokenGenerationErrorCode());
    // Caller 2 comes first although it called second. Caller 1's retry puts it into the emptied
    // list and starts the second fetch, and release() goes on to fail caller 2 before that fetch
    // is answered.
    const std::vector<Result> expected = {{2, false, std::nullopt, generation}, {1, true, "tok-second", std::nullopt}};
    EXPECT_EQ(results, expected);
    ASSERT_EQ(retryOnce->shown.size(), 1u);
    EXPECT_EQ(retryOnce->shown[0].first, generation);
    EXPECT_EQ(world.tokenRequests(), 2u);
}

TEST_F(OVAPIPrevalidationServiceTest, ACallerArrivingFromACompletionStartsAValidationOfItsOwn) {
    world.answerTokens({fnd::Value{{"appaccesstoken", "tok"}}});
    gate.handleAPIPrevalidationWithErrorHandler(nullptr, [&](bool, const auto&, const auto&) {
        // A hand-written marker for caller 1; only the second entry is checked in full.
        results.push_back({1, true, std::nullopt, std::nullopt});
        call(2);
        // Caller 1 was taken out of the list before its completion ran, so caller 2 enters as the
        // first one instead of waiting.
        EXPECT_EQ(results.size(), 2u) << "the token is at hand: answered inside the first completion";
    });
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results[1], (Result{2, true, "tok", std::nullopt}));
}

TEST_F(OVAPIPrevalidationServiceTest, AGateGoneBeforeTheFetchEndsIsNotReached) {
    world.answerTokens({fnd::Value{{"appaccesstoken", "tok"}}});
    int answered = 0;
    {
        // Destroyed at the end of this block with its fetch still open, while the token service
        // lives on and keeps the release registered.
        OVAPIPrevalidationService shortLived(tokens);
        shortLived.handleAPIPrevalidationWithErrorHandler(nullptr, [&](bool, const auto&, const auto&) { ++answered; });
    }
    // The service sets the token and runs its completions in the same complete() call, so the
    // stale release has had its turn when the count is checked.
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return tokens->getDeviceToken().has_value(); }));
    EXPECT_EQ(answered, 0);
}

} // namespace
