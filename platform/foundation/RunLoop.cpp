/*
 * Each loop keeps its timers, queued blocks and descriptor sources in a State guarded by one
 * mutex; source tokens and delayed blocks refer to it weakly, so they may outlive the loop. run
 * and runUntil go through runLoop, which repeats pass until a stop or the deadline, while runOnce
 * makes a single pass. Adding work or stopping changes the State first and then writes to an
 * eventfd that pass polls beside the sources, so a change made just before the wait still ends it.
 * Blocks, timers and source callbacks run with the mutex released, because they may call back into
 * the loop.
 */
#include "platform/foundation/RunLoop.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace fnd {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool isCommonMode(std::string_view mode) {
    return mode == kDefaultRunLoopMode || mode == kEventTrackingRunLoopMode || mode == kModalPanelRunLoopMode;
}

// An entry listed under kRunLoopCommonModes matches the three common modes but no other: running
// in "custom.mode" needs an entry with exactly that name.
bool registeredFor(const std::vector<std::string>& modes, std::string_view mode) {
    return std::any_of(modes.begin(), modes.end(), [&](const std::string& m) {
        return m == mode || (m == kRunLoopCommonModes && isCommonMode(mode));
    });
}

void addMode(std::vector<std::string>& modes, std::string_view mode) {
    if (std::find(modes.begin(), modes.end(), mode) == modes.end()) {
        modes.emplace_back(mode);
    }
}

} // namespace

// Shared by the token, the loop's source list and the snapshot taken in pass, so a callback that
// destroys its own token does not destroy the function it is still running in.
struct RunLoop::Source::Private {
    int fd;
    short events;
    std::function<void(short)> callback;
    std::vector<std::string> modes;
    // Weak because the State owns its sources; a strong reference here would form a cycle and keep
    // both alive.
    std::weak_ptr<RunLoop::State> loop;
    // Atomic because pass reads it without the mutex, right before calling back.
    std::atomic<bool> removed{false};
};

struct RunLoop::State {
    // A timer has one entry however many modes it is added for, and the loop shares ownership of
    // it while the entry exists.
    struct TimerEntry {
        std::shared_ptr<Timer> timer;
        std::vector<std::string> modes;
    };
    struct PerformEntry {
        std::function<void()> block;
        std::vector<std::string> modes;
    };

    State() : wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        if (wakeFd < 0) {
            Log::error("RunLoop", "eventfd failed; the loop cannot be woken from other threads");
        }
    }
    ~State() {
        if (wakeFd >= 0) {
            close(wakeFd);
        }
    }

    void wake() const {
        const uint64_t one = 1;
        if (wakeFd >= 0) {
            // Fails only when the counter is full, which already means "wake up".
            [[maybe_unused]] const ssize_t written = write(wakeFd, &one, sizeof one);
        }
    }

    void drainWake() const {
        uint64_t count;
        // The first successful read returns the whole counter and resets it to zero, so five wakes
        // collapse into one; the next read then fails on the non-blocking descriptor and ends the
        // loop.
        while (wakeFd >= 0 && read(wakeFd, &count, sizeof count) > 0) {
        }
    }

    void removeTimer(const Timer* timer) {
        // Declared before the lock so that it is destroyed after it. Destroying a timer may
        // destroy objects held by its callback, and one that calls back into the loop would
        // deadlock on this non-recursive mutex.
        std::shared_ptr<Timer> released; // destroyed after unlocking
        std::lock_guard lock(mutex);
        auto it =
            std::find_if(timers.begin(), timers.end(), [&](const TimerEntry& e) { return e.timer.get() == timer; });
        if (it != timers.end()) {
            released = std::move(it->timer);
            timers.erase(it);
        }
    }

    // Under the mutex.
    bool hasWorkFor(std::string_view mode) const {
        // Invalid timers do not count. The main loop has work in every common mode even when its
        // lists are empty, since it also drains the main queue there.
        return std::any_of(timers.begin(), timers.end(),
                           [&](const TimerEntry& e) { return e.timer->isValid() && registeredFor(e.modes, mode); }) ||
               std::any_of(performs.begin(), performs.end(),
                           [&](const PerformEntry& e) { return registeredFor(e.modes, mode); }) ||
               std::any_of(sources.begin(), sources.end(),
                           [&](const auto& s) { return registeredFor(s->modes, mode); }) ||
               servicesMainQueue(mode);
    }

    bool servicesMainQueue(std::string_view mode) const { return isMain && isCommonMode(mode); }

    bool isMain = false; // set once, before the main loop is handed out
    const int wakeFd;
    mutable std::mutex mutex;
    std::vector<TimerEntry> timers;
    std::deque<PerformEntry> performs;
    // Maps an id to its timer for cancelPerform. Weak, because the timer list is what keeps a
    // pending timer alive.
    std::map<uint64_t, std::weak_ptr<Timer>> delayedPerforms;
    uint64_t nextPerformId = 1;
    std::vector<std::shared_ptr<Source::Private>> sources;
    // Nested runs push their mode here and pop it on return, so the last element belongs to the
    // innermost run.
    std::vector<std::string> modeStack;
    std::atomic<bool> stopRequested{false};
};

namespace {

// Every live loop, so that a clock change can wake them all.
struct Registry {
    std::mutex mutex;
    std::vector<std::weak_ptr<RunLoop::State>> loops;
};

Registry& registry() {
    static Registry* const r = std::make_unique<Registry>().release(); // never destroyed: used while exiting
    return *r;
}

} // namespace

RunLoop::RunLoop() : state_(std::make_shared<State>()) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Prunes loops that are gone, so the list does not grow with every thread that has come and
    // gone.
    std::erase_if(r.loops, [](const auto& loop) { return loop.expired(); });
    r.loops.push_back(state_);
}

RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
    // Never destroyed: other threads may wake it while the process exits.
    static RunLoop* const loop = [] {
        auto made = std::make_unique<RunLoop>();
        made->state_->isMain = true;
        return made.release();
    }();
    return *loop;
}

RunLoop& RunLoop::current() {
    if (DispatchQueue::isMainThread()) {
        return main();
    }
    thread_local std::unique_ptr<RunLoop> loop = std::make_unique<RunLoop>();
    return *loop;
}

void RunLoop::wakeUpAll() {
    // Strong references taken under the registry lock keep each State, and thus its open
    // descriptor, alive while wake writes to it after the lock is released.
    std::vector<std::shared_ptr<State>> loops;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        for (const auto& weak : r.loops) {
            if (auto loop = weak.lock()) {
                loops.push_back(std::move(loop));
            }
        }
    }
    for (const auto& loop : loops) {
        loop->wake();
    }
}

void RunLoop::removeTimer(State& loop, const Timer* timer) {
    loop.removeTimer(timer);
}

void RunLoop::wake(const State& loop) {
    loop.wake();
}

void RunLoop::wakeUp() {
    state_->wake();
}

void RunLoop::stop() {
    // The flag must be set before the wake. In the other order the loop could wake, find no stop,
    // drain the eventfd and go back to sleep.
    state_->stopRequested.store(true);
    state_->wake();
}

std::string RunLoop::currentMode() const {
    std::lock_guard lock(state_->mutex);
    return state_->modeStack.empty() ? std::string() : state_->modeStack.back();
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer, std::string_view mode) {
    if (!timer || !timer->isValid()) {
        return;
    }
    {
        std::lock_guard lock(state_->mutex);
        auto& timers = state_->timers;
        // Adding a timer that is already listed only extends its modes, so it is attached once and
        // cannot fire twice for the same date.
        auto it = std::find_if(timers.begin(), timers.end(), [&](const auto& e) { return e.timer == timer; });
        if (it != timers.end()) {
            addMode(it->modes, mode);
        } else {
            timers.push_back({timer, {std::string(mode)}});
            timer->attach(state_);
        }
    }
    state_->wake();
}

double RunLoop::nextTimerFireDate(std::string_view mode) const {
    std::lock_guard lock(state_->mutex);
    double earliest = kInfinity;
    for (const auto& e : state_->timers) {
        if (e.timer->isValid() && registeredFor(e.modes, mode)) {
            earliest = std::min(earliest, e.timer->fireDate());
        }
    }
    return earliest;
}

bool RunLoop::fireNextTimer(std::string_view mode, double limit) {
    std::shared_ptr<Timer> due;
    {
        std::lock_guard lock(state_->mutex);
        double earliest = kInfinity;
        for (const auto& e : state_->timers) {
            // The strict comparison keeps the first-added timer on a tie: with fire dates 3, 2 and
            // 2 and a limit of 5, the first of the two at 2 is chosen.
            if (e.timer->isValid() && registeredFor(e.modes, mode) && e.timer->fireDate() <= limit &&
                e.timer->fireDate() < earliest) {
                earliest = e.timer->fireDate();
                due = e.timer;
            }
        }
    }
    if (!due) {
        return false;
    }
    // Fired outside the lock so that the callback can add or remove timers; `due` keeps the timer
    // alive even if it is removed meanwhile.
    due->fireScheduled();
    return true;
}

void RunLoop::perform(std::function<void()> block, std::vector<std::string> modes) {
    {
        std::lock_guard lock(state_->mutex);
        state_->performs.push_back({std::move(block), std::move(modes)});
    }
    state_->wake();
}

uint64_t RunLoop::performAfterDelay(double delay, std::function<void()> block, std::vector<std::string> modes) {
    uint64_t id;
    {
        std::lock_guard lock(state_->mutex);
        id = state_->nextPerformId++;
    }
    // A negative delay becomes zero. The callback holds the State weakly because the State will
    // own this timer, and it releases the mutex before running the block, which may queue more
    // work.
    auto timer = Timer::make(std::max(0.0, delay), false,
                             [weakState = std::weak_ptr<State>(state_), id, block = std::move(block)](Timer&) {
                                 if (auto state = weakState.lock()) {
                                     std::lock_guard lock(state->mutex);
                                     state->delayedPerforms.erase(id);
                                 }
                                 block();
                             });
    {
        // Recorded before the timer is added to the loop: once added it can fire, and its erase
        // has to find the entry or a stale one would remain.
        std::lock_guard lock(state_->mutex);
        state_->delayedPerforms.emplace(id, timer);
    }
    for (const std::string& mode : modes) {
        addTimer(timer, mode);
    }
    return id;
}

void RunLoop::cancelPerform(uint64_t id) {
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard lock(state_->mutex);
        // An id that is unknown, already fired or already cancelled is not found, and the call
        // does nothing.
        auto it = state_->delayedPerforms.find(id);
        if (it == state_->delayedPerforms.end()) {
            return;
        }
        timer = it->second.lock();
        state_->delayedPerforms.erase(it);
    }
    // Invalidated after unlocking, which leaves the mutex free for removeTimer, since that takes
    // the same one.
    if (timer) {
        timer->invalidate();
    }
}

RunLoop::Source::Source(std::shared_ptr<Private> p) : p_(std::move(p)) {}

RunLoop::Source::~Source() {
    // Set before the source is unlisted, so that a pass which has already copied the source into
    // its snapshot skips the callback.
    p_->removed.store(true);
    if (auto loop = p_->loop.lock()) {
        std::shared_ptr<Private> released; // destroyed after unlocking
        std::lock_guard lock(loop->mutex);
        auto& sources = loop->sources;
        auto it = std::find(sources.begin(), sources.end(), p_);
        if (it != sources.end()) {
            released = std::move(*it);
            sources.erase(it);
        }
    }
}

std::unique_ptr<RunLoop::Source> RunLoop::addFileDescriptor(int fd, short events, std::function<void(short)> callback,
                                                            std::vector<std::string> modes) {
    auto p = std::make_shared<Source::Private>();
    p->fd = fd;
    p->events = events;
    p->callback = std::move(callback);
    p->modes = std::move(modes);
    p->loop = state_;
    {
        std::lock_guard lock(state_->mutex);
        state_->sources.push_back(p);
    }
    state_->wake();
    // The caller must keep the token: dropping the result removes the source again at once.
    return std::make_unique<Source>(std::move(p));
}

void RunLoop::run() {
    runLoop(kInfinity, kDefaultRunLoopMode, true);
}

bool RunLoop::runUntil(double deadline, std::string_view mode) {
    return runLoop(deadline, mode, false);
}

void RunLoop::runOnce(std::string_view mode) {
    {
        std::lock_guard lock(state_->mutex);
        state_->modeStack.emplace_back(mode);
    }
    // With waiting disabled the deadline has no effect, so zero serves. A stop requested during
    // this pass is not consumed here and ends the next run instead.
    pass(mode, 0.0, false);
    std::lock_guard lock(state_->mutex);
    state_->modeStack.pop_back();
}

bool RunLoop::runLoop(double deadline, std::string_view mode, bool untilStopOnly) {
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        // Checked only on entry: once started, a run keeps waiting until its deadline or a stop
        // even if its last timer goes away. run() skips the check and so waits for work to arrive.
        if (!untilStopOnly && !s.hasWorkFor(mode)) {
            return false;
        }
        s.modeStack.emplace_back(mode);
    }
    // exchange consumes the request, so one stop ends one run and an outer run goes on. The flag
    // is tested before the first pass, so an earlier stop means no pass at all, yet the result is
    // still true.
    while (!s.stopRequested.exchange(false)) {
        const double now = Clock::current()->now();
        if (now >= deadline) {
            break;
        }
        pass(mode, deadline, true);
    }
    std::lock_guard lock(s.mutex);
    s.modeStack.pop_back();
    return true;
}

// One pass: queued blocks, the main queue, due timers, then a wait for descriptors, the wake-up or the next timer,
// bounded by `deadline`.
void RunLoop::pass(std::string_view mode, double deadline, bool mayWait) {
    State& s = *state_;

    // Matching blocks are moved out in queue order before any runs. A block queued by one of them
    // waits for the next pass, so blocks that keep requeueing themselves cannot hold up timers and
    // descriptors.
    std::vector<std::function<void()>> blocks;
    {
        std::lock_guard lock(s.mutex);
        for (auto it = s.performs.begin(); it != s.performs.end();) {
            if (registeredFor(it->modes, mode)) {
                blocks.push_back(std::move(it->block));
                it = s.performs.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& block : blocks) {
        block();
    }
    // Releases whatever the blocks captured now, rather than holding it through the wait below.
    blocks.clear();

    if (s.servicesMainQueue(mode)) {
        DispatchQueue::drainMain();
    }

    // Only the timers due now: one that repeats is moved past `now` by firing, so this ends.
    const double now = Clock::current()->now();
    while (fireNextTimer(mode, now)) {
    }

    std::vector<std::shared_ptr<Source::Private>> sources;
    bool moreWork;
    {
        std::lock_guard lock(s.mutex);
        for (const auto& source : s.sources) {
            if (registeredFor(source->modes, mode)) {
                sources.push_back(source);
            }
        }
        moreWork = std::any_of(s.performs.begin(), s.performs.end(),
                               [&](const auto& e) { return registeredFor(e.modes, mode); });
    }
    // Blocks, timers and main-queue work run above may have queued more or asked for a stop;
    // waiting then would delay it, so the poll below only looks.
    moreWork = moreWork || (s.servicesMainQueue(mode) && DispatchQueue::mainHasWork()) || s.stopRequested.load();

    // How long to wait. Under a manual clock time only moves when advanced, which wakes every loop.
    const std::shared_ptr<Clock> clock = Clock::current();
    const double wakeAt = std::min(deadline, nextTimerFireDate(mode));
    const double nowAfter = clock->now();
    // Stays zero unless waiting is allowed and nothing is pending, which makes ppoll return at
    // once. A timer already due gives wakeAt <= nowAfter and so also does not wait.
    timespec timeout{};
    const timespec* timeoutPtr = &timeout;
    if (mayWait && !moreWork && wakeAt > nowAfter) {
        if (std::isinf(wakeAt) || !Clock::currentIsSystem()) {
            timeoutPtr = nullptr;
        } else {
            // Splits the wait into whole seconds and the rest: from 10.0 to 12.25 gives tv_sec 2
            // and tv_nsec 250000000.
            const double seconds = wakeAt - nowAfter;
            timeout.tv_sec = static_cast<time_t>(seconds);
            timeout.tv_nsec = static_cast<long>((seconds - static_cast<double>(timeout.tv_sec)) * 1e9);
        }
    }

    std::vector<pollfd> fds;
    fds.reserve(sources.size() + 1);
    // Slot 0 is the eventfd, so source i sits at i + 1. If eventfd creation failed the descriptor
    // is negative, and poll ignores such entries.
    fds.push_back({s.wakeFd, POLLIN, 0});
    for (const auto& source : sources) {
        fds.push_back({source->fd, source->events, 0});
    }
    const int ready = ppoll(fds.data(), fds.size(), timeoutPtr, nullptr);
    // Zero means the timeout passed and a negative value an error such as an interrupting signal;
    // there are no events to deliver, and runLoop checks its conditions again.
    if (ready <= 0) {
        return;
    }
    if (fds[0].revents != 0) {
        s.drainWake();
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        const short revents = fds[i + 1].revents;
        // A callback earlier in this loop may have destroyed this source's token, and a removed
        // source must not be called.
        if (revents != 0 && !sources[i]->removed.load()) {
            sources[i]->callback(revents);
        }
    }
}

} // namespace fnd
