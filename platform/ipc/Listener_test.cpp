/*
 * Exercises Listener against real Unix sockets in a temporary home, so folder modes, links and
 * socket files are the kernel's own. Two helpers bind or connect raw sockets to play the other
 * side: a dead owner, a live one without the lock, or a client. Most tests stay on one thread,
 * connecting first and accepting afterwards, which works because a connection completes while it
 * waits in the listener's queue. One test races a client thread against registration, and one
 * forks a child that connects under another user id.
 */
#include "platform/ipc/Listener.h"

#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ipc {
namespace {

constexpr const char* kName = "Q7RL4ZP2XM.com.lumentide.OrvoPlayer.1.0.0";

class ListenerTest : public ::testing::Test {
protected:
    fnd::test::TemporaryHome home_{"orvo-ipc"};
    // Built from home_, which therefore has to be declared first. The folder is not created here;
    // a successful listen makes it.
    std::string folder_ = home_.path() + "/run";
};

// Success maps to 0, which no ErrorCode uses, so a comparison with an expected code also fails
// when listen went through. A listener passed as a temporary dies at the end of the calling
// statement, which frees its name again.
int64_t errorCode(const fnd::Expected<std::unique_ptr<Listener>>& result) {
    return result.ok() ? 0 : result.error().code();
}

// A socket bound at `path` and left there; listening or not as the case needs.
int bindRawSocket(const std::string& path, bool listening) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0) << std::strerror(errno);
    if (listening) {
        EXPECT_EQ(::listen(fd, 1), 0);
    }
    return fd;
}

// Returns a descriptor for the caller to close, or -1 when the connect fails. Success proves that
// the socket listens, not that its owner accepted.
int connectTo(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST_F(ListenerTest, NamesThatCouldEscapeOrHideAreRefused) {
    for (const char* name : {"", ".", "..", ".hidden", "a/b", "/abs", "../up"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Listener::socketPath(folder_, name).error().code(), Listener::kInvalidNameError);
        EXPECT_EQ(errorCode(Listener::listen(folder_, name)), Listener::kInvalidNameError);
    }
    EXPECT_EQ(Listener::socketPath(folder_, kName).value(), folder_ + "/" + kName);
}

TEST_F(ListenerTest, LongNamesLiveUnderAFixedLengthDigest) {
    // 300 characters exceed a socket address, whose path holds 108 bytes on Linux. The second name
    // differs only in its last character, so paths made by cutting the names short would be equal
    // and fail the check below.
    const std::string longName(300, 'x');
    const std::string otherLongName = longName + "y";
    const std::string path = Listener::socketPath(folder_, longName).value();
    const std::string otherPath = Listener::socketPath(folder_, otherLongName).value();
    EXPECT_EQ(path.size(), otherPath.size());
    EXPECT_NE(path, otherPath);
    EXPECT_EQ(path.rfind(folder_ + "/.", 0), 0u) << path; // cannot meet a registrable name

    auto listener = Listener::listen(folder_, longName);
    ASSERT_TRUE(listener.ok()) << listener.error().localizedDescription();
    EXPECT_EQ((*listener)->path(), path);
    EXPECT_EQ((*listener)->name(), longName);
    EXPECT_EQ(errorCode(Listener::listen(folder_, longName)), Listener::kNameInUseError);
    EXPECT_TRUE(Listener::listen(folder_, otherLongName).ok());

    // Even a one-letter name does not fit behind a folder this long, so the error blames the
    // folder and not the name.
    const std::string tooLongFolder = home_.path() + "/" + std::string(100, 'f');
    EXPECT_EQ(Listener::socketPath(tooLongFolder, "n").error().code(), Listener::kUnsafeFolderError);
}

TEST_F(ListenerTest, MakesAPrivateFolderAndSocket) {
    auto listener = Listener::listen(folder_, kName);
    ASSERT_TRUE(listener.ok()) << listener.error().localizedDescription();
    struct stat folder {
    }, socketFile{};
    ASSERT_EQ(lstat(folder_.c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    ASSERT_EQ(lstat((*listener)->path().c_str(), &socketFile), 0);
    EXPECT_TRUE(S_ISSOCK(socketFile.st_mode));
    EXPECT_EQ(socketFile.st_mode & 0777, 0600u);
}

TEST_F(ListenerTest, RefusesFoldersOthersCouldReach) {
    const std::string open = home_.path() + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
    const std::string privateFolder = home_.path() + "/private";
    ASSERT_EQ(mkdir(privateFolder.c_str(), 0700), 0);
    const std::string link = home_.path() + "/link";
    ASSERT_EQ(symlink(privateFolder.c_str(), link.c_str()), 0);
    const std::string file = home_.path() + "/file";
    ASSERT_EQ(close(creat(file.c_str(), 0600)), 0);
    // One case per rule: a folder others may enter, a link although its target is acceptable, a
    // plain file, and a folder whose parent is missing, since listen creates only the last
    // component.
    for (const std::string& folder : {open, link, file, home_.path() + "/missing/run"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(errorCode(Listener::listen(folder, kName)), Listener::kUnsafeFolderError);
    }
    // The link's target is accepted when named directly, so the refusal above was for the link
    // itself.
    EXPECT_TRUE(Listener::listen(privateFolder, kName).ok());
}

TEST_F(ListenerTest, ALiveNameCannotBeTakenAndIsFreedOnDestruction) {
    auto first = Listener::listen(folder_, kName);
    ASSERT_TRUE(first.ok()) << first.error().localizedDescription();
    const std::string path = (*first)->path();
    auto second = Listener::listen(folder_, kName);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().code(), Listener::kNameInUseError);
    EXPECT_NE(second.error().localizedDescription().find(kName), std::string::npos);

    // The arrow reaches the unique_ptr inside the Expected, and its reset destroys the listener.
    // The path was copied beforehand because the listener's own string goes with it.
    first->reset();
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "the socket outlived its listener";
    EXPECT_TRUE(Listener::listen(folder_, kName).ok());
}

// A client that finds a name must reach its owner: the socket appears only once it accepts connections, and nothing
// staged is left beside it.
TEST_F(ListenerTest, TheNameAppearsOnlyOnceItAnswers) {
    constexpr int kRounds = 500;
    auto nameOf = [](int round) { return std::string(kName) + "." + std::to_string(round); };
    ASSERT_TRUE(Listener::listen(folder_, "first").ok()); // makes the folder
    // The last round whose connect attempt is over. Starting at -1 makes round 0 wait too: the
    // main thread keeps that listener while -1 < 0 and lets it go once the client stores 0.
    std::atomic<int> answered{-1};
    std::atomic<int> refused{0};
    std::atomic<bool> failed{false};
    // Looks for each name as fast as it can and connects the moment it is there; its listener lives until then.
    std::thread client([&] {
        for (int round = 0; round < kRounds; ++round) {
            const std::string path = folder_ + "/" + nameOf(round);
            struct stat status {};
            while (lstat(path.c_str(), &status) != 0) {
                // Without this way out the client would spin forever on a name that was never
                // registered, and the join would hang.
                if (failed.load()) {
                    return;
                }
            }
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
            if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
                ++refused;
            }
            close(fd);
            // Set after a refused connect as well, so the main thread moves on and the failure
            // shows in the count instead of as a hang.
            answered = round;
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        auto listener = Listener::listen(folder_, nameOf(round));
        if (!listener.ok()) {
            failed = true;
            ADD_FAILURE() << listener.error().localizedDescription();
            break;
        }
        while (answered.load() < round) {
            std::this_thread::yield();
        }
    }
    client.join();
    EXPECT_EQ(refused.load(), 0);
    // The listeners are gone by now, so their lock files are all that may remain.
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        EXPECT_EQ(entry.path().filename().string().rfind(".lock-", 0), 0u) << "left behind: " << entry.path();
    }
}

TEST_F(ListenerTest, StaleSocketIsReplacedButALivePeerOrAFileIsNot) {
    ASSERT_TRUE(Listener::listen(folder_, "prepare").ok()); // makes the folder
    const std::string path = Listener::socketPath(folder_, kName).value();

    int stale = bindRawSocket(path, /*listening=*/false);
    close(stale); // the file stays, as after a crash
    {
        // The inner block ends this listener, which removes its socket; the raw bind that follows
        // would fail on an existing path.
        auto listener = Listener::listen(folder_, kName);
        ASSERT_TRUE(listener.ok()) << listener.error().localizedDescription();
        int client = connectTo(path);
        EXPECT_GE(client, 0) << "the replacement socket does not answer";
        close(client);
    }

    // A program holding the socket without our lock still owns the name.
    int live = bindRawSocket(path, /*listening=*/true);
    EXPECT_EQ(errorCode(Listener::listen(folder_, kName)), Listener::kNameInUseError);
    close(live);
    // Closing leaves the socket file behind, and creat cannot open a socket, so the path is
    // cleared for a plain file.
    unlink(path.c_str());

    ASSERT_EQ(close(creat(path.c_str(), 0600)), 0);
    EXPECT_EQ(errorCode(Listener::listen(folder_, kName)), Listener::kNameInUseError);
    EXPECT_EQ(access(path.c_str(), F_OK), 0) << "a file that is not a socket was removed";
}

TEST_F(ListenerTest, AcceptsPeersOfTheSameUserWithTheirCredentials) {
    auto listener = Listener::listen(folder_, kName);
    ASSERT_TRUE(listener.ok()) << listener.error().localizedDescription();
    auto none = (*listener)->accept();
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(*none);

    int client = connectTo((*listener)->path());
    ASSERT_GE(client, 0);
    auto accepted = (*listener)->accept();
    ASSERT_TRUE(accepted.ok()) << accepted.error().localizedDescription();
    ASSERT_TRUE(*accepted);
    const PeerCredentials& peer = (*accepted)->peer();
    EXPECT_EQ(peer.pid, getpid());
    EXPECT_EQ(peer.uid, getuid());
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    EXPECT_EQ(peer.executable, self);
    close(client);
}

TEST_F(ListenerTest, RefusesAPeerOfAnotherUser) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    auto listener = Listener::listen(folder_, kName);
    ASSERT_TRUE(listener.ok()) << listener.error().localizedDescription();
    const std::string path = (*listener)->path();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves only through _exit, so the destructors it inherited do not run and take
    // away the parent's socket and temporary home. Its exit codes tell a failed identity change
    // (2) from a failed connect (3).
    if (child == 0) {
        // The peer's identity is its effective uid; the file-system uid stays root so it can reach the 0700 folder.
        if (setresuid(0, 65534, 0) != 0) {
            _exit(2);
        }
        // Changing the effective uid moves the file-system uid along with it, so this has to
        // follow setresuid; the saved uid of 0 is what still permits it.
        setfsuid(0);
        _exit(connectTo(path) >= 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 0 proves the connection reached the queue, so the refusal below comes from accept
    // and not from the folder's permissions.
    ASSERT_EQ(WEXITSTATUS(status), 0);
    auto refused = (*listener)->accept();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), Listener::kPeerRefusedError);
    // The refusal costs only that connection.
    int client = connectTo(path);
    ASSERT_GE(client, 0);
    auto accepted = (*listener)->accept();
    ASSERT_TRUE(accepted.ok() && *accepted);
    close(client);
}

} // namespace
} // namespace ipc
