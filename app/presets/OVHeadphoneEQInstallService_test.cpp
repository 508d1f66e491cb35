/*
 * Runs the installer's launch step against a made-up bundle and a temporary home, then inspects
 * what is on disk. Each test packages an archive and a version file into the bundle, optionally
 * prepares old data and a version record, and launches the service. Whether it unpacked is judged
 * by the marker file Model.tsv, so an archive that is meant to install must contain it. The
 * remaining checks cover the version record, the permissions, and that neither working folders nor
 * files outside the data folder appear.
 */
#include "app/presets/OVHeadphoneEQInstallService.h"

#include "app/settings/OVDefaults.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// One archive entry to write. With only a name and contents it is a regular file; a link target on
// an entry that is not a symbolic link turns it into a hard link.
struct Entry {
    Entry(std::string entryName, std::string entryContents = {}, mode_t entryType = AE_IFREG,
          std::string linkTarget = {})
        : name(std::move(entryName)), contents(std::move(entryContents)), type(entryType), link(std::move(linkTarget)) {
    }

    std::string name;
    std::string contents;
    mode_t type;
    // The target of a symbolic or hard link.
    std::string link;
};

// A gzip-compressed tar with exactly the given entries, however unsafe.
void writeArchive(const std::string& path, const std::vector<Entry>& entries) {
    struct archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    // A failed ASSERT leaves only this helper; the calling test runs on with whatever archive
    // exists by then.
    ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
    for (const Entry& file : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, file.name.c_str());
        archive_entry_set_filetype(entry, file.type);
        archive_entry_set_perm(entry, 0644);
        if (file.type == AE_IFLNK) {
            archive_entry_set_symlink(entry, file.link.c_str());
        } else if (!file.link.empty()) {
            archive_entry_set_hardlink(entry, file.link.c_str());
        }
        // The size belongs in the header, so it must be set before the header is written. Links,
        // folders and FIFOs carry no data and get 0.
        archive_entry_set_size(entry, file.type == AE_IFREG ? static_cast<la_int64_t>(file.contents.size()) : 0);
        ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << file.name;
        if (!file.contents.empty()) {
            archive_write_data(writer, file.contents.data(), file.contents.size());
        }
        archive_entry_free(entry);
    }
    // Closing writes out the end of the archive and the remaining compressed data, so the file is
    // complete only after this.
    archive_write_close(writer);
    archive_write_free(writer);
}

// Without a version the dictionary is empty, which the installer treats as 0 in the bundle, and as
// needing an install in the record only if the bundled version is above 0.
std::string versionFile(std::optional<int64_t> version) {
    fnd::Value dictionary = fnd::Value::dictionary();
    if (version) {
        dictionary.set("version", *version);
    }
    const fnd::Data data = *fnd::PropertyList::encode(dictionary, fnd::PropertyList::Format::Xml);
    return std::string(data.begin(), data.end());
}

// A folder that cannot be listed looks the same as an empty one.
std::set<std::string> listing(const std::string& folder) {
    auto names = fnd::FileSystem::list(folder);
    return names ? std::set<std::string>(names->begin(), names->end()) : std::set<std::string>{};
}

// The placeholder lets a comparison expect an absent file, and shows up plainly when a file is
// unexpectedly gone.
std::string text(const std::string& path) {
    auto read = fnd::FileSystem::readText(path);
    return read ? *read : std::string("<missing>");
}

// Holds the bundle and user paths shared by the tests. The folder and record names are spelled out
// rather than taken from the service's constants, so changing a constant there makes these tests
// fail.
class OVHeadphoneEQInstallServiceTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fnd::FileSystem::createDirectories(bundleFolder + "/Resources"));
        dataFolder = OVDefaults::sharedDefaults()->applicationSupportFolder();
        ASSERT_TRUE(fnd::FileSystem::createDirectories(dataFolder));
        folder = dataFolder + "/o3dheadphoneeq";
        record = dataFolder + "/o3dheadphoneeqversion.plist";
    }

    void package(const std::vector<Entry>& entries, std::optional<int64_t> version) {
        writeArchive(archive, entries);
        write(bundleFolder + "/Resources/headphoneeqversion.plist", versionFile(version));
    }
    static void write(const std::string& path, const std::string& contents) {
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(path, std::string_view(contents)));
    }
    // Runs the launch step as the launch chain does; true when it unpacked.
    bool launch() {
        // The launch callback does not report whether it unpacked. The marker is therefore deleted
        // first, and finding it again afterwards proves that this launch put it there. The counter
        // checks that the completion runs exactly once, also when nothing is installed.
        OVHeadphoneEQInstallService service(fnd::Bundle::withPath(bundleFolder));
        int completions = 0;
        fnd::FileSystem::remove(folder + "/Model.tsv");
        service.applicationDidFinishLaunching(fnd::NotificationCenter::Notification{}, [&] { ++completions; });
        EXPECT_EQ(completions, 1);
        return fnd::FileSystem::exists(folder + "/Model.tsv");
    }
    // The user's folder as an earlier launch left it.
    void installOldData() {
        // The record says version 1, so a bundle packaged with version 2 makes the next launch try
        // to unpack.
        ASSERT_TRUE(fnd::FileSystem::createDirectories(folder));
        write(folder + "/Old.tsv", "old");
        write(record, versionFile(1));
    }

    // Must stay the first member: members are initialised in declaration order, and the paths
    // below are built from it.
    settings::test::TemporaryHome home;
    std::string bundleFolder = home.path() + "/eqbundle";
    std::string archive = bundleFolder + "/Resources/headphoneeq.eeq";
    std::string dataFolder;
    std::string folder;
    std::string record;
};

TEST_F(OVHeadphoneEQInstallServiceTest, UnpacksOnFirstLaunchAndWhenTheBundledVersionIsHigher) {
    struct Case {
        const char* what;
        std::optional<int64_t> bundled;
        std::optional<std::string> recorded;
        bool unpacks;
    };
    // A missing or unreadable record always leads to an unpack, even when the bundled version
    // counts as 0. A readable record without a version does so only for a bundled version above 0,
    // hence the pair with 0 and 1.
    const std::vector<Case> cases = {
        {"first launch, bundled data without a version", std::nullopt, std::nullopt, true},
        {"first launch", 2, std::nullopt, true},
        {"recorded version lower", 2, versionFile(1), true},
        {"recorded version equal", 2, versionFile(2), false},
        {"recorded version higher", 2, versionFile(3), false},
        {"recorded file without a version, bundled 0", 0, versionFile(std::nullopt), false},
        {"recorded file without a version, bundled 1", 1, versionFile(std::nullopt), true},
        {"recorded file unreadable", 2, std::string("garbage"), true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        package({{"Model.tsv", "table"}}, test.bundled);
        // The cases share one data folder, so the record left by the previous case must go before
        // this one sets its own.
        fnd::FileSystem::remove(record);
        if (test.recorded) {
            write(record, *test.recorded);
        }
        EXPECT_EQ(launch(), test.unpacks);
        // After an unpack the record is a byte copy of the bundle's version file, so the texts can
        // be compared directly; otherwise it must be as the case left it, or still absent.
        EXPECT_EQ(text(record), test.unpacks ? versionFile(test.bundled) : test.recorded.value_or("<missing>"));
    }
    // No working folders stay behind.
    EXPECT_EQ(listing(dataFolder), (std::set<std::string>{"o3dheadphoneeq", "o3dheadphoneeqversion.plist"}));
}

TEST_F(OVHeadphoneEQInstallServiceTest, ANewVersionReplacesTheOldDataWhole) {
    installOldData();
    package({{"./", "", AE_IFDIR}, {"sub", "", AE_IFDIR}, {"sub/Nested.tsv", "nested"}, {"./Model.tsv", "new"}}, 2);
    EXPECT_TRUE(launch());
    // Old.tsv is gone because the whole folder is swapped, not merged. The "./" entry names the
    // folder itself and is skipped, and "./Model.tsv" loses its prefix.
    EXPECT_EQ(listing(folder), (std::set<std::string>{"Model.tsv", "sub"}));
    EXPECT_EQ(text(folder + "/sub/Nested.tsv"), "nested");
    EXPECT_EQ(text(record), versionFile(2));
    EXPECT_EQ(listing(dataFolder), (std::set<std::string>{"o3dheadphoneeq", "o3dheadphoneeqversion.plist"}));
}

// On failure this returns a mode that none of the expectations use, so a missing file cannot pass
// as a private one.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : mode_t{07777};
}

// The unpacked data and its record are the user's own: private under any umask, whatever the archive says.
TEST_F(OVHeadphoneEQInstallServiceTest, UnpackedDataIsPrivateToTheUserUnderAnyUmask) {
    for (const mode_t mask : {mode_t{077}, mode_t{022}, mode_t{0}}) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << mask);
        fnd::FileSystem::remove(record);
        fnd::FileSystem::remove(folder);
        package({{"sub", "", AE_IFDIR}, {"sub/Nested.tsv", "nested"}, {"Model.tsv", "table"}}, 2);
        // The umask belongs to the whole process, so it is restored before the ASSERT below can
        // leave the test early.
        const mode_t saved = ::umask(mask);
        const bool unpacked = launch();
        ::umask(saved);
        ASSERT_TRUE(unpacked);
        // The archive stores 0644 for its entries, so 0600 and 0700 can only come from the
        // installer. The umask of 0 matters most, since it would mask nothing away.
        const std::pair<std::string, mode_t> expected[] = {
            {folder, 0700}, {folder + "/sub", 0700}, {folder + "/sub/Nested.tsv", 0600}, {record, 0600}};
        for (const auto& [path, mode] : expected) {
            EXPECT_EQ(modeOf(path), mode) << path;
        }
    }
}

// Takes away the archive first, then only the version file: the installer needs both before it
// touches the user's folder.
TEST_F(OVHeadphoneEQInstallServiceTest, ABundleLackingItsDataDoesNothing) {
    package({{"Model.tsv", "table"}}, 2);
    fnd::FileSystem::remove(archive);
    EXPECT_FALSE(launch());
    package({{"Model.tsv", "table"}}, 2);
    fnd::FileSystem::remove(bundleFolder + "/Resources/headphoneeqversion.plist");
    EXPECT_FALSE(launch());
    EXPECT_FALSE(fnd::FileSystem::exists(record));
}

TEST_F(OVHeadphoneEQInstallServiceTest, AHostileOrDamagedArchiveWritesNothingAndRecordsNothing) {
    const std::string outside = home.path() + "/outside";
    ASSERT_TRUE(fnd::FileSystem::createDirectories(outside));
    const std::string valid = home.path() + "/valid.eeq";
    // Serves as the source for the truncated case, which keeps the first half of these bytes and
    // so breaks off inside the compressed stream.
    writeArchive(valid, {{"Model.tsv", std::string(4096, 'x')}});
    const std::string validBytes = text(valid);

    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::string rawBytes;
    };
    // The archives built from entries start with a good Model.tsv, so the refusal comes after a
    // file has already been extracted. That shows the whole archive is dropped, not just the bad
    // entry. The oversized file is one byte over the bound, 1048577 against 1048576, and is
    // refused by its declared size.
    const std::vector<Case> cases = {
        {"a name climbing out", {{"Model.tsv", "ok"}, {"../../outside/climbed.tsv", "x"}}, ""},
        {"a name climbing out midway", {{"Model.tsv", "ok"}, {"sub/../../outside/mid.tsv", "x"}}, ""},
        {"an absolute name", {{"Model.tsv", "ok"}, {outside + "/absolute.tsv", "x"}}, ""},
        {"a link out, then a file through it",
         {{"Model.tsv", "ok"}, {"link", "", AE_IFLNK, outside}, {"link/through.tsv", "x"}},
         ""},
        {"a relative link up", {{"Model.tsv", "ok"}, {"up", "", AE_IFLNK, "../.."}}, ""},
        {"a hard link to another file",
         {{"Model.tsv", "ok"}, {"hard.tsv", "", AE_IFREG, "../o3dheadphoneeqversion.plist"}},
         ""},
        {"a FIFO", {{"Model.tsv", "ok"}, {"pipe", "", AE_IFIFO}}, ""},
        {"an entry over the size bound",
         {{"Model.tsv", "ok"}, {"big.tsv", std::string(OVHeadphoneEQInstallService::kMaximumEntrySize + 1, 'b')}},
         ""},
        {"a truncated archive", {}, validBytes.substr(0, validBytes.size() / 2)},
        {"not an archive", {}, "plain text, not compressed"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        fnd::FileSystem::remove(folder + "/Model.tsv");
        installOldData();
        if (test.rawBytes.empty()) {
            package(test.entries, 2);
        } else {
            package({}, 2);
            // Only the archive is overwritten; the version file just packaged still says 2 against
            // the recorded 1, so the launch really attempts the unpack.
            write(archive, test.rawBytes);
        }
        EXPECT_FALSE(launch());
        EXPECT_EQ(listing(folder), std::set<std::string>{"Old.tsv"});
        // The record keeps the old version, so a later launch would try again.
        EXPECT_EQ(text(record), versionFile(1));
        EXPECT_EQ(listing(outside), std::set<std::string>{});
        // The temporary folder beside the target must be removed after a failure too.
        EXPECT_EQ(listing(dataFolder), (std::set<std::string>{"o3dheadphoneeq", "o3dheadphoneeqversion.plist"}));
    }
}

} // namespace
