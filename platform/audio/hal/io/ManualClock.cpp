/*
 * Steps a hand-moved clock through due work: collect lists it, the earliest item runs with the
 * clock at its time, and the list is built anew.
 */
#include "platform/audio/hal/io/ManualClock.h"

#include <algorithm>

namespace hal {

void ManualClock::moveTo(uint64_t time) noexcept {
    // A failed exchange reloads now, so the loop ends once the clock stands at or past time.
    uint64_t now = now_.load(std::memory_order_relaxed);
    while (time > now && !now_.compare_exchange_weak(now, time, std::memory_order_release)) {
    }
}

void ManualClock::advanceTo(uint64_t target, const Collect& collect) {
    std::vector<Due> due;
    for (;;) {
        due.clear();
        collect(target, due);
        auto next = std::min_element(due.begin(), due.end(), [](const Due& a, const Due& b) {
            return a.hostTime != b.hostTime ? a.hostTime < b.hostTime : a.rank < b.rank;
        });
        if (next == due.end() || next->hostTime > target) {
            break;
        }
        moveTo(next->hostTime);
        next->run();
    }
    moveTo(target);
}

} // namespace hal
