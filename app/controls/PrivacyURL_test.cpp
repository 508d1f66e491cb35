/*
 * Follows both requests to where they end: the policy address at the application's URL opener, the
 * access request first in the log and then at an installed opener. Replacing the URL opener and
 * the log sink with recorders keeps the test from opening anything.
 */
#include "app/controls/PrivacyURL.h"
#include "app/settings/OVConfig.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class PrivacyURLTest : public ui::test::UiTest {
protected:
    // The opener and the sink capture the test's local variables by reference and are held in
    // static state, so they must go before anything else calls them.
    void TearDown() override {
        PrivacyURL::setAudioAccessSettingOpener(nullptr);
        fnd::Log::setSink(nullptr);
        UiTest::TearDown();
    }
    fnd::test::TemporaryHome home_;
};

TEST_F(PrivacyURLTest, ThePolicyOpensThroughTheApplicationAndTheAccessRequestThroughItsOpener) {
    std::vector<std::string> opened;
    app().setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    PrivacyURL::openPrivacyPolicyURL();
    EXPECT_EQ(opened, std::vector<std::string>{OVConfig::privacyPolicyURL()});

    std::vector<std::string> logged;
    fnd::Log::setSink([&](fnd::LogLevel, std::string_view, std::string_view message) { logged.emplace_back(message); });
    PrivacyURL::openSystemPreferences_SecurityPrivacy_Privacy();
    PrivacyURL::openSystemPreferences_SecurityPrivacy_Privacy();
    // The log-once flag is never reset, so this count also relies on no earlier request in the
    // same process.
    EXPECT_EQ(logged.size(), 1u) << "logged once";
    EXPECT_EQ(opened.size(), 1u) << "the system-settings address is never opened";

    int requests = 0;
    PrivacyURL::setAudioAccessSettingOpener([&] { ++requests; });
    PrivacyURL::openSystemPreferences_SecurityPrivacy_Privacy();
    EXPECT_EQ(requests, 1);
}

} // namespace
