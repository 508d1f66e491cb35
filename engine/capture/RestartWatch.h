#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace fnd {
class DispatchTimerSource;
}

// Restarts of system playthrough, asked for from any thread and carried out on the main thread. The audio threads only
// raise a flag (and note the failure that made them ask); a main-thread timer looks at the flags every 100 ms and
// turns a request into one scheduled restart. At most one restart is pending: further requests are ignored until the
// owner clears the request after restarting.
class RestartWatch {
public:
    // How often the main thread looks for restarts the audio threads asked for...
    static constexpr double kInterval = 0.1;
    // ...and, while the output rests (nothing renders that could ask), for what the capture thread found: an idle
    // program wakes once a second.
    static constexpr double kRestingInterval = 1.0;

    RestartWatch() = default;
    RestartWatch(const RestartWatch&) = delete;
    RestartWatch& operator=(const RestartWatch&) = delete;
    ~RestartWatch();

    // Main thread: starts looking every kInterval, calling `tick`, which is expected to call poll(); a running watch
    // is kept.
    void start(std::function<void()> tick);
    // Main thread: stops looking and cancels a scheduled restart.
    void stop();
    bool isRunning() const { return watch_ != nullptr; }
    // Main thread: looks every kRestingInterval while `resting`, else every kInterval.
    void setResting(bool resting);
    double interval() const { return interval_; }

    // Any thread: asks for a restart; true when this call asked, false when one was pending already. // real-time
    bool request() noexcept;
    bool requested() const { return requested_.load(); }
    // Main thread, after the restart ran: the next request counts again.
    void clearRequest() { requested_.store(false); }

    // Failures an audio thread saw, logged by the main thread at the next poll. // real-time
    void noteBufferError(int32_t code) noexcept { bufferError_.store(code, std::memory_order_relaxed); }
    void noteRenderError(int32_t status) noexcept { renderError_.store(status, std::memory_order_relaxed); }

    // Main thread: logs what the audio threads noted and, when a restart was asked for, schedules `restart` on the
    // main queue (at once, with two seconds of leeway).
    void poll(std::function<void()> restart);
    void cancelScheduled();
    bool isScheduled() const { return scheduled_ != nullptr; }

private:
    std::atomic<bool> requested_{false};
    std::atomic<bool> signal_{false};
    std::atomic<int32_t> bufferError_{0};
    std::atomic<int32_t> renderError_{0};
    std::shared_ptr<fnd::DispatchTimerSource> watch_;
    std::shared_ptr<fnd::DispatchTimerSource> scheduled_;
    double interval_ = kInterval;
};
