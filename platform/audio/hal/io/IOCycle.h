#pragma once

#include <cstdint>

namespace hal {

// What paces a device's I/O sees of it: when its next cycle is due on the host clock, how long a period is, and
// the cycle itself. The I/O thread (IOThread) and the manual clock (ManualClock) drive it; a back end whose server
// wakes it from outside (a desktop server's callback) drives the same calls from there.
class IOCycle {
public:
    // Host time at which the next cycle is due.
    virtual uint64_t nextCycleHostTime() const noexcept = 0;
    virtual uint64_t periodNanos() const noexcept = 0;
    // Runs the cycle that is due next. // real-time
    virtual void runCycle() noexcept = 0;
    // Moves past `count` cycles that came too late to run. // real-time
    virtual void skipCycles(uint64_t count) noexcept = 0;
    // False once nothing keeps the device running; its thread then ends.
    virtual bool wantsToRun() const noexcept = 0;
    // The pacer is ready to run the first cycle at `hostNow`.
    virtual void pacerStarted(uint64_t /*hostNow*/) noexcept {}

protected:
    ~IOCycle() = default;
};

} // namespace hal
