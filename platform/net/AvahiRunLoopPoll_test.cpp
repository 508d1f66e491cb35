/*
 * Drives the Avahi poll table on the main run loop, with a pipe supplying readiness for watches
 * and near or past wall-clock times supplying due time-outs. Callbacks run on the test's own
 * thread as the loop turns, so plain counters are enough to record them.
 */
#include "platform/net/AvahiRunLoopPoll.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/Eventually.h"

#include <avahi-common/timeval.h>
#include <avahi-common/watch.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace net {
namespace {

struct Pipe {
    int fds[2] = {-1, -1};
    // The callback reads until read() fails; on a blocking pipe its last read would wait forever,
    // as the write end stays open.
    Pipe() { EXPECT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0); }
    ~Pipe() {
        close(fds[0]);
        close(fds[1]);
    }
};

// What the watch callback leaves for the test, and the switch that makes it free its own watch.
struct Seen {
    AvahiRunLoopPoll* poll = nullptr;
    int calls = 0;
    AvahiWatchEvent last = static_cast<AvahiWatchEvent>(0);
    bool freeInCallback = false;
};

TEST(AvahiRunLoopPollTest, WatchesReportReadinessOnTheLoopAndMayBeChangedOrFreedFromTheirCallback) {
    AvahiRunLoopPoll poll(fnd::RunLoop::main());
    const AvahiPoll* api = poll.api();
    Pipe pipe;
    Seen seen;
    AvahiWatch* watch = api->watch_new(
        api, pipe.fds[0], AVAHI_WATCH_IN,
        [](AvahiWatch* w, int fd, AvahiWatchEvent event, void* userdata) {
            auto* s = static_cast<Seen*>(userdata);
            ++s->calls;
            s->last = event;
            char byte;
            // Empties the pipe, since a byte left behind would keep it readable and could bring
            // further calls that upset the exact counts.
            while (read(fd, &byte, 1) == 1) {
            }
            if (s->freeInCallback) {
                s->poll->api()->watch_free(w);
            }
        },
        &seen);
    // Set before the loop first turns, so the callback finds it in place.
    seen.poll = &poll;
    fnd::RunLoop::main().runOnce();
    EXPECT_EQ(seen.calls, 0) << "nothing to read yet";

    ASSERT_EQ(write(pipe.fds[1], "x", 1), 1);
    ASSERT_TRUE(fnd::test::eventually([&] { return seen.calls == 1; }));
    EXPECT_EQ(seen.last, AVAHI_WATCH_IN);
    EXPECT_EQ(api->watch_get_events(watch), AVAHI_WATCH_IN);

    // Asking for nothing silences the watch; asking again brings it back.
    api->watch_update(watch, static_cast<AvahiWatchEvent>(0));
    ASSERT_EQ(write(pipe.fds[1], "y", 1), 1);
    // Silence cannot be waited for, so a few turns give a watch that is still armed its chance to
    // fire.
    for (int pass = 0; pass < 5; ++pass) {
        fnd::RunLoop::main().runOnce();
    }
    EXPECT_EQ(seen.calls, 1);
    // The "y" is still unread, so asking for input again is enough to cause the second call. The
    // flag is set first because that call must free the watch.
    seen.freeInCallback = true;
    api->watch_update(watch, AVAHI_WATCH_IN);
    ASSERT_TRUE(fnd::test::eventually([&] { return seen.calls == 2; }));

    // Freed inside its callback: silent afterwards.
    ASSERT_EQ(write(pipe.fds[1], "z", 1), 1);
    for (int pass = 0; pass < 5; ++pass) {
        fnd::RunLoop::main().runOnce();
    }
    EXPECT_EQ(seen.calls, 2);
}

TEST(AvahiRunLoopPollTest, TimeoutsFireOnceAtTheirWallClockTimeAndCanBeMovedOrDisabled) {
    AvahiRunLoopPoll poll(fnd::RunLoop::main());
    const AvahiPoll* api = poll.api();
    int fired = 0;
    const auto callback = [](AvahiTimeout*, void* userdata) { ++*static_cast<int*>(userdata); };
    timeval soon{};
    // Ten milliseconds from now, with no jitter.
    avahi_elapse_time(&soon, 10, 0);
    AvahiTimeout* timeout = api->timeout_new(api, &soon, callback, &fired);
    ASSERT_TRUE(fnd::test::eventually([&] { return fired == 1; }));

    // Re-armed in the past: due at once. Then disabled: never.
    timeval past{};
    avahi_elapse_time(&past, 0, 0);
    past.tv_sec -= 5;
    api->timeout_update(timeout, &past);
    ASSERT_TRUE(fnd::test::eventually([&] { return fired == 2; }));
    // Both updates come before the loop turns: the second must cancel a time-out already due, or
    // the count would reach 3.
    api->timeout_update(timeout, &past);
    api->timeout_update(timeout, nullptr);
    for (int pass = 0; pass < 5; ++pass) {
        fnd::RunLoop::main().runOnce();
    }
    EXPECT_EQ(fired, 2);

    // Left to the poll: freed with it, never fired.
    AvahiTimeout* disabled = api->timeout_new(api, nullptr, callback, &fired);
    (void)disabled;
    api->timeout_free(timeout);
}

} // namespace
} // namespace net
