#pragma once

#include "platform/foundation/Value.h"

#include <string>
#include <sys/types.h>

namespace sys {

// One running program as the workspace lists it.
struct RunningApplication {
    pid_t processIdentifier = 0;
    pid_t parentProcessIdentifier = 0;
    uid_t userId = 0;
    // The application id: from the systemd scope the desktop started it in, else its desktop entry, else the
    // executable's file name.
    std::string bundleIdentifier;
    // The desktop entry's name, else the command name.
    std::string localizedName;
    // "" when the executable cannot be read (another user's process).
    std::string executablePath;
    // The kernel's command name: at most 15 bytes.
    std::string commandName;
    // The systemd unit (scope or service) the process runs in; "" outside one.
    std::string scope;
    // When the process started, in clock ticks after boot: tells a reused process id from the old process.
    unsigned long long startTime = 0;

    // The dictionary workspace notices carry under "NSWorkspaceApplicationKey".
    fnd::Value dictionary() const;
};

} // namespace sys
