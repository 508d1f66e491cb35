// The desktop tests' real-time broker on their private system bus (hal::test::PrivateSystemBus), asked as the program
// asks it (DesktopRealtimeKit) and as a sound server does (naming its process): it must grant what a desktop's broker
// grants, and never more, since it runs as root beside tests that run as an ordinary user.

#include "platform/audio/hal/desktop/DesktopRealtimeKit.h"
#include "platform/audio/hal/desktop/DesktopThreadPriority.h"
#include "platform/audio/hal/testsupport/PrivateSystemBus.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <latch>
#include <string>
#include <thread>

namespace hal {
namespace {

using test::PrivateSystemBus;

// The broker's published limits (TestRealtimeBroker::Limits' defaults, a desktop's).
constexpr int kMaxPriority = 20;
constexpr int kMinNice = -15;
constexpr rlim_t kRtTimeMax = 200'000;

// A thread that waits until the test ends it, so that its scheduling can be read after the broker changed it.
class WaitingThread {
public:
    WaitingThread() : thread_([this] {
        tid_ = gettid();
        ready_.count_down();
        finish_.wait();
    }) {
        ready_.wait();
    }
    ~WaitingThread() {
        finish_.count_down();
        thread_.join();
    }
    pid_t tid() const { return tid_; }

private:
    std::atomic<pid_t> tid_{0};
    std::latch ready_{1};
    std::latch finish_{1};
    std::thread thread_;
};

struct Scheduling {
    int policy = -1;
    int priority = -1;
    int nice = 0;
};

Scheduling schedulingOf(pid_t tid) {
    Scheduling s;
    s.policy = sched_getscheduler(tid);
    sched_param parameters{};
    if (sched_getparam(tid, &parameters) == 0) {
        s.priority = parameters.sched_priority;
    }
    errno = 0;
    s.nice = getpriority(PRIO_PROCESS, id_t(tid));
    return s;
}

class RealtimeBrokerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        address_ = PrivateSystemBus::start(&why);
        if (address_.empty()) {
            // Readied (the program started as root), the bus must start; else the rig has none to test.
            if (PrivateSystemBus::brokerProcess() > 0) {
                FAIL() << why;
            }
            GTEST_SKIP() << why;
        }
        sd_bus* bus = nullptr;
        ASSERT_GE(sd_bus_new(&bus), 0);
        bus_ = bus;
        ASSERT_GE(sd_bus_set_address(bus_, address_.c_str()), 0);
        ASSERT_GE(sd_bus_set_bus_client(bus_, 1), 0);
        ASSERT_GE(sd_bus_start(bus_), 0);
    }
    void TearDown() override { sd_bus_flush_close_unref(bus_); }

    // Calls a method of the broker; empty on success, else the error's name (and why_ its message).
    template <typename... Arguments>
    std::string ask(const char* method, const char* signature, Arguments... arguments) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int r = sd_bus_call_method(bus_, DesktopRealtimeKit::kService, DesktopRealtimeKit::kPath,
                                         DesktopRealtimeKit::kInterface, method, &error, nullptr, signature,
                                         arguments...);
        std::string name = r >= 0 ? std::string() : error.name ? std::string(error.name) : std::string("failed");
        why_ = error.message ? error.message : "";
        sd_bus_error_free(&error);
        return name;
    }

    // As the broker requires before any real-time grant, and as the program and the servers set it.
    static void limitRealtimeCpu() {
        rlimit limit{kRtTimeMax, kRtTimeMax};
        ASSERT_EQ(setrlimit(RLIMIT_RTTIME, &limit), 0);
    }

    std::string address_;
    sd_bus* bus_ = nullptr;
    std::string why_;
};

// What the program's threads get: real-time scheduling at the priority asked, reset in any process they start.
TEST_F(RealtimeBrokerTest, GrantsTheProgramsThreadRealtimeScheduling) {
    WaitingThread thread;
    const auto result = DesktopRealtimeKit(address_).raise(thread.tid(), DesktopThreadPriority::kPriority);
    ASSERT_EQ(result.grant, DesktopRealtimeKit::Grant::Realtime) << result.refusal;
    const Scheduling s = schedulingOf(thread.tid());
    EXPECT_EQ(s.policy, SCHED_RR | SCHED_RESET_ON_FORK);
    EXPECT_EQ(s.priority, DesktopThreadPriority::kPriority);
    EXPECT_EQ(schedulingOf(gettid()).policy, SCHED_OTHER) << "only the thread named";
}

// Only threads of the asking user's own processes, within the published limits; and real-time only to a process that
// bounded its real-time CPU time, so a spinning thread is stopped before it takes the machine.
TEST_F(RealtimeBrokerTest, GrantsOnlyTheAskingUsersOwnThreadsWithinItsLimits) {
    const pid_t root = PrivateSystemBus::brokerProcess();
    ASSERT_GT(root, 0);
    ASSERT_NE(geteuid(), 0u) << "the test program runs as the test account";
    const auto self = uint64_t(getpid());
    // A refused request leaves a thread at the niceness it was made with: the run's own, which `nice` may have set.
    errno = 0;
    const int startNice = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);

    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &limit), 0);
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > kRtTimeMax) {
        WaitingThread unbounded;
        EXPECT_EQ(ask("MakeThreadRealtime", "tu", uint64_t(unbounded.tid()), uint32_t(4)),
                  SD_BUS_ERROR_ACCESS_DENIED)
            << why_;
        EXPECT_EQ(schedulingOf(unbounded.tid()).policy, SCHED_OTHER);
    }
    ASSERT_NO_FATAL_FAILURE(limitRealtimeCpu());

    enum class Whose { Own, Root, RootAsOwnProcess };
    struct Case {
        const char* name;
        const char* method;
        Whose whose;
        int level;
        bool granted;
        int policy;
    };
    const Case cases[] = {
        {"real-time, own thread", "MakeThreadRealtime", Whose::Own, 4, true, SCHED_RR | SCHED_RESET_ON_FORK},
        {"real-time at the highest, naming the process", "MakeThreadRealtimeWithPID", Whose::Own, kMaxPriority, true,
         SCHED_RR | SCHED_RESET_ON_FORK},
        {"real-time above the highest", "MakeThreadRealtimeWithPID", Whose::Own, kMaxPriority + 1, false,
         SCHED_OTHER},
        {"real-time at 0", "MakeThreadRealtime", Whose::Own, 0, false, SCHED_OTHER},
        {"real-time, another user's thread", "MakeThreadRealtimeWithPID", Whose::Root, 1, false, SCHED_OTHER},
        {"real-time, a thread of another process named as own", "MakeThreadRealtimeWithPID", Whose::RootAsOwnProcess,
         1, false, SCHED_OTHER},
        {"nice level, own thread", "MakeThreadHighPriority", Whose::Own, kMinNice, true,
         SCHED_OTHER | SCHED_RESET_ON_FORK},
        {"nice level below the lowest", "MakeThreadHighPriorityWithPID", Whose::Own, kMinNice - 1, false,
         SCHED_OTHER},
        {"nice level, another user's thread", "MakeThreadHighPriorityWithPID", Whose::Root, kMinNice, false,
         SCHED_OTHER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaitingThread own;
        const uint64_t process = c.whose == Whose::Root ? uint64_t(root) : self;
        const uint64_t thread = c.whose == Whose::Own ? uint64_t(own.tid()) : uint64_t(root);
        const bool withProcess = std::string(c.method).ends_with("WithPID");
        const bool realtime = std::string(c.method).starts_with("MakeThreadRealtime");
        std::string error;
        if (realtime) {
            error = withProcess ? ask(c.method, "ttu", process, thread, uint32_t(c.level))
                                : ask(c.method, "tu", thread, uint32_t(c.level));
        } else {
            error = withProcess ? ask(c.method, "tti", process, thread, int32_t(c.level))
                                : ask(c.method, "ti", thread, int32_t(c.level));
        }
        EXPECT_EQ(error, c.granted ? std::string() : std::string(SD_BUS_ERROR_ACCESS_DENIED)) << why_;
        const Scheduling s = schedulingOf(pid_t(thread));
        EXPECT_EQ(s.policy, c.policy);
        if (c.granted) {
            EXPECT_EQ(realtime ? s.priority : s.nice, c.level);
        } else if (c.whose == Whose::Own) {
            EXPECT_EQ(s.nice, startNice);
        }
    }
}

} // namespace
} // namespace hal
