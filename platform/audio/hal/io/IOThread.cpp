/*
 * Paces one IOCycle on a thread of its own. run sleeps until the next due time, skips what came
 * too late, runs one cycle and asks whether to go on; stop sets a flag, bumps the futex word and
 * joins. The thread starts in the constructor, so the cycle must be ready by then and outlive the
 * thread.
 */
#include "platform/audio/hal/io/IOThread.h"

#include "platform/audio/hal/io/IOCycle.h"

#include <ctime>

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace hal {

namespace {

// Real-time scheduling where the process may have it; without it cycles run, only less punctually.
void raisePriority() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

} // namespace

uint64_t IOThread::monotonicNow() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

IOThread::IOThread(IOCycle& cycle, Callbacks callbacks) : cycle_(cycle), callbacks_(std::move(callbacks)) {
    thread_ = std::thread([this] { run(); });
}

IOThread::~IOThread() {
    stop();
}

void IOThread::stop() {
    // The flag is set before the word is bumped, and run reads them the other way round: a stop
    // that falls between its two reads changes the word, and the futex wait returns at once
    // instead of sleeping on.
    stopRequested_.store(true, std::memory_order_release);
    signal_.fetch_add(1, std::memory_order_release);
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&signal_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    if (thread_.joinable() && !isCurrent()) {
        thread_.join();
    }
}

bool IOThread::hasFinished() const {
    return finished_.load(std::memory_order_acquire);
}

void IOThread::run() {
    raisePriority();
    cycle_.pacerStarted(monotonicNow());
    for (;;) {
        const uint64_t due = cycle_.nextCycleHostTime();
        // Until the cycle is due on CLOCK_MONOTONIC (the host clock of device time), or a stop bumps the word.
        const timespec deadline{static_cast<time_t>(due / 1000000000ull), static_cast<long>(due % 1000000000ull)};
        for (;;) {
            const uint32_t seen = signal_.load(std::memory_order_acquire);
            if (stopRequested_.load(std::memory_order_acquire)) {
                finished_.store(true, std::memory_order_release);
                return;
            }
            if (monotonicNow() >= due) {
                break;
            }
            // Without FUTEX_CLOCK_REALTIME the bitset wait's deadline is absolute on CLOCK_MONOTONIC.
            syscall(SYS_futex, reinterpret_cast<uint32_t*>(&signal_), FUTEX_WAIT_BITSET_PRIVATE, seen, &deadline,
                    nullptr, FUTEX_BITSET_MATCH_ANY);
        }
        const uint64_t now = monotonicNow();
        const uint64_t period = cycle_.periodNanos();
        uint64_t skipped = 0;
        if (period > 0 && now > due + period) {
            // Due at 1000 with a period of 100 and now 1350, 3 cycles are skipped and the one due
            // at 1300 runs, 50 late.
            skipped = (now - due) / period;
            cycle_.skipCycles(skipped);
        }
        cycle_.runCycle();
        if (skipped > 0 && callbacks_.late) {
            callbacks_.late(skipped);
        }
        if (!cycle_.wantsToRun()) {
            // The callback comes before the flag, so hasFinished turning true means that the
            // callback has returned.
            if (callbacks_.finished) {
                callbacks_.finished();
            }
            finished_.store(true, std::memory_order_release);
            return;
        }
    }
}

} // namespace hal
