#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace hal {

// Who loaded something into the desktop's server: a process id with the process's start time, so that a later
// process that happens to reuse the id is not taken for the owner. What the bridge loads carries both as properties.
class DesktopOwner {
public:
    static constexpr const char* kPidProperty = "orvo.owner.pid";
    static constexpr const char* kStartProperty = "orvo.owner.start";

    // This process.
    static DesktopOwner self();
    DesktopOwner(pid_t pid, uint64_t startTime) : pid_(pid), startTime_(startTime) {}

    pid_t pid() const { return pid_; }
    uint64_t startTime() const { return startTime_; }
    // The process still runs: the id names a process that started when the owner did.
    bool isAlive() const;
    // The start time of a running process in clock ticks since boot, 0 when there is no such process.
    static uint64_t startTimeOf(pid_t pid);
    // From the two properties' texts; nullopt-like owner (pid 0) when they are missing or malformed.
    static DesktopOwner parse(const std::string& pid, const std::string& start);

private:
    pid_t pid_;
    uint64_t startTime_;
};

} // namespace hal
