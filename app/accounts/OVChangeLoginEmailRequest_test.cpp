/*
 * Checks the change of login e-mail in two ways: readAnswer on hand-made responses without a
 * server, then two overlapping calls against the scripted account server, where both completions
 * must run from a single request.
 */
#include "app/accounts/OVChangeLoginEmailRequest.h"

#include "app/accounts/testsupport/AccountServerWorld.h"
#include "frameworks/communicator/LTCommunicationResponse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using accounts::test::AccountServerWorld;

// Flattens an answer to "domain code", or to an empty text for success, so that rows compare as
// strings.
std::string describe(const std::optional<fnd::Error>& error) {
    return error ? error->domain() + " " + std::to_string(error->code()) : "";
}

TEST(OVChangeLoginEmailRequestTest, TheStatusesMapToTheAccountErrors) {
    struct Case {
        const char* body;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"status":1})", ""},
        {R"({"status":1001})", "LTAPIErrorDomainParameter 1"},
        {R"({"status":1003})", "LTAPIErrorDomainParameter 3"},
        {R"({"status":1404})", "LTAPIErrorDomainServer 1404"},
        {R"({"status":"1"})", "LTAPIErrorDomainServer 15"},
        {R"({})", "LTAPIErrorDomainServer 15"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(OVChangeLoginEmailRequest::readAnswer(LTCommunicationResponse(c.body, std::nullopt))),
                  c.expected)
            << c.body;
    }
    // With no body there is no status to read, so the transport's error comes through unchanged.
    const fnd::Error offline("NSURLErrorDomain", -1009);
    EXPECT_EQ(describe(OVChangeLoginEmailRequest::readAnswer(LTCommunicationResponse(std::nullopt, offline))),
              "NSURLErrorDomain -1009");
}

TEST(OVChangeLoginEmailRequestTest, ASecondCallJoinsTheFirstAndOnlyTheThreeMembersAreSent) {
    AccountServerWorld world;
    world.server().answerJson("/users/change-email/", fnd::Value{{"status", 1}});
    auto request = std::make_shared<OVChangeLoginEmailRequest>();
    LTAPIInfo info;
    // Set so that the token would show up in the sent JSON if the request carried the identity.
    info.setDeviceToken("tok-api");
    std::vector<std::string> heard;
    // Both calls are made before the loop is pumped, so the second finds the first still waiting.
    for (const char* who : {"first", "second"}) {
        request->changeEmailToNewEmail("new@x.de", "u-7", sec::SecretValue("sess-1"), info,
                                       [&heard, who](auto error) { heard.push_back(who + describe(error)); });
    }
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(request->waitingCallers(), 0u);
    const auto sent = world.server().requests("/users/change-email/");
    // Stops here on a wrong count, since the next line reads sent[0].
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json, (fnd::Value{{"newEmail", "new@x.de"}, {"userID", "u-7"}, {"loginSessionID", "sess-1"}}));
}

} // namespace
