/*
 * Starts real processes and checks both answers of a detached start: the immediate one, and the
 * one told later on the run loop. A program that runs is then inspected through /proc and its
 * session id, and killed at the end because it would otherwise sleep on after the test.
 */
#include "platform/ipc/DetachedProcess.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <optional>
#include <string>
#include <unistd.h>

namespace ipc {
namespace {

// readlink adds no terminator, so the buffer is zeroed and its last byte held back. A link that
// cannot be read gives an empty string.
std::string linkTarget(const std::string& link) {
    char buffer[PATH_MAX] = {};
    return readlink(link.c_str(), buffer, sizeof(buffer) - 1) > 0 ? buffer : "";
}

// The start answers before the program runs; what became of it is told on the loop, an exec that fails included.
TEST(DetachedProcessTest, StartAnswersAtOnceAndTellsOnTheLoopWhatBecameOfTheProgram) {
    fnd::test::TemporaryHome home("orvo-detached");
    const std::string program = home.file("orvo-detached-sleep");
    // A private copy of sleep gives the program a path of its own to compare with later; mode 0755
    // is needed for it to be executed.
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(program, *fnd::FileSystem::read("/bin/sleep"), 0755).ok());

    struct Case {
        std::string program;
        bool starts; // start's own answer
        int error;   // what `started` tells: 0, the program runs
    };
    // A missing file still passes start(), because its absence shows up only at the exec and
    // arrives as ENOENT on the loop. A relative path is refused before any fork.
    const Case cases[] = {
        {program, true, 0},
        {home.file("missing"), true, ENOENT},
        {"relative/program", false, 0},
    };
    fnd::RunLoop& loop = fnd::RunLoop::current();
    for (const Case& k : cases) {
        std::optional<fnd::Expected<pid_t>> told;
        const fnd::Status started = DetachedProcess::start({k.program, "1000"}, loop, [&](fnd::Expected<pid_t> pid) {
            told = std::move(pid);
            loop.stop();
        });
        ASSERT_EQ(started.ok(), k.starts) << k.program;
        EXPECT_FALSE(told) << "told on the loop, never from inside the start";
        if (!k.starts) {
            // One turn of the loop gives a callback queued by mistake the chance to show itself.
            loop.runOnce();
            EXPECT_FALSE(told) << "nothing started, nothing told";
            continue;
        }
        // The bound is only a safety net for a broken start.
        loop.runUntil(fnd::Clock::current()->now() + 60);
        ASSERT_TRUE(told) << k.program;
        if (k.error != 0) {
            ASSERT_FALSE(told->ok());
            EXPECT_EQ(told->error().code(), k.error);
            continue;
        }
        ASSERT_TRUE(told->ok()) << told->error().localizedDescription();
        // The first star opens the optional, the second the Expected inside it.
        const pid_t pid = **told;
        // Until its exec, a forked child's link still names the test's own binary, so this match
        // proves that the exec has happened.
        EXPECT_EQ(linkTarget("/proc/" + std::to_string(pid) + "/exe"), program) << "told once the program runs";
        EXPECT_NE(getsid(pid), getsid(0)) << "a session of its own";
        EXPECT_NE(getsid(pid), pid) << "no session leader: it can never take a terminal";
        kill(pid, SIGKILL);
    }
}

} // namespace
} // namespace ipc
