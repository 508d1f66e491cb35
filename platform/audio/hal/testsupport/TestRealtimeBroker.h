#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

struct sd_bus;
struct sd_bus_slot;

namespace hal::test {

// The desktop's real-time broker, for the private system bus of the desktop tests (PrivateSystemBus): it answers as
// the desktop's broker does, on its interface (DesktopRealtimeKit's names), so that the sound servers and the
// program get real-time threads here as on a user's desktop. It runs as root and grants:
//   - SCHED_RR with SCHED_RESET_ON_FORK, at a priority no higher than `maxRealtimePriority`, or a nice level no lower
//     than `minNiceLevel`, to one thread;
//   - only to a thread of a process of the asking peer's own user, as the bus reports the peer (never what the peer
//     says of itself);
//   - for real-time, only to a process whose real-time CPU limit (RLIMIT_RTTIME, hard) is at most `rtTimeUSecMax`, so
//     that a thread that spins is stopped by the kernel before it takes a machine that runs many tests at once.
// There is no authorization service to ask: a user's own threads are always allowed, as a desktop's default is.
class TestRealtimeBroker {
public:
    struct Limits {
        int32_t maxRealtimePriority = 20;
        int32_t minNiceLevel = -15;
        int64_t rtTimeUSecMax = 200'000;
    };

    // Why a grant of real-time scheduling at `priority` to thread `tid` of process `pid` is refused to a peer of user
    // `peer`; empty when it is allowed. Reads the process's owner and limit from /proc.
    static std::string refusalOfRealtime(uid_t peer, pid_t pid, pid_t tid, int64_t priority, const Limits& limits);
    // The same for a nice level.
    static std::string refusalOfNiceLevel(uid_t peer, pid_t pid, pid_t tid, int64_t nice, const Limits& limits);

    TestRealtimeBroker();
    explicit TestRealtimeBroker(Limits limits);
    ~TestRealtimeBroker();
    TestRealtimeBroker(const TestRealtimeBroker&) = delete;
    TestRealtimeBroker& operator=(const TestRealtimeBroker&) = delete;

    // Takes the broker's name on the bus at `address`; false (with the reason) when it cannot.
    bool connect(const std::string& address, std::string* why = nullptr);
    // Answers until `stopFd` is readable or closed, or the bus is gone.
    void serve(int stopFd);

private:
    const Limits limits_;
    ::sd_bus* bus_ = nullptr;
    ::sd_bus_slot* slot_ = nullptr;
};

} // namespace hal::test
