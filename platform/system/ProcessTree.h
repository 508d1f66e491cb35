#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace sys {

// One process as the kernel's process table holds it, read in one go from /proc/<pid>/stat and its cgroup.
struct ProcessRecord {
    pid_t processIdentifier = 0;
    pid_t parentProcessIdentifier = 0;
    pid_t sessionIdentifier = 0;
    // The kernel's command name: at most 15 bytes.
    std::string commandName;
    // The systemd unit (scope or service) the process runs in; "" outside one.
    std::string unit;
};

// Climbs from a process to the process that stands for its whole application, so that an application's helper
// processes (renderers, audio services) fold into it.
//
// On Linux the chain of parents does not end at the first user-space process as it does elsewhere: a desktop's
// applications hang below the user's service manager, a terminal's programs below a session leader. Climbing to
// the top would merge every application into one. So the climb stays inside the client's own application unit
// (the scope or service the desktop started it in) and stops at the highest ancestor still inside it; outside such
// a unit it stops just below the service manager or the leader of a session.
class ProcessTree {
public:
    explicit ProcessTree(std::string root = "/");

    // Nothing when the process is gone or its stat is unreadable.
    std::optional<ProcessRecord> record(pid_t pid) const;

    struct Top {
        // The process that stands for the application.
        pid_t processIdentifier = 0;
        // That process's record; nothing when a lookup on the way failed (the climb then ends where it was).
        std::optional<ProcessRecord> record;
    };
    Top top(pid_t pid) const;

    // The kernel (0) and the first user-space process (1).
    static bool isRoot(pid_t pid) { return pid < 2; }
    // A unit that holds one application: not a login session's scope and not a service manager's own scope.
    static bool isApplicationUnit(std::string_view unit);

    const std::string& root() const { return root_; }

private:
    std::string path(pid_t pid, std::string_view file) const;
    bool stopsBelow(const ProcessRecord& parent, const std::string& clientUnit, bool insideApplication) const;

    std::string root_;
};

} // namespace sys
