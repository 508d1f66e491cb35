#pragma once

#include <functional>
#include <memory>
#include <string>

struct sd_bus;

namespace sys::test {

// A connection to a test's private bus serviced on a thread of its own, for fake services that answer the back
// end under test while that one waits on the main thread. Everything touching the connection runs on the thread.
class BusServiceThread {
public:
    explicit BusServiceThread(const std::string& address);
    ~BusServiceThread();
    BusServiceThread(const BusServiceThread&) = delete;
    BusServiceThread& operator=(const BusServiceThread&) = delete;

    bool connected() const;
    // Runs `task` with the connection on the service thread and returns when it has run (and what it sent left).
    void run(const std::function<void(sd_bus*)>& task);

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Lets the main run loop work until `done` holds; false after ten seconds without it.
bool pumpMainUntil(const std::function<bool()>& done);

} // namespace sys::test
