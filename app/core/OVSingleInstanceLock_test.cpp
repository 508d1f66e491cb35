/*
 * Checks the lock within one process and between forked ones. The single-process test works
 * because every acquire() opens the file anew, and separate opens compete even in one process.
 */
#include "app/core/OVSingleInstanceLock.h"
#include "app/core/testsupport/CoreTestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Outcome = OVSingleInstanceLock::Outcome;

TEST(OVSingleInstanceLock, OneHolderAtATime) {
    core::test::CoreTestHome home;
    EXPECT_FALSE(OVSingleInstanceLock::isHeldElsewhere("product"));

    OVSingleInstanceLock::Result first = OVSingleInstanceLock::acquire("product");
    ASSERT_EQ(first.outcome, Outcome::Acquired);
    EXPECT_EQ(OVSingleInstanceLock::acquire("product").outcome, Outcome::HeldElsewhere);
    EXPECT_TRUE(OVSingleInstanceLock::isHeldElsewhere("product"));
    EXPECT_FALSE(OVSingleInstanceLock::isHeldElsewhere("another"));

    // Frees the name while the file stays, so the acquire below locks an existing file.
    first.lock.reset();
    EXPECT_FALSE(OVSingleInstanceLock::isHeldElsewhere("product"));
    EXPECT_EQ(OVSingleInstanceLock::acquire("product").outcome, Outcome::Acquired);
}

// Several copies started together: exactly one may run. Every copy keeps what it got until all have tried.
TEST(OVSingleInstanceLock, ExactlyOneOfSeveralProcessesWins) {
    core::test::CoreTestHome home;
    // Three pipes steer the children: closing go releases them all together, results brings back
    // one outcome byte from each, and closing done lets them end.
    int go[2];
    int results[2];
    int done[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(results), 0);
    ASSERT_EQ(pipe(done), 0);
    constexpr int kCopies = 4;
    std::vector<pid_t> children;
    for (int i = 0; i < kCopies; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            // A child's own copy of a write end would keep its read from ever seeing end of file.
            close(go[1]);
            close(results[0]);
            close(done[1]);
            char byte;
            (void)read(go[0], &byte, 1);
            OVSingleInstanceLock::Result result = OVSingleInstanceLock::acquire("together");
            byte = static_cast<char>(result.outcome);
            (void)write(results[1], &byte, 1);
            (void)read(done[0], &byte, 1);
            // Ends without running destructors or the test framework's exit work; the system drops
            // the lock.
            _exit(0);
        }
        children.push_back(child);
    }
    close(go[0]);
    close(go[1]);
    close(results[1]);
    close(done[0]);
    std::vector<Outcome> outcomes;
    char byte;
    while (outcomes.size() < kCopies && read(results[0], &byte, 1) == 1) {
        outcomes.push_back(static_cast<Outcome>(byte));
    }
    // Only now may the winner exit; earlier, its lock would be free for a copy that had not tried
    // yet.
    close(done[1]);
    close(results[0]);
    for (pid_t child : children) {
        waitpid(child, nullptr, 0);
    }
    ASSERT_EQ(outcomes.size(), static_cast<size_t>(kCopies));
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), Outcome::Acquired), 1);
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), Outcome::HeldElsewhere), kCopies - 1);
}

} // namespace
