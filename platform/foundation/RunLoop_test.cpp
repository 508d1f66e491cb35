/*
 * Exercises the loop's mode matching, nesting, descriptors, delayed blocks, thread hand-off and
 * deadlines, mostly on the main loop. That loop is shared by the tests, so each has to remove or
 * use up what it registers, including stop requests. Tests that need exact times install a manual
 * clock; the others run on the current clock with real waits.
 */
#include "platform/foundation/RunLoop.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/Timer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace fnd {
namespace {

// Both ends are non-blocking, so reading an empty pipe fails the expectation in receive instead of
// hanging the test.
class Pipe {
public:
    Pipe() { EXPECT_EQ(pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0); }
    ~Pipe() {
        close(fds_[0]);
        close(fds_[1]);
    }
    int readEnd() const { return fds_[0]; }
    void send(char c) { ASSERT_EQ(write(fds_[1], &c, 1), 1); }
    char receive() {
        char c = 0;
        EXPECT_EQ(read(fds_[0], &c, 1), 1);
        return c;
    }

private:
    int fds_[2];
};

struct ModeCase {
    const char* name;
    const char* registeredIn;
    const char* runIn;
    bool fires;

    // Found by GoogleTest through argument-dependent lookup, so a failing case prints its name
    // rather than raw bytes.
    friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }
};

class RunLoopModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(RunLoopModeTest, TimerFiresOnlyInItsModes) {
    ScopedManualClock clock;
    int fired = 0;
    auto timer = Timer::make(1.0, false, [&](Timer&) { ++fired; });
    RunLoop& loop = RunLoop::main();
    loop.addTimer(timer, GetParam().registeredIn);
    // Makes the timer due immediately, so one pass decides the outcome without moving the clock.
    timer->setFireDate(clock->now());
    loop.runOnce(GetParam().runIn);
    EXPECT_EQ(fired, GetParam().fires ? 1 : 0);
    // Needed for the cases that do not fire: the timer would otherwise stay in the shared loop
    // with a callback that refers to a dead local.
    timer->invalidate();
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RunLoopModeTest,
    testing::Values(ModeCase{"CommonInTracking", kRunLoopCommonModes, kEventTrackingRunLoopMode, true},
                    ModeCase{"CommonInModal", kRunLoopCommonModes, kModalPanelRunLoopMode, true},
                    ModeCase{"CommonInDefault", kRunLoopCommonModes, kDefaultRunLoopMode, true},
                    ModeCase{"DefaultInTracking", kDefaultRunLoopMode, kEventTrackingRunLoopMode, false},
                    ModeCase{"TrackingInTracking", kEventTrackingRunLoopMode, kEventTrackingRunLoopMode, true},
                    ModeCase{"CommonInCustom", kRunLoopCommonModes, "custom.mode", false},
                    ModeCase{"CustomInCustom", "custom.mode", "custom.mode", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunLoopTest, CommonModeTimerFiresWhileTrackingInANestedRun) {
    ScopedManualClock clock;
    RunLoop& loop = RunLoop::main();
    std::vector<std::string> modesSeen;
    auto common = Timer::make(1.0, true, [&](Timer&) { modesSeen.push_back(loop.currentMode()); });
    auto defaultOnly = Timer::make(1.0, true, [&](Timer&) { modesSeen.push_back("default-only"); });
    loop.addTimer(common, kRunLoopCommonModes);
    loop.addTimer(defaultOnly, kDefaultRunLoopMode);

    // A mouse-tracking loop, entered from a default-mode callback, runs until the "mouse up".
    loop.perform([&] {
        // Both blocks are taken by the same tracking pass: the advance covers the ticks at 1 and 2
        // while that mode is innermost, then the stop ends the nested run.
        loop.perform([&] { clock->advance(2.0); }, {kEventTrackingRunLoopMode});
        loop.perform([&] { loop.stop(); }, {kEventTrackingRunLoopMode});
        EXPECT_TRUE(loop.runUntil(1e9, kEventTrackingRunLoopMode));
        // The first stop was consumed by the nested run, so the outer one needs its own. The outer
        // pass still goes on to its due timers, which is where the default-only timer fires.
        loop.stop();
    });
    loop.run();

    // The default-mode timer waited for the tracking to end, then fired once for both missed ticks.
    EXPECT_EQ(modesSeen,
              (std::vector<std::string>{kEventTrackingRunLoopMode, kEventTrackingRunLoopMode, "default-only"}));
    EXPECT_EQ(loop.currentMode(), "");
    common->invalidate();
    defaultOnly->invalidate();
}

TEST(RunLoopTest, FileDescriptorSourceReportsReadinessAndCanRemoveItself) {
    RunLoop& loop = RunLoop::main();
    Pipe pipe;
    std::string received;
    std::unique_ptr<RunLoop::Source> source;
    source = loop.addFileDescriptor(pipe.readEnd(), POLLIN, [&](short events) {
        EXPECT_TRUE(events & POLLIN);
        received += pipe.receive();
        if (received.size() == 2) {
            source.reset(); // from inside its own callback
        }
    });
    pipe.send('a');
    loop.runOnce();
    EXPECT_EQ(received, "a");
    // The single byte was already read, so this pass finds nothing ready and must not call back.
    loop.runOnce();
    EXPECT_EQ(received, "a");
    pipe.send('b');
    pipe.send('c');
    // Each callback reads one byte. This pass reads 'b' and removes the source, so the next one
    // leaves 'c' unread.
    loop.runOnce();
    loop.runOnce();
    EXPECT_EQ(received, "ab");
    EXPECT_EQ(source, nullptr);
}

TEST(RunLoopTest, DescriptorWrittenFromAnotherThreadWakesAWaitingRun) {
    RunLoop& loop = RunLoop::main();
    Pipe pipe;
    auto source = loop.addFileDescriptor(pipe.readEnd(), POLLIN, [&](short) {
        pipe.receive();
        loop.stop();
    });
    // The order of the write and the wait does not matter, because a byte written early leaves the
    // descriptor ready when the loop polls it.
    std::thread writer([&] { pipe.send('x'); });
    EXPECT_TRUE(loop.runUntil(Clock::current()->now() + 30.0));
    writer.join();
}

TEST(RunLoopTest, PerformAfterDelayRunsInOrderAndCanBeCancelled) {
    ScopedManualClock clock;
    RunLoop& loop = RunLoop::main();
    std::string order;
    loop.performAfterDelay(2.0, [&] { order += "2"; });
    const uint64_t cancelled = loop.performAfterDelay(1.5, [&] { order += "x"; });
    loop.performAfterDelay(1.0, [&] { order += "1"; });
    loop.perform([&] { order += "0"; });
    loop.cancelPerform(cancelled);
    // No time has passed yet, so only the undelayed block runs. No pass follows the advance, so
    // "1" and "2" have to run within it, in order of fire date and not of registration.
    loop.runOnce();
    clock->advance(3.0);
    EXPECT_EQ(order, "012");
}

TEST(RunLoopTest, PerformFromAnotherThreadRunsOnTheLoopsThread) {
    RunLoop& loop = RunLoop::main();
    bool onMain = false;
    std::thread poster([&] {
        // The stop is requested inside the block, so the run cannot end before the block has
        // executed, whether it was queued before or after run() began.
        loop.perform([&] {
            onMain = DispatchQueue::isMainThread();
            loop.stop();
        });
    });
    loop.run();
    poster.join();
    EXPECT_TRUE(onMain);
}

TEST(RunLoopTest, RunUntilReturnsAtTheDeadline) {
    RunLoop& loop = RunLoop::main();
    int fired = 0;
    auto timer = Timer::scheduled(0.001, false, [&](Timer&) { ++fired; });
    const double deadline = Clock::current()->now() + 0.05;
    // After the timer fires at about 0.001 the run keeps waiting for the deadline, since firing a
    // timer does not end it.
    EXPECT_TRUE(loop.runUntil(deadline));
    EXPECT_GE(Clock::current()->now(), deadline);
    EXPECT_EQ(fired, 1);
}

TEST(RunLoopTest, RunUntilWithNothingToServiceReturnsFalse) {
    bool result = true;
    // A fresh thread's loop has nothing registered and does not service the main queue, so it
    // returns at once despite the distant deadline; the main loop would wait here.
    std::thread([&] { result = RunLoop::current().runUntil(1e12); }).join();
    EXPECT_FALSE(result);
}

TEST(RunLoopTest, EachThreadHasItsOwnLoop) {
    RunLoop* other = nullptr;
    std::thread([&] { other = &RunLoop::current(); }).join();
    // Only the address is compared, as the other loop ended with its thread. The main loop is
    // never destroyed, so its address cannot have been reused.
    EXPECT_NE(other, &RunLoop::main());
    EXPECT_EQ(&RunLoop::current(), &RunLoop::main());
}

} // namespace
} // namespace fnd
