/*
 * Drives the profile fetch against a loopback account server and records what each completion
 * hears as one line of text in a shared list. Comparing the list checks both the content and the
 * order of the results. Answers arrive while the main loop is turned, so a test sets the server's
 * answer, fetches, and then pumps until enough lines are there. An incomplete identity is the
 * exception: it is answered inside the call itself.
 */
#include "app/accounts/OVUserProfileFetchRequest.h"

#include "app/accounts/LTAccountsManager.h"
#include "app/accounts/LTAuthInfo.h"
#include "app/accounts/OVAPITokenService.h"
#include "app/accounts/OVAccountSessionRefusal.h"
#include "platform/foundation/NotificationCenter.h"
#include "app/accounts/testsupport/AccountServerWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using accounts::test::AccountServerWorld;

constexpr const char* kPath = "/users/userinfo";

// A complete identity whose fields all differ, so the expected request body shows which field
// feeds which key: the app type goes out as "dv", the user device id as "id_token".
LTAPIInfo identity() {
    LTAPIInfo info;
    info.setDeviceToken("tok-api");
    info.setDeviceId("C02TEST0001");
    info.setAppType("mac");
    info.setUserDeviceId("alice-device");
    info.setAppId("com.lumentide.orvo3dweb");
    return info;
}

// Members are built in declared order, and that order matters: the world sets the shared secret
// store, deployment file and trust anchors before the token service exists, and the service exists
// before the fetch that takes it.
class OVUserProfileFetchRequestTest : public testing::Test {
protected:
    OVUserProfileFetchRequestTest() : tokens(std::make_shared<OVAPITokenService>(OVConfig::Build{})), fetch(tokens) {
        tokens->setIdentitySource([] {
            return OVAPITokenService::Identity{"com.lumentide.orvo3dweb", "C02TEST0001", "alice-device", "orvo3d",
                                               std::nullopt};
        });
    }

    OVUserProfileFetchRequest::Completion recorder(const std::string& who) {
        return [this, who](auto profile, auto error) {
            heard.push_back(who + " " + (profile ? (*profile)["emailid"].stringValue("profile") : "-") + " " +
                            (error ? error->domain() + " " + std::to_string(error->code()) : "-"));
        };
    }

    void fetchAs(const std::string& who, const LTAPIInfo& info = identity()) {
        fetch.fetchUserInformationWith("u-7", sec::SecretValue("sess-1"), info, recorder(who));
    }

    AccountServerWorld world;
    std::shared_ptr<OVAPITokenService> tokens;
    OVUserProfileFetchRequest fetch;
    std::vector<std::string> heard;
};

TEST_F(OVUserProfileFetchRequestTest, CallersJoinOneFetchAndHearItInCallOrderThenTheRegisteredOnes) {
    world.server().answerJson(kPath, fnd::Value{{"emailid", "alice@x.de"}, {"username", "alice"}});
    fetch.registerCompletion(recorder("registered"));
    // The loop is not turned between these calls, so the second finds the first still waiting and
    // joins it instead of sending its own request.
    fetchAs("first");
    fetchAs("second");
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return heard.size() == 3; }));
    EXPECT_EQ(heard, (std::vector<std::string>{"first alice@x.de -", "second alice@x.de -",
                                               "registered alice@x.de -"}));
    EXPECT_EQ(fetch.registeredCompletions(), 0u) << "a registered completion hears one result";

    const auto requests = world.server().requests(kPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].json, (fnd::Value{{"userid", "u-7"},
                                            {"session", "sess-1"},
                                            {"deviceid", "C02TEST0001"},
                                            {"appaccesstoken", "tok-api"},
                                            {"dv", "mac"},
                                            {"id_token", "alice-device"},
                                            {"appid", "com.lumentide.orvo3dweb"}}));
}

TEST_F(OVUserProfileFetchRequestTest, AStatusDropsTheAnswerAndARefusedTokenIsFetchedAgainOnce) {
    struct Case {
        int status;
        const char* expected;
    };
    const Case cases[] = {{1003, "LTAPIErrorDomainParameter 3"},
                          {1005, "LTAPIErrorDomainParameter 3"},
                          {1004, "LTAPIErrorDomainServer 1004"},
                          {1001, "LTAPIErrorDomainParameter 1"}};
    world.answerTokens({fnd::Value{{"appaccesstoken", "tok-new"}}});
    for (const Case& c : cases) {
        heard.clear();
        // The answer carries an e-mail address besides the status, so a "-" for the profile shows
        // that the status alone discards it.
        world.server().answerJson(kPath, fnd::Value{{"status", c.status}, {"emailid", "alice@x.de"}});
        fetchAs("caller");
        ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return heard.size() == 1; }));
        EXPECT_EQ(heard[0], std::string("caller - ") + c.expected) << c.status;
    }
    // The loop above waits only for the caller's result, so the token request gets its own wait.
    // The count spans all four cases: one request in total, not one per failure.
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return world.tokenRequests() == 1; }));
    EXPECT_EQ(world.tokenRequests(), 1u);
}

TEST_F(OVUserProfileFetchRequestTest, OnlyTheActiveAccountsRefusedSessionIsReportedOnceAfterTheCallers) {
    struct Case {
        const char* activeUser;
        int status;
        std::vector<std::string> expected;
    };
    // The first two rows are refused sessions of the active account. The next two repeat the
    // refusal with another account active and with none, and the last is a server error; these
    // leave only the caller's line.
    const Case cases[] = {
        {"u-7", 1003, {"caller - LTAPIErrorDomainParameter 3", "refused LTAPIErrorDomainParameter 3"}},
        {"u-7", 1005, {"caller - LTAPIErrorDomainParameter 3", "refused LTAPIErrorDomainParameter 3"}},
        {"u-8", 1003, {"caller - LTAPIErrorDomainParameter 3"}},
        {nullptr, 1003, {"caller - LTAPIErrorDomainParameter 3"}},
        {"u-7", 1004, {"caller - LTAPIErrorDomainServer 1004"}},
    };
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        OVAccountSessionRefusal::OVAccountSessionRefusedNotification, nullptr, nullptr, [this](const auto& note) {
            heard.push_back("refused " + note.userInfo["domain"].stringValue() + " " +
                            std::to_string(note.userInfo["code"].intValue(-1)));
        });
    for (const Case& c : cases) {
        LTAccountsManager::resetShared();
        if (c.activeUser) {
            auto account = std::make_shared<LTUserAccount>();
            account->setUserId(c.activeUser);
            auto auth = std::make_shared<LTAuthInfo>();
            auth->setAccessToken("sess-1");
            account->setAuthInfo(auth);
            LTAccountsManager::shared().add(account);
        }
        heard.clear();
        world.server().answerJson(kPath, fnd::Value{{"status", c.status}});
        fetchAs("caller");
        // This stops at the first line, yet the whole list is compared: the notification has to be
        // posted in the same turn of the loop as the caller's completion to be seen here.
        ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return !heard.empty(); }));
        EXPECT_EQ(heard, c.expected) << (c.activeUser ? c.activeUser : "none") << " " << c.status;
    }
    LTAccountsManager::resetShared();
}

TEST(OVAccountSessionRefusalTest, OnlyAnInvalidSessionOrABlockedUserIsARefusal) {
    EXPECT_TRUE(OVAccountSessionRefusal::isRefusal(fnd::Error("LTAPIErrorDomainParameter", 3)));
    EXPECT_TRUE(OVAccountSessionRefusal::isRefusal(fnd::Error("LTAPIErrorDomainParameter", 7)));
    EXPECT_FALSE(OVAccountSessionRefusal::isRefusal(fnd::Error("LTAPIErrorDomainParameter", 1)));
    // Same code as the first check but another domain: the code alone does not decide.
    EXPECT_FALSE(OVAccountSessionRefusal::isRefusal(fnd::Error("LTAPIErrorDomainServer", 3)));
}

TEST_F(OVUserProfileFetchRequestTest, AnIncompleteIdentitySendsNothingAndIdentifiersAreNeverReused) {
    const std::string one = fetch.registerCompletion(recorder("registered"));
    const std::string two = fetch.registerCompletion(recorder("gone"));
    fetch.unregisterCompletion(two);
    fetch.unregisterCompletion("unknown");
    // Gets "3" although "2" is free again; with a reused identifier, a late unregister by the old
    // holder would remove this completion.
    const std::string three = fetch.registerCompletion(recorder("later"));
    EXPECT_EQ((std::vector<std::string>{one, two, three}), (std::vector<std::string>{"1", "2", "3"}));

    LTAPIInfo tokenless = identity();
    tokenless.setDeviceToken(std::nullopt);
    fetchAs("caller", tokenless);
    // Nothing is pumped before this: the failure is delivered before the fetch call returns, to
    // the caller first and then to the registered completions in order of registration. "gone"
    // hears nothing.
    EXPECT_EQ(heard, (std::vector<std::string>{"caller - LTAPIErrorDomainParameter 1",
                                               "registered - LTAPIErrorDomainParameter 1",
                                               "later - LTAPIErrorDomainParameter 1"}));
    EXPECT_EQ(fetch.waitingCallers(), 0u);
    EXPECT_EQ(fetch.registeredCompletions(), 0u);
    EXPECT_TRUE(world.server().requests().empty());
}

} // namespace
