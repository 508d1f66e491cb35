/*
 * Unpacks one archive holding only product items and one with a single foreign program added, and
 * checks that the second is refused as a whole and its entry named in the log.
 */
#include "frameworks/updater/LTFileUnarchiver.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/system/testsupport/FixtureTree.h"
#include "platform/system/testsupport/TestArchive.h"

#include <gtest/gtest.h>

namespace {

TEST(LTFileUnarchiverTest, UnpacksOnlyTheProductsOwnItems) {
    sys::test::FixtureTree tree("orvo-unarchiver");
    sys::test::TestArchive good;
    good.file("bin/orvo3d", "program", 0755).file("share/orvo3d/Info.plist", "info").file("lib/orvo3d/a.so", "lib");
    // Copying the good archive leaves the added entry as the only difference, so the refusal can
    // only come from it.
    sys::test::TestArchive stray = good;
    stray.file("bin/sh", "not ours", 0755);
    ASSERT_TRUE(good.write(tree.path("/good.zip")).ok());
    ASSERT_TRUE(stray.write(tree.path("/stray.zip")).ok());

    fnd::LogCapture log;
    EXPECT_TRUE(LTFileUnarchiver().unarhiveFile(tree.path("/good.zip"), tree.path("/good")));
    EXPECT_EQ(*fnd::FileSystem::readText(tree.path("/good/bin/orvo3d")), "program");
    EXPECT_FALSE(LTFileUnarchiver().unarhiveFile(tree.path("/stray.zip"), tree.path("/stray")));
    // Acceptable entries must not remain either, so the destination itself has to be absent.
    EXPECT_FALSE(fnd::FileSystem::exists(tree.path("/stray")));
    EXPECT_TRUE(log.contains("bin/sh"));
}

} // namespace
