// Unpacking downloaded builds: every format the update road takes, and a table of hostile archives (made here with
// libarchive's writer) that must each be refused whole, naming the entry, with nothing left on disk.
#include "platform/system/ArchiveExtractor.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Value.h"
#include "platform/system/testsupport/FixtureTree.h"
#include "platform/system/testsupport/TestArchive.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {

using test::TestArchive;
using Kind = ArchiveExtractor::EntryKind;

// The update road's own shape of a build.
const std::vector<std::string> kProductPrefixes = {"bin/orvo3d",     "bin/Orvo3DHelper",
                                                   "bin/OrvoPlayer", "lib/orvo3d",
                                                   "share/orvo3d",   "share/applications/com.lumentide.Orvo3D.desktop"};

// A build that should pass, made to exercise more than plain files. "lib/orvo3d" has no entry of
// its own and is implied by its contents, "bin/OrvoPlayer" links to a file that comes later, and
// the modes 0775, 0777 and 0666 are wider than what may reach the disk.
TestArchive goodBuild(TestArchive::Format format) {
    TestArchive archive(format);
    archive.folder("./")
        .folder("bin/")
        .file("bin/orvo3d", "#!program 2.0\n", 0755)
        .file("lib/orvo3d/liborvo.so.2", std::string(100000, 'x'), 0644)
        .symlink("lib/orvo3d/liborvo.so", "liborvo.so.2")
        .symlink("bin/OrvoPlayer", "../lib/orvo3d/player")
        .file("lib/orvo3d/player", "player", 0775)
        .folder("share/orvo3d/Resources", 0777)
        .file("share/orvo3d/Resources/Info.plist", "<plist/>", 0666)
        .file("share/applications/com.lumentide.Orvo3D.desktop", "[Desktop Entry]\n");
    return archive;
}

// Gives each test its own temporary tree, with the archive and the destination side by side in
// "/work", so that one listing of that folder shows anything a run leaves behind.
class ArchiveExtractorTest : public ::testing::Test {
protected:
    std::string archivePath() const { return tree_.path("/work/update.archive"); }
    std::string destination() const { return tree_.path("/work/unpacked"); }

    // The extractor does not create the destination's parent, so it has to be there first.
    void SetUp() override { tree_.makeFolder("/work"); }

    std::string read(const std::string& relative) const {
        auto text = fnd::FileSystem::readText(destination() + "/" + relative);
        // A missing file turns into a text that no test expects, so a comparison fails with a
        // readable message instead of dereferencing an error.
        return text ? *text : std::string("<missing>");
    }

    mode_t permissions(const std::string& relative) const {
        struct stat info {};
        // lstat() reports on the item itself, not on a link's target.
        EXPECT_EQ(::lstat((destination() + "/" + relative).c_str(), &info), 0) << relative;
        // Keeps the set-id and sticky bits along with the usual nine, so a stray one would fail
        // the comparison.
        return info.st_mode & 07777;
    }

    // What the work folder holds besides the archive: nothing, after a refusal.
    std::vector<std::string> leftovers() const {
        auto names = fnd::FileSystem::list(tree_.path("/work"));
        std::vector<std::string> others;
        // A listing that fails counts as empty.
        for (const std::string& name : names ? *names : std::vector<std::string>{}) {
            if (name != "update.archive") {
                others.push_back(name);
            }
        }
        return others;
    }

    // 20000 entries and 1 GiB, far beyond what the good build needs; tests of the limits pass
    // their own.
    ArchiveExtractor::Limits limits_{20000, uint64_t{1} << 30};
    test::FixtureTree tree_{"orvo-archive"};
};

TEST_F(ArchiveExtractorTest, UnpacksTarUnderEveryCompressionAndZip) {
    const struct {
        const char* label;
        TestArchive::Format format;
    } formats[] = {{"tar", TestArchive::Format::Tar},
                   {"tar.gz", TestArchive::Format::TarGzip},
                   {"tar.xz", TestArchive::Format::TarXz},
                   {"tar.zst", TestArchive::Format::TarZstd},
                   {"zip", TestArchive::Format::Zip}};
    // One extractor serves all five formats, as extract() is const and keeps the state of a run in
    // a local object.
    const ArchiveExtractor extractor(limits_, ArchiveExtractor::allowPrefixes(kProductPrefixes));
    for (const auto& format : formats) {
        SCOPED_TRACE(format.label);
        // Each round writes its archive to the same path, so the extractor has just the contents
        // to tell the format by.
        ASSERT_TRUE(goodBuild(format.format).write(archivePath()).ok());
        const fnd::Status unpacked = extractor.extract(archivePath(), destination());
        ASSERT_TRUE(unpacked.ok()) << unpacked.error().localizedDescription();
        EXPECT_EQ(read("bin/orvo3d"), "#!program 2.0\n");
        // The name read is a link to "liborvo.so.2" in the same folder, so this shows that the
        // link was kept and leads to the full 100000 bytes.
        EXPECT_EQ(read("lib/orvo3d/liborvo.so"), std::string(100000, 'x')) << "through the inner link";
        EXPECT_EQ(read("bin/OrvoPlayer"), "player") << "through the link into lib/";
        EXPECT_EQ(read("share/applications/com.lumentide.Orvo3D.desktop"), "[Desktop Entry]\n");
        // Archived permissions, but never writable by group or others.
        EXPECT_EQ(permissions("bin/orvo3d"), 0755u);
        // Archived as 0775; the mask takes away the group's write bit.
        EXPECT_EQ(permissions("lib/orvo3d/player"), 0755u);
        // Archived as 0666, which leaves 0644 once group and others lose write access.
        EXPECT_EQ(permissions("share/orvo3d/Resources/Info.plist"), 0644u);
        // Archived as 0777.
        EXPECT_EQ(permissions("share/orvo3d/Resources"), 0755u);
        // The empty path means the unpacked folder itself, which started as mkdtemp's 0700 and is
        // opened up just before the rename.
        EXPECT_EQ(permissions(""), 0755u);
        EXPECT_EQ(leftovers(), std::vector<std::string>{"unpacked"}) << "no staging folder left";
        // The next round needs the name free, since extract() turns down an existing destination.
        ASSERT_TRUE(fnd::FileSystem::remove(destination()).ok());
    }
}

TEST_F(ArchiveExtractorTest, RefusesTheWholeArchiveForAnyHostileEntry) {
    struct Case {
        const char* label;
        // Appends the hostile entries to an archive that already holds the good ones.
        std::function<void(TestArchive&)> add;
        // The entry the error must name, as the archive spells it, and a word of the reason.
        const char* entry;
        // Matched as a part of the description, so the rest of the wording can change freely.
        const char* why;
        TestArchive::Format format = TestArchive::Format::TarGzip;
    };
    // Just over a tenth of the 40000 bytes allowed below, so that it takes several files to pass
    // the limit.
    const std::string big(4096, 'b');
    const Case cases[] = {
        {"parent step", [](TestArchive& a) { a.file("../escape", "x"); }, "../escape", "\"..\""},
        {"parent step inside", [](TestArchive& a) { a.file("lib/orvo3d/../../../x", "x"); }, "lib/orvo3d/../../../x",
         "\"..\""},
        {"parent step in a zip", [](TestArchive& a) { a.file("lib/orvo3d/../../x", "x"); }, "lib/orvo3d/../../x",
         "\"..\"", TestArchive::Format::Zip},
        {"absolute path", [](TestArchive& a) { a.file("/etc/cron.d/evil", "x"); }, "/etc/cron.d/evil", "absolute path"},
        {"absolute link", [](TestArchive& a) { a.symlink("lib/orvo3d/etc", "/etc"); }, "lib/orvo3d/etc",
         "absolute path"},
        {"link climbing out", [](TestArchive& a) { a.symlink("lib/orvo3d/up", "../../.."); }, "lib/orvo3d/up",
         "leaving"},
        {"link climbing out through another link",
         [](TestArchive& a) {
             // "top" is fine alone, as it leads to the top of the tree and no further. "top/.."
             // then climbs out, but its text counts as one step down and one up from depth 2, so
             // the check at creation lets it pass and the final walk has to refuse it.
             a.symlink("share/orvo3d/top", "../..");
             a.symlink("share/orvo3d/out", "top/..");
         },
         "share/orvo3d/out", "leaving"},
        {"link climbing out through a later link",
         [](TestArchive& a) {
             // The same escape in the opposite order: when "out" is created, "top" does not exist
             // yet. It shows that links have to be followed after the last entry and not as they
             // come.
             a.symlink("share/orvo3d/out", "top/../x");
             a.symlink("share/orvo3d/top", "../..");
         },
         "share/orvo3d/out", "leaving"},
        {"dangling link", [](TestArchive& a) { a.symlink("lib/orvo3d/gone", "missing.so"); }, "lib/orvo3d/gone",
         "does not hold"},
        {"link loop",
         [](TestArchive& a) {
             // Each link exists and stays inside the tree, so nothing but the bound on hops ends
             // the walk. "a" is named because links are followed in archive order.
             a.symlink("lib/orvo3d/a", "b");
             a.symlink("lib/orvo3d/b", "a");
         },
         "lib/orvo3d/a", "loop"},
        {"written through a link",
         [](TestArchive& a) {
             // This link is allowed, as it leads to a real folder of the tree. What gets refused
             // is the next entry, whose path runs through it, even though the file would land
             // inside.
             a.symlink("lib/orvo3d/share", "../../share/orvo3d");
             a.file("lib/orvo3d/share/planted", "x");
         },
         "lib/orvo3d/share/planted", "through the symbolic link"},
        {"hard link", [](TestArchive& a) { a.hardlink("lib/orvo3d/hard", "bin/orvo3d"); }, "lib/orvo3d/hard",
         "hard link"},
        {"character device", [](TestArchive& a) { a.special("lib/orvo3d/null", S_IFCHR); }, "lib/orvo3d/null",
         "device"},
        {"block device", [](TestArchive& a) { a.special("lib/orvo3d/disk", S_IFBLK); }, "lib/orvo3d/disk", "device"},
        {"FIFO", [](TestArchive& a) { a.special("lib/orvo3d/pipe", S_IFIFO); }, "lib/orvo3d/pipe", "FIFO"},
        {"set-user-id", [](TestArchive& a) { a.file("lib/orvo3d/suid", "x", 04755); }, "lib/orvo3d/suid",
         "set-user-id"},
        {"set-group-id folder", [](TestArchive& a) { a.folder("lib/orvo3d/sgid", 02755); }, "lib/orvo3d/sgid/",
         "set-group-id"},
        {"the same file twice",
         [](TestArchive& a) { a.file("lib/orvo3d/twice", "one").file("lib/orvo3d/twice", "two"); }, "lib/orvo3d/twice",
         "earlier entry"},
        {"a file over a folder", [](TestArchive& a) { a.file("lib/orvo3d", "x"); }, "lib/orvo3d", "earlier entry"},
        {"outside the allowed entries", [](TestArchive& a) { a.file("etc/profile.d/evil.sh", "x"); },
         "etc/profile.d/evil.sh", "not among"},
        {"another program in bin", [](TestArchive& a) { a.file("bin/sudo", "x", 0755); }, "bin/sudo", "not among"},
        {"a folder beside the allowed ones", [](TestArchive& a) { a.folder("lib/other"); }, "lib/other/", "not among"},
        {"one file over the byte limit", [&](TestArchive& a) { a.largeFile("share/orvo3d/huge", 70000); },
         "share/orvo3d/huge", "bytes allowed"},
        {"files adding up over the byte limit",
         [&](TestArchive& a) {
             // The good entries take 7 + 4000 + 5 = 4012 bytes. Eight parts of 4096 bring that to
             // 36780, which leaves 3220 of the 40000, too little for the ninth, "part8".
             for (int i = 0; i < 10; ++i) {
                 a.file("share/orvo3d/part" + std::to_string(i), big);
             }
         },
         "share/orvo3d/part8", "bytes allowed"},
        {"one entry over the entry limit",
         [](TestArchive& a) {
             // Eight good entries come first, so "n31" is the 40th entry and still passes, and
             // "n32" is the 41st.
             for (int i = 0; i < 40; ++i) {
                 a.file("share/orvo3d/n" + std::to_string(i), "x");
             }
         },
         "share/orvo3d/n32", "entries allowed"},
    };
    // Small limits, so that the limit cases stay small: the good start holds 9 entries and about 4 KB.
    const ArchiveExtractor extractor({40, 40000}, ArchiveExtractor::allowPrefixes(kProductPrefixes));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh archive for each case, so that one hostile entry cannot hide behind another.
        TestArchive archive(c.format);
        // Good entries first, so that a refusal has something on disk to take back.
        archive.file("bin/orvo3d", "program", 0755)
            .file("lib/orvo3d/liborvo.so", std::string(4000, 'l'))
            .folder("share/orvo3d/")
            .file("share/orvo3d/a", "a")
            .file("share/orvo3d/b", "b")
            .file("share/orvo3d/c", "c")
            .file("share/orvo3d/d", "d")
            .file("share/orvo3d/e", "e");
        c.add(archive);
        // Writing replaces the previous case's archive, and this must succeed for the refusal
        // below to mean anything.
        ASSERT_TRUE(archive.write(archivePath()).ok());
        const fnd::Status unpacked = extractor.extract(archivePath(), destination());
        ASSERT_FALSE(unpacked.ok());
        EXPECT_EQ(unpacked.error().domain(), ArchiveExtractor::kErrorDomain);
        EXPECT_EQ(unpacked.error().code(), ArchiveExtractor::kRefused) << unpacked.error().localizedDescription();
        // The archive's spelling is expected and not the reduced path, which is why the folder
        // cases in the table end in a slash.
        EXPECT_EQ(unpacked.error().userInfo()[ArchiveExtractor::kEntryKey].stringValue(), c.entry)
            << unpacked.error().localizedDescription();
        // Looks for the quoted name with a space after it, the form in which refusals introduce
        // their reason.
        EXPECT_NE(unpacked.error().localizedDescription().find(std::string("\"") + c.entry + "\" "), std::string::npos)
            << unpacked.error().localizedDescription();
        EXPECT_NE(unpacked.error().localizedDescription().find(c.why), std::string::npos)
            << unpacked.error().localizedDescription();
        // Neither a staging folder nor the destination may remain. The message is evaluated only
        // on failure, so front() is not called on an empty list.
        EXPECT_TRUE(leftovers().empty()) << "left behind: " << leftovers().front();
    }
}

// An archive that meets both limits exactly, with 3 entries and 600 + 400 = 1000 bytes, has to
// pass, and lowering either limit by one has to refuse it. No allow rule is given, so short names
// will do.
TEST_F(ArchiveExtractorTest, LimitsAreInclusive) {
    TestArchive archive(TestArchive::Format::TarGzip);
    archive.file("a", std::string(600, 'a')).file("b", std::string(400, 'b')).folder("c");
    ASSERT_TRUE(archive.write(archivePath()).ok());
    EXPECT_TRUE(ArchiveExtractor({3, 1000}).extract(archivePath(), destination()).ok());
    ASSERT_TRUE(fnd::FileSystem::remove(destination()).ok());
    // With 2 entries allowed, the folder "c" is the one too many, after both files are on disk.
    // With 999 bytes, 399 are left for "b", which needs 400.
    for (const ArchiveExtractor::Limits tight : {ArchiveExtractor::Limits{2, 1000}, ArchiveExtractor::Limits{3, 999}}) {
        const fnd::Status unpacked = ArchiveExtractor(tight).extract(archivePath(), destination());
        ASSERT_FALSE(unpacked.ok());
        EXPECT_EQ(unpacked.error().code(), ArchiveExtractor::kRefused);
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(ArchiveExtractorTest, UnreadableArchivesAndUnusableDestinationsLeaveNothing) {
    ASSERT_TRUE(goodBuild(TestArchive::Format::TarGzip).write(archivePath()).ok());
    // Kept in memory because the cases below overwrite, shorten or delete the file.
    auto whole = fnd::FileSystem::read(archivePath());
    ASSERT_TRUE(whole.ok());
    struct Case {
        const char* label;
        // Runs after the good archive has been restored and spoils one thing: the archive, or the
        // place it should go to.
        std::function<void()> prepare;
        std::string destination;
        int64_t code;
    };
    const std::string path = archivePath();
    const Case cases[] = {
        {"not an archive", [&] { tree_.write("/work/update.archive", "#!/bin/sh\nrm -rf ~\n"); }, destination(),
         ArchiveExtractor::kUnreadable},
        {"cut short",
         [&] {
             // The first half is genuine, so reading starts well and fails on the way, possibly
             // with entries already written to the staging folder.
             const fnd::Data& bytes = *whole;
             tree_.write("/work/update.archive", std::string(bytes.begin(), bytes.begin() + bytes.size() / 2));
         },
         destination(), ArchiveExtractor::kUnreadable},
        {"missing", [&] { ::unlink(path.c_str()); }, destination(), ArchiveExtractor::kUnreadable},
        {"destination exists", [&] { tree_.makeFolder("/work/unpacked"); }, destination(), ArchiveExtractor::kFailed},
        {"destination's folder missing", [] {}, tree_.path("/work/nowhere/unpacked"), ArchiveExtractor::kFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Undoes what the previous case did to the archive. The two destination cases thus run
        // with a good archive, and their failure can come from the destination alone.
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(path, *whole).ok());
        c.prepare();
        const fnd::Status unpacked = ArchiveExtractor(limits_).extract(path, c.destination);
        ASSERT_FALSE(unpacked.ok());
        EXPECT_EQ(unpacked.error().code(), c.code) << unpacked.error().localizedDescription();
        const std::vector<std::string> left = leftovers();
        // The one thing that may remain is the "unpacked" folder that the "destination exists"
        // case made itself; a refused destination is not deleted.
        EXPECT_TRUE(left.empty() ||
                    (left == std::vector<std::string>{"unpacked"} && c.code == ArchiveExtractor::kFailed));
        // Clears that folder, so that it cannot make a later case fail for the wrong reason.
        fnd::FileSystem::remove(destination());
    }
}

TEST_F(ArchiveExtractorTest, ReadsADescriptorFromItsStart) {
    ASSERT_TRUE(goodBuild(TestArchive::Format::Zip).write(archivePath()).ok());
    // The test opens and closes this descriptor itself, as extract() only borrows it.
    const int fd = ::open(archivePath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // As after a digest or a signature check has read it through.
    char skipped[512];
    // Moves the offset away from 0, so the unpacking below depends on extract() seeking back to
    // the start.
    ASSERT_GT(::read(fd, skipped, sizeof skipped), 0);
    // The file's name no longer matters once it is open.
    ASSERT_EQ(::unlink(archivePath().c_str()), 0);
    // The path is gone by now, so the contents can come from nowhere but the descriptor.
    const fnd::Status unpacked = ArchiveExtractor(limits_).extract(fd, destination());
    ::close(fd);
    ASSERT_TRUE(unpacked.ok()) << unpacked.error().localizedDescription();
    EXPECT_EQ(read("bin/orvo3d"), "#!program 2.0\n");
}

TEST(ArchiveExtractorAllowRule, AllowsThePrefixesTheirContentsAndTheFoldersAboveThem) {
    // The second prefix ends in a slash on purpose: its rows expect the same treatment as for a
    // prefix without one.
    const ArchiveExtractor::AllowRule allow = ArchiveExtractor::allowPrefixes({"bin/orvo3d", "lib/orvo3d/"});
    // The near misses matter most. "bin/orvo3d-evil" and "lib/orvo3dx/y" start with a prefix but
    // go on without a slash, "bin/orvo" is the start of a prefix but not a folder above it, and
    // "bin" is allowed as a folder but not as a file or link.
    const struct {
        const char* path;
        Kind kind;
        bool allowed;
    } rows[] = {
        {"bin/orvo3d", Kind::File, true},
        {"bin/orvo3d", Kind::SymbolicLink, true},
        {"bin", Kind::Folder, true},
        {"bin", Kind::File, false},
        {"bin", Kind::SymbolicLink, false},
        {"bin/orvo3d-evil", Kind::File, false},
        {"bin/orvo", Kind::Folder, false},
        {"lib/orvo3d", Kind::Folder, true},
        {"lib/orvo3d/Components/x.so", Kind::File, true},
        {"lib", Kind::Folder, true},
        {"lib/orvo3dx/y", Kind::File, false},
        {"share", Kind::Folder, false},
        {"etc/passwd", Kind::File, false},
    };
    for (const auto& row : rows) {
        // The kind is printed as its number, since a scoped enum does not convert by itself: 0 is
        // a file, 1 a folder and 2 a symbolic link.
        EXPECT_EQ(allow(row.path, row.kind), row.allowed) << row.path << " as " << static_cast<int>(row.kind);
    }
}

} // namespace
} // namespace sys
