/*
 * Checks the query that openHelpURLWithSubject builds, and that it refuses unsuitable addresses.
 * The fixture replaces the browser with a function that records each address in opened, and
 * openedQuery parses the single recorded one back into items. Comparing whole item lists pins down
 * their order as well as their content.
 */
#include "app/effects/OVHelpAction.h"

#include "app/effects/OVEffectsEnvironment.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/Url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class OVHelpActionSupportTest : public testing::Test {
protected:
    void SetUp() override {
        OVEffectsEnvironment::reset();
        OVEffectsEnvironment::setOpenURL([this](const std::string& url) { opened.push_back(url); });
    }
    // The recording function holds a pointer to this fixture, so it must be removed before the
    // fixture is destroyed.
    void TearDown() override { OVEffectsEnvironment::reset(); }

    std::vector<fnd::UrlQueryItem> openedQuery() const {
        EXPECT_EQ(opened.size(), 1u);
        // The size check above does not stop the test, so an empty list must not reach front().
        auto url = fnd::Url::parse(opened.empty() ? "" : opened.front());
        return url ? url->queryItems() : std::vector<fnd::UrlQueryItem>{};
    }

    settings::test::TemporaryHome home;
    std::vector<std::string> opened;
};

TEST_F(OVHelpActionSupportTest, TheSupportPageCarriesSubjectErrorAndParametersButNoSecrets) {
    OVHelpAction help;
    help.setUrl("https://help.example.com/orvo/?lang=en");
    help.openHelpURLWithSubject(std::nullopt, fnd::Error("LTAPIErrorDomainServer", 1),
                                OVHelpAction::Parameters{{"Screen", "Login & Sign-up"},
                                                         {"appaccesstoken", "token-value"},
                                                         {"Session", "session-value"},
                                                         {"password", "pw-value"}});
    // The address's own item leads, then subject, error and parameters. Of the four parameters
    // only "Screen" is left.
    const std::vector<fnd::UrlQueryItem> expected = {
        {"lang", "en"},     {"Subject", "Orvo 3D Support"}, {"ErrorDomain", "LTAPIErrorDomainServer"},
        {"ErrorCode", "1"}, {"Screen", "Login & Sign-up"},
    };
    EXPECT_EQ(openedQuery(), expected);
    for (const char* secret : {"token-value", "session-value", "pw-value"}) {
        EXPECT_EQ(opened.front().find(secret), std::string::npos) << secret;
    }
}

TEST_F(OVHelpActionSupportTest, AGivenSubjectReplacesTheDefaultAndNoErrorAddsNoErrorLines) {
    OVHelpAction help;
    help.setUrl("https://help.example.com/orvo/");
    // With two arguments the shorter overload is chosen, so nullopt here means no parameters, and
    // the overload itself passes no error.
    help.openHelpURLWithSubject("Change Email", std::nullopt);
    const std::vector<fnd::UrlQueryItem> expected = {{"Subject", "Change Email"}};
    EXPECT_EQ(openedQuery(), expected);
}

TEST_F(OVHelpActionSupportTest, NothingOpensForAnAddressABrowserMayNotOpen) {
    for (const char* url : {"", "file:///etc/passwd", "javascript:alert(1)"}) {
        OVHelpAction help;
        help.setUrl(url);
        help.openHelpURLWithSubject("Subject", fnd::Error("NSURLErrorDomain", -1009), std::nullopt);
    }
    // One check after the loop covers all three addresses, as any opened page would stay in the
    // list.
    EXPECT_TRUE(opened.empty());
}

} // namespace
