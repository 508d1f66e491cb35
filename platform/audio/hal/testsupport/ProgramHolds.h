#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace hal::test {

// A fault put on a program from outside, as a machine that takes its CPUs away would: the whole process stopped
// (SIGSTOP) for `hold`, then let go (SIGCONT), again every `every`, until this ends (letting it go). With a 100 ms
// hold every 150 of its cycles, what the program plays must break where a reference stream beside it holds: the
// proof that a check judged against the reference fails a broken product rather than skipping it.
class ProgramHolds {
public:
    ProgramHolds(pid_t program, std::chrono::milliseconds hold, std::chrono::milliseconds every);
    ~ProgramHolds();
    ProgramHolds(const ProgramHolds&) = delete;
    ProgramHolds& operator=(const ProgramHolds&) = delete;

    // Holds so far.
    int holds() const { return holds_.load(); }

private:
    void run(pid_t program, std::chrono::milliseconds hold, std::chrono::milliseconds every);

    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::atomic<int> holds_{0};
    std::thread thread_;
};

} // namespace hal::test
