/*
 * Checks what OVConfig answers when a deployment supplies settings, and what it falls back to when
 * a setting is absent or refused. Each test writes a property list with deploy(), which also
 * points sec::ConfigurationSecrets at it, and then calls the OVConfig getters. A log capture
 * counts the lines written, because a refused or missing setting may be reported once, however
 * often it is read. Some tests deploy twice or more and expect the later answers to follow the
 * latest file.
 */
#include "app/settings/OVConfig.h"

#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/ConfigurationSecrets.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using settings::test::TemporaryHome;

// Both anchor files get this same text, so comparing against two copies shows how many were read,
// not in which order.
constexpr const char* kAnchor = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";

class OVConfigDeploymentTest : public testing::Test {
protected:
    // Cleared on both sides of a test, so that neither values nor once-only log lines pass between
    // this test and others in the same process.
    void SetUp() override { OVConfig::forgetOneTimeValues(); }
    void TearDown() override { OVConfig::forgetOneTimeValues(); }

    // A deployment file with only these settings, in the bundle folder.
    void deploy(const std::map<std::string, std::string>& settings) {
        // Keys and values go into the XML as they stand, so a setting must not contain markup
        // characters such as an ampersand or a less-than sign.
        std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
        for (const auto& [key, value] : settings) {
            plist += "<key>" + key + "</key><string>" + value + "</string>\n";
        }
        plist += "</dict>\n</plist>\n";
        const std::string path = home.bundlePath() + "/Secrets.plist";
        // ASSERT_TRUE returns from this helper only. After a failed write the shared path is not
        // set here, and the calling test carries on.
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(path, std::string_view(plist), 0600));
        // Set after the write, so the path never names a file that is still to be created. Within
        // one test the path is the same on each call, and only the content differs.
        sec::ConfigurationSecrets::setSharedPath(path);
    }

    // A fixture member, so each test gets a new home, which still exists while TearDown() runs.
    TemporaryHome home;
};

TEST_F(OVConfigDeploymentTest, AccountBasesComeFromTheDeploymentOrFallBackToTheApiHosts) {
    // production is the answer expected from accountAPIBaseURL(true), test the one from
    // accountAPIBaseURL(false). The two settings stand alone: in "slash added" only AccountAPI is
    // given, so the test address stays at its default.
    struct Case {
        const char* name;
        std::map<std::string, std::string> settings;
        const char* production;
        const char* test;
        const char* logged; // nullptr: nothing is logged
    };
    const Case cases[] = {
        {"none", {}, "https://api.lumentide.com/", "https://api-dev.lumentide.com/", nullptr},
        {"both",
         {{"AccountAPI", "https://accounts.example.test/v1/"}, {"AccountAPITest", "https://127.0.0.1:8443/"}},
         "https://accounts.example.test/v1/",
         "https://127.0.0.1:8443/",
         nullptr},
        {"slash added",
         {{"AccountAPI", "https://accounts.example.test/v1"}},
         "https://accounts.example.test/v1/",
         "https://api-dev.lumentide.com/",
         nullptr},
        {"plain http",
         {{"AccountAPI", "http://accounts.example.test/"}},
         "https://api.lumentide.com/",
         "https://api-dev.lumentide.com/",
         "\"AccountAPI\""},
        {"query",
         {{"AccountAPITest", "https://accounts.example.test/?k=v"}},
         "https://api.lumentide.com/",
         "https://api-dev.lumentide.com/",
         "\"AccountAPITest\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, what an earlier case left behind could decide the answers or swallow the
        // log line expected here.
        OVConfig::forgetOneTimeValues();
        deploy(c.settings);
        // Started after deploy(), so only lines written by the getters are counted.
        fnd::LogCapture log;
        EXPECT_EQ(OVConfig::accountAPIBaseURL(true), c.production);
        EXPECT_EQ(OVConfig::accountAPIBaseURL(false), c.test);
        // The second round must give the same answers and add no further log line.
        EXPECT_EQ(OVConfig::accountAPIBaseURL(true), c.production);
        EXPECT_EQ(OVConfig::accountAPIBaseURL(false), c.test);
        if (c.logged) {
            ASSERT_EQ(log.entries().size(), 1u);
            // The expected text includes the quotation marks, because AccountAPI is also the
            // beginning of AccountAPITest and would match without them.
            EXPECT_TRUE(log.contains(c.logged));
            // The refused address must not reach the log; both refused cases use this host.
            EXPECT_FALSE(log.contains("accounts.example.test"));
        } else {
            EXPECT_TRUE(log.entries().empty());
        }
    }
}

TEST_F(OVConfigDeploymentTest, OnlyATestBuildFollowsTheUserWritableServerSwitch) {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    OVConfig::Build shipped;
    OVConfig::Build test;
    test.isTestBuild = true;

    // With false stored, only the build marked as a test build follows it; the shipped one still
    // answers true.
    defaults->setBool("ProductionModeSubscriptionBuild", false);
    EXPECT_TRUE(OVConfig::isProductionModeSubscriptionBuild(shipped));
    EXPECT_FALSE(OVConfig::isProductionModeSubscriptionBuild(test));

    // The order matters here. The shipped build is asked first and must leave the key unset; the
    // test build then answers true and stores that default, after which the null check could no
    // longer pass.
    defaults->removeObject("ProductionModeSubscriptionBuild");
    EXPECT_TRUE(OVConfig::isProductionModeSubscriptionBuild(shipped));
    EXPECT_TRUE(defaults->object("ProductionModeSubscriptionBuild").isNull());
    EXPECT_TRUE(OVConfig::isProductionModeSubscriptionBuild(test));
    EXPECT_TRUE(defaults->object("ProductionModeSubscriptionBuild").boolValue());
}

TEST_F(OVConfigDeploymentTest, TheCommunicatorKeyIsReadAndItsAbsenceLoggedOnceWithoutValues) {
    deploy({{"CommunicatorEncryptionKey", "0123456789abcdef"}});
    fnd::LogCapture log;
    EXPECT_EQ(OVConfig::communicatorEncryptionKey().reveal(), "0123456789abcdef");
    EXPECT_TRUE(log.entries().empty());

    // The key is now gone. Two reads give an empty value and one log line between them, and the
    // capture is the one that stayed empty while the key was present.
    deploy({});
    EXPECT_TRUE(OVConfig::communicatorEncryptionKey().empty());
    EXPECT_TRUE(OVConfig::communicatorEncryptionKey().empty());
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_TRUE(log.contains("CommunicatorEncryptionKey"));
}

TEST_F(OVConfigDeploymentTest, LinkHostsComeFromTheDeployment) {
    // Without settings the login host has a default, while the redirect scheme has none and is
    // reported as nullopt.
    deploy({});
    EXPECT_EQ(OVConfig::webLoginHost(), "login.lumentide.com");
    EXPECT_EQ(OVConfig::socialRedirectScheme(), std::nullopt);

    deploy({{"WebLoginHost", "signin.example.test"}, {"SocialRedirectScheme", "com.example.reversed"}});
    EXPECT_EQ(OVConfig::webLoginHost(), "signin.example.test");
    EXPECT_EQ(OVConfig::socialRedirectScheme(), "com.example.reversed");
}

TEST_F(OVConfigDeploymentTest, TrustAnchorsAreAllReadOrNoneAndTheFailureLoggedOnce) {
    for (const char* name : {"one.pem", "two.pem"}) {
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(home.bundlePath() + "/" + name, std::string_view(kAnchor)));
    }
    deploy({});
    EXPECT_TRUE(OVConfig::deploymentTrustAnchorsPem().empty());

    // Names are separated by a comma and a space here and by a space alone below; both forms are
    // accepted. They are looked up in the bundle folder, beside the property list.
    deploy({{"TrustAnchors", "one.pem, two.pem"}});
    EXPECT_EQ(OVConfig::deploymentTrustAnchorsPem(), (std::vector<std::string>{kAnchor, kAnchor}));

    fnd::LogCapture log;
    // one.pem exists, yet the result is empty rather than one anchor: a single unreadable name
    // discards the whole list.
    deploy({{"TrustAnchors", "one.pem missing.pem"}});
    EXPECT_TRUE(OVConfig::deploymentTrustAnchorsPem().empty());
    EXPECT_TRUE(OVConfig::deploymentTrustAnchorsPem().empty());
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_TRUE(log.contains("missing.pem"));
}

TEST_F(OVConfigDeploymentTest, TheUpdateServiceIsTheDeploymentsOnlyWhenHttps) {
    deploy({});
    EXPECT_EQ(OVConfig::updateCheckURL(), OVConfig::updateCheckPath());

    deploy({{"UpdateCheckURL", "https://127.0.0.1:9443/v1/native/queryupdate/"}});
    EXPECT_EQ(OVConfig::updateCheckURL(), "https://127.0.0.1:9443/v1/native/queryupdate/");

    fnd::LogCapture log;
    // Same address as before except for the scheme, so plain http alone sends the getter back to
    // updateCheckPath().
    deploy({{"UpdateCheckURL", "http://127.0.0.1:9443/v1/native/queryupdate/"}});
    EXPECT_EQ(OVConfig::updateCheckURL(), OVConfig::updateCheckPath());
    EXPECT_EQ(OVConfig::updateCheckURL(), OVConfig::updateCheckPath());
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_TRUE(log.contains("\"UpdateCheckURL\""));
}

TEST_F(OVConfigDeploymentTest, ThePushAddressesAreTheDeploymentsOnlyWhenHttps) {
    deploy({});
    EXPECT_EQ(OVConfig::pushTokenRegisterURL(), OVConfig::pushNotificationTokenRegisterPath());
    EXPECT_EQ(OVConfig::pushPollURL(), std::nullopt) << "no poll address of the product's own";

    deploy({{"PushTokenRegisterURL", "https://127.0.0.1:9443/push/register"},
            {"PushPollURL", "https://127.0.0.1:9443/push/poll"}});
    EXPECT_EQ(OVConfig::pushTokenRegisterURL(), "https://127.0.0.1:9443/push/register");
    EXPECT_EQ(OVConfig::pushPollURL(), "https://127.0.0.1:9443/push/poll");

    fnd::LogCapture log;
    // Two different grounds for refusal: the first address is plain http, the second is https but
    // carries a user name before the host.
    deploy({{"PushTokenRegisterURL", "http://127.0.0.1:9443/push/register"},
            {"PushPollURL", "https://user@127.0.0.1:9443/push/poll"}});
    EXPECT_EQ(OVConfig::pushTokenRegisterURL(), OVConfig::pushNotificationTokenRegisterPath());
    EXPECT_EQ(OVConfig::pushPollURL(), std::nullopt);
    EXPECT_EQ(OVConfig::pushPollURL(), std::nullopt);
    // One line for each refused setting, although the poll address was read twice.
    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_TRUE(log.contains("\"PushTokenRegisterURL\""));
    EXPECT_TRUE(log.contains("\"PushPollURL\""));
}

} // namespace
