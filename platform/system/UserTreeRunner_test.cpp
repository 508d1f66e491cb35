/*
 * Builds a small product in a temporary tree and runs the driver and removal operations on it
 * through the in-process runner. Ownership decides much of the outcome: folders or files are
 * handed to another uid to see whether the choice of runner changes or the operation is refused.
 * The driver-folder variable is process state that is read when a runner is made, so set-up and
 * tear-down both clear it.
 */
#include "platform/system/UserTreeRunner.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/system/PrivilegedHelper.h"
#include "platform/system/PrivilegedOperations.h"
#include "platform/system/testsupport/FixtureTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {

// A product built into a prefix the user owns, as the build tree and ~/.local hold it.
class UserTreeRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree_.makeFolder("/prefix/lib/orvo3d", 0755);
        tree_.write("/prefix/share/orvo3d/Install/OrvoAudio.driver/Info.plist", "shipped", 0644);
        tree_.write("/prefix/share/orvo3d/Install/OrvoAudio.driver/OrvoAudio.so", "code", 0755);
        tree_.write("/prefix/bin/orvo3d", "program", 0755);
        tree_.makeFolder("/override", 0755);
        // A value inherited from the calling shell would send the driver elsewhere and could make
        // forPrefix choose the in-process runner.
        unsetenv(PrivilegedLocations::kDriverFolderVariable);
    }
    void TearDown() override { unsetenv(PrivilegedLocations::kDriverFolderVariable); }

    // The path is relative to the fixture's root. A missing or malformed list gives -1, which
    // cannot be taken for a real channel count.
    int channelsOf(const std::string& bundle) const {
        auto channels = fnd::PropertyList::readFile(tree_.path(bundle + "/Resources/Channels.plist"));
        return channels.ok() && channels->isDictionary() ? static_cast<int>((*channels)["channelCount"].intValue())
                                                         : -1;
    }

    test::FixtureTree tree_{"orvo-usertree"};
};

TEST_F(UserTreeRunnerTest, ATreeTheUserOwnsRunsTheOperationsInProcessAndOthersGoThroughPkexec) {
    const std::string prefix = tree_.path("/prefix");
    EXPECT_TRUE(UserTreeRunner::userOwns(prefix));
    EXPECT_NE(dynamic_cast<UserTreeRunner*>(UserTreeRunner::forPrefix(prefix).get()), nullptr);

    tree_.symlink(prefix, "/link");
    tree_.makeFolder("/someone", 0755);
    // Giving a folder away takes root or CAP_CHOWN; where that is missing, the assertion ends the
    // test here.
    ASSERT_EQ(lchown(tree_.path("/someone").c_str(), getuid() + 1, getgid()), 0);
    // The link leads to the owned prefix but is not its own canonical path; the second has another
    // owner; the third does not exist; "relative" can never equal an absolute resolved path; the
    // empty string is turned down first.
    for (const std::string& other : {tree_.path("/link"), tree_.path("/someone"), tree_.path("/missing"),
                                     std::string("relative"), std::string()}) {
        EXPECT_FALSE(UserTreeRunner::userOwns(other)) << other;
        EXPECT_NE(dynamic_cast<PkexecRunner*>(UserTreeRunner::forPrefix(other).get()), nullptr) << other;
    }

    const PrivilegedLocations locations = UserTreeRunner::locationsForPrefix(prefix);
    EXPECT_EQ(locations.trustedOwner, getuid());
    EXPECT_EQ(locations.sourceFolder, prefix + "/share/orvo3d/Install");
    EXPECT_EQ(locations.driverFolder, prefix + "/lib/orvo3d");
    EXPECT_EQ(locations.prefix, prefix);
}

TEST_F(UserTreeRunnerTest, InstallsTheChosenVariantIntoTheTreeOrIntoTheDriverFolderOverride) {
    const std::string prefix = tree_.path("/prefix");
    PrivilegedHelper helper(UserTreeRunner::forPrefix(prefix));
    EXPECT_EQ(helper.driverSource(), prefix + "/share/orvo3d/Install/OrvoAudio.driver");
    EXPECT_EQ(helper.productPrefix(), prefix);
    // The variant picks the channel count written into the installed bundle: "stereo" gives 2 here
    // and "multichannel" gives 6 further down.
    PrivilegedHelper::Outcome outcome = helper.installDriver(helper.driverSource(), "stereo");
    ASSERT_TRUE(outcome.succeeded()) << outcome.message;
    EXPECT_EQ(channelsOf("/prefix/lib/orvo3d/OrvoAudio.driver"), 2);

    // The override moves the installed copy for the program's tests; the tree's own copy stays as it was.
    setenv(PrivilegedLocations::kDriverFolderVariable, tree_.path("/override/").c_str(), 1);
    // A new runner is needed, as the first helper's runner keeps the locations it was built with.
    // The variable's value ends in a slash, which must be gone both from installedDriver and for
    // userOwns to accept the override below.
    PrivilegedHelper overridden(UserTreeRunner::forPrefix(prefix));
    EXPECT_EQ(overridden.installedDriver(), tree_.path("/override/OrvoAudio.driver"));
    outcome = overridden.installDriver(overridden.driverSource(), "multichannel");
    ASSERT_TRUE(outcome.succeeded()) << outcome.message;
    EXPECT_EQ(channelsOf("/override/OrvoAudio.driver"), 6);
    EXPECT_EQ(channelsOf("/prefix/lib/orvo3d/OrvoAudio.driver"), 2);

    // The tests' program runs from a tree someone else owns, with a driver folder of the user's own: still in process.
    ASSERT_EQ(lchown(prefix.c_str(), getuid() + 1, getgid()), 0);
    EXPECT_NE(dynamic_cast<UserTreeRunner*>(UserTreeRunner::forPrefix(prefix).get()), nullptr);
    // With the prefix already given away, losing the override removes the last ground for running
    // in process.
    ASSERT_EQ(lchown(tree_.path("/override").c_str(), getuid() + 1, getgid()), 0);
    EXPECT_NE(dynamic_cast<PkexecRunner*>(UserTreeRunner::forPrefix(prefix).get()), nullptr)
        << "neither the tree nor the override is the user's";
    ASSERT_EQ(lchown(prefix.c_str(), getuid(), getgid()), 0);

    // What the installed helper takes its locations from ignores the variable.
    EXPECT_EQ(PrivilegedLocations::fromBuild().driverFolder.find(tree_.root()), std::string::npos);
}

TEST_F(UserTreeRunnerTest, AUserTakesSourcesTheSystemOwnsButNeverAnotherUsers) {
    if (getuid() != 0) {
        GTEST_SKIP() << "handing files to other users needs root";
    }
    // The user is 4242; the tree's source folder is the system's, as in a package's or a root-built tree.
    PrivilegedLocations locations = UserTreeRunner::locationsForPrefix(tree_.path("/prefix"));
    // The process is really root, so the ordinary user exists only as this field; files the
    // fixture made stay root's and play the system's part.
    locations.trustedOwner = 4242;
    locations.driverFolder = tree_.path("/override");
    ASSERT_EQ(lchown(tree_.path("/override").c_str(), 4242, 4242), 0);
    UserTreeRunner runner(locations);
    const std::string source = tree_.path("/prefix/share/orvo3d/Install/OrvoAudio.driver");
    auto result = runner.run({"install-driver", source, "stereo"});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->exitStatus, PrivilegedOperations::kSucceeded) << result->standardError;
    EXPECT_EQ(channelsOf("/override/OrvoAudio.driver"), 2);

    // One file inside the bundle is enough: 4343 is neither the trusted 4242 nor root, so the
    // whole install is refused.
    ASSERT_EQ(lchown((source + "/OrvoAudio.so").c_str(), 4343, 4343), 0);
    result = runner.run({"install-driver", source, "stereo"});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->exitStatus, PrivilegedOperations::kRefused) << "another user could have changed it";
}

TEST_F(UserTreeRunnerTest, AnswersAsTheHelperProgramWould) {
    UserTreeRunner runner(UserTreeRunner::locationsForPrefix(tree_.path("/prefix")));
    // The files still have their proper modes, so the refusal comes from the unknown variant;
    // rfind at position 0 tests that the message starts with that text.
    auto result = runner.run({"install-driver", tree_.path("/prefix/share/orvo3d/Install/OrvoAudio.driver"), "mono"});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->exitStatus, PrivilegedOperations::kRefused);
    EXPECT_EQ(result->standardError.rfind("install-driver: choosing the variant", 0), 0u) << result->standardError;

    // A source in the tree that others may change is refused, as the helper refuses it under root.
    chmod(tree_.path("/prefix/share/orvo3d/Install/OrvoAudio.driver/OrvoAudio.so").c_str(), 0777);
    // "stereo" is a valid variant, so the mode 0777 on one file is what causes this refusal.
    result = runner.run({"install-driver", tree_.path("/prefix/share/orvo3d/Install/OrvoAudio.driver"), "stereo"});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->exitStatus, PrivilegedOperations::kRefused) << result->standardError;

    // Removal comes last because it deletes the source the earlier calls used; the program and its
    // shared files go, while a folder outside the prefix stays.
    result = runner.run({"remove-product"});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->exitStatus, PrivilegedOperations::kSucceeded) << result->standardError;
    EXPECT_FALSE(fnd::FileSystem::exists(tree_.path("/prefix/bin/orvo3d")));
    EXPECT_FALSE(fnd::FileSystem::exists(tree_.path("/prefix/share/orvo3d")));
    EXPECT_TRUE(fnd::FileSystem::exists(tree_.path("/override")));
}

} // namespace
} // namespace sys
