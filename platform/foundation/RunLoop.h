#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

class Timer;

inline constexpr const char* kDefaultRunLoopMode = "kCFRunLoopDefaultMode";
// Not a mode one runs in: timers, performs and sources added here run in every mode of the common set (default,
// event tracking, modal panel).
inline constexpr const char* kRunLoopCommonModes = "kCFRunLoopCommonModes";
inline constexpr const char* kEventTrackingRunLoopMode = "NSEventTrackingRunLoopMode";
inline constexpr const char* kModalPanelRunLoopMode = "NSModalPanelRunLoopMode";

// A thread's event loop: timers, performed blocks and file-descriptor sources, each registered for a set of modes;
// a run in one mode services only what is registered for it. The main run loop also services the main dispatch
// queue in the common modes. Time is Clock::current(): under a ManualClock a waiting loop sleeps until woken (a
// block arrives, a descriptor becomes ready, the clock advances) and never lets time pass on its own.
class RunLoop {
public:
    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The process's main thread's loop; services the main queue.
    static RunLoop& main();
    // The calling thread's loop, created on first use and kept until the thread ends.
    static RunLoop& current();

    // Runs in the default mode until stop().
    void run();
    // Runs in `mode` until `deadline` (seconds on Clock::current()) or stop(); returns false at once when nothing is
    // registered for the mode, so nothing could ever run.
    bool runUntil(double deadline, std::string_view mode = kDefaultRunLoopMode);
    // Handles whatever is ready now (timers due, queued blocks, ready descriptors) without waiting.
    void runOnce(std::string_view mode = kDefaultRunLoopMode);
    // Ends the innermost run; a stop requested while nothing runs ends the next run at once. Thread-safe.
    void stop();
    // The mode of the innermost run, or an empty string when the loop is not running.
    std::string currentMode() const;

    void addTimer(const std::shared_ptr<Timer>& timer, std::string_view mode);
    // Runs `block` once, on this loop's thread, at its next pass in one of `modes`. Thread-safe.
    void perform(std::function<void()> block, std::vector<std::string> modes = {kDefaultRunLoopMode});
    // Runs `block` after `delay` seconds in the given modes; returns an id usable with cancelPerform.
    uint64_t performAfterDelay(double delay, std::function<void()> block,
                               std::vector<std::string> modes = {kDefaultRunLoopMode});
    void cancelPerform(uint64_t id);

    // Token of a file-descriptor source: destroying it (even from inside its own callback) removes the source.
    class Source {
        struct Private;

    public:
        explicit Source(std::shared_ptr<Private> p);
        ~Source();
        Source(const Source&) = delete;
        Source& operator=(const Source&) = delete;

    private:
        friend class RunLoop;
        std::shared_ptr<Private> p_;
    };
    // Calls `callback(readyEvents)` when fd is ready for `events` (poll flags: POLLIN, POLLOUT), in the given modes.
    // POLLERR/POLLHUP are reported too. The descriptor stays the caller's to close, after the token is gone.
    std::unique_ptr<Source> addFileDescriptor(int fd, short events, std::function<void(short)> callback,
                                              std::vector<std::string> modes = {kRunLoopCommonModes});
    // Interrupts a wait so the loop looks again at what is ready. Thread-safe.
    void wakeUp();

    // For the clock and the main queue: the earliest fire date of a valid timer registered for `mode`, or
    // +infinity; and firing exactly one timer due at or before `limit`. Returns false when none was due.
    double nextTimerFireDate(std::string_view mode) const;
    bool fireNextTimer(std::string_view mode, double limit);
    // Wakes every run loop of the process (the clock changed or moved).
    static void wakeUpAll();

    struct State;

private:
    friend class Timer;
    static void removeTimer(State& loop, const Timer* timer);
    static void wake(const State& loop);

    bool runLoop(double deadline, std::string_view mode, bool untilStopOnly);
    void pass(std::string_view mode, double deadline, bool mayWait);
    std::shared_ptr<State> state_;
};

} // namespace fnd
