/*
 * Runs the file back end against real files in a temporary home, checking modes, refusals and
 * locking with system calls and not through its own answers. The first two tests go through
 * SecretStore, which takes ownership of a back end; the last uses two bare back ends in forked
 * processes. State passes between objects only through the folder on disk, so a second object on
 * the same folder stands for a restart or another program.
 */
#include "platform/security/FileSecretBackend.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/security/SecretStore.h"
#include "platform/security/SecurityStatus.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace sec {
namespace {

// Service and account get the same key, so a lookup is written {key, key, nullopt}, the last value
// leaving the access group open.
SecretItem item(const std::string& key, const std::string& value) {
    SecretItem made;
    made.service = key;
    made.account = key;
    made.data.assign(value.begin(), value.end());
    return made;
}

class FileSecretBackendTest : public ::testing::Test {
protected:
    // Nothing in the fixture makes the App folder, so the back end must create it, which is what
    // gives the 0700 check below its meaning.
    std::string folder() const { return home_.dataHome() + "/App"; }
    std::string file() const { return folder() + "/" + FileSecretBackend::kFileName; }

    fnd::test::TemporaryHome home_{"orvo-secret-file"};
};

TEST_F(FileSecretBackendTest, TheFileIsPrivateAndItemsSurviveARestart) {
    {
        // The inner scope destroys the first store before the file is examined, so whatever the
        // second store finds must have come from disk.
        SecretStore store(std::make_unique<FileSecretBackend>(folder()));
        ASSERT_EQ(store.add(item("MacSerialId", "C02XYZ")), kSecSuccess);
    }
    struct stat info {};
    // lstat does not follow links, so the mode read is that of the entry itself. The mask 0777
    // drops the file type bits.
    ASSERT_EQ(lstat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    SecretStore again(std::make_unique<FileSecretBackend>(folder()));
    SecretItem found;
    ASSERT_EQ(again.find({"MacSerialId", "MacSerialId", std::nullopt}, &found), kSecSuccess);
    EXPECT_EQ(std::string(found.data.begin(), found.data.end()), "C02XYZ");
}

TEST_F(FileSecretBackendTest, UnsafeFilesAreRefusedAndLeftAlone) {
    struct Case {
        const char* name;
        // An ASSERT inside a plant function leaves only that function, not the test; the lstat
        // after planting catches an entry that was never made.
        void (*plant)(const std::string& file, const std::string& home);
    };
    const Case cases[] = {
        {"symbolic link",
         [](const std::string& file, const std::string& home) {
             ASSERT_TRUE(fnd::FileSystem::writeAtomically(home + "/elsewhere", std::string_view("x"), 0600).ok());
             ASSERT_EQ(symlink((home + "/elsewhere").c_str(), file.c_str()), 0);
         }},
        {"readable by the group",
         [](const std::string& file, const std::string&) {
             ASSERT_TRUE(fnd::FileSystem::writeAtomically(file, std::string_view(""), 0640).ok());
         }},
        {"a folder", [](const std::string& file, const std::string&) { ASSERT_EQ(mkdir(file.c_str(), 0700), 0); }},
        {"damaged",
         [](const std::string& file, const std::string&) {
             ASSERT_TRUE(fnd::FileSystem::writeAtomically(file, std::string_view("not a list"), 0600).ok());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case keeps one planted entry from affecting the next.
        fnd::test::TemporaryHome home{"orvo-secret-unsafe"};
        const std::string folder = home.path() + "/App";
        ASSERT_TRUE(fnd::FileSystem::createDirectories(folder, 0700).ok());
        const std::string path = folder + "/" + FileSecretBackend::kFileName;
        c.plant(path, home.path());
        struct stat before {};
        ASSERT_EQ(lstat(path.c_str(), &before), 0);

        // The capture must exist before the first store call, or the refusal message could be
        // logged unseen.
        fnd::LogCapture log;
        SecretStore store(std::make_unique<FileSecretBackend>(folder));
        EXPECT_EQ(store.add(item("Key", "value")), kSecInvalidKeychain);
        EXPECT_EQ(store.find({"Key", "Key", std::nullopt}), kSecInvalidKeychain);
        EXPECT_TRUE(log.contains("is not used"));

        struct stat after {};
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        // A temporary file renamed over the entry would change the inode, a chmod the mode, and a
        // rewrite of another length the size.
        EXPECT_EQ(before.st_ino, after.st_ino);
        EXPECT_EQ(before.st_mode, after.st_mode);
        EXPECT_EQ(before.st_size, after.st_size);
    }
}

TEST_F(FileSecretBackendTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kPerChild = 40;
    pid_t children[2];
    for (int child = 0; child < 2; ++child) {
        children[child] = fork();
        ASSERT_GE(children[child], 0);
        if (children[child] == 0) {
            FileSecretBackend backend(folder());
            int failures = 0;
            for (int i = 0; i < kPerChild; ++i) {
                // Keys such as "child0-7" and "child1-7" never collide, so no add can fail as a
                // duplicate and a missing key means a lost write.
                const std::string key = "child" + std::to_string(child) + "-" + std::to_string(i);
                failures += backend.add(item(key, key)) == kSecSuccess ? 0 : 1;
            }
            // _exit skips destructors and exit handlers, so the child does not tear down the
            // fixture it shares with the parent or carry on as a second test run.
            _exit(failures == 0 ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The exit status has a meaning only after a normal exit, so a child killed by a signal
        // fails on WIFEXITED.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Both children have ended by now, so 2 x 40 = 80 items must be present, each exactly once.
    FileSecretBackend backend(folder());
    for (int child = 0; child < 2; ++child) {
        for (int i = 0; i < kPerChild; ++i) {
            const std::string key = "child" + std::to_string(child) + "-" + std::to_string(i);
            std::vector<SecretItem> found;
            ASSERT_EQ(backend.find({key, key, std::nullopt}, found), kSecSuccess);
            ASSERT_EQ(found.size(), 1u) << key;
            EXPECT_EQ(std::string(found[0].data.begin(), found[0].data.end()), key);
        }
    }
}

} // namespace
} // namespace sec
