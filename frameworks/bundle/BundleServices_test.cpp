/*
 * Checks the bundle lookups against real bundle folders written into a temporary home. The fixture
 * writes a main bundle and names it in an environment variable before each test body runs, so the
 * main bundle the tests ask for is the one with known values. Further bundles come from the same
 * helper, with different values so that a mix-up between bundles shows.
 */
#include "frameworks/bundle/BundleServices.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/xattr.h>

namespace {

class BundleServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        mainPath = makeBundle("Main.app", fnd::Value{{"CFBundleShortVersionString", "3.1.0"},
                                                     {"CFBundleIdentifier", "com.example.Main"},
                                                     {"CFBundleVersion", "310"},
                                                     {"CFBundleSignature", "MAIN"},
                                                     {"CFBundleName", "Main"}});
        setenv(fnd::Bundle::kBundleDirEnvironmentKey, mainPath.c_str(), 1);
    }
    // The variable belongs to the whole process, so it is removed before another test could pick
    // up this test's path.
    void TearDown() override { unsetenv(fnd::Bundle::kBundleDirEnvironmentKey); }

    std::string makeBundle(const std::string& name, const fnd::Value& info) {
        const std::string path = home.file(name);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns a string.
        EXPECT_TRUE(fnd::FileSystem::createDirectories(path));
        EXPECT_TRUE(fnd::FileSystem::writeAtomically(path + "/Info.plist",
                                                     *fnd::PropertyList::encode(info, fnd::PropertyList::Format::Xml)));
        return path;
    }

    fnd::test::TemporaryHome home;
    std::string mainPath;
};

TEST_F(BundleServicesTest, EachBundleAnswersItsOwnValues) {
    auto plugIn =
        fnd::Bundle::withPath(makeBundle("PlugIn.bundle", fnd::Value{{"CFBundleShortVersionString", "1.2.0"},
                                                                     {"CFBundleIdentifier", "com.example.PlugIn"},
                                                                     {"CFBundleVersion", "12"},
                                                                     {"CFBundleSignature", "PLUG"},
                                                                     {"CFBundleName", "PlugIn"}}));
    // Fatal, since the lines below dereference the plug-in.
    ASSERT_TRUE(plugIn);
    const auto main = fnd::Bundle::main();

    // The plug-in asks first; the main bundle still answers its own.
    EXPECT_EQ(applicationVersion(*plugIn), "1.2.0");
    EXPECT_EQ(applicationVersion(*main), "3.1.0");
    EXPECT_EQ(applicationIdentifier(*plugIn), "com.example.PlugIn");
    EXPECT_EQ(applicationIdentifier(*main), "com.example.Main");
    EXPECT_EQ(applicationBuildVersion(*plugIn), "12");
    EXPECT_EQ(applicationBuildVersion(*main), "310");
    // Signature and name are the program's, whoever asks.
    EXPECT_EQ(applicationSignature(*plugIn), "MAIN");
    EXPECT_EQ(applicationName(*plugIn), "Main");

    // A bundle whose Info has no entries: a missing key must give an absent value, not an empty
    // string.
    auto bare = fnd::Bundle::withPath(makeBundle("Bare.bundle", fnd::Value::dictionary()));
    EXPECT_EQ(applicationVersion(*bare), std::nullopt);
}

TEST_F(BundleServicesTest, CommentComesFromTheFolderAndMayBeMissing) {
    const auto main = fnd::Bundle::main();
    // Asked before the attribute is written, while the new folder has no comment yet.
    EXPECT_EQ(finderComment(*main), std::nullopt);
    const std::string comment = "Built for the studio";
    // A refused write skips the test instead of failing it, because support for these attributes
    // depends on the file system.
    if (setxattr(mainPath.c_str(), "user.xdg.comment", comment.data(), comment.size(), 0) != 0) {
        GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
    }
    // The same bundle object now gives the comment, so the earlier absent answer must not have
    // been kept.
    EXPECT_EQ(finderComment(*main), comment);
}

} // namespace
