#include "platform/audio/hal/testsupport/ProgramHolds.h"

#include <signal.h>

namespace hal::test {

ProgramHolds::ProgramHolds(pid_t program, std::chrono::milliseconds hold, std::chrono::milliseconds every)
    : thread_([this, program, hold, every] { run(program, hold, every); }) {}

ProgramHolds::~ProgramHolds() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    thread_.join();
}

void ProgramHolds::run(pid_t program, std::chrono::milliseconds hold, std::chrono::milliseconds every) {
    std::unique_lock<std::mutex> lock(mutex_);
    // To absolute deadlines, so that a late wake-up on a loaded machine does not stretch the ones after it.
    auto next = std::chrono::steady_clock::now() + every;
    while (!stop_.wait_until(lock, next, [this] { return stopping_; })) {
        if (::kill(program, SIGSTOP) != 0) {
            return;
        }
        ++holds_;
        const bool stopping = stop_.wait_for(lock, hold, [this] { return stopping_; });
        ::kill(program, SIGCONT);
        if (stopping) {
            return;
        }
        next += every;
    }
}

} // namespace hal::test
