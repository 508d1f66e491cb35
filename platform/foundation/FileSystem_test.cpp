#include "platform/foundation/FileSystem.h"

#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fnd {
namespace {

class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orvo-fs-XXXXXX";
        root_ = mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    std::string root_;
};

mode_t modeOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST_F(FileSystemTest, CreatesFoldersWithIntermediates) {
    const std::string deep = root_ + "/a/b/c";
    ASSERT_TRUE(FileSystem::createDirectories(deep, 0700).ok());
    EXPECT_TRUE(FileSystem::isDirectory(deep));
    EXPECT_EQ(modeOf(root_ + "/a"), 0700u);
    EXPECT_TRUE(FileSystem::createDirectories(deep).ok()) << "an existing folder is success";

    ASSERT_TRUE(FileSystem::writeAtomically(root_ + "/file", "x").ok());
    Status blocked = FileSystem::createDirectories(root_ + "/file/sub");
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().code(), ENOTDIR);
}

TEST_F(FileSystemTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporaries) {
    const std::string path = root_ + "/settings.plist";
    ASSERT_TRUE(FileSystem::writeAtomically(path, std::string(100000, 'a'), 0600).ok());
    ASSERT_TRUE(FileSystem::writeAtomically(path, Data{'n', 'e', 'w', 0, 0xFF}, 0600).ok());
    EXPECT_EQ(*FileSystem::read(path), (Data{'n', 'e', 'w', 0, 0xFF}));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(*FileSystem::list(root_), std::vector<std::string>{"settings.plist"});

    Status missingFolder = FileSystem::writeAtomically(root_ + "/none/x", "x");
    ASSERT_FALSE(missingFolder.ok());
    EXPECT_EQ(missingFolder.error().code(), ENOENT);
}

TEST_F(FileSystemTest, ReadReportsErrnoWithPathAndHonoursTheLimit) {
    const std::string path = root_ + "/big";
    ASSERT_TRUE(FileSystem::writeAtomically(path, std::string(1000, 'b')).ok());
    EXPECT_EQ(FileSystem::readText(path, 1000)->size(), 1000u);
    Expected<Data> tooBig = FileSystem::read(path, 999);
    ASSERT_FALSE(tooBig.ok());
    EXPECT_EQ(tooBig.error().code(), EFBIG);

    Expected<Data> missing = FileSystem::read(root_ + "/missing");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().domain(), FileSystem::kErrorDomain);
    EXPECT_EQ(missing.error().code(), ENOENT);
    EXPECT_EQ(missing.error().userInfo()[Error::kFilePathKey].stringValue(), root_ + "/missing");
    EXPECT_NE(missing.error().localizedDescription().find("No such file"), std::string::npos);

    EXPECT_EQ(FileSystem::read(root_).error().code(), EISDIR);
}

TEST_F(FileSystemTest, PlacedFileReadsRefuseWhatIsNotAPlainFile) {
    const std::string plain = root_ + "/plain";
    ASSERT_TRUE(FileSystem::writeAtomically(plain, std::string("abc")).ok());
    const std::string fifo = root_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string toZero = root_ + "/zero";
    ASSERT_EQ(symlink("/dev/zero", toZero.c_str()), 0);
    const std::string toPlain = root_ + "/link";
    ASSERT_EQ(symlink(plain.c_str(), toPlain.c_str()), 0);
    const struct {
        std::string path;
        int code;
    } refused[] = {
        {fifo, EINVAL},   {"/dev/zero", EINVAL}, {"/dev/null", EINVAL},        {toZero, ELOOP},
        {toPlain, ELOOP}, {root_, EISDIR},       {root_ + "/missing", ENOENT},
    };
    for (const auto& c : refused) {
        Expected<Data> data = FileSystem::readPlacedFile(c.path, 1 << 20);
        ASSERT_FALSE(data.ok()) << c.path;
        EXPECT_EQ(data.error().code(), c.code) << c.path;
    }
    EXPECT_EQ(*FileSystem::readPlacedFile(plain, 3), (Data{'a', 'b', 'c'}));
    EXPECT_EQ(FileSystem::readPlacedFile(plain, 2).error().code(), EFBIG);
}

TEST_F(FileSystemTest, ListMoveRemoveAndModificationDate) {
    ASSERT_TRUE(FileSystem::createDirectories(root_ + "/dir/inner").ok());
    ASSERT_TRUE(FileSystem::writeAtomically(root_ + "/dir/inner/f", "1").ok());
    ASSERT_TRUE(FileSystem::writeAtomically(root_ + "/b", "2").ok());
    ASSERT_TRUE(FileSystem::writeAtomically(root_ + "/a", "3").ok());
    EXPECT_EQ(*FileSystem::list(root_), (std::vector<std::string>{"a", "b", "dir"}));

    const double now = Date::now().timeIntervalSinceReferenceDate();
    EXPECT_NEAR(FileSystem::modificationDate(root_ + "/a")->timeIntervalSinceReferenceDate(), now, 60.0);

    ASSERT_TRUE(FileSystem::move(root_ + "/a", root_ + "/c").ok());
    EXPECT_FALSE(FileSystem::exists(root_ + "/a"));
    EXPECT_EQ(*FileSystem::readText(root_ + "/c"), "3");
    EXPECT_FALSE(FileSystem::move(root_ + "/a", root_ + "/d").ok());

    ASSERT_TRUE(FileSystem::remove(root_ + "/dir").ok());
    EXPECT_FALSE(FileSystem::exists(root_ + "/dir"));
    EXPECT_EQ(FileSystem::remove(root_ + "/dir").error().code(), ENOENT);
    EXPECT_FALSE(FileSystem::list(root_ + "/dir").ok());
    EXPECT_FALSE(FileSystem::modificationDate(root_ + "/dir").ok());
}

} // namespace
} // namespace fnd
