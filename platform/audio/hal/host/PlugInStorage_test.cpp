/*
 * Checks that settings survive from one PlugInStorage to the next through the file, and that odd
 * identifiers and broken files are handled. Each test works under a temporary home, and a second
 * store on the same path shows what really reached the disk.
 */
#include "platform/audio/hal/host/PlugInStorage.h"

#include "platform/foundation/testsupport/TemporaryHome.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace hal {
namespace {

class PlugInStorageTest : public ::testing::Test {
protected:
    fnd::test::TemporaryHome home{"orvo-storage-test"};
    const std::string folder = home.path();
};

TEST_F(PlugInStorageTest, ValuesOutliveTheStoreInAFileOnlyTheUserReads) {
    const std::string path = PlugInStorage::defaultPath("com.example.Driver");
    EXPECT_EQ(path, folder + "/data/Orvo3D/PlugInStorage/com.example.Driver.plist");
    {
        // The block ends this store before the next one opens the path, so the values below can
        // only come from the file.
        PlugInStorage storage(path);
        EXPECT_TRUE(storage.copy("box acquired").isNull());
        ASSERT_TRUE(storage.write("box acquired", false).ok());
        ASSERT_TRUE(storage.write("gone", 3).ok());
        ASSERT_TRUE(storage.write("gone", fnd::Value()).ok());
    }
    PlugInStorage again(path);
    // A stored false must come back as false, distinct from the null of a key that is absent.
    EXPECT_EQ(again.copy("box acquired"), fnd::Value(false));
    EXPECT_TRUE(again.copy("gone").isNull());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PlugInStorageTest, IdentifiersNeverLeaveTheStorageFolderAndBadFilesStartAfresh) {
    const std::string base = folder + "/data/Orvo3D/PlugInStorage/";
    // Each slash turns into an underscore, and the leading dot then brings the "plugin" prefix.
    EXPECT_EQ(PlugInStorage::defaultPath("../../etc/passwd"), base + "plugin.._.._etc_passwd.plist");
    EXPECT_EQ(PlugInStorage::defaultPath(""), base + "plugin.plist");
    const std::string path = folder + "/broken.plist";
    std::ofstream(path) << "not a property list";
    PlugInStorage storage(path);
    EXPECT_TRUE(storage.copy("anything").isNull());
    ASSERT_TRUE(storage.write("anything", "value").ok());
    EXPECT_EQ(PlugInStorage(path).copy("anything"), fnd::Value("value"));
}

} // namespace
} // namespace hal
