#include "platform/audio/hal/desktop/DesktopOwner.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace hal {

DesktopOwner DesktopOwner::self() {
    const pid_t pid = ::getpid();
    return DesktopOwner(pid, startTimeOf(pid));
}

namespace {

// The fields of /proc/<pid>/stat this file reads; all zero when the process is gone.
struct ProcessStat {
    char state = 0;
    unsigned long flags = 0;
    uint64_t startTime = 0;
};

// Set by the kernel as a process begins to exit, before it closes its descriptors.
constexpr unsigned long kExiting = 0x4;

ProcessStat statOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses: the fields that follow start after its last ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    ProcessStat stat;
    // The text after ')' begins with field 3 (the state); field 9 holds the flags, field 22 the start time.
    for (int i = 3; i <= 22; ++i) {
        if (!(fields >> field)) {
            return {};
        }
        if (i == 3) {
            stat.state = field.empty() ? 0 : field[0];
        } else if (i == 9) {
            stat.flags = std::strtoul(field.c_str(), nullptr, 10);
        }
    }
    stat.startTime = std::strtoull(field.c_str(), nullptr, 10);
    return stat;
}

} // namespace

uint64_t DesktopOwner::startTimeOf(pid_t pid) {
    return statOf(pid).startTime;
}

bool DesktopOwner::isAlive() const {
    if (pid_ <= 0 || startTime_ == 0) {
        return false;
    }
    // A killed owner's connections close while it exits and before its parent reaps it: one that is exiting, or a
    // zombie, is dead to whoever sees its sinks go.
    const ProcessStat stat = statOf(pid_);
    return stat.startTime == startTime_ && stat.state != 'Z' && stat.state != 'X' && (stat.flags & kExiting) == 0;
}

DesktopOwner DesktopOwner::parse(const std::string& pid, const std::string& start) {
    char* end = nullptr;
    const long p = std::strtol(pid.c_str(), &end, 10);
    if (pid.empty() || *end != '\0' || p <= 0) {
        return DesktopOwner(0, 0);
    }
    const unsigned long long s = std::strtoull(start.c_str(), &end, 10);
    if (start.empty() || *end != '\0') {
        return DesktopOwner(0, 0);
    }
    return DesktopOwner(static_cast<pid_t>(p), s);
}

} // namespace hal
