/*
 * Drives the sign-in from start to result against a local server that plays the provider's token
 * and user information routes. The opener records the address instead of launching a browser,
 * sent() reads parameters back out of it, and redirect() posts the notification that brings the
 * answer home. Completions are collected in results, so a test checks both what arrived and how
 * often. Token request counts show which redirects were acted on.
 */
#include "app/accounts/LTGoogleSignIn.h"

#include "app/accounts/OVAccountsTextUtilities.h"
#include "app/accounts/testsupport/AccountServerWorld.h"
#include "app/core/LTInterAppNotification.h"
#include "app/core/LTWebLoginState.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using accounts::test::AccountServerWorld;
using Recorded = comm::test::RequestRecorder::Recorded;

// Starts at -1, a status finish() never passes, so a default value cannot be mistaken for an
// outcome.
struct Result {
    int64_t status = -1;
    std::optional<SocialUserDetails> details;
    std::optional<fnd::Error> error;
};

// The provider on loopback: its token route checks the PKCE verifier against the challenge the browser was sent.
class LTGoogleSignInTest : public testing::Test {
protected:
    LTGoogleSignInTest() {
        // The state store is shared by the whole process. It is reset here and in the destructor
        // so that no state leaks from one test into the next.
        LTWebLoginState::shared().reset();
        LTOAuth2Configuration configuration;
        configuration.authorizationURL = world.server().url("/authorize").absoluteString();
        configuration.tokenURL = world.server().url("/token").absoluteString();
        configuration.userInfoURL = world.server().url("/userinfo").absoluteString();
        configuration.clientId = "client-123";
        configuration.clientSecret = sec::SecretValue("client-secret");
        configuration.redirectURI = "ltorvo-test:/oauth2redirect";
        configuration.trustAnchorsPem = world.server().trustAnchorsPem();
        signIn = LTGoogleSignIn::make(configuration, [this](const std::string& url) {
            opened.push_back(url);
            return fnd::Status::success();
        });
        world.server().answerWith("/token", [this](const Recorded& request) {
            std::string verifier;
            for (const auto& [key, value] : request.form) {
                verifier = key == "code_verifier" ? value : verifier;
            }
            // Recomputes the challenge from the posted verifier and compares it with the one in
            // the opened address. A mismatch answers 400, which ends as status 2, so a status of 1
            // also proves that page and exchange used the same verifier.
            if (LTOAuth2Session::codeChallenge(verifier) != sent("code_challenge")) {
                return comm::test::RequestRecorder::Answer{400, R"({"error":"invalid_grant"})"};
            }
            return comm::test::RequestRecorder::Answer{
                200, R"({"access_token":"at-1","refresh_token":"rt-1","id_token":"idt-1","token_type":"Bearer"})"};
        });
        // "picture" is left out, which is what lets the test see a missing claim arrive as an
        // empty string.
        world.server().answerJson("/userinfo", fnd::Value{{"sub", "g-42"},
                                                          {"name", "Erin Roe"},
                                                          {"given_name", "Erin"},
                                                          {"family_name", "Roe"},
                                                          {"email", "erin@x.de"}});
    }
    ~LTGoogleSignInTest() override { LTWebLoginState::shared().reset(); }

    // A value of the provider's page the browser was sent to.
    std::string sent(const std::string& key) const {
        // Reads the most recently opened page, so after a second start() it returns the new state
        // and no longer the first one. A missing parameter gives "", as does no page at all.
        if (opened.empty()) {
            return {};
        }
        const auto pairs = queryDictionary(opened.back());
        const auto found = pairs.find(key);
        return found == pairs.end() ? std::string() : found->second;
    }

    void start() {
        signIn->start(&window, [this](int64_t status, auto details, auto error) {
            // Appended rather than overwritten, so a completion that ran twice would show in the
            // size.
            results.push_back({status, std::move(details), std::move(error)});
        });
    }

    // Stands in for the desktop handing the product's address back: the full redirect address
    // travels under kTotalKey, as didTrigegrCallbackEvent() expects it.
    static void redirect(const std::string& query) {
        fnd::NotificationCenter::defaultCenter().post(
            LTInterAppNotification::kGoogleLoginNotification, nullptr,
            fnd::Value{{LTInterAppNotification::kTotalKey, "ltorvo-test:/oauth2redirect?" + query}});
    }

    // Declared first and so destroyed last: the server outlives signIn, whose session talks to it.
    AccountServerWorld world;
    ui::Window window{ui::Rect{0, 0, 400, 300}, ui::Window::kBorderless};
    std::shared_ptr<LTGoogleSignIn> signIn;
    std::vector<std::string> opened;
    std::vector<Result> results;
};

TEST_F(LTGoogleSignInTest, TheRedirectWithItsStateSignsInThroughTheCodeExchangeAndTheUserInformation) {
    start();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(sent("client_id"), "client-123");
    EXPECT_EQ(sent("code_challenge_method"), "S256");
    EXPECT_EQ(sent("response_type"), "code");
    EXPECT_FALSE(sent("nonce").empty());
    const std::string state = sent("state");
    ASSERT_EQ(state.size(), 32u);

    // A wrong state and a missing state must both be ignored without ending the wait, since the
    // proper redirect after them still has to succeed.
    redirect("state=wrong&code=abc");
    redirect("code=abc");
    redirect("state=" + state + "&code=abc");
    // The exchange and the user information are two asynchronous requests, so the result is waited
    // for.
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return !results.empty(); }));
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].status, 1) << (results[0].error ? results[0].error->domain() : "");
    const SocialUserDetails& details = *results[0].details;
    EXPECT_EQ(details.email, "erin@x.de");
    EXPECT_EQ(details.userId, "g-42");
    EXPECT_EQ(details.firstName, "Erin");
    EXPECT_EQ(details.imageUrl, "") << "no picture";
    EXPECT_EQ(details.location, "") << "the locale never becomes a location";
    EXPECT_EQ(details.idToken.reveal(), "idt-1");
    EXPECT_EQ(details.accessToken.reveal(), "at-1");
    EXPECT_EQ(world.server().count("/token"), 1u) << "only the redirect with its state was taken";
    const auto userInfo = world.server().requests("/userinfo");
    ASSERT_EQ(userInfo.size(), 1u);
    // Shows that the token from the exchange, "at-1", is the one presented for the claims.
    EXPECT_EQ(userInfo[0].headers.value("Authorization"), "Bearer at-1");

    // The state is used up: the same redirect again changes nothing.
    redirect("state=" + state + "&code=abc");
    AccountServerWorld::pumpUntil([] { return true; });
    EXPECT_EQ(world.server().count("/token"), 1u);
}

// Plays five endings in a row. The first three add one result apiece, and the last two add none,
// so the size goes 1, 2, 3 and stays there.
TEST_F(LTGoogleSignInTest, ACancelNoWindowARefusalAnExpiredStateAndAClosedSignIn) {
    start();
    redirect("state=" + sent("state") + "&error=access_denied");
    // No waiting is needed: a refusal by the user is reported inside the redirect's notification,
    // before any request is made.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, 0);
    EXPECT_FALSE(results[0].error) << "a user's cancel carries no error";

    // An empty configuration is enough, because a null window ends start() before the
    // authorisation address is parsed.
    auto noWindow = LTGoogleSignIn::make(LTOAuth2Configuration{}, [](const std::string&) {
        return fnd::Status::success();
    });
    noWindow->start(nullptr, [this](int64_t status, auto details, auto error) {
        results.push_back({status, std::move(details), std::move(error)});
    });
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].status, 0);
    EXPECT_EQ(results[1].error, fnd::Error("GoogleLoginErrorDomain", 1));

    // The provider refuses the code: the error is re-made under "GAuth:".
    world.server().answer("/token", {400, R"({"error":"invalid_grant"})"});
    // The values follow the field order of LTOAuth2Configuration, so reordering its strings would
    // misplace them without a compile error. The empty client secret also makes the exchange leave
    // out "client_secret".
    signIn = LTGoogleSignIn::make(LTOAuth2Configuration{world.server().url("/authorize").absoluteString(),
                                                        world.server().url("/token").absoluteString(),
                                                        world.server().url("/userinfo").absoluteString(),
                                                        "client-123",
                                                        sec::SecretValue(),
                                                        "ltorvo-test:/oauth2redirect",
                                                        "openid",
                                                        world.server().trustAnchorsPem()},
                                  [this](const std::string& url) {
                                      opened.push_back(url);
                                      return fnd::Status::success();
                                  });
    start();
    redirect("state=" + sent("state") + "&code=abc");
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return results.size() == 3; }));
    EXPECT_EQ(results[2].status, 2);
    ASSERT_TRUE(results[2].error);
    EXPECT_EQ(results[2].error->domain(), "GAuth:LTOAuth2ErrorDomain");

    // Too late: the state has expired.
    start();
    // One past the lifetime: the state still equals the one sent, but consume() refuses it. That
    // sign-in gets no result, and the next start() replaces its completion and state.
    world.clock().advance(LTWebLoginState::kLifetime + 1);
    redirect("state=" + sent("state") + "&code=abc");
    // Closed: nothing comes after removeLoginWindow.
    start();
    const std::string state = sent("state");
    signIn->removeLoginWindow();
    redirect("state=" + state + "&code=abc");
    AccountServerWorld::pumpUntil([] { return true; });
    EXPECT_EQ(results.size(), 3u);
    // The single token request belongs to the refused exchange; the cancelled, expired and closed
    // sign-ins did not reach the token route.
    EXPECT_EQ(world.server().count("/token"), 1u);
}

} // namespace
