#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct sd_bus;

namespace ui::test {

// A connection to a test's private bus served on a thread of its own, so that a fake desktop service answers while
// the test's main thread runs the program's run loop. Everything that touches the connection runs on that thread:
// post() hands it a job.
class FakeBusPeer {
public:
    explicit FakeBusPeer(const std::string& address);
    ~FakeBusPeer();
    FakeBusPeer(const FakeBusPeer&) = delete;
    FakeBusPeer& operator=(const FakeBusPeer&) = delete;

    bool isConnected() const { return bus_ != nullptr; }
    // Runs `job` on the peer's thread with its connection.
    void post(std::function<void(sd_bus*)> job);
    // Posts `job` and turns the main run loop until it has run (10 s at most); false when it never ran.
    bool run(std::function<void(sd_bus*)> job);
    // Turns the main run loop until `done` holds (10 s at most), so the program can answer calls meanwhile.
    static bool waitFor(const std::function<bool()>& done);

private:
    void loop();

    sd_bus* bus_ = nullptr;
    int wake_ = -1;
    std::mutex mutex_;
    std::deque<std::function<void(sd_bus*)>> jobs_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace ui::test
