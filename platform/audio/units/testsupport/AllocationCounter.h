#pragma once

#include <cstddef>

namespace au::test {

// Counts what a real-time thread must never do, on the threads that armed it. The test program that links
// AllocationCounter.cpp gets a replacement global operator new and interposed libc entry points, so there is one
// counting allocator per program.
//
// What it sees, and what it does not:
// - allocations: every global operator new (all forms). malloc called directly is not seen.
// - locks: pthread_mutex_lock, _trylock and _timedlock, pthread_rwlock_rdlock, _wrlock, _tryrdlock and
//   _trywrlock, whether or not they would block (std::mutex and std::shared_mutex go through these).
// - system calls: calls to getpid, gettid, read, write, nanosleep, clock_nanosleep, usleep, sched_yield, poll,
//   syscall (which carries the futex waits of std::atomic::wait), sem_wait, sem_timedwait, sem_post,
//   pthread_cond_wait, pthread_cond_timedwait, pthread_cond_signal and pthread_cond_broadcast. Each call counts
//   once, even where libc answers without entering the kernel.
// - releases (totals only): every global operator delete of a block, which is where an owner's destructor that
//   ran on the thread shows.
// Only calls that pass through the dynamic symbol table are seen: libc calling itself (stdio's write, malloc's
// own locks) and raw inline system calls are not, nor is clock_gettime (answered in user space).
class AllocationCounter {
public:
    struct Counts {
        size_t allocations = 0;
        size_t locks = 0;
        size_t systemCalls = 0;
        // Blocks given back through the global operator delete (all forms).
        size_t releases = 0;
    };

    // Arms the calling thread; the counts below start at zero. Counters nest.
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // What the constructing thread did since construction.
    size_t count() const; // allocations
    size_t locks() const;
    size_t systemCalls() const;

    // For probes whose window opens on a thread they do not own (a render callback): arm and disarm the calling
    // thread without an object. Arms nest. // real-time
    static void armThread() noexcept;
    static void disarmThread() noexcept;
    // What every armed thread did since the last reset, summed.
    static Counts totals() noexcept;
    static void resetTotals() noexcept;

private:
    Counts start_;
};

} // namespace au::test
