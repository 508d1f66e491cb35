#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace hal {

// A host clock that moves only when a test advances it. Advancing runs whatever falls due on the way — the cycles
// of running devices and scheduled events — on the advancing thread, strictly in time order: the back end lists
// what is due next, the clock runs the earliest, then asks again, since a cycle or an event may change what runs.
class ManualClock {
public:
    struct Due {
        uint64_t hostTime = 0;
        // At equal times the lower rank runs first (events before cycles).
        int rank = 0;
        std::function<void()> run;
    };
    // Lists what is due at or before `target`; called before every step.
    using Collect = std::function<void(uint64_t target, std::vector<Due>& out)>;

    explicit ManualClock(uint64_t start) : now_(start) {}
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    uint64_t now() const noexcept { return now_.load(std::memory_order_acquire); }
    // Runs everything due up to `target` in time order, then stands at `target` (never moving back).
    void advanceTo(uint64_t target, const Collect& collect);

private:
    void moveTo(uint64_t time) noexcept;

    std::atomic<uint64_t> now_;
};

} // namespace hal
