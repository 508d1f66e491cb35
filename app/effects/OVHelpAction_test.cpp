#include "app/effects/OVHelpAction.h"

#include "app/core/OVCoreEnvironment.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVSoftRenderAction.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class OVHelpAndSoftRenderTest : public testing::Test {
protected:
    void SetUp() override {
        OVEffectsEnvironment::reset();
        OVEffectsEnvironment::setOpenURL([this](const std::string& url) { opened.push_back(url); });
    }
    void TearDown() override {
        OVEffectsEnvironment::reset();
        OVCoreEnvironment::setActiveUserAccount({});
    }

    settings::test::TemporaryHome home;
    std::vector<std::string> opened;
};

TEST_F(OVHelpAndSoftRenderTest, OnlyThePartnerEditionOpensItsOwnHelpPage) {
    OVHelpAction help;
    help.setUrl("https://help.example.com/orvo");
    EXPECT_FALSE(help.supportsCustomHelpAction());
    help.executeCustomHelpAction();
    EXPECT_TRUE(opened.empty());

    OVEffectsEnvironment::setEditionHasOwnHelpPage([] { return true; });
    EXPECT_TRUE(help.supportsCustomHelpAction());
    help.executeCustomHelpAction();
    OVHelpAction local;
    local.setUrl("file:///etc/passwd");
    local.executeCustomHelpAction();
    OVHelpAction empty;
    empty.executeCustomHelpAction();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://help.example.com/orvo"}));
}

TEST_F(OVHelpAndSoftRenderTest, TheSupportTextNamesTheSignedInUserOnly) {
    fnd::Value account;
    OVCoreEnvironment::setActiveUserAccount([&] { return account; });
    const OVHelpAction help;
    EXPECT_FALSE(help.getVendorSpecificFromattedHelpInfo());
    account = fnd::Value{{"email", "someone@example.com"}};
    EXPECT_FALSE(help.getVendorSpecificFromattedHelpInfo());
    account = fnd::Value{{"userId", "u-42"}};
    EXPECT_EQ(help.getVendorSpecificFromattedHelpInfo(), "Userid: u-42\n");
    account = fnd::Value{{"userId", 42}};
    EXPECT_EQ(help.getVendorSpecificFromattedHelpInfo(), "Userid: 42\n");
}

TEST_F(OVHelpAndSoftRenderTest, SoftRenderingIsRememberedAndHandedToTheDirectorQuietly) {
    std::vector<bool> handed;
    OVEffectsEnvironment::setApplySoftRendering([&](bool state) { handed.push_back(state); });
    int posted = 0;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver("OVActionExecutedNotification", nullptr,
                                                                            nullptr, [&](const auto&) { ++posted; });
    OVSoftRenderAction action(true);
    EXPECT_FALSE(action.shouldUpdateRemote());
    action.execute();
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->boolForKey("kSofRenderingState"));
    OVSoftRenderAction(false).execute();
    EXPECT_FALSE(fnd::UserDefaults::standardUserDefaults()->boolForKey("kSofRenderingState"));
    EXPECT_EQ(handed, (std::vector<bool>{true, false}));
    EXPECT_EQ(posted, 0);
}

} // namespace
