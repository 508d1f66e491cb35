/*
 * Owns one sd-bus connection on a dedicated thread and lends it to callers one task at a time. A
 * task is queued under the mutex with a pointer to its caller's flag, an eventfd wakes the loop,
 * and the loop runs the task, flushes, sets the flag and notifies. The constructor waits until
 * connection setup has succeeded or failed, and the destructor stops and joins the thread. A task
 * or bus handler must not call run() itself, since it would wait for its own thread.
 */
#include "platform/system/testsupport/BusServiceThread.h"

#include "platform/foundation/RunLoop.h"

#include <systemd/sd-bus.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace sys::test {

struct BusServiceThread::State {
    std::mutex mutex;
    std::condition_variable changed;
    // Each flag lives on the stack of a run() call, which stays valid because that call waits
    // until the flag is set.
    std::deque<std::pair<std::function<void(sd_bus*)>, bool*>> tasks;
    bool stop = false;
    bool ready = false;
    bool connected = false;
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::thread thread;

    ~State() { close(wake); }

    void loop(const std::string& address) {
        sd_bus* bus = nullptr;
        bool ok = sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address.c_str()) >= 0 &&
                  sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0;
        {
            std::lock_guard lock(mutex);
            connected = ok;
            ready = true;
        }
        changed.notify_all();
        while (ok) {
            while (sd_bus_process(bus, nullptr) > 0) {
            }
            // Replies queued by handlers have to leave before the thread sleeps in poll.
            sd_bus_flush(bus);
            std::deque<std::pair<std::function<void(sd_bus*)>, bool*>> pending;
            {
                std::lock_guard lock(mutex);
                if (stop) {
                    break;
                }
                pending.swap(tasks);
            }
            if (!pending.empty()) {
                for (auto& [task, done] : pending) {
                    task(bus);
                    sd_bus_flush(bus);
                    std::lock_guard lock(mutex);
                    *done = true;
                }
                changed.notify_all();
                continue;
            }
            pollfd fds[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus) | POLLIN), 0},
                             {wake, POLLIN, 0}};
            poll(fds, 2, 200);
            uint64_t count;
            // Resets the eventfd counter, or the next poll would return at once. The descriptor is
            // non-blocking, so this also returns when the bus or the timeout ended the wait.
            [[maybe_unused]] ssize_t got = read(wake, &count, sizeof count);
        }
        if (bus) {
            sd_bus_flush_close_unref(bus);
        }
    }
};

BusServiceThread::BusServiceThread(const std::string& address) : state_(std::make_shared<State>()) {
    state_->thread = std::thread([state = state_, address] { state->loop(address); });
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [this] { return state_->ready; });
}

BusServiceThread::~BusServiceThread() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stop = true;
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(state_->wake, &one, sizeof one);
    state_->thread.join();
}

bool BusServiceThread::connected() const {
    std::lock_guard lock(state_->mutex);
    return state_->connected;
}

void BusServiceThread::run(const std::function<void(sd_bus*)>& task) {
    bool done = false;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->connected) {
            return;
        }
        state_->tasks.emplace_back(task, &done);
    }
    const uint64_t one = 1;
    // Written after the task is queued: if the loop has not reached poll yet, the counter stays
    // nonzero and that poll returns immediately.
    [[maybe_unused]] ssize_t written = write(state_->wake, &one, sizeof one);
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return done; });
}

bool pumpMainUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the deadline, so one that already holds succeeds without a
    // turn of the run loop.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        fnd::RunLoop::main().runOnce(fnd::kDefaultRunLoopMode);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace sys::test
