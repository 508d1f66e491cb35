#include "platform/ipc/LoginItem.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/system/RunningApplications.h"
#include "platform/system/testsupport/ProcReadingCounter.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <set>
#include <signal.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ipc {
namespace {

constexpr const char* kIdentifier = "com.lumentide.OrvoPlayer";

// True once the process has ended; the bound is only a safety net for a broken test.
bool endsWithin(pid_t pid, int milliseconds) {
    const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (descriptor < 0) {
        return errno == ESRCH;
    }
    pollfd ready{descriptor, POLLIN, 0};
    const bool ended = poll(&ready, 1, milliseconds) == 1;
    close(descriptor);
    return ended;
}

std::string linkTarget(const std::string& link) {
    char buffer[PATH_MAX] = {};
    return readlink(link.c_str(), buffer, sizeof(buffer) - 1) > 0 ? buffer : "";
}

// A /proc of a fixture tree with one process of this user running `executable`, as a listing reads it. Its id lies
// beyond any real process's, so nothing real is ever asked to quit for it.
void writeProcess(const std::string& root, pid_t pid, const std::string& executable) {
    const std::string folder = root + "/proc/" + std::to_string(pid);
    ASSERT_TRUE(fnd::FileSystem::createDirectories(folder).ok());
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(folder + "/stat", std::to_string(pid) +
                                                                       " (orvo-login-it) S 1 1 1 0 -1 4194560 100 0 0 "
                                                                       "0 1 2 0 0 20 0 1 0 5000 1000 100\n")
                    .ok());
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(
                    folder + "/status", "Name:\torvo-login-it\nUid:\t" + std::to_string(getuid()) + "\t" +
                                            std::to_string(getuid()) + "\t" + std::to_string(getuid()) + "\t0\n")
                    .ok());
    ASSERT_EQ(symlink(executable.c_str(), (folder + "/exe").c_str()), 0);
}

using ReadingCounter = sys::test::ProcReadingCounter;

class LoginItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A program of this test's own, so that nothing else on the machine runs it or is asked to quit.
        ASSERT_TRUE(fnd::FileSystem::createDirectories(home_.path() + "/bin").ok());
        auto sleep = fnd::FileSystem::read("/bin/sleep");
        ASSERT_TRUE(sleep.ok());
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(program_, *sleep, 0755).ok());
    }

    void TearDown() override {
        for (pid_t pid : LoginItem::runningProcesses(program_)) {
            kill(pid, SIGKILL);
        }
    }

    fnd::test::TemporaryHome home_{"orvo-ipc"};
    std::string program_ = home_.path() + "/bin/orvo-login-item";
};

TEST_F(LoginItemTest, EnableWritesTheEntryAndStartsTheProgramOnItsOwn) {
    EXPECT_FALSE(LoginItem::isEnabled(kIdentifier));
    ASSERT_TRUE(LoginItem::enable(kIdentifier, program_, {"1000"}).ok());

    const std::string entry = home_.configHome() + "/autostart/com.lumentide.OrvoPlayer.desktop";
    EXPECT_EQ(LoginItem::entryPath(kIdentifier), entry);
    EXPECT_EQ(fnd::FileSystem::readText(entry).value(),
              "[Desktop Entry]\nType=Application\nName=com.lumentide.OrvoPlayer\nExec=" + program_ +
                  " 1000\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n");
    EXPECT_TRUE(LoginItem::isEnabled(kIdentifier));

    std::vector<pid_t> running = LoginItem::runningProcesses(program_);
    ASSERT_EQ(running.size(), 1u);
    const pid_t pid = running[0];
    const std::string proc = "/proc/" + std::to_string(pid);
    EXPECT_NE(getpgid(pid), getpgid(0));
    EXPECT_NE(getsid(pid), getsid(0)) << "a session of its own";
    for (const char* stream : {"/fd/0", "/fd/1", "/fd/2"}) {
        EXPECT_EQ(linkTarget(proc + stream), "/dev/null") << stream;
    }
    // The program may hold files of its own start (its locale) for a moment: what it must not hold is ours.
    std::set<std::string> ours;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ours.insert(linkTarget(entry.path().string()));
    }
    std::error_code listing;
    for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd", listing)) {
        const std::string target = linkTarget(entry.path().string());
        EXPECT_TRUE(std::stoi(entry.path().filename().string()) <= 2 || !ours.count(target))
            << "one of our descriptors: " << target;
    }

    ASSERT_TRUE(LoginItem::enable(kIdentifier, program_, {"1000"}).ok());
    EXPECT_EQ(LoginItem::runningProcesses(program_), running) << "a running program is not started twice";
}

TEST_F(LoginItemTest, DisableRemovesTheEntryAndEndsTheProgram) {
    ASSERT_TRUE(LoginItem::enable(kIdentifier, program_, {"1000"}).ok());
    std::vector<pid_t> running = LoginItem::runningProcesses(program_);
    ASSERT_EQ(running.size(), 1u);

    ASSERT_TRUE(LoginItem::disable(kIdentifier).ok());
    EXPECT_FALSE(LoginItem::isEnabled(kIdentifier));
    EXPECT_FALSE(fnd::FileSystem::exists(LoginItem::entryPath(kIdentifier)));
    EXPECT_TRUE(endsWithin(running[0], 30000));
    EXPECT_TRUE(LoginItem::disable(kIdentifier).ok()) << "nothing to disable is no error";
}

// An update replaces the program while it runs: the running copy is still ours, found and not started twice.
TEST_F(LoginItemTest, AProgramReplacedOnDiskWhileItRunsIsStillFound) {
    ASSERT_TRUE(LoginItem::enable(kIdentifier, program_, {"1000"}).ok());
    const std::vector<pid_t> running = LoginItem::runningProcesses(program_);
    ASSERT_EQ(running.size(), 1u);
    ASSERT_TRUE(fnd::FileSystem::remove(program_).ok());
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(program_, *fnd::FileSystem::read("/bin/sleep"), 0755).ok());
    EXPECT_EQ(LoginItem::runningProcesses(program_), running);
    ASSERT_TRUE(LoginItem::enable(kIdentifier, program_, {"1000"}).ok());
    EXPECT_EQ(LoginItem::runningProcesses(program_), running) << "not started twice";
}

// The same user's copy in another session (its own runtime folder, its own sound server) serves that session: this
// session starts its own beside it and never asks that one to quit.
TEST_F(LoginItemTest, AnotherSessionsCopyIsNeitherInTheWayNorStopped) {
    const std::string elsewhere = "XDG_RUNTIME_DIR=" + home_.path() + "/other-session";
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        char* const arguments[] = {const_cast<char*>(program_.c_str()), const_cast<char*>("1000"), nullptr};
        char* const environment[] = {const_cast<char*>(elsewhere.c_str()), nullptr};
        execve(program_.c_str(), arguments, environment);
        _exit(127);
    }
    // The copy is listed once its program has replaced the child's, environment included: for a moment during the
    // exec the new program's link shows while its environment still reads empty.
    const std::string proc = "/proc/" + std::to_string(other);
    const auto started = [&] {
        const fnd::Expected<std::string> environment = fnd::FileSystem::readText(proc + "/environ", 1 << 20);
        return linkTarget(proc + "/exe") == program_ && environment &&
               environment->find(elsewhere) != std::string::npos;
    };
    for (int i = 0; i < 3000 && !started(); ++i) {
        endsWithin(other, 1);
    }
    ASSERT_TRUE(started());
    EXPECT_TRUE(LoginItem::runningProcesses(program_).empty());

    ASSERT_TRUE(LoginItem::enable(kIdentifier, program_, {"1000"}).ok());
    const std::vector<pid_t> ours = LoginItem::runningProcesses(program_);
    ASSERT_EQ(ours.size(), 1u) << "ours is started beside the other session's";
    EXPECT_NE(ours[0], other);
    ASSERT_TRUE(LoginItem::disable(kIdentifier).ok());
    EXPECT_TRUE(endsWithin(ours[0], 30000));
    EXPECT_FALSE(endsWithin(other, 100)) << "the other session's copy was asked to quit";

    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
}

// Run from a build tree, the program is started for this session but the desktop is not told to start that build at
// every login; an entry an earlier start left for it goes.
TEST_F(LoginItemTest, AProgramInABuildTreeIsStartedWithoutAnEntry) {
    const std::string tree = home_.path() + "/build";
    const std::string built = tree + "/bin/orvo-login-item";
    ASSERT_TRUE(fnd::FileSystem::createDirectories(tree + "/bin").ok());
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(tree + "/CMakeCache.txt", std::string("# a build\n")).ok());
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(built, *fnd::FileSystem::read(program_), 0755).ok());
    EXPECT_TRUE(LoginItem::isInBuildTree(built));
    EXPECT_FALSE(LoginItem::isInBuildTree(program_));
    EXPECT_FALSE(LoginItem::isInBuildTree("/orvo"));

    ASSERT_TRUE(fnd::FileSystem::createDirectories(home_.configHome() + "/autostart").ok());
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(LoginItem::entryPath(kIdentifier),
                                                 "[Desktop Entry]\nType=Application\nExec=" + built + "\n")
                    .ok());
    ASSERT_TRUE(LoginItem::enable(kIdentifier, built, {"1000"}).ok());
    EXPECT_FALSE(fnd::FileSystem::exists(LoginItem::entryPath(kIdentifier)));
    EXPECT_FALSE(LoginItem::isEnabled(kIdentifier));
    const std::vector<pid_t> running = LoginItem::runningProcesses(built);
    ASSERT_EQ(running.size(), 1u) << "started all the same";
    kill(running[0], SIGKILL);
    EXPECT_TRUE(endsWithin(running[0], 30000));
}

// A start asks whether the program runs, switches the item off and on again: one reading of the processes answers all
// three, and the program is started without waiting for it, told on the loop once it runs.
TEST_F(LoginItemTest, AStartsQuestionsShareOneReadingAndItsStartIsToldLater) {
    struct Case {
        bool runs;  // in the listing's /proc
        bool entry; // left by an earlier start
    };
    for (const Case k : {Case{true, false}, Case{false, true}}) {
        const std::string root = home_.path() + "/root-" + std::to_string(k.runs);
        ASSERT_TRUE(fnd::FileSystem::createDirectories(root + "/proc").ok());
        if (k.runs) {
            writeProcess(root, 99999999, program_);
        }
        if (k.entry) {
            ASSERT_TRUE(fnd::FileSystem::createDirectories(home_.configHome() + "/autostart").ok());
            ASSERT_TRUE(
                fnd::FileSystem::writeAtomically(LoginItem::entryPath(kIdentifier),
                                                 "[Desktop Entry]\nType=Application\nExec=" + program_ + " 1000\n")
                    .ok());
        }
        ReadingCounter readings(root + "/proc");
        const sys::RunningApplications reading = sys::RunningApplications(root).withSnapshotLifetime(600);
        fnd::RunLoop& loop = fnd::RunLoop::current();
        std::optional<fnd::Expected<pid_t>> told;
        LoginItem::Start start;
        start.running = &reading;
        start.started = [&](fnd::Expected<pid_t> pid) {
            told = std::move(pid);
            loop.stop();
        };

        EXPECT_EQ(LoginItem::runningProcesses(program_, reading).size(), k.runs ? 1u : 0u);
        readings.sofar();
        ASSERT_TRUE(LoginItem::disable(kIdentifier, reading).ok());
        readings.sofar();
        ASSERT_TRUE(LoginItem::enable(kIdentifier, program_, {"1000"}, start).ok());
        EXPECT_EQ(readings.sofar(), 1) << "runs " << k.runs;
        EXPECT_FALSE(told) << "told on the loop, never from inside enable";
        if (k.runs) {
            loop.runOnce();
            EXPECT_FALSE(told) << "a running program is not started";
            EXPECT_TRUE(LoginItem::runningProcesses(program_).empty());
            continue;
        }
        // The bound is only a safety net for a broken start.
        loop.runUntil(fnd::Clock::current()->now() + 60);
        ASSERT_TRUE(told && told->ok());
        EXPECT_EQ(LoginItem::runningProcesses(program_), std::vector<pid_t>{**told});
    }
}

TEST_F(LoginItemTest, EntriesTheDesktopWouldSkipAreNotEnabledAndBadRequestsWriteNothing) {
    const std::string entry = LoginItem::entryPath(kIdentifier);
    ASSERT_TRUE(fnd::FileSystem::createDirectories(home_.configHome() + "/autostart").ok());
    for (const char* text : {"[Desktop Entry]\nExec=/bin/p\nHidden=true\n",
                             "[Desktop Entry]\nExec=/bin/p\nX-GNOME-Autostart-enabled=false\n"}) {
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(entry, std::string(text)).ok());
        EXPECT_FALSE(LoginItem::isEnabled(kIdentifier)) << text;
    }
    ASSERT_TRUE(fnd::FileSystem::remove(entry).ok());
    EXPECT_FALSE(LoginItem::enable("../escape", program_).ok());
    EXPECT_FALSE(LoginItem::enable(kIdentifier, "relative/program").ok());
    EXPECT_FALSE(fnd::FileSystem::exists(entry));
    EXPECT_TRUE(LoginItem::runningProcesses(program_).empty());
}

} // namespace
} // namespace ipc
