/*
 * Checks which notification each kind of link posts, and that a web login needs a fresh state. The
 * fixture configures a handler, watches the default centre and runs on a manual clock, so expiry
 * is tested without waiting. Since LTWebLoginState's shared instance lives as long as the process,
 * the fixture resets it before and after each test. The last test needs none of this and works on
 * an instance of its own.
 */
#include "app/core/LTInterAppNotification.h"
#include "app/core/LTWebLoginState.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr const char* kWebLoginHost = "account.lumentide.example";

// One notification as the tests compare it: its name and its user info, with equality over both.
struct Posted {
    std::string name;
    fnd::Value userInfo;
    bool operator==(const Posted&) const = default;
};

// GoogleTest finds this operator when an expectation fails and prints the name and user info with
// it.
std::ostream& operator<<(std::ostream& out, const Posted& posted) {
    return out << posted.name << " " << posted.userInfo.description();
}

class LTInterAppNotificationTest : public ::testing::Test {
protected:
    LTInterAppNotificationTest() {
        handler.setWebLoginHost(kWebLoginHost);
        handler.setSocialRedirectScheme("com.example.social.redirect");
        LTWebLoginState::shared().reset();
        observation = fnd::NotificationCenter::defaultCenter().addObserver(
            "", nullptr, nullptr, [this](const fnd::NotificationCenter::Notification& notification) {
                // rfind with position 0 tests only for a prefix. Keeping every name with that
                // prefix, not just the expected one, lets a test notice a link that posts a second
                // or a wrong notification.
                if (notification.name.rfind("LTInterAppNotification", 0) == 0) {
                    EXPECT_EQ(notification.object, nullptr);
                    posted.push_back({notification.name, notification.userInfo});
                }
            });
    }
    ~LTInterAppNotificationTest() override {
        fnd::NotificationCenter::defaultCenter().remove(observation);
        LTWebLoginState::shared().reset();
    }

    // What one link posts, starting from nothing posted.
    std::vector<Posted> post(const std::string& url) {
        posted.clear();
        handler.didTriggerURLSchemeEvent(url);
        return posted;
    }

    // Members are built before the constructor's body runs, so the manual clock is in place before
    // a test issues a value, and, declared first, it is destroyed last.
    fnd::ScopedManualClock clock{1000};
    LTInterAppNotification handler;
    std::vector<Posted> posted;
    std::shared_ptr<fnd::NotificationCenter::Observation> observation;
};

TEST_F(LTInterAppNotificationTest, EachRowPostsItsNotificationAndNothingElseDoes) {
    struct Case {
        std::string url;
        std::vector<Posted> expected;
    };
    // This link has no "//" and so no host; it can match by its scheme alone.
    const std::string social = "com.example.social.redirect:/oauth2redirect?code=4/abc&scope=email";
    const std::vector<Case> cases = {
        {"ltOrvo3D://logout?user=1", {{"LTInterAppNotificationAutoLogout", {}}}},
        {"ltOrvo3D://currentdevicelogout", {{"LTInterAppNotificationAutoLogout", {}}}},
        {"LTORVO3D://logout", {{"LTInterAppNotificationAutoLogout", {}}}},
        {"ltOrvo3D://invalidaccesstoken",
         {{"LTInterAppNotificationInvalidToken", fnd::Value{{"url", "ltOrvo3D://invalidaccesstoken"}}}}},
        {social, {{"LTInterAppNotificationGoogleLogin", fnd::Value{{"total", social}}}}},
        {"com.example.social.redirect://logout",
         {{"LTInterAppNotificationGoogleLogin", fnd::Value{{"total", "com.example.social.redirect://logout"}}}}},
        {"ltOrvo3D://EnableSettings?3D=on",
         {{"LTInterAppNotificationAdonWebExtension", fnd::Value{{"url", "ltOrvo3D://EnableSettings?3D=on"}}}}},
        // Hosts other than the browser extension's are compared exactly, and only links of the product's scheme
        // count: any page can open a web link with the same host.
        {"ltOrvo3D://Logout", {}},
        {"ltOrvo3D://InvalidAccessToken", {}},
        {"https://logout/", {}},
        {"https://invalidaccesstoken", {}},
        {"otherapp://enableSettings?3D=on", {}},
        {"", {}},
        {"ltOrvo3D://log out", {}},
        {"ltOrvo3D://somethingelse?session=s3cret", {}},
        // A web-login link without this program's state signs nobody in.
        {std::string("ltOrvo3D://") + kWebLoginHost + "?session=abc&userid=7", {}},
        {std::string("ltOrvo3D://") + kWebLoginHost + "?session=abc&userid=7&state=", {}},
    };
    fnd::LogCapture log;
    // Each case starts from an empty list, so an empty expectation means that the link posted
    // nothing at all.
    for (const Case& c : cases) {
        EXPECT_EQ(post(c.url), c.expected) << c.url;
    }
    EXPECT_FALSE(log.contains("s3cret")) << "a link's query may carry a token";
}

TEST_F(LTInterAppNotificationTest, WithoutConfigurationTheWebLoginAndSocialRowsNeverMatch) {
    LTInterAppNotification unconfigured;
    // A value is really outstanding here, so the links below fail for want of configuration and
    // not for want of a valid state.
    const std::string state = LTWebLoginState::shared().issue();
    posted.clear();
    unconfigured.didTriggerURLSchemeEvent(std::string("ltOrvo3D://") + kWebLoginHost + "?state=" + state);
    unconfigured.didTriggerURLSchemeEvent("com.example.social.redirect:/oauth2redirect");
    // A link with an empty host must not count as equal to a web-login host that was never set.
    unconfigured.didTriggerURLSchemeEvent("ltOrvo3D://?state=" + state);
    EXPECT_TRUE(posted.empty());
    // The state was never offered to consume, so a sign-in under way can still finish.
    EXPECT_TRUE(LTWebLoginState::shared().hasOutstandingValue());
}

TEST_F(LTInterAppNotificationTest, AWebLoginPostsOnlyWithTheIssuedStateOnceAndInTime) {
    // The base ends in "state=", so each case only appends the value to try.
    const std::string base = std::string("ltOrvo3D://") + kWebLoginHost + "?session=abc&userid=7&state=";
    const auto loginPosted = [](const std::string& url) {
        return std::vector<Posted>{{"LTInterAppNotificationCustomLogin", fnd::Value{{"loginURL", url}}}};
    };

    std::string state = LTWebLoginState::shared().issue();
    // A wrong state is refused without using up the issued value, which the successful login
    // further down still needs.
    EXPECT_EQ(post(base + "0123456789abcdef0123456789abcdef"), std::vector<Posted>{}) << "a state it never issued";
    EXPECT_EQ(post("https://" + std::string(kWebLoginHost) + "/?state=" + state), std::vector<Posted>{})
        << "a web page's own link, not the product's";
    // The state is right but given twice, so it is turned down before LTWebLoginState is asked and
    // stays usable.
    EXPECT_EQ(post(base + state + "&state=" + state), std::vector<Posted>{}) << "two states";
    EXPECT_EQ(post(base + state), loginPosted(base + state));
    EXPECT_EQ(post(base + state), std::vector<Posted>{}) << "used once";

    // Only the latest value is kept: the second issue overwrites the first, so the first can no
    // longer match.
    const std::string replaced = LTWebLoginState::shared().issue();
    state = LTWebLoginState::shared().issue();
    EXPECT_EQ(post(base + replaced), std::vector<Posted>{}) << "a newer sign-in replaced that value";

    // The value's age becomes 601 seconds, over the 600 allowed; the attempt that follows also
    // drops it.
    clock->advance(LTWebLoginState::kLifetime + 1);
    EXPECT_EQ(post(base + state), std::vector<Posted>{}) << "expired";

    state = LTWebLoginState::shared().issue();
    // An age of 599 seconds is still within the limit, so this login goes through.
    clock->advance(LTWebLoginState::kLifetime - 1);
    EXPECT_EQ(post(base + state), loginPosted(base + state));
}

TEST(LTWebLoginState, ValuesAreRandomHexAndUsableOnce) {
    LTWebLoginState state;
    const std::string first = state.issue();
    const std::string second = state.issue();
    // 16 random bytes written as two hexadecimal digits each give 32 characters.
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
    EXPECT_NE(first, second);
    // The replaced value and the empty text both fail without using up the second value, which
    // then works exactly once.
    EXPECT_FALSE(state.consume(first));
    EXPECT_FALSE(state.consume(""));
    EXPECT_TRUE(state.consume(second));
    EXPECT_FALSE(state.consume(second));
    EXPECT_FALSE(state.hasOutstandingValue());
}

} // namespace
