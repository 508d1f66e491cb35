#include "platform/system/PrivilegedHelper.h"

#include "platform/foundation/FileSystem.h"
#include "platform/system/PrivilegedOperations.h"
#include "platform/system/testsupport/FakePrivilegedRunner.h"
#include "platform/system/testsupport/FixtureTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {

class PrivilegedHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"/source", "/driver", "/plugins", "/elsewhere"}) {
            tree_.makeFolder(folder, 0755);
        }
        writeBundle("/source/OrvoAudio.driver", "first");
        writeBundle("/elsewhere/OrvoAudio.driver", "stray");
        writeBundle("/source/GainLift.component", "gain");
        writeBundle("/source/PolarityFlip.component", "flip");
        writeBundle("/source/Other.component", "other");
    }

    void writeBundle(const std::string& folder, const std::string& version) const {
        tree_.makeFolder(folder, 0755);
        tree_.makeFolder(folder + "/Contents", 0755);
        tree_.write(folder + "/Info.plist", version, 0644);
        tree_.write(folder + "/Contents/Plugin.so", "code " + version, 0755);
    }

    std::string installed(const std::string& bundle) const {
        auto text = fnd::FileSystem::readText(tree_.path(bundle + "/Info.plist"));
        return text ? *text : std::string();
    }

    std::vector<std::string> entries(const std::string& folder) const {
        auto names = fnd::FileSystem::list(tree_.path(folder));
        return names ? *names : std::vector<std::string>{};
    }

    test::FixtureTree tree_{"orvo-privileged"};
    std::shared_ptr<test::FakePrivilegedRunner> runner_ = std::make_shared<test::FakePrivilegedRunner>(tree_.root());
    PrivilegedHelper helper_{runner_};
};

TEST_F(PrivilegedHelperTest, InstallsReplacesAndRemovesTheDriverBundle) {
    PrivilegedHelper::Outcome outcome = helper_.installDriver(tree_.path("/source/OrvoAudio.driver"), "multichannel");
    ASSERT_TRUE(outcome.succeeded()) << outcome.message;
    EXPECT_EQ(installed("/driver/OrvoAudio.driver"), "first");
    struct stat info {};
    ASSERT_EQ(stat(tree_.path("/driver/OrvoAudio.driver/Contents/Plugin.so").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);

    writeBundle("/source/OrvoAudio.driver", "second");
    outcome = helper_.installDriver(tree_.path("/source/OrvoAudio.driver"), "multichannel");
    ASSERT_TRUE(outcome.succeeded()) << outcome.message;
    EXPECT_EQ(installed("/driver/OrvoAudio.driver"), "second");
    EXPECT_EQ(entries("/driver"), std::vector<std::string>{"OrvoAudio.driver"}) << "no staging copy left behind";

    EXPECT_TRUE(helper_.removeDriver().succeeded());
    EXPECT_TRUE(entries("/driver").empty());
    EXPECT_TRUE(helper_.removeDriver().succeeded()) << "removing what is gone succeeds";
}

TEST_F(PrivilegedHelperTest, RefusesEveryPathButTheProductsOwnCanonicalSource) {
    tree_.symlink(tree_.path("/source"), "/link");
    struct Case {
        const char* label;
        std::string source;
    };
    const Case cases[] = {
        {"relative", "source/OrvoAudio.driver"},
        {"climbing", tree_.path("/driver/../source/OrvoAudio.driver")},
        {"dot", tree_.path("/source/./OrvoAudio.driver")},
        {"trailing slash", tree_.path("/source/OrvoAudio.driver/")},
        {"through a symlink", tree_.path("/link/OrvoAudio.driver")},
        {"outside the source folder", tree_.path("/elsewhere/OrvoAudio.driver")},
        {"another bundle", tree_.path("/source/Other.component")},
        {"missing", tree_.path("/source/Missing.driver")},
        {"the system", "/etc"},
    };
    for (const Case& c : cases) {
        const PrivilegedHelper::Outcome outcome = helper_.installDriver(c.source, "multichannel");
        EXPECT_EQ(outcome.status, PrivilegedOperations::kRefused) << c.label << ": " << outcome.message;
        EXPECT_FALSE(outcome.message.empty()) << c.label;
    }
    EXPECT_TRUE(entries("/driver").empty());
}

TEST_F(PrivilegedHelperTest, RefusesASourceOthersCanChangeOrThatHoldsASymlink) {
    const std::string source = tree_.path("/source/OrvoAudio.driver");
    tree_.symlink("/etc/shadow", "/source/OrvoAudio.driver/Contents/secret");
    EXPECT_EQ(helper_.installDriver(source, "multichannel").status, PrivilegedOperations::kRefused);
    ASSERT_EQ(unlink(tree_.path("/source/OrvoAudio.driver/Contents/secret").c_str()), 0);

    chmod(tree_.path("/source/OrvoAudio.driver/Info.plist").c_str(), 0666);
    EXPECT_EQ(helper_.installDriver(source, "multichannel").status, PrivilegedOperations::kRefused);
    chmod(tree_.path("/source/OrvoAudio.driver/Info.plist").c_str(), 0644);

    chmod(tree_.path("/source").c_str(), 0777);
    EXPECT_EQ(helper_.installDriver(source, "multichannel").status, PrivilegedOperations::kRefused);
    chmod(tree_.path("/source").c_str(), 0755);

    if (getuid() == 0) {
        // A bundle the user could have put there: owned by someone other than the trusted owner.
        ASSERT_EQ(lchown(tree_.path("/source/OrvoAudio.driver/Contents/Plugin.so").c_str(), 65534, 65534), 0);
        const PrivilegedHelper::Outcome outcome = helper_.installDriver(source, "multichannel");
        EXPECT_EQ(outcome.status, PrivilegedOperations::kRefused) << outcome.message;
        ASSERT_EQ(lchown(tree_.path("/source/OrvoAudio.driver/Contents/Plugin.so").c_str(), 0, 0), 0);
    }
    EXPECT_TRUE(entries("/driver").empty());
    EXPECT_TRUE(helper_.installDriver(source, "multichannel").succeeded())
        << "the same bundle, once it is safe, installs";
}

TEST_F(PrivilegedHelperTest, InstallsOnlyTheProductsPlugins) {
    PrivilegedHelper::Outcome outcome = helper_.installPlugins(
        {tree_.path("/source/GainLift.component"), tree_.path("/source/PolarityFlip.component")});
    ASSERT_TRUE(outcome.succeeded()) << outcome.message;
    EXPECT_EQ(installed("/plugins/GainLift.component"), "gain");
    EXPECT_EQ(installed("/plugins/PolarityFlip.component"), "flip");
    ASSERT_TRUE(helper_.removePlugins().succeeded());
    EXPECT_TRUE(entries("/plugins").empty());

    outcome = helper_.installPlugins({tree_.path("/source/GainLift.component"), tree_.path("/source/Other.component")});
    EXPECT_EQ(outcome.status, PrivilegedOperations::kRefused);
    EXPECT_TRUE(entries("/plugins").empty()) << "nothing is written unless every source passes";
}

TEST_F(PrivilegedHelperTest, ADismissedPromptAnswersUserCancelledAndOtherOutcomesKeepTheirStatus) {
    runner_->setDismissed(true);
    EXPECT_EQ(helper_.installDriver(tree_.path("/source/OrvoAudio.driver"), "multichannel").status,
              PrivilegedHelper::kUserCancelled);
    runner_->setDismissed(false);
    EXPECT_TRUE(helper_.restartAudioHost().succeeded());
    EXPECT_EQ(runner_->runs().back(), std::vector<std::string>{"restart-audio-host"});

    std::string message;
    const PrivilegedOperations operations(PrivilegedLocations{});
    EXPECT_EQ(operations.run({"install-driver"}, &message), PrivilegedOperations::kUsage);
    EXPECT_EQ(operations.run({"rm", "-rf", "/"}, &message), PrivilegedOperations::kUsage);
    EXPECT_EQ(operations.run({}, &message), PrivilegedOperations::kUsage);
}

} // namespace
} // namespace sys
