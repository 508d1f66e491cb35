/*
 * Runs an sd-bus connection on a thread of its own, so a test can act as another program on the
 * bus. Callers queue jobs with post() or run(), an eventfd wakes the thread, and loop() runs the
 * jobs there before it handles bus traffic. If the connection can't be started there is no thread,
 * and posted jobs are dropped.
 */
#include "platform/ui/testsupport/FakeBusPeer.h"

#include "platform/foundation/testsupport/Eventually.h"

#include <systemd/sd-bus.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace ui::test {

FakeBusPeer::FakeBusPeer(const std::string& address) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0) {
        sd_bus_unref(bus);
        return;
    }
    bus_ = bus;
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { loop(); });
}

FakeBusPeer::~FakeBusPeer() {
    stop_ = true;
    if (wake_ >= 0) {
        uint64_t one = 1;
        (void)!write(wake_, &one, sizeof one);
    }
    if (thread_.joinable()) {
        // The thread must be finished before the bus and the eventfd are released, since loop()
        // uses both.
        thread_.join();
    }
    if (bus_) {
        sd_bus_flush_close_unref(bus_);
    }
    if (wake_ >= 0) {
        close(wake_);
    }
}

void FakeBusPeer::post(std::function<void(sd_bus*)> job) {
    if (!bus_) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
}

bool FakeBusPeer::run(std::function<void(sd_bus*)> job) {
    // Shared with the job, so the flag still exists if the job finishes after run() has stopped
    // waiting.
    auto done = std::make_shared<std::atomic<bool>>(false);
    post([job = std::move(job), done](sd_bus* bus) {
        job(bus);
        *done = true;
    });
    return waitFor([&] { return done->load(); });
}

bool FakeBusPeer::waitFor(const std::function<bool()>& done) {
    return fnd::test::eventually(done, 10);
}

void FakeBusPeer::loop() {
    while (!stop_) {
        std::deque<std::function<void(sd_bus*)>> jobs;
        {
            std::lock_guard lock(mutex_);
            // Taking the whole queue lets the jobs run without the lock, so a job may itself call
            // post().
            jobs.swap(jobs_);
        }
        for (auto& job : jobs) {
            job(bus_);
        }
        while (sd_bus_process(bus_, nullptr) > 0) {
        }
        sd_bus_flush(bus_);
        int timeout = 1000;
        uint64_t until = 0;
        if (sd_bus_get_timeout(bus_, &until) >= 0 && until != UINT64_MAX) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            uint64_t nowUsec = static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
            // Rounds up to avoid waking too early: 2500 microseconds left gives 2500 / 1000 + 1 =
            // 3 milliseconds.
            timeout = until <= nowUsec ? 0 : static_cast<int>(std::min<uint64_t>((until - nowUsec) / 1000 + 1, 1000));
        }
        pollfd fds[2] = {{sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0}, {wake_, POLLIN, 0}};
        if (poll(fds, 2, timeout) > 0 && (fds[1].revents & POLLIN)) {
            uint64_t count = 0;
            (void)!read(wake_, &count, sizeof count);
        }
    }
}

} // namespace ui::test
