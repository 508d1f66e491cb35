/*
 * Checks that the account endpoints are the configured base address and a path joined as plain
 * text. Each test writes a small property list with the base under AccountAPI into a temporary
 * home, points the shared configuration at it and then reads addresses from the factory. The
 * second test changes the base between two reads, so an address kept from the first read would
 * make it fail.
 */
#include "app/accounts/LTAPIFactory.h"

#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/ConfigurationSecrets.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

class LTAPIFactoryTest : public testing::Test {
protected:
    // The base goes into the XML unescaped, so it must not contain characters such as & or <. A
    // failed ASSERT_TRUE leaves only this helper: the path is then not set, but the calling test
    // runs on.
    void deployBase(const std::string& base) {
        const std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                                  "<key>AccountAPI</key><string>" +
                                  base + "</string>\n</dict>\n</plist>\n";
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(home.secretsPath(), std::string_view(plist), 0600));
        sec::ConfigurationSecrets::setSharedPath(home.secretsPath());
    }

    settings::test::TemporaryHome home;
};

TEST_F(LTAPIFactoryTest, EveryEndpointIsTheBaseFollowedByItsPathAsWritten) {
    deployBase("https://accounts.example.test/api/");
    struct Case {
        const char* name;
        std::function<std::string()> address;
        const char* expected;
    };
    // Turns an accessor that returns a Url into one that returns its text, so that it fits
    // Case::address. The inner lambda copies the function pointer and stays valid after text
    // returns. Two rows below pass their accessor directly, because its result already converts to
    // a string.
    auto text = [](fnd::Url (*accessor)()) { return [accessor] { return accessor().absoluteString(); }; };
    const Case cases[] = {
        {"login", text(LTAPIFactory::loginURL), "https://accounts.example.test/api/users/login/"},
        {"check user", text(LTAPIFactory::checkUserURL), "https://accounts.example.test/api/users/checkuser/"},
        {"resend", text(LTAPIFactory::resendEmailURL), "https://accounts.example.test/api/users/resend-email/"},
        {"forgot", text(LTAPIFactory::forgotPasswordURL), "https://accounts.example.test/api/users/forgot-password/"},
        {"sign-up", text(LTAPIFactory::signupURL), "https://accounts.example.test/api/registerencryp/"},
        {"social", text(LTAPIFactory::socialLoginURL), "https://accounts.example.test/api/users/sociallogin/"},
        {"logout", text(LTAPIFactory::logoutURL), "https://accounts.example.test/api/users/logout/"},
        {"token", text(LTAPIFactory::appAuthenticationURL),
         "https://accounts.example.test/api/users/appauthentication/"},
        {"request code", text(LTAPIFactory::requestOTPURL), "https://accounts.example.test/api//users/request-otp"},
        {"code login", LTAPIFactory::loginWithOTPURL, "https://accounts.example.test/api//users/login"},
        {"user info", LTAPIFactory::userInfoFetchURL, "https://accounts.example.test/api/users/userinfo"},
        {"e-mail change", text(LTAPIFactory::changeLoginEmailURL),
         "https://accounts.example.test/api/users/change-email/"},
    };
    for (const Case& c : cases) {
        // The row's name is printed on a mismatch, and EXPECT_EQ lets the remaining rows run.
        EXPECT_EQ(c.address(), c.expected) << c.name;
    }
    EXPECT_EQ(LTAPIFactory::emailIdKey(), "emailid");
}

TEST_F(LTAPIFactoryTest, NothingIsCachedAndTheShippedBuildIgnoresTheTestServerSwitch) {
    deployBase("https://one.example.test/");
    EXPECT_EQ(LTAPIFactory::logoutURL().absoluteString(), "https://one.example.test/users/logout/");
    // Both deployments write to the same path, so only the file's content tells them apart.
    deployBase("https://two.example.test/");
    EXPECT_EQ(LTAPIFactory::logoutURL().absoluteString(), "https://two.example.test/users/logout/");

    fnd::UserDefaults::standardUserDefaults()->setBool("ProductionModeSubscriptionBuild", false);
    EXPECT_EQ(LTAPIFactory::accountURLString("x"), "https://two.example.test/x");
}

} // namespace
