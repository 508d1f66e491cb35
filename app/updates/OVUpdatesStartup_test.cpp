/*
 * Checks what OVUpdatesStartup::install leaves in process-wide places: the launch chain's service
 * factory, the class registry and the quit question. The first test compares object identity; the
 * second puts its own controller over a fixture service, holds a download open and answers the
 * quit question both ways. SetUp installs before each test, and TearDown clears the shared
 * controller, handler and link.
 */
#include "app/updates/OVUpdatesStartup.h"

#include "app/alerts/testsupport/AlertSession.h"
#include "app/core/AppDelegate.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/settings/OVDefaults.h"
#include "app/updates/OVUpdateController.h"
#include "app/updates/OVUpdateService.h"
#include "app/updates/testsupport/UpdateServiceFixture.h"

#include "platform/ui/ClassRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using alerts::test::SeenAlert;
using alerts::test::Step;
using updates::test::pumpUntil;
using updates::test::UpdateServiceFixture;

class OVUpdatesStartupTest : public alerts::test::AlertSession {
protected:
    void SetUp() override { OVUpdatesStartup::install(); }

    void TearDown() override {
        // These are process-wide and would otherwise carry over into the next test, along with
        // whatever their callbacks captured.
        OVUpdateController::setShared(nullptr);
        OVUpdateHandler::setSharedHandler(nullptr);
        OVUpdateHandler::setUpdateAvailableLink(nullptr);
        AlertSession::TearDown();
    }
};

TEST_F(OVUpdatesStartupTest, TheChainAndTheRouterGetTheRealUpdateRoad) {
    AppDelegate delegate;
    const auto services = delegate.services();
    const auto service = std::find_if(services.begin(), services.end(), [](const auto& candidate) {
        return candidate->serviceName() == OVUpdateService::kServiceName;
    });
    ASSERT_NE(service, services.end());
    EXPECT_FALSE((*service)->isPlaceholder());

    // The menu's check and the automatic checks' question are one controller, so one update runs at a time.
    const auto made = ui::ClassRegistry::make("OVUpdateController");
    EXPECT_EQ(made, OVUpdateController::shared());
    EXPECT_EQ(ui::ClassRegistry::make("OVUpdateController"), made);
}

// Quitting while an update downloads asks first; only "Quit" stops the download.
TEST_F(OVUpdatesStartupTest, TheQuitQuestionStopsADownloadOnlyWhenTheUserQuits) {
    UpdateServiceFixture service;
    ASSERT_NO_FATAL_FAILURE(service.writeInstalledTree("100"));
    // Automatic checks are off here, so the offer has to come from the explicit checkForUpdates
    // call below.
    auto handler = std::make_shared<OVUpdateHandler>(service.configuration([] { return false; }));
    OVUpdateController::Links links;
    links.isInternetReachable = [] { return true; };
    links.installPrefix = [&service]() -> fnd::Expected<std::string> { return service.prefix(); };
    links.installability = [](const std::string&) -> fnd::Expected<LTAppInstaller::Installability> {
        return LTAppInstaller::Installability{sys::InstallLocation::Kind::UserOwned, "", true};
    };
    links.downloadFolder = service.downloadFolder();
    links.updateHandler = [handler] { return handler; };
    // The installed quit question looks up shared() each time it is asked, so it acts on this
    // controller although install() ran earlier.
    OVUpdateController::setShared(std::make_shared<OVUpdateController>(std::move(links)));
    // Held before the check starts, so the download is still open when the quit question is asked.
    service.holdDownloads();
    service.offer("101");
    SeenAlert offer;
    // The answer is scripted before the call that raises the alert; button 0 accepts the offer and
    // starts the download.
    script(Step::press(0), &offer);
    OVUpdateController::shared()->checkForUpdates();
    ASSERT_TRUE(pumpUntil([&] { return service.downloadCount() == 1; }, 60)) << service.logs();
    settle();
    ASSERT_TRUE(OVDefaults::sharedDefaults()->isUpdateInProgress());

    const auto& question = OVCoreEnvironment::current().updateInProgressQuestion;
    ASSERT_TRUE(question);
    script(Step::press(0));
    EXPECT_FALSE(question()) << "\"Complete Update\" keeps the program";
    settle();
    EXPECT_EQ(OVUpdateController::shared()->state(), OVUpdateController::State::Downloading);

    // The question returns true only when the alert answers 1; this press gives that, so
    // quitDuringUpdate runs and the state returns to Idle.
    script(Step::press(1));
    EXPECT_TRUE(question()) << "\"Quit\" quits";
    settle();
    EXPECT_EQ(OVUpdateController::shared()->state(), OVUpdateController::State::Idle);
    EXPECT_FALSE(OVDefaults::sharedDefaults()->isUpdateInProgress());
    service.releaseDownloads();
}

} // namespace
