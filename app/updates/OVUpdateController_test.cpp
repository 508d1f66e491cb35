/*
 * Runs the update controller through whole checks and updates, and judges it by the alerts shown,
 * the service's request counts, the skipped version and the installed tree. SetUp joins a real
 * OVUpdateHandler to an UpdateServiceFixture and gives the controller links that read the test's
 * own members. Alerts are modal, so scriptChain queues their answers beforehand; checkAnswering
 * adds the check itself and the wait for the idle state. The two tests that must act in the middle
 * of a check or a download script their alerts and pump the run loop themselves.
 */
#include "app/updates/OVUpdateController.h"

#include "app/alerts/testsupport/AlertSession.h"
#include "app/settings/OVDefaults.h"
#include "app/updates/testsupport/UpdateServiceFixture.h"

#include "frameworks/updater/LTUpdateHandler.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using alerts::test::SeenAlert;
using alerts::test::Step;
using updates::test::pumpUntil;
using updates::test::UpdateServiceFixture;

// The controller's links capture this and read the members at each call, so a test can change
// reachable_ or installability_ after SetUp and the existing controller gets the new value the
// next time it asks.
class OVUpdateControllerTest : public alerts::test::AlertSession {
protected:
    // The installed tree is version 100, so an offer of 101 is newer and an archive of 99 older. A
    // fatal failure while writing the tree ends SetUp, and GoogleTest then skips the test body.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(service_.writeInstalledTree("100"));
        handler_ = std::make_shared<OVUpdateHandler>(service_.configuration([this] { return automatic_; }));
        OVUpdateController::Links links;
        links.isInternetReachable = [this] { return reachable_; };
        links.installPrefix = [this]() -> fnd::Expected<std::string> { return service_.prefix(); };
        links.installability = [this](const std::string&) -> fnd::Expected<LTAppInstaller::Installability> {
            return installability_;
        };
        links.downloadFolder = service_.downloadFolder();
        links.updateHandler = [this] { return handler_; };
        controller_ = std::make_shared<OVUpdateController>(std::move(links));
        installability_.kind = sys::InstallLocation::Kind::UserOwned;
        installability_.canInstall = true;
    }

    // The controller goes first because its updateHandler link reads handler_.
    void TearDown() override {
        controller_.reset();
        handler_.reset();
        AlertSession::TearDown();
    }

    // Scripts the alerts to come, one step each, in order: each step is scheduled once the one before has acted,
    // so it meets the next modal session, not the one just answered.
    void scriptChain(std::vector<Step> steps, std::shared_ptr<std::vector<SeenAlert>> seen,
                     std::shared_ptr<bool> live) {
        if (steps.empty()) {
            return;
        }
        // The step is taken off the list here and put back at the front if no alert is up yet when
        // the callback runs.
        const Step step = steps.front();
        steps.erase(steps.begin());
        // Queued for the modal mode only, so the callback runs inside an alert's modal session,
        // where the code that opened the alert is still waiting for an answer.
        fnd::RunLoop::main().perform(
            [this, step, steps = std::move(steps), seen, live]() mutable {
                // Checked before anything else is touched: a step left over when the script ends
                // would otherwise answer an alert of a later check, or use a test object that is
                // gone.
                if (!*live) {
                    return;
                }
                OVCustomAlertWindowController* alert = runningAlert();
                // No alert is running yet, so the same step is queued again and the order of the
                // script is kept.
                if (!alert) {
                    steps.insert(steps.begin(), step);
                    scriptChain(std::move(steps), seen, live);
                    return;
                }
                // Recorded before the click, since answering ends the alert.
                seen->push_back(describe(*alert));
                if (step.kind == Step::Kind::Close) {
                    alert->window()->performClose();
                } else if (step.button < alert->buttonsArray.size()) {
                    // Buttons count from 0 in the order shown: for an offer that can be installed,
                    // 0 is Install, 1 is Skip This Version and 2 is Remind Me Later.
                    alert->buttonsArray[step.button]->performClick(nullptr);
                } else {
                    // A wrong index fails the test but still closes the alert; left open, its
                    // modal session would hold up the run.
                    ADD_FAILURE() << "the alert \"" << seen->back().title << "\" has no button " << step.button;
                    alert->window()->performClose();
                }
                scriptChain(std::move(steps), seen, live);
            },
            {fnd::kModalPanelRunLoopMode});
    }

    // A check on demand whose alerts get `steps`, in order; answers what they showed once the controller is idle
    // again. One more alert than scripted is answered by closing it and reported too.
    std::vector<SeenAlert> checkAnswering(std::vector<Step> steps) {
        // Counted before the extra closing step is added, so the wait below asks only for the
        // caller's alerts and does not need the extra one to appear.
        const size_t expected = steps.size();
        steps.push_back(Step::close());
        auto seen = std::make_shared<std::vector<SeenAlert>>();
        auto live = std::make_shared<bool>(true);
        scriptChain(std::move(steps), seen, live);
        controller_->checkForUpdates();
        // Both conditions are needed. With the single step that presses Install, one alert has
        // been seen as soon as the button is clicked, while the download has yet to run; only the
        // idle state tells that the update has ended.
        EXPECT_TRUE(pumpUntil(
            [&] { return seen->size() >= expected && controller_->state() == OVUpdateController::State::Idle; }, 120))
            << "the check or update never ended with " << expected << " alerts\n"
            << service_.logs();
        // The script is still live during settle(), so a late alert is closed by the extra step
        // and recorded. It then shows up as one title too many in the caller's comparison.
        settle();
        *live = false;
        // However the check ended, the shared in-progress flag must be down again by now.
        EXPECT_FALSE(OVDefaults::sharedDefaults()->isUpdateInProgress());
        return *seen;
    }

    static std::vector<std::string> titles(const std::vector<SeenAlert>& seen) {
        std::vector<std::string> all;
        for (const SeenAlert& alert : seen) {
            all.push_back(alert.title);
        }
        return all;
    }

    // A missing value and an empty one both read as "", which the cases use for "nothing skipped".
    static std::string skipped() {
        return fnd::UserDefaults::standardUserDefaults()->stringForKey(kLTAppUpdate_SkipThisVersion).value_or("");
    }

    // Expected texts go through the same lookup as the alerts, so the comparisons do not depend on
    // the language.
    static std::string title(const char* key) { return OVAlerts::localized(key); }

    UpdateServiceFixture service_;
    std::shared_ptr<OVUpdateHandler> handler_;
    std::shared_ptr<OVUpdateController> controller_;
    LTAppInstaller::Installability installability_;
    bool reachable_ = true;
    // Handed to the handler's configuration in SetUp; these tests leave it false and start their
    // checks by hand.
    bool automatic_ = false;
};

// The alert alone would not prove that the reachability answer stopped the check; the count of 0
// shows that no request reached the service.
TEST_F(OVUpdateControllerTest, OfflineShowsTheNetworkAlertAndAsksNobody) {
    reachable_ = false;
    EXPECT_EQ(titles(checkAnswering({Step::press(0)})), (std::vector{title("Internet seems to be offline!")}));
    EXPECT_EQ(service_.checkCount(), 0u);
}

// Only an offer asks a question; a failed check is never reported as being up to date.
TEST_F(OVUpdateControllerTest, AnswersWithoutAnOfferTellTheUserWhatHappened) {
    struct Case {
        const char* name;
        UpdateServiceFixture::CheckAnswer answer;
        const char* title;
    };
    // An answer without ResponseStatus counts as "no newer version", just like status 0. A 503
    // with an HTML body is no answer at all, so it must lead to the network alert.
    const std::vector<Case> cases = {
        {"current", {200, R"({"ResponseStatus":0})"}, "Orvo 3D is up to date!"},
        {"no status", {200, R"({})"}, "Orvo 3D is up to date!"},
        {"no JSON answer", {503, "<html>maintenance</html>"}, "Internet seems to be offline!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_.answerCheck(c.answer);
        EXPECT_EQ(titles(checkAnswering({Step::press(0)})), (std::vector{title(c.title)}));
    }
}

TEST_F(OVUpdateControllerTest, AnOfferAsksWithTheVersionAndFollowsTheChoice) {
    // The last field is the skipped version expected in the defaults once the question is
    // answered.
    struct Case {
        const char* name;
        Step step;
        std::string skipped;
    };
    const std::vector<Case> cases = {
        {"Skip This Version", Step::press(1), "101"},
        {"Remind Me Later", Step::press(2), ""},
        {"closed", Step::close(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier skip is planted so that the empty results mean something: for "Remind Me
        // Later" the value must go from "100" to "", which would hold trivially if nothing had
        // been stored.
        fnd::UserDefaults::standardUserDefaults()->setString(kLTAppUpdate_SkipThisVersion, "100");
        service_.offer("101");
        const std::vector<SeenAlert> seen = checkAnswering({c.step});
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].title, title(OVUpdateController::kAvailableTitle));
        EXPECT_NE(seen[0].message.find("101"), std::string::npos) << seen[0].message;
        EXPECT_EQ(seen[0].buttons,
                  (std::vector<std::string>{title("Install"), title("Skip This Version"), title("Remind Me Later")}));
        // The check on demand forgets an earlier skip; the choice made in its question is what stays.
        EXPECT_EQ(skipped(), c.skipped);
        // None of these choices is Install, so nothing may be fetched.
        EXPECT_EQ(service_.downloadCount(), 0u);
    }
}

TEST_F(OVUpdateControllerTest, ACopyThatCannotUpdateItselfOffersNoInstall) {
    struct Case {
        const char* name;
        LTAppInstaller::Installability installability;
        // Text the message must contain: the quoted package name for a managed copy, or the
        // pointer to the website.
        const char* named;
    };
    const std::vector<Case> cases = {
        {"package-managed", {sys::InstallLocation::Kind::PackageManaged, "orvo3d-web", false}, "\"orvo3d-web\""},
        {"root-owned without a key", {sys::InstallLocation::Kind::RootOwned, "", false}, "website"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before leaves "101" behind; without this the later check of the skipped version
        // could pass on that old value.
        fnd::UserDefaults::standardUserDefaults()->removeObject(kLTAppUpdate_SkipThisVersion);
        installability_ = c.installability;
        service_.offer("101");
        // The first button is "Skip This Version" there.
        const std::vector<SeenAlert> seen = checkAnswering({Step::press(0)});
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].buttons, (std::vector<std::string>{title("Skip This Version"), title("Remind Me Later")}));
        EXPECT_NE(seen[0].message.find(c.named), std::string::npos) << seen[0].message;
        EXPECT_EQ(skipped(), "101");
        EXPECT_EQ(service_.downloadCount(), 0u);
    }
}

TEST_F(OVUpdateControllerTest, InstallPutsTheNewBuildInPlaceAndKeepsTheDeployment) {
    service_.offer("101");
    // Read before the update, to show below that the swap replaces the program but leaves this
    // deployment file alone.
    const std::string deployment = service_.read("share/orvo3d/Secrets.plist");
    // The last alert is closed rather than answered "Quit and Relaunch", which would end the test's application.
    EXPECT_EQ(titles(checkAnswering({Step::press(0), Step::close()})),
              (std::vector{title(OVUpdateController::kAvailableTitle), title("Update Download Complete Title")}))
        << service_.logs();
    EXPECT_EQ(service_.read("bin/orvo3d"), "the new program");
    EXPECT_NE(service_.read("share/orvo3d/Info.plist").find("101"), std::string::npos);
    EXPECT_EQ(service_.read("share/orvo3d/Secrets.plist"), deployment);
    EXPECT_EQ(service_.downloadCount(), 1u);
    EXPECT_TRUE(service_.downloadFolderIsEmpty()) << "the downloaded archive is removed after the install";
}

// Whatever is wrong with what the service offers, the user is told, and the installed tree stays as it was.
TEST_F(OVUpdateControllerTest, RefusedUpdatesLeaveTheTreeAsItWas) {
    struct Case {
        const char* name;
        UpdateServiceFixture::Offer offer;
        // How many downloads the case may cause: 0 where the offer itself is refused, 1 where the
        // fault is found only once the archive has been fetched.
        size_t downloads;
    };
    const std::vector<Case> cases = {
        {"wrong hash", UpdateServiceFixture::Offer{.wrongHash = true}, 1},
        {"no hash", UpdateServiceFixture::Offer{.withHash = false}, 0},
        {"lower version", UpdateServiceFixture::Offer{.archiveVersion = "99"}, 1},
        {"other identifier", UpdateServiceFixture::Offer{.archiveIdentifier = "com.example.Other"}, 1},
        {"a path outside the product", UpdateServiceFixture::Offer{.extraEntry = "etc/passwd"}, 1},
        {"plain http download", UpdateServiceFixture::Offer{.plainHttpAddress = true}, 0},
    };
    // Taken once for all cases, so damage done by one case also fails the ones after it.
    const UpdateServiceFixture::Snapshot before = service_.snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The service's count runs on from case to case, so only the difference belongs to this
        // one: after "wrong hash" it stands at 1, and "no hash" must leave it there, giving 0.
        const size_t downloadsBefore = service_.downloadCount();
        service_.offer("101", c.offer);
        // The first press chooses Install, the second answers the failure alert.
        EXPECT_EQ(titles(checkAnswering({Step::press(0), Step::press(0)})),
                  (std::vector{title(OVUpdateController::kAvailableTitle), title("Update Download Failed Title")}))
            << service_.logs();
        EXPECT_EQ(service_.snapshot(), before);
        EXPECT_EQ(service_.downloadCount() - downloadsBefore, c.downloads);
        EXPECT_TRUE(service_.downloadFolderIsEmpty());
    }
}

TEST_F(OVUpdateControllerTest, ADismissedAuthorisationChangesNothingAndShowsNoFailure) {
    const UpdateServiceFixture::Snapshot before = service_.snapshot();
    service_.runner()->setDismissed(true);
    service_.offer("101");
    EXPECT_EQ(titles(checkAnswering({Step::press(0)})), (std::vector{title(OVUpdateController::kAvailableTitle)}))
        << "a dismissed prompt is the user's choice, not a failure";
    // One recorded run shows that the install got as far as asking for authorisation; an update
    // that stopped earlier would also leave the tree unchanged.
    EXPECT_EQ(service_.runner()->runs().size(), 1u);
    EXPECT_EQ(service_.snapshot(), before);
}

TEST_F(OVUpdateControllerTest, AQuitDuringTheDownloadCancelsIt) {
    // Held before the offer is made, so the download cannot finish before the quit.
    service_.holdDownloads();
    service_.offer("101");
    auto seen = std::make_shared<std::vector<SeenAlert>>();
    auto live = std::make_shared<bool>(true);
    // The closing step is there only for an alert that should not come; it keeps such an alert
    // from blocking the test and gets it recorded.
    scriptChain({Step::press(0), Step::close()}, seen, live);
    controller_->checkForUpdates();
    ASSERT_TRUE(pumpUntil([&] { return service_.downloadCount() == 1; }, 60));
    EXPECT_EQ(controller_->state(), OVUpdateController::State::Downloading);
    EXPECT_TRUE(OVDefaults::sharedDefaults()->isUpdateInProgress());
    const UpdateServiceFixture::Snapshot before = service_.snapshot();

    // The state and the flag are checked without pumping the run loop in between, so the cancel
    // must take effect before the call returns.
    controller_->quitDuringUpdate();
    EXPECT_EQ(controller_->state(), OVUpdateController::State::Idle);
    EXPECT_FALSE(OVDefaults::sharedDefaults()->isUpdateInProgress());
    service_.releaseDownloads();
    // The result is ignored on purpose: running out of time without a second alert is the wanted
    // outcome.
    pumpUntil([&] { return seen->size() > 1; }, 2);
    settle();
    *live = false;
    EXPECT_EQ(seen->size(), 1u) << "a cancelled download reports nothing";
    EXPECT_EQ(service_.snapshot(), before);
    EXPECT_TRUE(service_.downloadFolderIsEmpty());
}

TEST_F(OVUpdateControllerTest, ASecondCheckWhileOneRunsIsIgnored) {
    service_.holdChecks();
    service_.answerCheck({200, R"({"ResponseStatus":0})"});
    auto seen = std::make_shared<std::vector<SeenAlert>>();
    auto live = std::make_shared<bool>(true);
    scriptChain({Step::press(0)}, seen, live);
    controller_->checkForUpdates();
    // The first request has reached the service and is held there, so the second call surely meets
    // a check that is still running.
    ASSERT_TRUE(pumpUntil([&] { return service_.checkCount() == 1; }, 60));
    controller_->checkForUpdates();
    EXPECT_EQ(controller_->state(), OVUpdateController::State::Checking);
    service_.releaseChecks();
    ASSERT_TRUE(pumpUntil([&] { return !seen->empty(); }, 60));
    settle();
    *live = false;
    EXPECT_EQ(service_.checkCount(), 1u);
}

} // namespace
