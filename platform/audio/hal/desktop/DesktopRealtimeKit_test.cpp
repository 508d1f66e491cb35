/*
 * Tests the requests for real-time scheduling against a fake broker on a private bus. The fake
 * serves the broker's path, interface and name from its own thread, records each method call, and
 * grants or refuses as its State says. One test drives DesktopRealtimeKit::raise directly through
 * a table of limits and refusals; the other goes through DesktopThreadPriority, counting requests
 * and log lines. The fixture starts the bus before the fake and restores the process's real-time
 * CPU limit afterwards.
 */
#include "platform/audio/hal/desktop/DesktopRealtimeKit.h"
#include "platform/audio/hal/desktop/DesktopThreadPriority.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hal {
namespace {

// The desktop's real-time broker on a test's private bus: it answers on a thread of its own with the limits and the
// answers a test gives it, and remembers every request.
class FakeRealtimeKit {
public:
    // One recorded request. `level` is 64 bits wide and signed, so it holds both an unsigned
    // real-time priority and a negative nice level.
    struct Call {
        std::string method;
        uint64_t thread = 0;
        int64_t level = 0;
    };
    // What the bus callbacks receive as their user data. The mutex guards `calls`, which the
    // broker's thread appends to while the test's thread reads or clears it.
    struct State {
        int32_t maxRealtimePriority = 20;
        int32_t minNiceLevel = -15;
        int64_t rtTimeUSecMax = 200'000;
        bool grantRealtime = true;
        bool grantHighPriority = true;
        std::mutex mutex;
        std::vector<Call> calls;
    };

    // Returns only once the broker's thread has registered or failed, so a test never asks before
    // the name is on the bus. The lambda holds its own copy of the address, since the thread
    // outlives the argument.
    explicit FakeRealtimeKit(const std::string& address) : thread_([this, address] { run(address); }) {
        std::unique_lock lock(readyMutex_);
        readyChanged_.wait(lock, [&] { return ready_ != 0; });
    }
    // The loop in run sees the flag after its current wait at the latest, so the join takes about
    // 50 ms at most.
    ~FakeRealtimeKit() {
        stop_ = true;
        thread_.join();
    }
    bool ready() const { return ready_ > 0; }
    State& state() { return state_; }
    std::vector<Call> calls() {
        std::lock_guard lock(state_.mutex);
        return state_.calls;
    }
    void clearCalls() {
        std::lock_guard lock(state_.mutex);
        state_.calls.clear();
    }

private:
    // Shared end of both methods: records the request, granted or not, then replies.
    static int answer(sd_bus_message* m, State& state, const char* method, bool grant, int64_t level,
                      uint64_t thread) {
        {
            // Recorded before the reply goes out, so the request is already in the list when the
            // asking call returns.
            std::lock_guard lock(state.mutex);
            state.calls.push_back({method, thread, level});
        }
        // raise turns this error into its refusal text, in which the first test looks for
        // "AccessDenied".
        return grant ? sd_bus_reply_method_return(m, "")
                     : sd_bus_reply_method_errorf(m, SD_BUS_ERROR_ACCESS_DENIED, "not for this user");
    }
    static int realtime(sd_bus_message* m, void* data, sd_bus_error*) {
        auto& state = *static_cast<State*>(data);
        uint64_t thread = 0;
        uint32_t priority = 0;
        if (sd_bus_message_read(m, "tu", &thread, &priority) < 0) {
            return -EINVAL;
        }
        return answer(m, state, "MakeThreadRealtime", state.grantRealtime, priority, thread);
    }
    static int highPriority(sd_bus_message* m, void* data, sd_bus_error*) {
        auto& state = *static_cast<State*>(data);
        uint64_t thread = 0;
        int32_t nice = 0;
        // The nice level is read as signed, unlike the priority in realtime, because it is usually
        // below zero.
        if (sd_bus_message_read(m, "ti", &thread, &nice) < 0) {
            return -EINVAL;
        }
        return answer(m, state, "MakeThreadHighPriority", state.grantHighPriority, nice, thread);
    }
    // Serves the three properties in the table. The CPU limit is a 64-bit 'x' and the other two
    // are 'i', matching the types the table declares and raise expects.
    static int property(sd_bus*, const char*, const char*, const char* name, sd_bus_message* reply, void* data,
                        sd_bus_error*) {
        auto& state = *static_cast<State*>(data);
        const std::string which = name;
        if (which == "RTTimeUSecMax") {
            return sd_bus_message_append(reply, "x", state.rtTimeUSecMax);
        }
        return sd_bus_message_append(reply, "i",
                                     which == "MaxRealtimePriority" ? state.maxRealtimePriority : state.minNiceLevel);
    }

    void run(const std::string& address) {
        static const sd_bus_vtable table[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("MakeThreadRealtime", "tu", "", &FakeRealtimeKit::realtime, 0),
            SD_BUS_METHOD("MakeThreadHighPriority", "ti", "", &FakeRealtimeKit::highPriority, 0),
            SD_BUS_PROPERTY("MaxRealtimePriority", "i", &FakeRealtimeKit::property, 0, 0),
            SD_BUS_PROPERTY("MinNiceLevel", "i", &FakeRealtimeKit::property, 0, 0),
            SD_BUS_PROPERTY("RTTimeUSecMax", "x", &FakeRealtimeKit::property, 0, 0),
            SD_BUS_VTABLE_END};
        sd_bus* bus = nullptr;
        sd_bus_slot* slot = nullptr;
        // Stops at the first step that fails. The name is requested last, so whoever finds the
        // service on the bus also finds its object and methods.
        const bool ok = sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address.c_str()) >= 0 &&
                        sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0 &&
                        sd_bus_add_object_vtable(bus, &slot, DesktopRealtimeKit::kPath, DesktopRealtimeKit::kInterface,
                                                 table, &state_) >= 0 &&
                        sd_bus_request_name(bus, DesktopRealtimeKit::kService, 0) >= 0;
        {
            std::lock_guard lock(readyMutex_);
            ready_ = ok ? 1 : -1;
        }
        // Sent on failure as well, or the constructor would wait for ever.
        readyChanged_.notify_all();
        while (ok && !stop_) {
            // Handles everything already queued before sleeping; the wait is bounded, to 50 ms, so
            // that `stop_` is looked at even when no message comes.
            while (sd_bus_process(bus, nullptr) > 0) {
            }
            sd_bus_wait(bus, 50'000);
        }
        sd_bus_slot_unref(slot);
        sd_bus_flush_close_unref(bus);
    }

    State state_;
    std::mutex readyMutex_;
    std::condition_variable readyChanged_;
    // 0 while the thread is still registering, 1 once it serves, -1 when a step failed.
    int ready_ = 0;
    std::atomic<bool> stop_{false};
    // Declared last because it starts in the constructor's initializer list: the state, mutex,
    // condition and flag that run uses must be constructed by then.
    std::thread thread_;
};

class RealtimeKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus_.start()) {
            GTEST_SKIP() << "dbus-daemon is not available to run a private bus";
        }
        // Saved before any test calls raise, which lowers this limit for the whole test process.
        getrlimit(RLIMIT_RTTIME, &savedLimit_);
        broker_ = std::make_unique<FakeRealtimeKit>(bus_.address());
        ASSERT_TRUE(broker_->ready());
    }
    void TearDown() override {
        // Joins the broker's thread while its bus is still running.
        broker_.reset();
        DesktopThreadPriority::setBroker({});
        // Only as far as this process may raise it again.
        setrlimit(RLIMIT_RTTIME, &savedLimit_);
    }

    fnd::test::PrivateSessionBus bus_;
    std::unique_ptr<FakeRealtimeKit> broker_;
    rlimit savedLimit_{};
};

// The broker takes the asking thread's id and a priority within its limits, and grants real-time scheduling only to
// a process that set its real-time CPU limit under the broker's ceiling; refused, the thread asks for the highest
// priority among ordinary threads.
TEST_F(RealtimeKitTest, AsksForTheThreadWithinTheBrokersLimits) {
    // One broker setting and what raise, asked for priority 4, should make of it: the grant, the
    // methods called in order, and the level in the real-time request. With a maximum of 3 that
    // level is min(4, 3) = 3.
    struct Case {
        const char* name;
        int32_t maxPriority;
        bool grantRealtime;
        bool grantHighPriority;
        DesktopRealtimeKit::Grant grant;
        std::vector<std::string> methods;
        int64_t realtimeLevel;
    };
    const Case cases[] = {
        {"granted", 20, true, true, DesktopRealtimeKit::Grant::Realtime, {"MakeThreadRealtime"}, 4},
        {"capped by the broker", 3, true, true, DesktopRealtimeKit::Grant::Realtime, {"MakeThreadRealtime"}, 3},
        {"real-time refused", 20, false, true, DesktopRealtimeKit::Grant::HighPriority,
         {"MakeThreadRealtime", "MakeThreadHighPriority"}, 4},
        {"all refused", 20, false, false, DesktopRealtimeKit::Grant::None,
         {"MakeThreadRealtime", "MakeThreadHighPriority"}, 4},
    };
    const pid_t tid = gettid();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        broker_->clearCalls();
        broker_->state().maxRealtimePriority = c.maxPriority;
        broker_->state().grantRealtime = c.grantRealtime;
        broker_->state().grantHighPriority = c.grantHighPriority;
        const auto result = DesktopRealtimeKit(bus_.address()).raise(tid, 4);
        EXPECT_EQ(result.grant, c.grant);
        const auto calls = broker_->calls();
        // Must stop the test on a mismatch, since the lines below index both lists.
        ASSERT_EQ(calls.size(), c.methods.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].method, c.methods[i]);
            EXPECT_EQ(calls[i].thread, uint64_t(tid));
        }
        EXPECT_EQ(calls[0].level, c.realtimeLevel);
        if (calls.size() > 1) {
            // -15 is the fake's own minimum, not the -11 raise falls back to, so this also shows
            // that the property was read.
            EXPECT_EQ(calls[1].level, -15) << "the broker's highest ordinary priority";
        }
        if (c.grant == DesktopRealtimeKit::Grant::None) {
            EXPECT_NE(result.refusal.find("AccessDenied"), std::string::npos) << result.refusal;
        }
        // Holds in the refused cases too, because raise lowers the limit before it asks.
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &limit), 0);
        EXPECT_LE(limit.rlim_max, rlim_t(200'000));
        EXPECT_LE(limit.rlim_cur, limit.rlim_max);
    }
    // The bus is still up but nobody owns the service's name, so raise connects, gets fallbacks
    // for the limits, and fails in both requests.
    broker_.reset();
    const auto gone = DesktopRealtimeKit(bus_.address()).raise(tid, 4);
    EXPECT_EQ(gone.grant, DesktopRealtimeKit::Grant::None);
    EXPECT_FALSE(gone.refusal.empty());
}

// Every stream thread that starts asks for itself; a refusal is said once and stands, so starting many streams does
// not make the broker refuse again and again.
TEST_F(RealtimeKitTest, EachThreadAsksAndARefusalIsLoggedOnceAndNotAskedAgain) {
    fnd::LogCapture log;
    DesktopThreadPriority::setBroker(bus_.address(), false);
    std::vector<pid_t> tids;
    for (int i = 0; i < 2; ++i) {
        // Each thread is joined before the next starts, so `tids` needs no lock and its order
        // matches the order of the recorded calls.
        std::thread([&] {
            EXPECT_TRUE(DesktopThreadPriority::raiseCurrentThread());
            tids.push_back(gettid());
        }).join();
    }
    auto calls = broker_->calls();
    // One request per thread: a granted real-time request is not followed by one for high
    // priority.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].thread, uint64_t(tids[0]));
    EXPECT_EQ(calls[1].thread, uint64_t(tids[1]));
    EXPECT_EQ(calls[0].level, DesktopThreadPriority::kPriority);

    broker_->clearCalls();
    broker_->state().grantRealtime = false;
    broker_->state().grantHighPriority = false;
    // The first of these threads makes both requests and is refused; the other four must fail
    // without reaching the broker.
    for (int i = 0; i < 5; ++i) {
        std::thread([] { EXPECT_FALSE(DesktopThreadPriority::raiseCurrentThread()); }).join();
    }
    EXPECT_EQ(broker_->calls().size(), 2u) << "asked once (real-time, then high priority), never again";

    size_t granted = 0;
    size_t refused = 0;
    for (const auto& entry : log.entries()) {
        // Each comparison adds 0 or 1. Two threads were granted and five refused, yet one line of
        // each kind is expected.
        granted += entry.message.find("granted by the desktop") != std::string::npos;
        refused += entry.message.find("no real-time scheduling") != std::string::npos;
    }
    EXPECT_EQ(granted, 1u);
    EXPECT_EQ(refused, 1u);
}

} // namespace
} // namespace hal
