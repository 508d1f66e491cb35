#pragma once

#include "platform/foundation/Expected.h"

#include <sys/types.h>

#include <string>

namespace hal {

// Where the desktop back end may connect: only the user's own server, through a socket in the user's own runtime
// folder. The client library's default lookup (which may follow a TCP address from the environment, X11 root
// properties or a system-wide server) is never used, and no server is ever spawned.
class DesktopServerAddress {
public:
    static constexpr const char* kErrorDomain = "hal.desktop";
    enum Code { Refused = 1, Missing = 2 };

    // The server string to connect to ("unix:/run/user/1000/pulse/native"). `runtimeDirectory` is the user's runtime
    // folder (XDG_RUNTIME_DIR); `serverVariable` the PULSE_SERVER variable or null. A variable naming TCP, another
    // host, or a socket another user owns is refused; the runtime folder must be the user's own and not writable by
    // others.
    static fnd::Expected<std::string> resolve(const std::string& runtimeDirectory, const char* serverVariable,
                                              uid_t user);
    // The same from this process's environment and user.
    static fnd::Expected<std::string> fromEnvironment();
};

} // namespace hal
