// The helper's install-update: a build reaches the prefix only after every check passed, and a refusal or a failure
// at any step leaves the installed tree exactly as it was.
#include "platform/system/PrivilegedOperations.h"

#include "platform/foundation/FileSystem.h"
#include "platform/security/Digest.h"
#include "platform/security/Encoding.h"
#include "platform/system/PrivilegedHelper.h"
#include "platform/system/testsupport/FakePrivilegedRunner.h"
#include "platform/system/testsupport/FixtureTree.h"
#include "platform/system/testsupport/TestArchive.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {

// The smallest property list that carries the two values an update is judged by, its bundle
// identifier and its build number. Both are pasted in unescaped, so they must hold no XML special
// characters.
std::string infoPlist(const std::string& identifier, const std::string& version) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>CFBundleIdentifier</key>\n\t<string>" +
           identifier + "</string>\n\t<key>CFBundleVersion</key>\n\t<string>" + version +
           "</string>\n</dict>\n</plist>\n";
}

// Every entry under a folder: its kind, permissions and contents (or link target).
using Snapshot = std::map<std::string, std::string>;

// Walks depth first and keys each entry by its path relative to the root, such as "/bin/orvo3d",
// so snapshots of one tree taken at different times compare directly. A folder that can't be
// opened adds no entries of its own.
void snapshotInto(const std::string& root, const std::string& relative, Snapshot& out) {
    const std::string path = root + relative;
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        return;
    }
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string child = relative + "/" + name;
        struct stat info {};
        // lstat describes a symbolic link itself; stat would follow it and hide a link put in a
        // file's place. The mode holds both the file type and the permission bits, so a change of
        // either shows.
        lstat((root + child).c_str(), &info);
        std::string description = std::to_string(info.st_mode);
        if (S_ISDIR(info.st_mode)) {
            snapshotInto(root, child, out);
        } else if (S_ISLNK(info.st_mode)) {
            char target[4096] = {};
            // readlink writes no terminating null, so its return value gives the string's length.
            description += " -> " + std::string(target, readlink((root + child).c_str(), target, sizeof target));
        } else {
            auto text = fnd::FileSystem::readText(root + child);
            // An unreadable file is recorded as "?" and doesn't abort the walk.
            description += " " + (text ? *text : std::string("?"));
        }
        out[child] = description;
    }
    closedir(dir);
}

// The root folder's own mode is not part of the result, only what lies below it.
Snapshot snapshot(const std::string& root) {
    Snapshot out;
    snapshotInto(root, "", out);
    return out;
}

class PrivilegedUpdateTest : public ::testing::Test {
protected:
    static constexpr const char* kIdentifier = "com.lumentide.Orvo3D";

    void SetUp() override {
        // sodium_init answers 0 the first time and 1 when the library is already initialised, as
        // it is from the second test in a process on; only a negative value is a failure.
        ASSERT_EQ(sodium_init() >= 0, true);
        // Each test gets a new key pair, so write() and policy() agree only within one test.
        crypto_sign_keypair(publicKey_, secretKey_);
        tree_.makeFolder("/prefix", 0755);
        tree_.makeFolder("/dpkg", 0755);
        tree_.write("/prefix/bin/orvo3d", "old program", 0755);
        tree_.write("/prefix/bin/Orvo3DHelper", "old helper", 0755);
        // Shares bin with the product's programs without being one of them, so an update must
        // leave it alone.
        tree_.write("/prefix/bin/unrelated", "not ours", 0755);
        tree_.write("/prefix/lib/orvo3d/libengine.so", "old engine", 0644);
        // The driver lies inside lib/orvo3d, a folder the build also brings. Swapping that folder
        // without carrying the driver over would lose it.
        tree_.write("/prefix/lib/orvo3d/OrvoAudio.driver/Info.plist", "installed driver", 0644);
        tree_.write("/prefix/share/orvo3d/Info.plist", infoPlist(kIdentifier, "1.2.0"), 0644);
        // Mode 0600 differs from the other files' modes, so a carry-over that kept the contents
        // but not the permissions would be noticed.
        tree_.write("/prefix/share/orvo3d/Secrets.plist", "deployment secrets", 0600);
        tree_.write("/prefix/share/applications/com.lumentide.Orvo3D.desktop", "old entry", 0644);
        // Taken after the last write above. A test that itself changes the prefix must take it
        // again before comparing.
        before_ = snapshot(prefix());
    }

    std::string prefix() const { return tree_.path("/prefix"); }

    PrivilegedLocations locations() const {
        // getuid() is the user running the test, who also owns the fixture tree.
        PrivilegedLocations locations = PrivilegedLocations::forPrefix(prefix(), getuid());
        // An empty folder of the fixture stands in for the package database, so packages installed
        // on the test machine can't affect the result.
        locations.packageDatabase = tree_.path("/dpkg");
        return locations;
    }

    // Differs from the installed tree on purpose: it adds OrvoPlayer, lacks Orvo3DHelper and the
    // driver, and brings a Secrets.plist of its own that must not win over the deployed one. The
    // default version 1.3.0 is above the installed 1.2.0.
    static test::TestArchive goodBuild(const std::string& version = "1.3.0",
                                       const std::string& identifier = kIdentifier) {
        test::TestArchive archive;
        archive.file("bin/orvo3d", "new program", 0755)
            .file("bin/OrvoPlayer", "new player", 0755)
            .file("lib/orvo3d/libengine.so", "new engine")
            .file("share/orvo3d/Info.plist", infoPlist(identifier, version))
            .file("share/orvo3d/Secrets.plist", "the build's own secrets")
            .file("share/applications/com.lumentide.Orvo3D.desktop", "new entry");
        return archive;
    }

    // Writes the archive and answers its path, hexadecimal SHA-256 and base64 signature.
    struct Written {
        std::string path, sha256, signature;
    };
    // Hash and signature are computed from the bytes read back from disk, so they match the file
    // the operation opens. Writing under the same name again replaces the earlier archive; tests
    // that need two at once pass a second name.
    Written write(const test::TestArchive& archive, const std::string& name = "/update.tar.gz") const {
        Written out{tree_.path(name), {}, {}};
        EXPECT_TRUE(archive.write(out.path).ok());
        auto bytes = fnd::FileSystem::read(out.path);
        out.sha256 = sec::Digest::sha256Hex(*bytes);
        // This is the prehashed variant, Ed25519ph. Its signatures don't verify as plain Ed25519
        // ones, so the checking side has to use the same variant.
        crypto_sign_ed25519ph_state state;
        crypto_sign_ed25519ph_init(&state);
        crypto_sign_ed25519ph_update(&state, bytes->data(), bytes->size());
        fnd::Data signature(crypto_sign_BYTES);
        crypto_sign_ed25519ph_final_create(&state, signature.data(), nullptr, secretKey_);
        out.signature = sec::Encoding::base64(signature);
        return out;
    }

    PrivilegedOperations::UpdatePolicy policy(bool requireSignature) const {
        // publicKey_ is an array member, not a pointer, so sizeof gives the key's full length.
        return {fnd::Data(publicKey_, publicKey_ + sizeof publicKey_), requireSignature};
    }

    // An empty signature is left out of the arguments altogether, which gives the three-argument
    // form of the command.
    int install(const Written& archive, PrivilegedOperations& operations, std::string* message,
                const std::string& signature = {}) const {
        std::vector<std::string> arguments{PrivilegedOperations::kInstallUpdate, archive.path, archive.sha256};
        if (!signature.empty()) {
            arguments.push_back(signature);
        }
        return operations.run(arguments, message);
    }

    std::string read(const std::string& relative) const {
        auto text = fnd::FileSystem::readText(prefix() + relative);
        // A missing file becomes a visible marker, so a failed comparison shows what happened and
        // no error value is dereferenced.
        return text ? *text : std::string("<missing>");
    }

    test::FixtureTree tree_{"orvo-update"};
    unsigned char publicKey_[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey_[crypto_sign_SECRETKEYBYTES];
    Snapshot before_;
};

TEST_F(PrivilegedUpdateTest, AGoodBuildReplacesTheProductAndKeepsTheDeploymentAndDriver) {
    PrivilegedOperations operations(locations(), policy(false));
    std::string message;
    ASSERT_EQ(install(write(goodBuild()), operations, &message), PrivilegedOperations::kSucceeded) << message;

    EXPECT_EQ(read("/bin/orvo3d"), "new program");
    EXPECT_EQ(read("/bin/OrvoPlayer"), "new player");
    EXPECT_EQ(read("/bin/Orvo3DHelper"), "old helper") << "an item the build lacks stays";
    EXPECT_EQ(read("/bin/unrelated"), "not ours");
    EXPECT_EQ(read("/lib/orvo3d/libengine.so"), "new engine");
    EXPECT_EQ(read("/lib/orvo3d/OrvoAudio.driver/Info.plist"), "installed driver");
    EXPECT_EQ(read("/share/orvo3d/Secrets.plist"), "deployment secrets");
    struct stat info {};
    ASSERT_EQ(stat((prefix() + "/share/orvo3d/Secrets.plist").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: 0600 as deployed.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(read("/share/applications/com.lumentide.Orvo3D.desktop"), "new entry");
    auto names = fnd::FileSystem::list(prefix());
    EXPECT_EQ(*names, (std::vector<std::string>{"bin", "lib", "share"})) << "no staging or old copy left";

    // Build numbers compare part by part: 1.10 follows 1.3; the same build again is a repair.
    ASSERT_EQ(install(write(goodBuild("1.10.0"), "/next.tar.gz"), operations, &message),
              PrivilegedOperations::kSucceeded)
        << message;
    ASSERT_EQ(install(write(goodBuild("1.10.0"), "/again.tar.gz"), operations, &message),
              PrivilegedOperations::kSucceeded)
        << message;
}

// The bad archives up to the crowded one each start from a good build and add just what should be
// refused, so nothing else in them can be the cause.
TEST_F(PrivilegedUpdateTest, EveryRefusalLeavesTheTreeAsItWas) {
    struct Case {
        const char* label;
        test::TestArchive archive;
        bool wrongHash = false;
        // Text the message must contain, which ties the refusal to the intended check.
        const char* expected;
    };
    test::TestArchive outside = goodBuild();
    outside.file("etc/cron.d/job", "* * * * * root x");
    test::TestArchive escaping = goodBuild();
    // From lib/orvo3d, two ".." reach the top of the tree and the next two leave it.
    escaping.symlink("lib/orvo3d/escape", "../../../../etc");
    test::TestArchive device = goodBuild();
    device.special("lib/orvo3d/null", S_IFCHR);
    test::TestArchive parent = goodBuild();
    // The path starts inside an allowed folder, but its third ".." steps above the top of the
    // tree, so looking at the beginning alone would let it through.
    parent.file("lib/orvo3d/../../../escaped", "x");
    test::TestArchive absolute = goodBuild();
    absolute.file("/etc/passwd", "x");
    test::TestArchive hardlink = goodBuild();
    hardlink.hardlink("lib/orvo3d/shadow", "/etc/shadow");
    test::TestArchive setuid = goodBuild();
    setuid.file("lib/orvo3d/root-shell", "x", 04755);
    test::TestArchive crowded = goodBuild();
    // The limit's 20000 files come on top of the good build's six. They are empty, so the entry
    // count is exceeded and not the byte limit.
    for (size_t i = 0; i < PrivilegedOperations::kUpdateMaxEntries; ++i) {
        crowded.file("share/orvo3d/Resources/" + std::to_string(i), "");
    }
    test::TestArchive noInfo;
    noInfo.file("bin/orvo3d", "new program", 0755);
    test::TestArchive noProgram;
    // The identifier matches and 2.0 is above the installed 1.2.0, so only the missing program is
    // left to object to.
    noProgram.file("share/orvo3d/Info.plist", infoPlist(kIdentifier, "2.0"));
    // The foreign identifier comes with version 9.0, so it can't be refused as a lower one. In
    // 1.1.9 the second part decides: 1 is below 2, whatever the 9 after it.
    const Case cases[] = {
        {"hash", goodBuild(), true, "SHA-256"},
        {"outside the product", outside, false, "etc"},
        {"link leaving the tree", escaping, false, "escape"},
        {"device", device, false, "null"},
        {"parent component", parent, false, "escaped"},
        {"absolute path", absolute, false, "/etc/passwd"},
        {"hard link", hardlink, false, "shadow"},
        {"set-id bit", setuid, false, "root-shell"},
        {"too many entries", crowded, false, "entries"},
        {"another identifier", goodBuild("9.0", "com.example.Other"), false, "com.example.Other"},
        {"lower version", goodBuild("1.1.9"), false, "lower"},
        {"no Info.plist", noInfo, false, "not a build"},
        {"no program", noProgram, false, "bin/orvo3d"},
    };
    PrivilegedOperations operations(locations(), policy(false));
    for (const Case& c : cases) {
        Written archive = write(c.archive);
        if (c.wrongHash) {
            // Changes one digit to another valid one, so the hash keeps its form and length and
            // fails only by its value.
            archive.sha256[0] = archive.sha256[0] == '0' ? '1' : '0';
        }
        std::string message;
        EXPECT_EQ(install(archive, operations, &message), PrivilegedOperations::kRefused) << c.label;
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.label << ": " << message;
        // The contents of the deployed secrets must not leak into a message.
        EXPECT_EQ(message.find("deployment secrets"), std::string::npos);
        // The cases share one prefix, so each relies on the ones before it having changed nothing.
        EXPECT_EQ(snapshot(prefix()), before_) << c.label;
    }
}

// Fails rename 0, then 1, and so on, until an index lies beyond the last rename and the update
// goes through. Success is expected first at index 9, which means renames 0 to 8 were each made to
// fail once.
TEST_F(PrivilegedUpdateTest, AFailureAtEveryRenameIsRolledBack) {
    const Written archive = write(goodBuild());
    for (int index = 0;; ++index) {
        // A new object starts with its rename counter at 0, so the index counts from the first
        // rename of this run.
        PrivilegedOperations operations(locations(), policy(false));
        operations.failUpdateRenameForTesting(index);
        std::string message;
        const int status = install(archive, operations, &message);
        if (status == PrivilegedOperations::kSucceeded) {
            // Four items are swapped: the last three had an old copy to move aside first.
            EXPECT_EQ(index, 9) << "every rename was tried";
            EXPECT_EQ(read("/bin/orvo3d"), "new program");
            break;
        }
        ASSERT_EQ(status, PrivilegedOperations::kFailed) << message;
        EXPECT_NE(message.find("putting the build in place"), std::string::npos) << message;
        // Stops the test on a difference, because the next round would otherwise start from a
        // damaged tree.
        ASSERT_EQ(snapshot(prefix()), before_) << "rename " << index;
        // Bounds the loop in case no index ever leads to success.
        ASSERT_LT(index, 20);
    }
}

TEST_F(PrivilegedUpdateTest, SignaturesAreCheckedAgainstTheKeyWhereRequired) {
    const Written archive = write(goodBuild());
    // Signed with the same key but over different bytes, so its signature is genuine and still
    // wrong for the first archive.
    const Written other = write(goodBuild("1.4.0"), "/other.tar.gz");
    struct Case {
        const char* label;
        PrivilegedOperations::UpdatePolicy policy;
        std::string signature;
        int status;
    };
    // The accepted case must stay last: it changes the prefix, and the refused ones are compared
    // with the snapshot from SetUp. The case without a key has a good signature, so the missing
    // key alone must cause the refusal.
    const Case cases[] = {
        {"required, missing", policy(true), "", PrivilegedOperations::kRefused},
        {"required, another archive's", policy(true), other.signature, PrivilegedOperations::kRefused},
        {"required, not base64", policy(true), "not base64!", PrivilegedOperations::kRefused},
        {"required, no key in the build", {{}, true}, archive.signature, PrivilegedOperations::kRefused},
        {"given where not required, wrong", policy(false), other.signature, PrivilegedOperations::kRefused},
        {"required, good", policy(true), archive.signature, PrivilegedOperations::kSucceeded},
    };
    for (const Case& c : cases) {
        PrivilegedOperations operations(locations(), c.policy);
        std::string message;
        EXPECT_EQ(install(archive, operations, &message, c.signature), c.status) << c.label << ": " << message;
        if (c.status != PrivilegedOperations::kSucceeded) {
            EXPECT_EQ(snapshot(prefix()), before_) << c.label;
        }
    }
}

TEST_F(PrivilegedUpdateTest, PackageManagedAndBuildTreesAreNeverWritten) {
    const Written archive = write(goodBuild());
    {
        // Lists two of the product's paths under this prefix, as dpkg does for a package's files;
        // the list's file name gives the package name.
        tree_.write("/dpkg/orvo3d.list", prefix() + "/share/orvo3d\n" + prefix() + "/bin/orvo3d\n");
        PrivilegedOperations operations(locations(), policy(false));
        std::string message;
        EXPECT_EQ(install(archive, operations, &message), PrivilegedOperations::kRefused);
        EXPECT_NE(message.find("orvo3d"), std::string::npos) << message;
        EXPECT_NE(message.find("package manager"), std::string::npos) << message;
        // Without this the second half could be refused for the package again and would prove
        // nothing about build trees.
        ASSERT_TRUE(fnd::FileSystem::remove(tree_.path("/dpkg/orvo3d.list")).ok());
    }
    tree_.write("/prefix/CMakeCache.txt", "build");
    // The marker file just written is part of the prefix, so the snapshot has to be renewed.
    before_ = snapshot(prefix());
    PrivilegedOperations operations(locations(), policy(false));
    std::string message;
    EXPECT_EQ(install(archive, operations, &message), PrivilegedOperations::kRefused);
    EXPECT_NE(message.find("build tree"), std::string::npos) << message;
    EXPECT_EQ(snapshot(prefix()), before_);
}

TEST_F(PrivilegedUpdateTest, TheHelperProgramTakesTheArchiveByArgumentsAndADismissalChangesNothing) {
    const Written archive = write(goodBuild());
    // Shared with the helper, so the test can switch the dismissal and read the recorded runs
    // while the helper uses it.
    auto runner = std::make_shared<test::FakePrivilegedRunner>(tree_.root());
    PrivilegedHelper helper(runner);
    runner->setDismissed(true);
    PrivilegedHelper::Outcome outcome = helper.installUpdate(archive.path, archive.sha256, archive.signature);
    EXPECT_TRUE(outcome.dismissed());
    EXPECT_EQ(snapshot(prefix()), before_);

    runner->setDismissed(false);
    outcome = helper.installUpdate(archive.path, archive.sha256, "");
    ASSERT_TRUE(outcome.succeeded()) << outcome.message;
    EXPECT_EQ(read("/bin/orvo3d"), "new program");
    // The empty signature must not appear as a fourth, empty argument.
    EXPECT_EQ(runner->runs().back(), (std::vector<std::string>{"install-update", archive.path, archive.sha256}));
}

} // namespace
} // namespace sys
