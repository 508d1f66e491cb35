/*
 * Drives advanceTo with collectors that list due work from local variables, and checks the order
 * in which it runs, the time the clock shows meanwhile and that the clock does not go back. Each
 * item changes those variables when it runs, which keeps it from being listed again.
 */
#include "platform/audio/hal/io/ManualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using hal::ManualClock;

// Two periodic "devices" and one event: everything runs in time order, events first at equal times, and the clock
// stands at each step's time while it runs.
TEST(ManualClock, RunsWhatFallsDueInTimeOrder) {
    ManualClock clock(100);
    uint64_t nextA = 100;
    uint64_t nextB = 150;
    bool eventPending = true;
    std::vector<std::string> log;
    const ManualClock::Collect collect = [&](uint64_t until, std::vector<ManualClock::Due>& due) {
        if (nextA <= until) {
            due.push_back({nextA, 1, [&] {
                               log.push_back("a" + std::to_string(clock.now()));
                               nextA += 100;
                           }});
        }
        if (nextB <= until) {
            due.push_back({nextB, 1, [&] {
                               log.push_back("b" + std::to_string(clock.now()));
                               nextB += 100;
                           }});
        }
        if (eventPending && 200 <= until) {
            due.push_back({200, 0, [&] {
                               log.push_back("e" + std::to_string(clock.now()));
                               eventPending = false;
                           }});
        }
    };
    clock.advanceTo(320, collect);
    // At 200 both a and the event are due, and rank 0 puts the event first; b's next time, 350,
    // lies past 320 and stays unrun.
    EXPECT_EQ(log, (std::vector<std::string>{"a100", "b150", "e200", "a200", "b250", "a300"}));
    EXPECT_EQ(clock.now(), 320u);
    // Never back.
    clock.advanceTo(10, collect);
    EXPECT_EQ(clock.now(), 320u);
}

TEST(ManualClock, AStepThatAddsWorkIsSeenBeforeTheNextStep) {
    ManualClock clock(0);
    std::vector<uint64_t> pending = {50};
    std::vector<uint64_t> ran;
    clock.advanceTo(100, [&](uint64_t until, std::vector<ManualClock::Due>& due) {
        for (uint64_t t : pending) {
            if (t <= until) {
                // t is captured by copy because the closure runs after collect has returned, when
                // the loop variable is gone.
                due.push_back({t, 0, [&, t] {
                                   ran.push_back(t);
                                   // Left in the list, 50 would be collected again and advanceTo
                                   // would not end.
                                   std::erase(pending, t);
                                   if (t == 50) {
                                       pending.push_back(60);
                                   }
                               }});
            }
        }
    });
    EXPECT_EQ(ran, (std::vector<uint64_t>{50, 60}));
}

} // namespace
