/*
 * Checks that OVAlertsStartup::install() joins the environments' hooks to alerts and turns the
 * answers into what the hooks' callers expect. The fixture installs the hooks before each test; a
 * test then scripts the user's step, calls the hook through its environment and compares the
 * return value or the alert seen. The step is scripted before the call because the hook returns
 * only once its alert is answered. The last test looks at the services of a fresh AppDelegate
 * instead.
 */
#include "app/alerts/OVAlertsStartup.h"

#include "app/alerts/testsupport/AlertSession.h"
#include "app/core/AppDelegate.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/mainwindow/OVRouterEnvironment.h"
#include "app/volume/OVVolumeEnvironment.h"

#include "platform/foundation/Bundle.h"

#include <map>
#include <string>

namespace {

using alerts::test::SeenAlert;
using alerts::test::Step;

class OVAlertsStartupTest : public alerts::test::AlertSession {
protected:
    void SetUp() override { OVAlertsStartup::install(); }
    // The hooks sit in static environments that outlast the fixture, so these three are cleared
    // before the base class tears down; otherwise the alert closures would still be in place for
    // the next test.
    void TearDown() override {
        OVEffectsEnvironment::reset();
        OVVolumeEnvironment::reset();
        OVRouterEnvironment::reset();
        AlertSession::TearDown();
    }
};

TEST_F(OVAlertsStartupTest, TheQuitQuestionsAnswerWhetherToQuit) {
    const struct {
        const char* what;
        std::function<bool()> question;
        Step step;
        bool quit;
    } cases[] = {
        {"update: Quit", OVCoreEnvironment::current().updateInProgressQuestion, Step::press(1), true},
        {"update: Complete Update", OVCoreEnvironment::current().updateInProgressQuestion, Step::press(0), false},
        // Closing the window is no consent to stopping the update.
        {"update: closed", OVCoreEnvironment::current().updateInProgressQuestion, Step::close(), false},
        {"unsaved preset: NO", OVCoreEnvironment::current().unsavedPresetQuestion, Step::press(0), false},
        {"unsaved preset: YES", OVCoreEnvironment::current().unsavedPresetQuestion, Step::press(1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.question);
        script(c.step);
        // A closed update alert answers -1000 and the hook compares with 1, so closing gives false
        // just as button 0 does.
        EXPECT_EQ(c.question(), c.quit);
        settle();
    }
}

TEST_F(OVAlertsStartupTest, TheKeepHelperQuestionReportsTheButtonAndTheBox) {
    const auto question = OVCoreEnvironment::current().keepHelperQuestion;
    ASSERT_TRUE(question);
    // Button 0 with the box ticked gives answer 0 and box state 1, which the hook turns into two
    // true flags; button 1 without the box must turn both false.
    script(Step::press(0, true));
    const auto kept = question();
    EXPECT_TRUE(kept.keepHelperRunning);
    EXPECT_TRUE(kept.doNotShowAgain);
    settle();
    script(Step::press(1));
    const auto quit = question();
    EXPECT_FALSE(quit.keepHelperRunning);
    EXPECT_FALSE(quit.doNotShowAgain);
}

TEST_F(OVAlertsStartupTest, TheOtherSubsystemsShowTheCatalogueAlerts) {
    const auto L = [](const char* key) { return fnd::Bundle::main()->localizedString(key); };
    SeenAlert seen;
    script(Step::press(0), &seen);
    OVCoreEnvironment::current().multipleInstancesNotice();
    EXPECT_EQ(seen.title, "Orvo 3D is already running");
    settle();
    script(Step::press(0), &seen);
    OVEffectsEnvironment::runShowGainClipAlert();
    EXPECT_EQ(seen.title, L("clipAlertTitle"));
    settle();
    script(Step::press(1), &seen);
    // The installed hook drops its bool and hands back the button position, so Cancel, the second
    // of two, comes back as 1.
    EXPECT_EQ(OVVolumeEnvironment::runBalanceShiftAlert(false), 1);
    EXPECT_EQ(seen.buttons, std::vector<std::string>({"Turn On", "Cancel"}));
    settle();
    script(Step::press(0), &seen);
    EXPECT_EQ(OVVolumeEnvironment::runBalanceShiftUpdateDriverAlert(true), 0);
    EXPECT_EQ(seen.title, L("Balance Shift Alert Title For Old User Message From Settings On"));
    settle();
    script(Step::press(1), &seen);
    EXPECT_EQ(OVRouterEnvironment::current().showKeepOnDockAlert(), 1);
    EXPECT_EQ(seen.title, L("Keep Orvo 3D On Dock?"));
    settle();
    script(Step::press(0), &seen);
    OVRouterEnvironment::current().showUnsupportedMediaTypeAlert({"ape"});
    EXPECT_EQ(seen.title, "Unsupported media file");
    settle();
    script(Step::press(0), &seen);
    OVRouterEnvironment::current().showIncompatibleAudioAppsAlert();
    EXPECT_EQ(seen.title, "Oops! Orvo needs your attention! ");
}

TEST_F(OVAlertsStartupTest, TheSubsystemsLaunchServicesTakeTheirPlaces) {
    std::map<std::string, bool> placeholders;
    AppDelegate delegate;
    for (const auto& service : delegate.services()) {
        placeholders[std::string(service->serviceName())] = service->isPlaceholder();
    }
    for (const char* name : {"OVPushNotificationService", "OVUserAlertService"}) {
        // Presence is asserted first, because operator[] would insert false for an absent name and
        // the placeholder check below would then pass for it.
        ASSERT_EQ(placeholders.count(name), 1u) << name;
        EXPECT_FALSE(placeholders[name]) << name;
    }
    // The microphone-indicator switch is built but takes no place of its own.
    EXPECT_EQ(placeholders.count("OVMicrophoneIndicatorSwitchService"), 0u);
}

} // namespace
