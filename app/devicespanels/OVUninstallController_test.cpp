/*
 * Runs the controller against a throwaway installation and checks what each ending leaves behind.
 * The fixture supplies services that record their calls, while ModalAnswers presses scripted
 * buttons in the alerts and keeps what they said. Most tests start a flow, advance its waits, let
 * the removal finish and then compare the recorded counts. Others check the refusal outside the
 * prefix, the reseller page and the quit question on its own.
 */
#include "app/devicespanels/OVUninstallController.h"

#include "app/alerts/OVAlerts.h"
#include "app/devicespanels/KWScriptCommunicator.h"
#include "app/devicespanels/OVCustomUninstallEngine.h"
#include "app/devicespanels/testsupport/UninstallWorld.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/testsupport/Eventually.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace devicespanelstest {
namespace {

// Expected texts go through the same lookup as the controller's, so the tests compare keys and
// arguments and not a fixed wording.
std::string L(const char* key) {
    return OVAlerts::localized(key);
}

std::string F(const char* key, const std::string& argument) {
    return fnd::LocalizedFormat::format(L(key), std::vector<fnd::Value>{fnd::Value(argument)});
}

class OVUninstallControllerTest : public UninstallWorld {
protected:
    // Starts an uninstall the way the settings pages do: make, start, let go.
    std::weak_ptr<OVUninstallController> start(OVUninstallController::Services services) {
        auto controller = std::make_shared<OVUninstallController>(std::move(services));
        controller->makeUninstallEngine();
        // The only strong reference made here dies on return. The weak one handed back therefore
        // shows whether the flow still holds the controller.
        return controller;
    }

    // Both the program and its bundle must be gone; a removal that leaves one of them does not
    // count.
    bool productGone() const { return !fnd::FileSystem::exists(program()) && !fnd::FileSystem::exists(bundle()); }
};

// The four ways an uninstall ends, driven through the real alert windows and the tests' build of the helper.
TEST_F(OVUninstallControllerTest, EachEndingDoesOnlyWhatItsAnswersAllow) {
    // The answers are button indexes in the order the alerts appear, 0 being the first button.
    // Their number is also the number of alerts the row expects, as the test compares it with
    // those answered.
    struct Row {
        const char* name;
        bool ownerRuns;
        bool ownerQuits;
        std::vector<size_t> answers;
        const char* userAction;
        int quitRequests;
        bool interrupted;
        bool removed;
    };
    // The third row reads: 0 confirms the uninstall, 0 agrees to quit the owner, and the last 0
    // closes the interrupt alert because the owner never quit. In the second row the 1 declines
    // the quit question, yet the reported action stays "UnInstall", since the report belongs to
    // the confirmation before it.
    const std::vector<Row> rows{
        {"confirmation declined", true, true, {1}, "Cancel", 0, false, false},
        {"quit question declined", true, true, {0, 1}, "UnInstall", 0, false, false},
        {"owner still running after the wait", true, false, {0, 0, 0}, "UnInstall", 1, true, false},
        {"removed", true, true, {0, 0}, "UnInstall", 1, false, true},
        {"removed, no owner running", false, true, {0}, "UnInstall", 0, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Needed for each row, since the "removed" row deletes the product that the last row needs
        // again.
        install();
        if (row.ownerRuns) {
            owners_.push_back(runningApplication("com.lumentide.Orvo2", 4242));
        }
        ownersQuit_ = row.ownerQuits;

        ModalAnswers answers(row.answers);
        std::weak_ptr<OVUninstallController> controller = start(controllerServices());
        // Both waits are advanced in every row, so the zero counts of a declined flow are read
        // after the time in which a removal could have started.
        advance(OVUninstallEngine::kQuitWait);
        advance(OVUninstallEngine::kShortWait);
        // Only a removal has a later event to wait for; the other rows end without terminating.
        if (row.removed) {
            ASSERT_TRUE(fnd::test::eventually([&] { return terminations_ > 0; }));
        }

        EXPECT_EQ(answers.answered(), row.answers.size());
        ASSERT_FALSE(answers.seen().empty());
        EXPECT_EQ(answers.seen()[0].title, L("Uninstall Orvo 3D"));
        EXPECT_EQ(answers.seen()[0].buttons, (std::vector<std::string>{L("Uninstall"), L("Cancel")}));
        // The first row declines at the confirmation, so it has no second alert to look at.
        if (row.ownerRuns && answers.seen().size() > 1) {
            EXPECT_EQ(answers.seen()[1].message, F("Quit Running Apps Alert Message", "Orvo 2"));
            EXPECT_EQ(answers.seen()[1].buttons, (std::vector<std::string>{L("proceed"), L("Cancel")}));
        }
        if (row.interrupted) {
            EXPECT_EQ(answers.seen().back().title, F("Quit Interrupt Alert Title", "Orvo 2"));
            EXPECT_EQ(answers.seen().back().message, F("Quit Interrupt Alert Message", "Orvo 2"));
        }
        ASSERT_EQ(events_.size(), 1u) << "one report of the confirmation, none of the quit question";
        EXPECT_EQ(events_[0].event, 32);
        EXPECT_EQ(events_[0].properties.at("User Action").stringValue(), row.userAction);
        EXPECT_EQ(quitRequests_, row.quitRequests);

        EXPECT_EQ(runner_->runs().size(), row.removed ? 1u : 0u);
        EXPECT_EQ(ends_, row.removed ? 1 : 0) << "the audio side goes down only right before the removal";
        // A completed removal switches the helper off once and never on again; a declined one does
        // not touch it.
        EXPECT_EQ(launchAtLogin_, row.removed ? std::vector<bool>{false} : std::vector<bool>{});
        EXPECT_EQ(productGone(), row.removed);
        EXPECT_EQ(terminations_, row.removed ? 1 : 0);
        EXPECT_EQ(begins_, 0);
        EXPECT_TRUE(controller.expired()) << "nothing keeps the controller once its flow has ended";
    }
    // The last row ends in a removal, so its single run is the one checked here.
    if (!runner_->runs().empty()) {
        EXPECT_EQ(runner_->runs()[0], (std::vector<std::string>{"remove-product"}));
    }
}

// Every removal that leaves the product in place ends with the program running again as before.
TEST_F(OVUninstallControllerTest, AFailedOrDismissedRemovalStartsTheAudioSideAgain) {
    struct Row {
        const char* name;
        std::function<void()> arrange;
        bool launchAtLogin;
        // The words the failure alert must contain; none: no alert at all.
        std::optional<std::string> shown;
    };
    // Four rows fail inside the run. The fifth reports no error but leaves a listed file on disk,
    // which reaches the productFilesRemain branch. The package manager row also turns launch at
    // login off, to show that a restart of the audio side does not switch on a helper the user
    // never wanted.
    const std::vector<Row> rows{
        {"authorisation dismissed", [&] { runner_->setDismissed(true); }, true, std::nullopt},
        {"helper cannot run", [&] { runner_->setUnrunnable(true); }, true,
         std::string("remove-product: the authorisation failed or the helper could not run")},
        {"helper program missing", [&] { fnd::FileSystem::remove(helperProgram()); }, true,
         std::string("remove-product: the helper program")},
        {"package manager owns the product", [&] { writeFile(root_ + "/dpkg/orvo3d.list", program() + "\n"); }, false,
         std::string("apt remove orvo3d")},
        {"files still in place after a run without error", [&] { writeFile(root_ + "/elsewhere/orvo3d", "x"); }, true,
         L(OVUninstallController::kFilesRemainMessageKey)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        install();
        OVDefaults::sharedDefaults()->setShowOrvoAtLoginWebsite(row.launchAtLogin);
        // Comes after install because a row may damage what was installed, such as deleting the
        // helper program.
        row.arrange();
        auto services = controllerServices();
        // Listed in every row but written only by the last one, so elsewhere it is simply an
        // absent file and changes nothing.
        services.productFiles.push_back(root_ + "/elsewhere/orvo3d");

        // The first 0 confirms the uninstall and the second closes the failure alert. A dismissed
        // authorisation shows no second alert, so it gets one answer.
        ModalAnswers answers(row.shown ? std::vector<size_t>{0, 0} : std::vector<size_t>{0});
        std::weak_ptr<OVUninstallController> controller = start(services);
        advance(OVUninstallEngine::kShortWait);
        advance(OVUninstallEngine::kShortWait);
        // resume starts the audio side on each of these endings, with or without an alert, which
        // makes it the one signal that suits all the rows.
        ASSERT_TRUE(fnd::test::eventually([&] { return begins_ > 0; }));
        advance(0.0);

        EXPECT_EQ(answers.answered(), answers.seen().size());
        if (row.shown) {
            ASSERT_EQ(answers.seen().size(), 2u);
            EXPECT_EQ(answers.seen()[1].title, L(OVUninstallController::kFailedTitleKey));
            EXPECT_NE(answers.seen()[1].message.find(*row.shown), std::string::npos) << answers.seen()[1].message;
        } else {
            EXPECT_EQ(answers.seen().size(), 1u) << "a dismissed prompt is the user's own choice: nothing to tell";
        }
        EXPECT_EQ(ends_, 1);
        EXPECT_EQ(begins_, 1);
        // The order matters: off before the removal, on again after it failed. Without the user's
        // choice the list stops at the first false.
        EXPECT_EQ(launchAtLogin_, row.launchAtLogin ? (std::vector<bool>{false, true}) : (std::vector<bool>{false}));
        EXPECT_EQ(terminations_, 0);
        EXPECT_TRUE(controller.expired());
    }
}

TEST_F(OVUninstallControllerTest, ASecondRequestWhileOneRunsIsIgnored) {
    // A second confirmation, were one shown, would be declined and counted.
    ModalAnswers answers({0, 1});
    // Held for the whole test, unlike in start, so that its state can be read once the flow is
    // over.
    auto controller = std::make_shared<OVUninstallController>(controllerServices());
    controller->makeUninstallEngine();
    controller->makeUninstallEngine();
    // The settings pages make a fresh controller for every click.
    start(controllerServices());
    EXPECT_EQ(answers.answered(), 1u) << "one confirmation";
    advance(OVUninstallEngine::kShortWait);
    advance(OVUninstallEngine::kShortWait);
    ASSERT_TRUE(fnd::test::eventually([&] { return terminations_ > 0; }));
    EXPECT_EQ(runner_->runs().size(), 1u);
    // The caller's reference still keeps the controller alive, but it is idle again and has let
    // its engine go.
    EXPECT_FALSE(controller->isUninstalling());
    EXPECT_EQ(controller->uninstallationEgine(), nullptr);
}

TEST_F(OVUninstallControllerTest, ACopyRunningFromOutsideThePrefixRefusesWithAMessage) {
    const std::string elsewhere = home_.path() + "/build/bin/orvo3d";
    ASSERT_TRUE(writeFile(elsewhere, "#!/bin/sh\n", 0755));
    const std::string link = prefix_ + "/bin/orvo3d-link";
    ASSERT_EQ(::symlink(elsewhere.c_str(), link.c_str()), 0);
    struct Row {
        const char* name;
        std::string executable;
        std::string prefix;
    };
    // Each row breaks a different condition. The link resolves to its target outside the prefix,
    // the missing prefix resolves to an empty string, and the property list exists below the
    // prefix but not in its bin folder.
    const std::vector<Row> rows{
        {"a build tree", elsewhere, prefix_},
        {"a link into the prefix to a program elsewhere", link, prefix_},
        {"no configured prefix on disk", program(), home_.path() + "/missing"},
        {"the prefix's share folder, not its bin", bundle() + "/Info.plist", prefix_},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto services = controllerServices();
        services.executablePath = row.executable;
        services.configuredPrefix = row.prefix;
        int enginesMade = 0;
        // Returning null would end the flow quietly, so the counter is what shows that an engine
        // was asked for.
        services.makeEngine = [&] {
            ++enginesMade;
            return nullptr;
        };
        ModalAnswers answers({0});
        start(services);
        ASSERT_EQ(answers.seen().size(), 1u);
        // The message names the paths as the services gave them, not the resolved ones: the link
        // row expects the link itself and not its target.
        EXPECT_EQ(
            answers.seen()[0].message,
            fnd::LocalizedFormat::format(L(OVUninstallController::kElsewhereMessageKey),
                                         std::vector<fnd::Value>{fnd::Value(row.executable), fnd::Value(row.prefix)}));
        EXPECT_EQ(answers.seen()[0].buttons, std::vector<std::string>{L("OK")});
        EXPECT_EQ(enginesMade, 0);
    }
    EXPECT_TRUE(events_.empty());
    EXPECT_TRUE(runner_->runs().empty());
    EXPECT_EQ(ends_, 0);
}

// The program's own services, from this test program in the build tree: nothing is installed here to remove.
TEST_F(OVUninstallControllerTest, TheProgramRunFromItsBuildTreeRefuses) {
    const OVUninstallController::Services program = OVUninstallController::programServices();
    ASSERT_FALSE(program.executablePath.empty());
    // Finding the text at position 0 means the path starts with the prefix's bin folder. The skip
    // must come before make(), because that controller uses the real engine and the scripted 0
    // would confirm a genuine uninstall.
    if (program.executablePath.rfind(program.configuredPrefix + "/bin/", 0) == 0) {
        GTEST_SKIP() << "this build's prefix holds its own tests: the refusal cannot be seen from here";
    }
    ModalAnswers answers({0});
    OVUninstallController::make()->makeUninstallEngine();
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].title, L(OVUninstallController::kElsewhereTitleKey));
    EXPECT_NE(answers.seen()[0].message.find(program.executablePath), std::string::npos);
    EXPECT_TRUE(events_.empty()) << "no confirmation was asked";
}

TEST_F(OVUninstallControllerTest, OnlyTheResellerEditionOpensItsPageAndOnlyAfterARemoval) {
    for (bool reseller : {false, true}) {
        SCOPED_TRACE(reseller ? "reseller edition" : "other editions");
        install();
        auto services = controllerServices();
        services.isResellerEdition = reseller;
        ModalAnswers answers({0});
        start(services);
        advance(OVUninstallEngine::kShortWait);
        advance(OVUninstallEngine::kShortWait);
        // The page is opened before terminate is called, so once a termination is counted the list
        // of opened pages is complete.
        ASSERT_TRUE(fnd::test::eventually([&] { return terminations_ > 0; }));
        EXPECT_EQ(opened_, reseller ? std::vector<std::string>{OVUninstallController::kResellerLandingPage}
                                    : std::vector<std::string>{});
    }
    const std::string page = OVUninstallController::kResellerLandingPage;
    EXPECT_EQ(page.rfind("https://", 0), 0u);
    EXPECT_NE(page.find("/redirect/?product=orvo3d&version=1&referer=uninstall"), std::string::npos);
}

TEST_F(OVUninstallControllerTest, TheQuitQuestionAnswersOneOnlyForItsFirstButton) {
    // A controller on the stack is enough here, since the quit question neither starts an engine
    // nor calls shared_from_this.
    OVUninstallController controller(controllerServices());
    // Button 0 must give 1 and button 1 must give 0, so returning the plain index would fail both
    // cases.
    for (const auto& [button, expected] : std::vector<std::pair<size_t, int64_t>>{{0, 1}, {1, 0}}) {
        ModalAnswers answers({button});
        EXPECT_EQ(controller.showQuitOnUninstallAlert("t", "m", "proceed", "Cancel"), expected);
    }
    EXPECT_TRUE(events_.empty()) << "the quit question is not reported";
}

} // namespace
} // namespace devicespanelstest
