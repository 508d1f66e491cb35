/*
 * Replaces the global operator new and delete and interposes libc's locking and system call
 * functions, so that a test can see what armed threads do. Each hook calls a counting function,
 * which acts only if the calling thread's arm depth is above zero, and then does the real work.
 * Counts go both to thread-local counters, which AllocationCounter objects read as differences,
 * and to process-wide totals. Releases go to the totals only.
 */
#include "platform/audio/units/testsupport/AllocationCounter.h"

#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <new>

namespace {

// Plain thread-locals only: a hook may run before any constructor of this file, and on any thread.
thread_local int armedDepth = 0;
// These only grow. Each AllocationCounter subtracts the values it saw at construction, so nested
// counters measure their own windows without disturbing one another.
thread_local size_t threadAllocations = 0;
thread_local size_t threadLocks = 0;
thread_local size_t threadSystemCalls = 0;
// Constant-initialized, so hooks can use them before any constructor has run. The increments are
// relaxed because only the sums matter; they order no other memory.
std::atomic<size_t> totalAllocations{0};
std::atomic<size_t> totalLocks{0};
std::atomic<size_t> totalSystemCalls{0};
std::atomic<size_t> totalReleases{0};

void countAllocation() noexcept {
    if (armedDepth > 0) {
        ++threadAllocations;
        totalAllocations.fetch_add(1, std::memory_order_relaxed);
    }
}

void countLock() noexcept {
    if (armedDepth > 0) {
        ++threadLocks;
        totalLocks.fetch_add(1, std::memory_order_relaxed);
    }
}

void countSystemCall() noexcept {
    if (armedDepth > 0) {
        ++threadSystemCalls;
        totalSystemCalls.fetch_add(1, std::memory_order_relaxed);
    }
}

// A release on an armed thread is where an owner's last reference went and its destructor ran.
void release(void* p) noexcept {
    // Deleting null gives back no block, so it is not counted.
    if (p && armedDepth > 0) {
        totalReleases.fetch_add(1, std::memory_order_relaxed);
    }
    // free() takes blocks from both malloc and aligned_alloc, which lets every form of delete end
    // here.
    std::free(p);
}

void* allocate(std::size_t size) {
    // Counted before the attempt, so an allocation that fails counts too.
    countAllocation();
    // malloc(0) may return null, which operator new would mistake for exhausted memory.
    return std::malloc(size ? size : 1);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    countAllocation();
    const std::size_t a = static_cast<std::size_t>(alignment);
    // Rounds the size up to a multiple of the alignment, as C11 asks of aligned_alloc: 100 bytes
    // at alignment 64 become 128.
    return std::aligned_alloc(a, (size + a - 1) / a * a);
}

// The next definition of an interposed function: libc's, or a sanitizer's interceptor in front of it. Looked up
// once; dlsym never calls back into the hooks.
template <typename Function> Function next(std::atomic<Function>& slot, const char* name) noexcept {
    Function f = slot.load(std::memory_order_acquire);
    if (!f) {
        // RTLD_NEXT searches past this object's own definition; finding the hook itself would
        // recurse without end. Threads racing through the first call may each look the name up,
        // but they store the same address.
        f = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        slot.store(f, std::memory_order_release);
    }
    return f;
}

} // namespace

// Each hook counts, then forwards to the next definition.
#define ORVO_FORWARD(counter, ret, name, params, args)                                                                 \
    extern "C" ret name params {                                                                                       \
        static std::atomic<ret(*) params> real{nullptr};                                                               \
        counter();                                                                                                     \
        return next(real, #name) args;                                                                                 \
    }

// Each expansion has its own slot, typed by the parameter list, so that list must match libc's
// declaration. The slot's null initializer is a constant, so the static needs no guard, whose
// locking could lead back into these hooks.
ORVO_FORWARD(countLock, int, pthread_mutex_lock, (pthread_mutex_t * m), (m))
ORVO_FORWARD(countLock, int, pthread_mutex_trylock, (pthread_mutex_t * m), (m))
ORVO_FORWARD(countLock, int, pthread_mutex_timedlock, (pthread_mutex_t * m, const struct timespec* t), (m, t))
ORVO_FORWARD(countLock, int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
ORVO_FORWARD(countLock, int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
ORVO_FORWARD(countLock, int, pthread_rwlock_tryrdlock, (pthread_rwlock_t * l), (l))
ORVO_FORWARD(countLock, int, pthread_rwlock_trywrlock, (pthread_rwlock_t * l), (l))

ORVO_FORWARD(countSystemCall, pid_t, getpid, (void), ())
ORVO_FORWARD(countSystemCall, pid_t, gettid, (void), ())
ORVO_FORWARD(countSystemCall, ssize_t, read, (int fd, void* buffer, size_t size), (fd, buffer, size))
ORVO_FORWARD(countSystemCall, ssize_t, write, (int fd, const void* buffer, size_t size), (fd, buffer, size))
ORVO_FORWARD(countSystemCall, int, nanosleep, (const struct timespec* t, struct timespec* rest), (t, rest))
ORVO_FORWARD(countSystemCall, int, clock_nanosleep,
             (clockid_t clock, int flags, const struct timespec* t, struct timespec* rest), (clock, flags, t, rest))
ORVO_FORWARD(countSystemCall, int, usleep, (useconds_t us), (us))
ORVO_FORWARD(countSystemCall, int, sched_yield, (void), ())
ORVO_FORWARD(countSystemCall, int, poll, (struct pollfd * fds, nfds_t count, int timeout), (fds, count, timeout))
ORVO_FORWARD(countSystemCall, int, sem_wait, (sem_t * s), (s))
ORVO_FORWARD(countSystemCall, int, sem_timedwait, (sem_t * s, const struct timespec* t), (s, t))
ORVO_FORWARD(countSystemCall, int, sem_post, (sem_t * s), (s))
ORVO_FORWARD(countSystemCall, int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
ORVO_FORWARD(countSystemCall, int, pthread_cond_timedwait,
             (pthread_cond_t * c, pthread_mutex_t* m, const struct timespec* t), (c, m, t))
ORVO_FORWARD(countSystemCall, int, pthread_cond_signal, (pthread_cond_t * c), (c))
ORVO_FORWARD(countSystemCall, int, pthread_cond_broadcast, (pthread_cond_t * c), (c))

#undef ORVO_FORWARD

// syscall is variadic; every Linux system call takes at most six word-sized arguments, so passing six on is exact.
extern "C" long syscall(long number, ...) {
    static std::atomic<long (*)(long, ...)> real{nullptr};
    countSystemCall();
    va_list list;
    va_start(list, number);
    long a[6];
    // A loop fixes the order of the reads; several va_arg calls inside one argument list would be
    // evaluated in unspecified order.
    for (long& v : a) {
        v = va_arg(list, long);
    }
    va_end(list);
    return next(real, "syscall")(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

namespace au::test {

// Takes the snapshot first, then arms. The depth is thread-local, so the object must be destroyed
// on the thread that made it.
AllocationCounter::AllocationCounter() : start_{threadAllocations, threadLocks, threadSystemCalls} {
    ++armedDepth;
}

AllocationCounter::~AllocationCounter() {
    --armedDepth;
}

// Call this, locks() and systemCalls() on the constructing thread: elsewhere the snapshot would be
// subtracted from another thread's counter.
size_t AllocationCounter::count() const {
    return threadAllocations - start_.allocations;
}

size_t AllocationCounter::locks() const {
    return threadLocks - start_.locks;
}

size_t AllocationCounter::systemCalls() const {
    return threadSystemCalls - start_.systemCalls;
}

void AllocationCounter::armThread() noexcept {
    ++armedDepth;
}

void AllocationCounter::disarmThread() noexcept {
    // The floor makes a stray disarm harmless to later arms: at a depth of -1, the next arm would
    // only reach 0 and count nothing.
    if (armedDepth > 0) {
        --armedDepth;
    }
}

AllocationCounter::Counts AllocationCounter::totals() noexcept {
    // Four separate loads, not one snapshot; the figures belong together only while no armed
    // thread is running.
    return {totalAllocations.load(), totalLocks.load(), totalSystemCalls.load(), totalReleases.load()};
}

// Leaves the thread-local counters alone, so live AllocationCounter objects keep correct
// differences.
void AllocationCounter::resetTotals() noexcept {
    totalAllocations = 0;
    totalLocks = 0;
    totalSystemCalls = 0;
    totalReleases = 0;
}

} // namespace au::test

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) {
        return p;
    }
    throw std::bad_alloc();
}
// Goes through the scalar form, which counts once and throws on failure.
void* operator new[](std::size_t size) {
    return operator new(size);
}
// Returns null on failure instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* p = allocateAligned(size, alignment)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return operator new(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment);
}
// This and the other forms ignore size and alignment, since free() needs only the address.
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    release(p);
}
// Run when a constructor throws after a nothrow new.
void operator delete(void* p, const std::nothrow_t&) noexcept {
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    release(p);
}
// The partners of the aligned nothrow forms, run when a constructor after such a new throws.
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    release(p);
}
