#pragma once

#include <sys/types.h>

#include <string>

namespace hal {

// The desktop's broker of real-time scheduling, on the system bus: where the kernel refuses an ordinary user's
// process real-time scheduling, the broker grants it to a thread of that process, within limits it publishes (the
// highest priority, and a real-time CPU limit the process must set below its ceiling first), or else raises the
// thread's priority among ordinary threads. Each question opens a connection of its own and waits a second at most.
class DesktopRealtimeKit {
public:
    static constexpr const char* kService = "org.freedesktop.RealtimeKit1";
    static constexpr const char* kPath = "/org/freedesktop/RealtimeKit1";
    static constexpr const char* kInterface = "org.freedesktop.RealtimeKit1";

    enum class Grant { None, Realtime, HighPriority };
    struct Result {
        Grant grant = Grant::None;
        // The real-time priority, or the nice level, granted.
        int level = 0;
        // Why nothing was granted.
        std::string refusal;
    };

    // Empty: the system bus.
    explicit DesktopRealtimeKit(std::string busAddress = {});

    // Real-time scheduling at `priority` (lowered to the broker's highest) for the thread `tid` of this process;
    // where that is refused, the broker's highest priority among ordinary threads.
    Result raise(pid_t tid, int priority) const;

private:
    const std::string address_;
};

} // namespace hal
