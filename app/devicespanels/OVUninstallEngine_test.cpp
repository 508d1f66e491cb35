/*
 * Checks the uninstall engine against a temporary home folder and product tree supplied by
 * UninstallWorld. The first two tests swap in the program's real version lookup, so desktop
 * entries and Info files written to disk decide which companions are named. The last two call
 * runUninstallScript directly, without questions, delays or queues, and compare the helper
 * operations recorded by runner_ with what is left on disk.
 */
#include "app/devicespanels/OVUninstallEngine.h"

#include "app/alerts/OVAlerts.h"
#include "app/devicespanels/KWScriptCommunicator.h"
#include "app/devicespanels/testsupport/UninstallWorld.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace devicespanelstest {
namespace {

// Adds fake installed applications to the shared fixture, laid out so that the real lookup can
// follow them from desktop entry to program to version.
class OVUninstallEngineTest : public UninstallWorld {
protected:
    // Installs an application the way the desktop lists it: its entry names the program, and the program's Info
    // (share/<program>/ beside its bin/) holds the version.
    void installApplication(const std::string& identifier, const std::string& version) {
        // A fresh name per call, p1, p2 and so on, keeps each program's bin and share folders
        // apart.
        const std::string program = "p" + std::to_string(++installed_);
        const std::string top = home_.path() + "/apps/" + program;
        // An ASSERT that fails in this helper leaves the helper but not the test that called it.
        ASSERT_TRUE(writeFile(top + "/bin/" + program, "#!/bin/sh\n", 0755));
        auto info = fnd::PropertyList::encode(fnd::Value{{"CFBundleShortVersionString", version}},
                                              fnd::PropertyList::Format::Xml);
        ASSERT_TRUE(info);
        ASSERT_TRUE(writeFile(top + "/share/" + program + "/Info.plist",
                              std::string_view(reinterpret_cast<const char*>(info->data()), info->size())));
        // Exec holds an absolute path, so the lookup takes it as it is and does not search PATH.
        // The trailing %U is a separate argument, which the version lookup ignores because it
        // reads just the first.
        const std::string entry =
            "[Desktop Entry]\nType=Application\nName=" + identifier + "\nExec=" + top + "/bin/" + program + " %U\n";
        ASSERT_TRUE(writeFile(home_.path() + "/data/applications/" + identifier + ".desktop", entry));
    }

    // Not reset between table rows, so a later row gets new program folders instead of reusing
    // those of an earlier one.
    int installed_ = 0;
};

TEST_F(OVUninstallEngineTest, TheConfirmationNamesTheCompanionsInstalledAtTheirMinimumVersionOrLater) {
    struct Row {
        const char* name;
        std::map<std::string, std::string> installed;
        std::vector<std::string> named;
    };
    // The rows sit on the edges of the minimum: 1.6.12 is one short of 1.6.13, while 1.2.23 and
    // 1.6.13 match theirs exactly. 1.7 against 1.6.13 shows that components compare as numbers,
    // with fewer of them allowed. In the last row the map yields the Framly identifier first, yet
    // "Orvo 2" is expected first, so the order must come from the companion table.
    const std::vector<Row> rows{
        {"nothing else installed", {}, {}},
        {"the earlier edition one release short, the helper just new enough",
         {{"com.lumentide.Orvo2", "1.6.12"}, {"com.lumentide.FramlyHelper", "1.2.23"}},
         {"Framly"}},
        {"a later identifier of a row qualifies when the first is too old",
         {{"com.lumentide.Orvo2", "1.6.12"}, {"com.lumentide.Orvo2.Playdock", "1.7"}},
         {"Orvo 2"}},
        {"both, in table order",
         {{"com.lumentide.Framly-suitely.FramlyHelper", "2.0"}, {"com.lumentide.Orvo2XAS", "1.6.13"}},
         {"Orvo 2", "Framly"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the previous row's desktop entries; otherwise its applications would still count
        // as installed and add names to this row.
        fnd::FileSystem::remove(home_.path() + "/data/applications");
        for (const auto& [identifier, version] : row.installed) {
            installApplication(identifier, version);
        }
        auto services = engineServices();
        // Replaces the fixture's lookup with the real one, so the files written above are what
        // decides the result.
        services.installedVersion = OVUninstallEngine::programServices().installedVersion;
        auto engine = std::make_shared<OVUninstallEngine>(services);
        EXPECT_EQ(engine->installedCompanions(), row.named);
    }
}

TEST_F(OVUninstallEngineTest, ConfirmationAndQuitQuestionCarryTheNamesIntoTheirTexts) {
    // One release below the minimum, so the confirmation must leave this program out. It is also
    // listed as running below, so the quit question must still name it: the two texts draw on
    // separate sources.
    installApplication("com.lumentide.Orvo2", "1.6.12");
    installApplication("com.lumentide.FramlyHelper", "1.2.23");
    owners_ = {runningApplication("com.lumentide.Orvo2", 7), runningApplication("com.lumentide.FramlyHelper", 8)};
    auto services = engineServices();
    services.installedVersion = OVUninstallEngine::programServices().installedVersion;
    auto controller = std::make_shared<OVUninstallController>(controllerServices());
    auto engine = std::make_shared<OVUninstallEngine>(services);
    engine->setDelegate(controller);

    // One answer per alert, in order: 0 accepts the uninstall, 1 picks Cancel in the quit
    // question.
    ModalAnswers answers({0, 1});
    engine->handleUninstallation();
    ASSERT_EQ(answers.seen().size(), 2u);
    const auto format = [](const char* key, const char* argument) {
        return fnd::LocalizedFormat::format(OVAlerts::localized(key), std::vector<fnd::Value>{fnd::Value(argument)});
    };
    EXPECT_EQ(answers.seen()[0].title, OVAlerts::localized("Uninstall Confirm Alert Title"));
    EXPECT_EQ(answers.seen()[0].message, format("Uninstall Confirm Alert Message", "Framly"));
    EXPECT_EQ(answers.seen()[1].title, OVAlerts::localized("Quit Running Apps Alert"));
    // This text comes from combinedOwnerAppName, which applies no minimum version, and its names
    // do not follow the order of owners_.
    EXPECT_EQ(answers.seen()[1].message, format("Quit Running Apps Alert Message", "Framly, Orvo 2"));
    // Declining ends the flow inside handleUninstallation, so these checks hold without running
    // the main queue or waiting.
    EXPECT_FALSE(engine->isRunning());
    EXPECT_EQ(engine->delegate(), nullptr) << "the delegate is let go when the flow ends";
    // The quit request comes after the question, so a declined one must leave the owner programs
    // alone.
    EXPECT_EQ(quitRequests_, 0);
}

TEST_F(OVUninstallEngineTest, TheBaseRemovalTakesTheDeviceAndPlugInsAwayAndAMissingHelperIsAnError) {
    ASSERT_TRUE(fnd::FileSystem::createDirectories(root_ + "/driver/OrvoAudio.driver").ok());
    ASSERT_TRUE(fnd::FileSystem::createDirectories(root_ + "/plugins/GainLift.component").ok());
    auto engine = std::make_shared<OVUninstallEngine>(engineServices());
    EXPECT_EQ(engine->runUninstallScript(), std::nullopt);
    // The order matters here: the driver operation has to come before the plug-in one.
    EXPECT_EQ(runner_->runs(), (std::vector<std::vector<std::string>>{{"remove-driver"}, {"remove-plugins"}}));
    EXPECT_FALSE(fnd::FileSystem::exists(root_ + "/driver/OrvoAudio.driver"));
    EXPECT_FALSE(fnd::FileSystem::exists(root_ + "/plugins/GainLift.component"));

    // Deleting the program makes the next removal fail before anything starts, which is why the
    // count of runs below stays at 2.
    ASSERT_TRUE(fnd::FileSystem::remove(helperProgram()).ok());
    const std::optional<fnd::Dictionary> error = engine->runUninstallScript();
    ASSERT_TRUE(error.has_value()) << "a helper that cannot run removed nothing";
    EXPECT_NE(error->at(KWScriptCommunicator::kErrorNumberKey).intValue(), 0);
    EXPECT_EQ(runner_->runs().size(), 2u);
}

TEST_F(OVUninstallEngineTest, TheCustomEngineRemovesOnlyFromThePrefixTheHelperRemovesFrom) {
    const std::string other = home_.path() + "/other";
    ASSERT_TRUE(fnd::FileSystem::createDirectories(other + "/bin").ok());
    // A plain local object is enough because only runUninstallScript is called;
    // handleUninstallation would need an engine held by a shared_ptr.
    OVCustomUninstallEngine engine(engineServices());
    engine.setAppPath(other);
    const std::optional<fnd::Dictionary> refused = engine.runUninstallScript();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->at(KWScriptCommunicator::kErrorNumberKey).intValue(),
              OVCustomUninstallEngine::kWrongPrefixErrorNumber);
    // The refusal has to come before the helper starts: no operation is recorded and the other
    // folder keeps its contents.
    EXPECT_TRUE(runner_->runs().empty());
    EXPECT_TRUE(fnd::FileSystem::exists(other + "/bin"));

    // The same folder as prefix_ in another spelling, so a plain text comparison of the two paths
    // would wrongly refuse it.
    engine.setAppPath(prefix_ + "/bin/..");
    EXPECT_EQ(engine.runUninstallScript(), std::nullopt);
    // A single remove-product takes the place of the base engine's two operations.
    EXPECT_EQ(runner_->runs(), (std::vector<std::vector<std::string>>{{"remove-product"}}));
    EXPECT_FALSE(fnd::FileSystem::exists(program()));
    EXPECT_FALSE(fnd::FileSystem::exists(bundle()));
    EXPECT_TRUE(fnd::FileSystem::isDirectory(prefix_)) << "the prefix itself stays";
}

} // namespace
} // namespace devicespanelstest
