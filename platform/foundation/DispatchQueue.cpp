/*
 * Runs blocks on serial, concurrent, global and main queues. Enqueuing appends an item under the
 * queue's mutex and takes whatever may start now; those items go to the thread pool, or signal a
 * sync caller that runs its block on its own thread. Each finished item frees its place and starts
 * the next ones the same way. The main queue skips this: its items wait until drainMain runs them,
 * and enqueuing only wakes the main run loop.
 */
#include "platform/foundation/DispatchQueue.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchScheduler.h"
#include "platform/foundation/DispatchThreadPool.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace fnd {

namespace {

constexpr const char* kLogComponent = "Dispatch";

// Hand-off between a sync caller and the queue: the queue says "your turn", the caller runs its block.
struct SyncTurn {
    std::mutex mutex;
    std::condition_variable cv;
    bool ready = false;

    void signal() {
        std::lock_guard lock(mutex);
        ready = true;
        // Notified under the lock because the turn lives on the waiter's stack: the waiter cannot
        // leave waitForIt, and destroy the condition variable, before the lock is released.
        cv.notify_one();
    }
    void waitForIt() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return ready; });
    }
};

// The queues whose blocks are running on this thread, innermost last.
thread_local std::vector<const DispatchQueue*> runningQueues;

// Marks a queue as running on this thread for one scope. Marks nest when a block calls sync on
// another queue.
class RunningOn {
public:
    explicit RunningOn(const DispatchQueue* queue) { runningQueues.push_back(queue); }
    ~RunningOn() { runningQueues.pop_back(); }
    RunningOn(const RunningOn&) = delete;
    RunningOn& operator=(const RunningOn&) = delete;
};

[[noreturn]] void deadlock(const DispatchQueue& queue) {
    Log::write(LogLevel::Fault, kLogComponent,
               "DispatchQueue::sync onto queue \"" + queue.label() +
                   "\" from a block already running on it would deadlock; aborting");
    std::abort();
}

} // namespace

// Blocks wait in `items`; a block starts when the queue's width allows it: one at a time on a serial queue, any
// number on a concurrent one, and a barrier only once nothing else runs.
struct DispatchQueue::State {
    struct Item {
        std::function<void()> block;
        bool barrier = false;
        SyncTurn* syncTurn = nullptr; // a sync caller waiting for its turn; it runs its block itself
    };

    std::mutex mutex;
    std::deque<Item> items;
    // Items taken but not yet finished, sync callers and barriers included; the main queue does
    // not use it.
    int running = 0;
    bool barrierRunning = false;
    bool ignoresBarriers = false; // the global queues

    static void enqueue(DispatchQueue& queue, Item item) {
        State& s = *queue.state_;
        if (queue.kind_ == Kind::Serial || s.ignoresBarriers) {
            // Making every item of a serial queue a barrier is what gives one at a time. On the
            // global queues the flag is cleared, so barrierAsync there acts like async.
            item.barrier = queue.kind_ == Kind::Serial;
        }
        std::vector<Item> startable;
        {
            std::lock_guard lock(s.mutex);
            s.items.push_back(std::move(item));
            if (queue.kind_ != Kind::Main) {
                startable = s.takeStartable();
            }
        }
        if (queue.kind_ == Kind::Main) {
            RunLoop::main().wakeUp();
        } else {
            start(queue, std::move(startable));
        }
    }

    // Under the mutex.
    std::vector<Item> takeStartable() {
        std::vector<Item> startable;
        // Strictly first in, first out. With A, B, barrier C and D on an idle concurrent queue, A
        // and B are taken and C stops the loop while they run. Once both finish, C is taken alone,
        // and D waits until C is done.
        while (!items.empty() && !barrierRunning) {
            Item& next = items.front();
            if (next.barrier) {
                if (running > 0) {
                    break;
                }
                barrierRunning = true;
            }
            ++running;
            startable.push_back(std::move(next));
            items.pop_front();
        }
        return startable;
    }

    static void start(DispatchQueue& queue, std::vector<Item> startable) {
        for (Item& item : startable) {
            // No pool thread is used: the caller blocked in sync() runs the block and then calls
            // finished() itself.
            if (item.syncTurn) {
                item.syncTurn->signal();
                continue;
            }
            // Holding self keeps the queue alive until the block has finished, even if its last
            // owner lets go.
            DispatchThreadPool::shared().submit(
                queue.qos_, [self = queue.shared_from_this(), block = std::move(item.block), barrier = item.barrier] {
                    {
                        RunningOn on(self.get());
                        block();
                    }
                    finished(*self, barrier);
                });
        }
    }

    static void finished(DispatchQueue& queue, bool barrier) {
        State& s = *queue.state_;
        std::vector<Item> startable;
        {
            std::lock_guard lock(s.mutex);
            --s.running;
            // Must be cleared before takeStartable, which takes nothing while a barrier runs.
            if (barrier) {
                s.barrierRunning = false;
            }
            startable = s.takeStartable();
        }
        start(queue, std::move(startable));
    }
};

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
    // Never destroyed: worker threads may still submit to it while the process exits.
    static const auto* const queue =
        std::make_unique<std::shared_ptr<DispatchQueue>>(
            std::make_shared<DispatchQueue>(Kind::Main, "main-thread", QoS::UserInteractive))
            .release();
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global(QoS qos) {
    static const auto* const queues = [] {
        auto all = std::make_unique<std::array<std::shared_ptr<DispatchQueue>, 5>>();
        constexpr std::array<const char*, 5> labels = {"global.background", "global.utility", "global.default",
                                                       "global.user-initiated", "global.user-interactive"};
        // The index is the QoS value itself, so the enumerators must stay 0 to 4 in the order of
        // the labels.
        for (size_t i = 0; i < all->size(); ++i) {
            (*all)[i] = std::make_shared<DispatchQueue>(Kind::Concurrent, labels[i], static_cast<QoS>(i));
            (*all)[i]->state_->ignoresBarriers = true;
        }
        return all.release();
    }();
    return (*queues)[static_cast<size_t>(qos)];
}

std::shared_ptr<DispatchQueue> DispatchQueue::serial(std::string label, QoS qos) {
    return std::make_shared<DispatchQueue>(Kind::Serial, std::move(label), qos);
}

std::shared_ptr<DispatchQueue> DispatchQueue::concurrent(std::string label, QoS qos) {
    return std::make_shared<DispatchQueue>(Kind::Concurrent, std::move(label), qos);
}

DispatchQueue::DispatchQueue(Kind kind, std::string label, QoS qos)
    : kind_(kind), label_(std::move(label)), qos_(qos), state_(std::make_unique<State>()) {}

DispatchQueue::~DispatchQueue() = default;

bool DispatchQueue::isMainThread() {
    static const pid_t pid = getpid();
    // On Linux the main thread's id equals the process id.
    return static_cast<pid_t>(syscall(SYS_gettid)) == pid;
}

bool DispatchQueue::isCurrent() const {
    if (kind_ == Kind::Main) {
        return isMainThread();
    }
    // The whole stack is searched, not just its top: if a block on serial queue A syncs onto B and
    // from there onto A, A is still busy underneath.
    return std::find(runningQueues.begin(), runningQueues.end(), this) != runningQueues.end();
}

void DispatchQueue::async(std::function<void()> block) {
    State::enqueue(*this, {std::move(block)});
}

void DispatchQueue::barrierAsync(std::function<void()> block) {
    State::enqueue(*this, {std::move(block), true});
}

void DispatchQueue::sync(const std::function<void()>& block) {
    if (kind_ == Kind::Main) {
        if (isMainThread()) {
            deadlock(*this);
        }
        SyncTurn done;
        // The block runs on the main thread during drainMain. Capturing by reference works because
        // this frame waits for done.
        State::enqueue(*this, {[&] {
            block();
            done.signal();
        }});
        done.waitForIt();
        return;
    }
    if (kind_ == Kind::Serial && isCurrent()) {
        deadlock(*this);
    }
    SyncTurn turn;
    // The item carries no block, only the turn. On an idle queue enqueue signals it before
    // returning, so the wait ends at once.
    State::enqueue(*this, {nullptr, kind_ == Kind::Serial, &turn});
    turn.waitForIt();
    {
        RunningOn on(this);
        block();
    }
    // The flag must match the item's barrier flag, or barrierRunning would stay set and the queue
    // would stop.
    State::finished(*this, kind_ == Kind::Serial);
}

void DispatchQueue::after(double seconds, std::function<void()> block) {
    if (seconds <= 0) {
        async(std::move(block));
        return;
    }
    // The due time is on the current clock's scale, so a manual clock can bring it about without
    // real waiting.
    const double due = Clock::current()->now() + seconds;
    DispatchScheduler::shared().add(due, [self = shared_from_this(), block = std::move(block)](bool onAdvancingThread) {
        // Here a main-queue block runs directly, without passing through the items or waiting for
        // a drain.
        if (onAdvancingThread && self->kind_ == Kind::Main) {
            block();
        } else {
            self->async(block);
        }
    });
}

bool DispatchQueue::drainMain() {
    State& s = *main()->state_;
    size_t count;
    {
        std::lock_guard lock(s.mutex);
        count = s.items.size();
    }
    // Only what was waiting on entry: blocks queued by these blocks wait for the loop's next pass.
    for (size_t i = 0; i < count; ++i) {
        std::function<void()> block;
        {
            std::lock_guard lock(s.mutex);
            // A block may itself drain the queue: with three waiting, the first can run the other
            // two, and the outer loop then ends here.
            if (s.items.empty()) {
                break;
            }
            block = std::move(s.items.front().block);
            s.items.pop_front();
        }
        // Run without the mutex, since the block may submit to the main queue again.
        block();
    }
    return count > 0;
}

bool DispatchQueue::mainHasWork() {
    State& s = *main()->state_;
    std::lock_guard lock(s.mutex);
    // Items are removed before they run, so a block in progress does not count as work.
    return !s.items.empty();
}

} // namespace fnd
