#pragma once

#include <functional>
#include <mutex>

namespace hal {

// Holds off every I/O cycle of a back end while what the cycles read changes. The outermost pause stops the
// back end's I/O threads (its stopThreads hook) and, the cycles of a manual clock taking the same lock, waits
// for a manual cycle that is running; the last resume lets the threads of running devices start again
// (resumeThreads). Pauses nest on one thread and serialise between threads.
//
// Taken before the back end's own object lock, so that a waiting pause never holds the lock an I/O procedure may
// need to finish its cycle.
class IOGate {
public:
    struct Hooks {
        std::function<void()> stopThreads;
        std::function<void()> resumeThreads;
    };

    IOGate() = default;
    explicit IOGate(Hooks hooks) : hooks_(std::move(hooks)) {}
    IOGate(const IOGate&) = delete;
    IOGate& operator=(const IOGate&) = delete;

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    void pause();
    void resume();
    // Manual cycles run under this lock, so that a pause waits for the one that is running.
    std::recursive_mutex& cycleLock() { return mutex_; }

private:
    Hooks hooks_;
    std::recursive_mutex mutex_;
    int depth_ = 0;
};

} // namespace hal
