/*
 * Drives the service against a simulated account server, network and clock, and checks which
 * requests go out, what is stored and which retries remain armed. The fixture builds its own token
 * service, gate and profile fetcher around the same tokens and hands them over through Links.
 * Tests move the asynchronous work forward with pumpUntil and change answers, accounts or
 * connectivity between steps. The accounts manager is shared by the process, so it is reset before
 * and after each test.
 */
#include "app/accounts/OVPreFetchUserDataService.h"

#include "app/accounts/LTAccountsManager.h"
#include "app/accounts/OVAPIPrevalidationService.h"
#include "app/accounts/OVAPITokenService.h"
#include "app/accounts/OVUserProfileFetchRequest.h"
#include "app/accounts/testsupport/AccountServerWorld.h"

#include <gtest/gtest.h>

namespace {

using accounts::test::AccountServerWorld;

constexpr const char* kProfilePath = "/users/userinfo";

class OVPreFetchUserDataServiceTest : public testing::Test {
protected:
    OVPreFetchUserDataServiceTest()
        : tokens(std::make_shared<OVAPITokenService>(OVConfig::Build{})), gate(tokens), profiles(tokens) {
        LTAccountsManager::resetShared();
        tokens->setIdentitySource([] {
            return OVAPITokenService::Identity{"com.lumentide.orvo3dweb", "C02TEST0001", "alice-device", "orvo3d",
                                               std::nullopt};
        });
        world.answerTokens({fnd::Value{{"appaccesstoken", "tok-api"}}});
        world.server().answerJson(kProfilePath, fnd::Value{{"emailid", "alice@x.de"}, {"username", "alice"}});
    }
    ~OVPreFetchUserDataServiceTest() override {
        // The service goes first: its destructor may still unregister a completion from profiles,
        // which must exist at that point.
        service.reset();
        LTAccountsManager::resetShared();
    }

    // By default the account has a user id and a session but no e-mail, which is just what makes
    // the service fetch.
    std::shared_ptr<LTUserAccount> signIn(std::optional<std::string> email = std::nullopt) {
        auto account = std::make_shared<LTUserAccount>();
        account->setUserId("u-7");
        account->setEmail(std::move(email));
        auto auth = std::make_shared<LTAuthInfo>();
        auth->setAccessToken("sess-1");
        account->setAuthInfo(auth);
        LTAccountsManager::shared().add(account);
        return account;
    }

    // The chain's order: the token service starts fetching first, then the prefetch.
    void launch() {
        tokens->applicationDidFinishLaunching({}, [] {});
        service = std::make_shared<OVPreFetchUserDataService>(
            OVPreFetchUserDataService::Links{&gate, &profiles, tokens});
        // Completion is expected within the call, although the fetch has only been started by
        // then.
        bool completed = false;
        service->applicationDidFinishLaunching({}, [&] { completed = true; });
        EXPECT_TRUE(completed) << "the launch never waits for the fetch";
    }

    size_t profileRequests() { return world.server().count(kProfilePath); }

    // Idle means that no cycle is running; a queued one may already be posted and start later, so
    // tests that care also look at the request count.
    void waitUntilIdle() {
        ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return !service->isRequestInProgress(); }));
    }

    std::optional<std::string> storedEmail() {
        auto account = LTAccountsManager::shared().activeUserAccount();
        return account ? account->email() : std::nullopt;
    }

    // The order of these members matters: gate and profiles are built from tokens, and service
    // keeps plain pointers to both, so it is declared last.
    AccountServerWorld world;
    std::shared_ptr<OVAPITokenService> tokens;
    OVAPIPrevalidationService gate;
    OVUserProfileFetchRequest profiles;
    std::shared_ptr<OVPreFetchUserDataService> service;
};

TEST_F(OVPreFetchUserDataServiceTest, AnAccountWithoutEmailGetsItAtLaunchAndOneWithEmailSendsNothing) {
    signIn();
    launch();
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return storedEmail() == "alice@x.de"; }));
    // The e-mail is written before the cycle is marked as finished, so seeing it stored is not
    // enough to check the state left behind.
    waitUntilIdle();
    EXPECT_EQ(LTAccountsManager::shared().activeUserAccount()->userName(), "alice");
    EXPECT_EQ(profileRequests(), 1u);
    // A successful cycle leaves nothing armed: no timer, no observers and no completion waiting at
    // the fetcher.
    EXPECT_FALSE(service->hasReminder() || service->observesToken() || service->observesNetwork());
    EXPECT_FALSE(service->userInfoFetchRequestId());

    // Read back from the defaults, as the next launch would.
    LTAccountsManager::resetShared();
    LTAccountsManager::shared().loadAccountsWithCompletion([](const auto&) {});
    auto stored = LTAccountsManager::shared().activeUserAccount();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->email(), "alice@x.de");

    // The account has its e-mail now: further account changes send nothing.
    LTAccountsManager::shared().add(stored);
    waitUntilIdle();
    EXPECT_EQ(profileRequests(), 1u);
}

TEST_F(OVPreFetchUserDataServiceTest, OfflineItWaitsAndTheReturnOfTheNetworkBringsOneCycle) {
    signIn();
    world.network().set({false, false});
    launch();
    waitUntilIdle();
    // Without a token the cycle ends at the gate, so the profile address is never asked.
    EXPECT_EQ(profileRequests(), 0u);
    EXPECT_TRUE(service->observesToken()) << "the gate failed: the next token brings the next try";

    world.network().set({true, false});
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return storedEmail() == "alice@x.de"; }));
    // The returning network and the new token could each prompt a retry, yet only one request may
    // go out.
    EXPECT_EQ(profileRequests(), 1u);
}

TEST_F(OVPreFetchUserDataServiceTest, AServerErrorArmsOneWeeklyTimerAndARefusedTokenWaitsForTheNext) {
    // This answer has to be classed as neither a network nor a token error, the one case that arms
    // the timer.
    world.server().answerJson(kProfilePath, fnd::Value{{"status", 1004}});
    signIn();
    launch();
    waitUntilIdle();
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return service->hasReminder(); }));
    EXPECT_TRUE(service->userInfoFetchRequestId()) << "a profile fetch made elsewhere fills the e-mail in";

    // A second failure (after an account change) keeps one timer.
    LTAccountsManager::shared().add(LTAccountsManager::shared().activeUserAccount());
    // The first cycle is over, so the account change starts a second at once and does not queue
    // it.
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return profileRequests() == 2; }));
    waitUntilIdle();
    EXPECT_TRUE(service->hasReminder());

    // The week passes; this time the server refuses the API token.
    world.server().answerJson(kProfilePath, fnd::Value{{"status", 1001}});
    // One second short of the interval, so the timer must not have fired and the count stays at 2.
    world.clock().advance(OVPreFetchUserDataService::kRetryInterval - 1);
    AccountServerWorld::pumpUntil([] { return true; });
    EXPECT_EQ(profileRequests(), 2u);
    // Together with the step above this makes 604799 + 601 = 605400 seconds, the interval plus the
    // full tolerance, so even the latest permitted firing has come.
    world.clock().advance(1 + OVPreFetchUserDataService::kRetryTolerance);
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return profileRequests() == 3; }));
    waitUntilIdle();
    // A refused token leads to the token observer and not to another timer; the old timer was
    // dropped when it fired.
    EXPECT_TRUE(service->observesToken());

    // The refused token was cleared and fetched again; its arrival starts the cycle that succeeds.
    world.server().answerJson(kProfilePath, fnd::Value{{"emailid", "alice@x.de"}});
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return storedEmail() == "alice@x.de"; }));
    waitUntilIdle();
    EXPECT_FALSE(service->hasReminder() || service->observesToken());
    EXPECT_EQ(LTAccountsManager::shared().activeUserAccount()->userName(), std::nullopt)
        << "an answer without a name clears it";
}

TEST_F(OVPreFetchUserDataServiceTest, UpdatesDuringACycleBringOneMoreAndARemovedAccountGetsNothing) {
    // Holding the answer keeps the first cycle open, so the account changes below fall inside it.
    world.server().holdAnswers(kProfilePath);
    auto account = signIn();
    launch();
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return profileRequests() == 1; }));
    // All three changes set the same flag, so they ask for one further cycle between them.
    for (int change = 0; change < 3; ++change) {
        LTAccountsManager::shared().add(account);
    }
    EXPECT_TRUE(service->queueRequestState());
    world.server().releaseHeld();
    // The first answer is written, so the queued cycle finds the e-mail and sends nothing.
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return storedEmail() == "alice@x.de"; }));
    waitUntilIdle();
    AccountServerWorld::pumpUntil([&] { return !service->queueRequestState(); });
    EXPECT_EQ(profileRequests(), 1u);

    // A fresh account's answer arrives after it was removed: nothing is written back.
    LTAccountsManager::resetShared();
    world.server().holdAnswers(kProfilePath);
    // The service is not launched again. Its account observer hears the new sign-in too, and that
    // starts the second request.
    auto second = signIn();
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return profileRequests() == 2; }));
    // Removed while the answer is held back, so applyUserInfo finds no active account and returns
    // before writing.
    LTAccountsManager::shared().remove(second);
    world.server().releaseHeld();
    waitUntilIdle();
    // Waits until the fetcher has nobody left to answer, so that no late callback could write
    // after the checks.
    AccountServerWorld::pumpUntil([&] { return profiles.waitingCallers() == 0; });
    EXPECT_FALSE(LTAccountsManager::shared().activeUserAccount());
    LTAccountsManager::resetShared();
    // Loads the accounts afresh, since a wrong write could have reached the stored data without
    // showing in the manager that was just dropped.
    LTAccountsManager::shared().loadAccountsWithCompletion([](const auto&) {});
    EXPECT_FALSE(LTAccountsManager::shared().activeUserAccount()) << "the removed account came back";
}

} // namespace
