/*
 * Runs the sign-in from opening the dialog to its single result, and checks the link matching and
 * pair parsing it rests on. A test calls start(), reads the one-time state out of the recorded
 * dialog address with sent(), and hands it back through redirect(); the handler then notifies the
 * waiting sign-in, which asks for the profile and ends in an entry of results. Results that need
 * the profile arrive only while the main loop is pumped, whereas a close or a missing
 * configuration is reported at once. The login state is shared by the whole process, so the
 * fixture resets it around each test.
 */
#include "app/accounts/FacebookLogin.h"

#include "app/accounts/OVFaceBookLoginWindowController.h"
#include "app/accounts/testsupport/AccountServerWorld.h"
#include "app/core/LTInterAppNotification.h"
#include "app/core/LTWebLoginState.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/FormEncoding.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace {

using accounts::test::AccountServerWorld;
using Answer = comm::test::RequestRecorder::Answer;

// The mixed-case scheme is matched regardless of case, but host and path must match exactly, as
// the link table further down shows.
constexpr const char* kRedirect = "ltOrvo3D://fblogin/callback";
// The "/graph" base from configuration() followed by "/me"; the server answers and counts requests
// by this path, without the query.
constexpr const char* kProfilePath = "/graph/me";
// A token with characters that must travel encoded.
constexpr const char* kToken = "EAA/tok+en=&x";
// Sent raw, kToken would fall apart in a fragment: "&" would end the pair, the later "=" would cut
// the value and "+" would become a blank, leaving "EAA/tok en".
constexpr const char* kEncodedToken = "EAA%2Ftok%2Ben%3D%26x";

// One call of the completion. The initial -1 is none of the statuses 0 to 2, so an unset result
// cannot pass for an outcome.
struct Result {
    int64_t status = -1;
    std::optional<SocialUserDetails> details;
    std::optional<fnd::Error> error;
};

// The browser is a recording opener; the provider's redirect comes back through the product's URL handler; the
// profile API is the loopback server.
class FacebookLoginTest : public testing::Test {
protected:
    FacebookLoginTest() {
        ui::Application::setShared(std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>()));
        // A state left outstanding by an earlier test would spoil the hasOutstandingValue()
        // checks.
        LTWebLoginState::shared().reset();
        handler.setSocialRedirectScheme("com.example.social.redirect");
        handler.setFacebookRedirectURI(std::string(kRedirect));
        // The origin (200, 100) is the base of the sheet position expected in the first test.
        parent = std::make_shared<ui::Window>(ui::Rect{200, 100, 800, 600}, ui::Window::kTitled);
        parent->orderFront();
        // The answer for tests that set none of their own. Its location is an object with a name,
        // the form from which the sign-in reads "Kiel".
        world.server().answerJson(kProfilePath, fnd::Value{{"id", "10001"},
                                                           {"name", "Erin Roe"},
                                                           {"first_name", "Erin"},
                                                           {"last_name", "Roe"},
                                                           {"link", "https://social.example/erin"},
                                                           {"email", "erin@x.de"},
                                                           {"location", fnd::Value{{"name", "Kiel"}}}});
    }
    ~FacebookLoginTest() override { LTWebLoginState::shared().reset(); }

    // Both provider addresses point at the loopback server, and its trust anchors let the https
    // profile request accept that server's certificate.
    FacebookLogin::Configuration configuration() {
        FacebookLogin::Configuration configuration;
        configuration.appId = "123456789012345";
        configuration.redirectURI = kRedirect;
        configuration.dialogURL = world.server().url("/dialog/oauth").absoluteString();
        configuration.graphURL = world.server().url("/graph").absoluteString();
        configuration.trustAnchorsPem = world.server().trustAnchorsPem();
        return configuration;
    }

    // Both lambdas capture the fixture, so the sign-in must not outlive it. Results are appended
    // and not overwritten, so a completion called twice shows up in the count.
    std::shared_ptr<FacebookLogin> start(std::optional<FacebookLogin::Configuration> settings) {
        auto signIn = FacebookLogin::make(std::move(settings), [this](const std::string& url) {
            opened.push_back(url);
            return fnd::Status::success();
        });
        signIn->start(parent.get(), [this](int64_t status, auto details, auto error) {
            results.push_back({status, std::move(details), std::move(error)});
        });
        return signIn;
    }
    std::shared_ptr<FacebookLogin> start() { return start(configuration()); }

    // A value of the dialog address the browser was sent to.
    std::string sent(const std::string& key) const {
        // Reads the latest address only: once a second sign-in has started, the first one's state
        // can no longer be fetched here.
        const auto url = opened.empty() ? std::nullopt : fnd::Url::parse(opened.back());
        // The query is passed on still encoded because pairs() decodes it; decoding it twice would
        // corrupt values that contain "%" or "&".
        const auto pairs = FacebookLogin::pairs(url ? url->percentEncodedQuery().value_or("") : "");
        const auto found = pairs.find(key);
        return found == pairs.end() ? std::string("<none>") : found->second;
    }

    // The link as the browser hands it to the program.
    std::optional<std::string> redirect(const std::string& rest) {
        // Answers the name of the posted notification, or nullopt for a link that is not taken. A
        // name says nothing about whether a sign-in accepted the redirect.
        return handler.didTriggerURLSchemeEvent(std::string(kRedirect) + rest);
    }

    // Turns the main loop a little, so that anything wrongly started would have been sent. Only for checks that
    // nothing happens: a slow machine makes them weaker, never failing.
    static void settle() {
        // Uses the real steady clock, so moving the world's test clock does not shorten or
        // lengthen the wait.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        AccountServerWorld::pumpUntil([&] { return std::chrono::steady_clock::now() > until; });
    }

    // Declared first and so destroyed last: the server and the test clock outlive the other
    // members.
    AccountServerWorld world;
    LTInterAppNotification handler;
    std::shared_ptr<ui::Window> parent;
    std::vector<std::string> opened;
    std::vector<Result> results;
};

TEST_F(FacebookLoginTest, TheRedirectWithItsStateSignsInThroughTheProfileAndLeavesNoToken) {
    // Planted before start() so that its absence at the end proves the removal.
    fnd::UserDefaults::standardUserDefaults()->setObject(FacebookLogin::kLeftoverTokenKey, "old-token");
    // Capturing begins before the sign-in exists, so the token checks at the end cover its whole
    // run.
    fnd::LogCapture log;
    auto signIn = start();

    ASSERT_EQ(opened.size(), 1u);
    // rfind with position 0 looks only at the beginning, so this is a prefix test.
    EXPECT_EQ(opened[0].rfind(world.server().url("/dialog/oauth").absoluteString() + "?", 0), 0u) << opened[0];
    EXPECT_EQ(sent("client_id"), "123456789012345");
    EXPECT_EQ(sent("scope"), "public_profile,email,user_location");
    EXPECT_EQ(sent("display"), "popup");
    EXPECT_EQ(sent("response_type"), "token");
    EXPECT_EQ(sent("redirect_uri"), kRedirect);
    // Searched in the raw address because sent() decodes and would hide a value that was sent
    // unescaped.
    EXPECT_NE(opened[0].find("&redirect_uri=" + net::FormEncoding::escape(kRedirect) + "&"), std::string::npos)
        << "values are percent-encoded: " << opened[0];
    const std::string state = sent("state");
    ASSERT_EQ(state.size(), 32u);

    // The sheet: a child of the login window at its origin + (90, 145), not movable, its indicator running.
    const auto& sheet = signIn->fbLoginWC()->window();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->parentWindow(), parent.get());
    // 200 + 90 = 290 and 100 + 145 = 245.
    EXPECT_EQ(sheet->frame().origin, (ui::Point{290, 245}));
    EXPECT_FALSE(sheet->isMovable());
    EXPECT_TRUE(signIn->fbLoginWC()->hasAnimationMode());

    // The forged state has the 32 characters of a real one, so it fails by its value and not by
    // its length. The handler still names the notification, since it looks at the address alone
    // and leaves the state to the sign-in.
    EXPECT_EQ(redirect("#access_token=forged&state=0123456789abcdef0123456789abcdef"), "LTInterAppNotificationFacebookLogin");
    redirect("#access_token=forged");
    EXPECT_TRUE(signIn->isWaitingForRedirect()) << "redirects without this sign-in's state are not taken";
    redirect(std::string("#access_token=") + kEncodedToken + "&expires_in=5183999&state=" + state);
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return !results.empty(); }));

    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].status, 1) << (results[0].error ? results[0].error->domain() : "");
    EXPECT_FALSE(results[0].error) << "a sign-in carries no error";
    const SocialUserDetails& details = *results[0].details;
    EXPECT_EQ(details.email, "erin@x.de");
    EXPECT_EQ(details.userId, "10001");
    EXPECT_EQ(details.name, "Erin Roe");
    EXPECT_EQ(details.firstName, "Erin");
    EXPECT_EQ(details.location, "Kiel");
    EXPECT_EQ(details.imageUrl, configuration().graphURL + "/10001/picture?height=60");
    EXPECT_EQ(details.accessToken.reveal(), kToken) << "the token arrives decoded";

    const auto requests = world.server().requests(kProfilePath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // "/" stays plain here, unlike in kEncodedToken, as a query may contain it; "+", "=" and "&"
    // have to be escaped or the server would read another token.
    EXPECT_NE(requests[0].query.find("&access_token=EAA/tok%2Ben%3D%26x"), std::string::npos)
        << "the token travels encoded: " << requests[0].query;
    EXPECT_EQ(requests[0].query.rfind("fields=id,name,first_name,last_name,middle_name,link,email,location&", 0), 0u)
        << requests[0].query;

    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->parentWindow(), nullptr);
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->object(FacebookLogin::kLeftoverTokenKey).isNull())
        << "an old build's token is removed, and the new one is never written";
    // Both spellings are searched for, since the redirect carries the encoded token and the
    // sign-in holds the decoded one.
    EXPECT_FALSE(log.contains("tok+en")) << "the token is never logged";
    EXPECT_FALSE(log.contains(kEncodedToken));

    // The state is used up: the same redirect again changes nothing.
    redirect(std::string("#access_token=") + kEncodedToken + "&state=" + state);
    // Without this wait the counts below would be read before a wrongly started second request
    // could reach the server.
    settle();
    EXPECT_EQ(world.server().count(kProfilePath), 1u);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(FacebookLoginTest, EachRedirectAndProfileAnswerEndsWithItsOwnResult) {
    struct Case {
        const char* name;
        std::string rest; // "{state}" stands for the sign-in's state
        std::optional<Answer> profile;
        int64_t status;
        std::optional<fnd::Error> error;
        std::string email = "";
    };
    // The first and third rows both have error_code=200 in the query, but only the first counts as
    // refused (code 0); several fragment pairs without a token give the general login error 1. The
    // tail "#_=_" is itself a pair, named "_" with the value "_", and must not hide the error in
    // the query.
    const std::vector<Case> cases = {
        {"refused with error code 200", "?error=access_denied&error_code=200&state={state}#_=_", {}, 2,
         fnd::Error("FBAuthDomain", 0)},
        {"another error code", "?error_code=100&state={state}#_=_", {}, 2, fnd::Error("FBAuthDomain", 1)},
        {"no token among several pairs", "?error_code=200#a=1&b=2&state={state}", {}, 2,
         fnd::Error("FBAuthDomain", 1)},
        {"a bare redirect", "", {}, 2, fnd::Error("FBDeveloeprErrorDomain", 5)},
        {"profile not JSON", "#access_token=t1&state={state}", Answer{200, "<html>", "text/html"}, 2,
         fnd::Error("FBAuthUInfoDomain", 4)},
        {"profile refused", "#access_token=t1&state={state}", Answer{400, R"({"error":{"code":190}})"}, 2,
         fnd::Error("FBAuthUInfoDomain", 4)},
        {"profile with a link but no e-mail", "#state={state}&access_token=t1",
         Answer{200, R"({"id":42,"name":"N","link":"https://social.example/n","location":"Kiel"})"}, 1,
         std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row expects exactly one result, so those of the row before must go.
        results.clear();
        if (c.profile) {
            // The answer stays set for later rows. Rows without one end on the redirect itself and
            // need no profile.
            world.server().answer(kProfilePath, *c.profile);
        }
        auto signIn = start();
        std::string rest = c.rest;
        // 7 is the length of "{state}". The bare redirect has no placeholder and goes out
        // unchanged.
        if (auto at = rest.find("{state}"); at != std::string::npos) {
            rest.replace(at, 7, sent("state"));
        }
        redirect(rest);
        ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return !results.empty(); }));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].status, c.status);
        // Compared first, because the block below is skipped when either side has no error and
        // would then miss the difference.
        EXPECT_EQ(results[0].error.has_value(), c.error.has_value());
        if (results[0].error && c.error) {
            EXPECT_EQ(results[0].error->domain(), c.error->domain());
            EXPECT_EQ(results[0].error->code(), c.error->code());
        }
        // The numeric id 42 must come out as the text "42", and a location given as plain text
        // instead of an object yields an empty one.
        if (c.status == 1) {
            ASSERT_TRUE(results[0].details);
            EXPECT_EQ(results[0].details->email, c.email) << "a profile link is never the e-mail";
            EXPECT_EQ(results[0].details->userId, "42");
            EXPECT_EQ(results[0].details->location, "");
            EXPECT_EQ(results[0].details->imageUrl, configuration().graphURL + "/42/picture?height=60");
        }
        EXPECT_FALSE(signIn->fbLoginWC()->window()->isVisible());
        // The state must be gone after every outcome, even after the bare redirect, which never
        // sent it back.
        EXPECT_FALSE(LTWebLoginState::shared().hasOutstandingValue());
    }
}

TEST_F(FacebookLoginTest, ACloseEndsWithoutErrorOnceEvenDuringTheProfileRequest) {
    // Closed while the browser is open: status 0, no error, and a late redirect is not taken.
    auto first = start();
    const std::string firstState = sent("state");
    // Goes through the button, so its wiring to the close action is tested too; the second close
    // calls the action directly.
    first->fbLoginWC()->closeButton()->performClick(nullptr);
    // Nothing is pumped before this check: the result has to arrive within the click.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, 0);
    EXPECT_FALSE(results[0].error) << "a user's close is no developer error";
    EXPECT_FALSE(first->fbLoginWC()->window()->isVisible());
    EXPECT_EQ(redirect("#access_token=t1&state=" + firstState), "LTInterAppNotificationFacebookLogin");
    settle();
    EXPECT_EQ(world.server().count(kProfilePath), 0u);

    // Closed while the profile request runs: the first finish wins.
    world.server().holdAnswers(kProfilePath);
    auto second = start();
    redirect("#access_token=t1&state=" + sent("state"));
    // The server must have the request before the close, otherwise there would be nothing to
    // cancel.
    ASSERT_TRUE(world.server().waitFor([&] { return world.server().count(kProfilePath) == 1; }));
    second->fbLoginWC()->closeButtonAction(nullptr);
    // One closed connection is the second sign-in's: the opener only records the dialog address,
    // and the first never asked for a profile.
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return world.server().connectionsClosedByClient() == 1; }))
        << "the close cancels the profile request";
    // The held answer is let go after the close, giving a late profile the chance to produce a
    // wrong third result.
    world.server().releaseHeld();
    settle();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].status, 0);
    EXPECT_FALSE(results[1].error);
}

TEST_F(FacebookLoginTest, AnExpiredStateOrNoWaitingSignInIsIgnored) {
    // Nobody waits: a redirect is forwarded as a notification and nothing comes of it.
    redirect("#access_token=t1&state=0123456789abcdef0123456789abcdef");

    auto signIn = start();
    const std::string state = sent("state");
    // One past the lifetime on the test clock, so the state expires without real waiting.
    world.clock().advance(LTWebLoginState::kLifetime + 1);
    redirect("#access_token=t1&state=" + state);
    settle();
    // An expired redirect is dropped without a failure, so the sheet stays until the user closes
    // it.
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(world.server().count(kProfilePath), 0u);
    EXPECT_TRUE(signIn->fbLoginWC()->window()->isVisible()) << "the user can still close the sheet";
}

TEST_F(FacebookLoginTest, WithoutItsSettingsTheSignInFailsAtOnceAndOpensNothing) {
    EXPECT_FALSE(FacebookLogin::Configuration::fromDeployment()) << "the test deployment names no Facebook application";
    auto signIn = start(std::nullopt);
    // Checked without pumping: the completion is called from within start().
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, 2);
    EXPECT_EQ(results[0].error, fnd::Error("FBAuthDomain", 1));
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(signIn->fbLoginWC());
    EXPECT_FALSE(LTWebLoginState::shared().hasOutstandingValue());
}

TEST_F(FacebookLoginTest, TheUrlHandlerTakesOnlyTheConfiguredRedirect) {
    struct Case {
        std::string link;
        std::optional<std::string> posted;
    };
    const std::string facebook = "LTInterAppNotificationFacebookLogin";
    // Scheme case, query and fragment make no difference, while another path, a host in other case
    // or an added port rules a link out. The Google row has Facebook's host and path and differs
    // by its scheme alone.
    const std::vector<Case> cases = {
        {"ltOrvo3D://fblogin/callback#access_token=a&state=b", facebook},
        {"ltorvo3d://fblogin/callback?error_code=200", facebook},
        {"ltOrvo3D://fblogin/callback", facebook},
        {"ltOrvo3D://fblogin/other#access_token=a", std::nullopt},
        {"ltOrvo3D://FBLOGIN/callback#access_token=a", std::nullopt},
        {"ltOrvo3D://fblogin:8080/callback#access_token=a", std::nullopt},
        {"https://fblogin/callback#access_token=a", std::nullopt},
        {"com.example.social.redirect://fblogin/callback", "LTInterAppNotificationGoogleLogin"},
        {"ltOrvo3D://logout", "LTInterAppNotificationAutoLogout"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(handler.didTriggerURLSchemeEvent(c.link), c.posted) << c.link;
    }

    // A provider that insists on https gets the product's own page, which forwards under the product's scheme.
    handler.setFacebookRedirectURI("https://orvo.example/fb/done");
    // Only host and path come from the https address; the scheme must still be the product's, as
    // the next check shows.
    EXPECT_EQ(handler.didTriggerURLSchemeEvent("ltOrvo3D://orvo.example/fb/done#state=x"), facebook);
    EXPECT_EQ(handler.didTriggerURLSchemeEvent("otherapp://orvo.example/fb/done#state=x"), std::nullopt);
    // Without a configured redirect, even the link accepted in the table is refused.
    handler.setFacebookRedirectURI(std::nullopt);
    EXPECT_EQ(handler.didTriggerURLSchemeEvent("ltOrvo3D://fblogin/callback#state=x"), std::nullopt);
}

TEST(FacebookLoginPairs, FragmentAndQueryPairsArePercentDecoded) {
    using Pairs = std::map<std::string, std::string, std::less<>>;
    // Splitting comes before decoding: "a=x%26y%3Dz" has one raw "=", so the escaped "&" and "="
    // stay in the value "x&y=z". The undecodable "%zz" costs only its own pair.
    const std::vector<std::pair<std::string, Pairs>> cases = {
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"a=1&b", {{"a", "1"}, {"b", ""}}},
        {"a=1&a=2", {{"a", "2"}}},
        {"a=x%26y%3Dz", {{"a", "x&y=z"}}},
        {"a=b=c", {{"a", "b"}}},
        {"m=hello+world", {{"m", "hello world"}}},
        {"%zz=1&ok=1", {{"ok", "1"}}},
        {"&&", {}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(FacebookLogin::pairs(text), expected) << text;
    }
}

} // namespace
