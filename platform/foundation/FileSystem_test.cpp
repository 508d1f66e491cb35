/*
 * Exercises FileSystem against the real disk, checking results, errno codes, permission bits and
 * what is left behind in the folder. The fixture makes a fresh folder before each test and deletes
 * it afterwards, so tests share no files. Most tests build their input with writeAtomically and
 * look at it through read, list or stat, so a break in writing shows up in many of them. The
 * enumeration tests build their trees with makeTree instead, which can also place symlinks.
 */
#include "platform/foundation/FileSystem.h"

#include "platform/foundation/Date.h"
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
        // mkdtemp overwrites the X's in place, so the pattern has to be a writable array; root_
        // then copies the finished name before the array goes out of scope.
        char pattern[] = "/tmp/orvo-fs-XXXXXX";
        root_ = mkdtemp(pattern);
    }
    // remove_all deletes symlinks without following them, so links such as "up -> .." do not carry
    // the cleanup outside root_.
    void TearDown() override { std::filesystem::remove_all(root_); }

    std::string root_;
};

// The permission bits alone, without the file type. A path that cannot be inspected gives 0,
// because info starts zeroed, and 0 matches none of the modes expected here.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST_F(FileSystemTest, CreatesFoldersWithIntermediates) {
    const std::string deep = root_ + "/a/b/c";
    ASSERT_TRUE(FileSystem::createDirectories(deep, 0700).ok());
    EXPECT_TRUE(FileSystem::isDirectory(deep));
    // The parent is checked, not the leaf: the requested mode has to reach each level that was
    // missing.
    EXPECT_EQ(modeOf(root_ + "/a"), 0700u);
    EXPECT_TRUE(FileSystem::createDirectories(deep).ok()) << "an existing folder is success";

    ASSERT_TRUE(FileSystem::writeAtomically(root_ + "/file", "x").ok());
    // mkdir on "file" itself gives EEXIST, which createDirectories tolerates at any level; the
    // next level, "file/sub", is where the system answers ENOTDIR.
    Status blocked = FileSystem::createDirectories(root_ + "/file/sub");
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().code(), ENOTDIR);
}

TEST_F(FileSystemTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporaries) {
    const std::string path = root_ + "/settings.plist";
    ASSERT_TRUE(FileSystem::writeAtomically(path, std::string(100000, 'a'), 0600).ok());
    // Five bytes replace 100000, so any leftover tail would show. The zero and 0xFF bytes check
    // that the contents are not treated as a C string.
    ASSERT_TRUE(FileSystem::writeAtomically(path, Data{'n', 'e', 'w', 0, 0xFF}, 0600).ok());
    EXPECT_EQ(*FileSystem::read(path), (Data{'n', 'e', 'w', 0, 0xFF}));
    EXPECT_EQ(modeOf(path), 0600u);
    // A temporary would be listed as "settings.plist." plus six characters, beside the target.
    EXPECT_EQ(*FileSystem::list(root_), std::vector<std::string>{"settings.plist"});

    // The temporary is created in the target's own folder, so a missing folder fails at that first
    // open; only EEXIST is retried under another name.
    Status missingFolder = FileSystem::writeAtomically(root_ + "/none/x", "x");
    ASSERT_FALSE(missingFolder.ok());
    EXPECT_EQ(missingFolder.error().code(), ENOENT);
}

// New files and folders take the caller's mode narrowed by the umask, as open(2) and mkdir(2) do; a replaced file
// is new too, so a wide mode left by an earlier write is not kept.
TEST_F(FileSystemTest, NewFilesAndFoldersFollowTheUmask) {
    // Each expected mode is the requested one with the mask's bits cleared: in the last row 0664
    // without 027 is 0640, and 0775 without 027 is 0750.
    struct Case {
        mode_t mask;
        mode_t fileMode;
        mode_t expectedFile;
        mode_t folderMode;
        mode_t expectedFolder;
    };
    const Case cases[] = {
        {077, 0644, 0600, 0755, 0700},
        {022, 0644, 0644, 0755, 0755},
        {022, 0600, 0600, 0700, 0700},
        {027, 0664, 0640, 0775, 0750},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << c.mask << ", mode 0" << c.fileMode);
        const std::string file = root_ + "/data.plist";
        const std::string folder = root_ + "/store/inner";
        // createDirectories leaves the mode of an existing folder alone, so the previous row's
        // folders must go before this row's modes can be seen.
        std::filesystem::remove_all(root_ + "/store");
        ASSERT_TRUE(FileSystem::writeAtomically(file, "old", 0666).ok());
        // The umask belongs to the whole process. It is put back before the assertions, since a
        // failing ASSERT returns at once and would leave the mask set for later tests.
        const mode_t saved = ::umask(c.mask);
        const Status written = FileSystem::writeAtomically(file, "new", c.fileMode);
        const Status made = FileSystem::createDirectories(folder, c.folderMode);
        ::umask(saved);
        ASSERT_TRUE(written.ok());
        ASSERT_TRUE(made.ok());
        EXPECT_EQ(modeOf(file), c.expectedFile);
        EXPECT_EQ(modeOf(root_ + "/store"), c.expectedFolder);
        EXPECT_EQ(modeOf(folder), c.expectedFolder);
        EXPECT_EQ(*FileSystem::readText(file), "new");
    }
    EXPECT_EQ(*FileSystem::list(root_), (std::vector<std::string>{"data.plist", "store"}));
}

TEST_F(FileSystemTest, ReadReportsErrnoWithPathAndHonoursTheLimit) {
    const std::string path = root_ + "/big";
    ASSERT_TRUE(FileSystem::writeAtomically(path, std::string(1000, 'b')).ok());
    // The limit is inclusive: 1000 bytes pass at 1000 and fail at 999, where the size from fstat
    // is already enough to refuse the file.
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

    // Opening a folder read-only succeeds, so this code comes from the explicit type check in
    // read.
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
    // The links fail in open itself, through O_NOFOLLOW, and so give ELOOP whatever they point to.
    // The FIFO and the devices do open and are refused by type; without that check /dev/null, with
    // its size of 0, would pass for an empty file.
    const struct {
        std::string path;
        int code;
    } refused[] = {
        {fifo, EINVAL},   {"/dev/zero", EINVAL}, {"/dev/null", EINVAL},        {toZero, ELOOP},
        {toPlain, ELOOP}, {root_, EISDIR},       {root_ + "/missing", ENOENT},
    };
    for (const auto& c : refused) {
        // The type is checked before the size, and the limit is generous, so EFBIG cannot hide the
        // expected code.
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
    // Both sides are seconds from the reference date, so a mistake in converting from Unix time
    // would far exceed the minute allowed for slow or coarse clocks.
    EXPECT_NEAR(FileSystem::modificationDate(root_ + "/a")->timeIntervalSinceReferenceDate(), now, 60.0);

    ASSERT_TRUE(FileSystem::move(root_ + "/a", root_ + "/c").ok());
    EXPECT_FALSE(FileSystem::exists(root_ + "/a"));
    EXPECT_EQ(*FileSystem::readText(root_ + "/c"), "3");
    EXPECT_FALSE(FileSystem::move(root_ + "/a", root_ + "/d").ok());

    ASSERT_TRUE(FileSystem::remove(root_ + "/dir").ok());
    EXPECT_FALSE(FileSystem::exists(root_ + "/dir"));
    // std::filesystem::remove_all does not count a missing path as an error, so ENOENT here
    // depends on the exists check that remove makes first.
    EXPECT_EQ(FileSystem::remove(root_ + "/dir").error().code(), ENOENT);
    EXPECT_FALSE(FileSystem::list(root_ + "/dir").ok());
    EXPECT_FALSE(FileSystem::modificationDate(root_ + "/dir").ok());
}

// Makes the files of a tree below root: names ending in "/" are folders, "name -> target" a symlink.
void makeTree(const std::string& root, const std::vector<std::string>& entries) {
    // Entries are made in the order given, so a folder must come before the files in it; fopen
    // creates no parents.
    for (const std::string& entry : entries) {
        if (const size_t arrow = entry.find(" -> "); arrow != std::string::npos) {
            // The 4 skips " -> ": in "to-b -> b" the arrow is at 4 and the target starts at 8. The
            // target is stored as plain text, so it is relative to the link's own folder and need
            // not exist.
            std::filesystem::create_symlink(entry.substr(arrow + 4), root + "/" + entry.substr(0, arrow));
        } else if (entry.back() == '/') {
            std::filesystem::create_directories(root + "/" + entry);
        } else {
            FILE* out = fopen((root + "/" + entry).c_str(), "w");
            // ASSERT needs a function returning void, and a failure leaves only this helper, not
            // the test that called it.
            ASSERT_NE(out, nullptr) << entry;
            fputs("x", out);
            fclose(out);
        }
    }
}

using Kind = FileSystem::EntryKind;

TEST_F(FileSystemTest, EnumerateListsATreeInNameOrderWithoutFollowingFolderLinks) {
    makeTree(root_, {"b/", "b/inner/", "b/inner/deep.flac", "b/song.mp3", "a.mp3", "x.mp3/", "x.mp3/c.wav", ".hidden",
                     ".cache/", ".cache/art.mp3", "loop -> .", "up -> ..", "to-b -> b", "alias.mp3 -> a.mp3",
                     "dangling.mp3 -> nowhere.mp3", "self -> self"});
    ASSERT_EQ(mkfifo((root_ + "/pipe").c_str(), 0600), 0);

    auto visible = FileSystem::enumerate(root_, {.skipsHiddenEntries = true});
    ASSERT_TRUE(visible.ok()) << visible.error().localizedDescription();
    // Names are sorted within one folder, not across whole paths, and a folder's contents come
    // straight after it. "x.mp3" is a folder whatever its ending, while "self" is Other because
    // resolving it fails.
    const std::vector<FileSystem::Entry> expected = {
        {"a.mp3", Kind::RegularFile},
        {"alias.mp3", Kind::RegularFile},
        {"b", Kind::Folder},
        {"b/inner", Kind::Folder},
        {"b/inner/deep.flac", Kind::RegularFile},
        {"b/song.mp3", Kind::RegularFile},
        {"dangling.mp3", Kind::Other},
        {"loop", Kind::Other},
        {"pipe", Kind::Other},
        {"self", Kind::Other},
        {"to-b", Kind::Other},
        {"up", Kind::Other},
        {"x.mp3", Kind::Folder},
        {"x.mp3/c.wav", Kind::RegularFile},
    };
    EXPECT_EQ(visible->entries, expected);
    EXPECT_FALSE(visible->truncated);

    // Hidden entries are listed unless asked otherwise, and a hidden folder is entered.
    auto all = FileSystem::enumerate(root_);
    ASSERT_TRUE(all.ok());
    // The three extra entries are .cache, .cache/art.mp3 and .hidden; they come first because "."
    // sorts before letters.
    ASSERT_EQ(all->entries.size(), expected.size() + 3);
    EXPECT_EQ(all->entries[0], (FileSystem::Entry{".cache", Kind::Folder}));
    EXPECT_EQ(all->entries[1], (FileSystem::Entry{".cache/art.mp3", Kind::RegularFile}));
    EXPECT_EQ(all->entries[2], (FileSystem::Entry{".hidden", Kind::RegularFile}));
}

TEST_F(FileSystemTest, EnumerateStopsAtItsLimitsAndSaysSo) {
    // 40 nested folders with a file at the bottom: the default depth of 32 lists folders down to the 32nd level.
    std::string chain;
    for (int level = 0; level < 40; ++level) {
        chain += "d/";
    }
    makeTree(root_, {chain, chain + "bottom.mp3"});
    auto deep = FileSystem::enumerate(root_);
    ASSERT_TRUE(deep.ok());
    // The 32nd folder is listed at depth 32. The walk then looks into it at depth 33, finds a name
    // and sets truncated without listing it.
    EXPECT_EQ(deep->entries.size(), 32u);
    EXPECT_TRUE(deep->truncated);
    // The last path is 32 letters joined by 31 slashes, 63 characters, as no trailing slash is
    // kept.
    EXPECT_EQ(deep->entries.back().relativePath.size(), std::string("d/").size() * 32 - 1);

    struct Case {
        const char* what;
        FileSystem::EnumerationLimits limits;
        size_t entries;
        bool truncated;
    };
    std::filesystem::remove_all(root_ + "/d");
    makeTree(root_, {"1", "2", "3", "f/", "f/4", "f/5", "g/"});
    // The tree has 7 entries, 5 of them at the top. With a limit of 6, the walk lists 1, 2, 3, f,
    // f/4 and f/5, then stops before g. With a limit of 2, which names survive depends on the
    // order readdir returns them, so only the count is compared.
    const std::vector<Case> cases = {
        {"everything fits exactly", {.maximumEntries = 7}, 7, false},
        {"one entry over", {.maximumEntries = 6}, 6, true},
        {"the top folder alone is over", {.maximumEntries = 2}, 2, true},
        {"depth 1 sees a non-empty folder unentered", {.maximumDepth = 1}, 5, true},
        {"depth 2 enters all", {.maximumDepth = 2}, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto walked = FileSystem::enumerate(root_, c.limits);
        ASSERT_TRUE(walked.ok());
        EXPECT_EQ(walked->entries.size(), c.entries);
        EXPECT_EQ(walked->truncated, c.truncated);
    }
    // An empty folder at the depth limit hides nothing.
    std::filesystem::remove_all(root_ + "/f");
    // Only g is left as a folder; looking into it at depth 2 finds no names, so nothing marks the
    // walk as truncated.
    auto shallow = FileSystem::enumerate(root_, {.maximumDepth = 1});
    ASSERT_TRUE(shallow.ok());
    EXPECT_FALSE(shallow->truncated);
}

TEST_F(FileSystemTest, EnumerateFailsOnlyWhenTheFolderCannotBeOpened) {
    makeTree(root_, {"file"});
    // ENOTDIR for the plain file comes from O_DIRECTORY, which makes the open fail before any walk
    // begins.
    for (const auto& [path, code] : {std::pair{root_ + "/missing", ENOENT}, {root_ + "/file", ENOTDIR}}) {
        auto walked = FileSystem::enumerate(path);
        ASSERT_FALSE(walked.ok()) << path;
        EXPECT_EQ(walked.error().code(), code);
        EXPECT_EQ(walked.error().domain(), FileSystem::kErrorDomain);
    }
}

} // namespace
} // namespace fnd
