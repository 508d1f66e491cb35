/*
 * Checks the permission window through its public face: which texts it shows for each flag, what
 * its button does, and how often the close callback runs. Each test builds alerts through the
 * fixture's make, whose callback raises routerTold, so closing is observed as a count. The button
 * test swaps in its own opener for the system setting, which the fixture removes again afterwards.
 */
#include "app/alerts/OVDevicePermissionDeniedAlert.h"

#include "app/controls/OVSmallStrokeButton.h"
#include "app/controls/PrivacyURL.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class OVDevicePermissionDeniedAlertTest : public ui::test::UiTest {
protected:
    // The opener is set through a static function and may hold a reference to a test's local
    // counter, so it has to be cleared before another test runs.
    void TearDown() override {
        PrivacyURL::setAudioAccessSettingOpener(nullptr);
        UiTest::TearDown();
    }
    // The callback captures the fixture, so an alert made here must not be closed after the
    // fixture is gone.
    std::shared_ptr<OVDevicePermissionDeniedAlert> make(bool deniedFromAlert) {
        return std::make_shared<OVDevicePermissionDeniedAlert>(deniedFromAlert, [this] { ++routerTold; });
    }

    settings::test::TemporaryHome home;
    int routerTold = 0;
};

TEST_F(OVDevicePermissionDeniedAlertTest, TextsFollowTheFlagTheWindowWasMadeWith) {
    struct Case {
        bool deniedFromAlert;
        bool firstVisible;
        const char* shownFirst;
    };
    for (const Case& c : {Case{true, false, "As you have not allowed"}, Case{false, true, "Orvo requires"}}) {
        SCOPED_TRACE(c.deniedFromAlert ? "refused at the system prompt" : "refused earlier");
        auto alert = make(c.deniedFromAlert);
        EXPECT_FALSE(alert->isWindowLoaded()); // built when first shown
        alert->showUI();
        EXPECT_TRUE(alert->window()->isVisible());
        EXPECT_TRUE(alert->window()->isKeyWindow());
        EXPECT_EQ(!alert->descriptionField1()->isHidden(), c.firstVisible);
        // Picks whichever field is the topmost visible one: the first paragraph, or the second
        // when the first is hidden.
        const std::string first = c.firstVisible ? alert->descriptionField1()->stringValue()
                                                 : alert->descriptionField2()->stringValue();
        // rfind with position 0 can match only at the start, so a result of 0 means the text
        // begins with the expected words.
        EXPECT_EQ(first.rfind(c.shownFirst, 0), 0u) << first;
        const std::string second = alert->descriptionField2()->stringValue();
        EXPECT_NE(second.find("\"Orvo 3D\""), std::string::npos);
        EXPECT_EQ(second.rfind(c.deniedFromAlert ? "As you have not allowed" : "To allow the access", 0), 0u);
        EXPECT_EQ(alert->gotoLabel()->stringValue(), "Or, Go to");
        EXPECT_EQ(alert->systemPreferencesButton()->attributedTitle().string(), "System preferences");
        if (c.firstVisible) {
            // Y grows upwards, so the first paragraph lies above the second when its lower edge is
            // past the other's upper edge.
            EXPECT_GT(alert->descriptionField1()->frame().minY(), alert->descriptionField2()->frame().maxY());
        }
        // Shown again later, the same window keeps its texts.
        alert->closeUI(nullptr);
        alert->showUI();
        EXPECT_EQ(alert->descriptionField1()->isHidden(), c.deniedFromAlert);
        alert->closeUI(nullptr);
    }
}

TEST_F(OVDevicePermissionDeniedAlertTest, TheButtonOpensTheAccessSettingAndLeavesTheWindowOpen) {
    int opened = 0;
    PrivacyURL::setAudioAccessSettingOpener([&] { ++opened; });
    auto alert = make(false);
    alert->showUI();
    alert->systemPreferencesButton()->performClick(nullptr);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(alert->window()->isVisible());
    // Opening the setting is not a close, so the router must not have been told.
    EXPECT_EQ(routerTold, 0);
}

TEST_F(OVDevicePermissionDeniedAlertTest, TheRouterIsToldOncePerClose) {
    auto alert = make(true);
    alert->showUI();
    alert->closeUI(nullptr);
    EXPECT_FALSE(alert->window()->isVisible());
    EXPECT_EQ(routerTold, 1);

    alert->showUI();
    // Takes the other way out, through the window's own close and windowWillClose. The count goes
    // from 1 to 2, which shows that neither way reports twice and that a reopened window still
    // reports.
    alert->window()->performClose();
    EXPECT_FALSE(alert->window()->isVisible());
    EXPECT_EQ(routerTold, 2);
}

} // namespace
