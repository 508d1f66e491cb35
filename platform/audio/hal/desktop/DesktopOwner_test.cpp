#include "platform/audio/hal/desktop/DesktopOwner.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hal {
namespace {

TEST(DesktopOwner, AnOwnerLivesOnlyAsTheProcessThatStartedThen) {
    const DesktopOwner me = DesktopOwner::self();
    EXPECT_TRUE(me.isAlive());

    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    const DesktopOwner gone(child, DesktopOwner::startTimeOf(child));
    ::waitpid(child, nullptr, 0);

    struct Case {
        const char* what;
        DesktopOwner owner;
        bool alive;
    };
    const Case cases[] = {
        {"this process", me, true},
        {"a reused pid: same id, another start", DesktopOwner(me.pid(), me.startTime() + 1), false},
        {"a process that ended", gone, false},
        {"no pid", DesktopOwner(0, 0), false},
        {"parsed from properties", DesktopOwner::parse(std::to_string(me.pid()), std::to_string(me.startTime())), true},
        {"malformed pid", DesktopOwner::parse("12x", "5"), false},
        {"missing start", DesktopOwner::parse(std::to_string(me.pid()), ""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.owner.isAlive(), c.alive);
    }
}

// A killed owner's connections close before its parent reaps it: whoever sees its sinks go in that moment must not
// take it for alive.
TEST(DesktopOwner, AKilledOwnerNotYetReapedIsDead) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    const DesktopOwner owner(child, DesktopOwner::startTimeOf(child));
    EXPECT_TRUE(owner.isAlive());
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    siginfo_t info{};
    // Waits for the end without reaping: the process stays a zombie under its id.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_NE(DesktopOwner::startTimeOf(child), 0u) << "still listed until reaped";
    EXPECT_FALSE(owner.isAlive());
    ::waitpid(child, nullptr, 0);
}

} // namespace
} // namespace hal
