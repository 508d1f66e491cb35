#pragma once

#include "platform/foundation/Expected.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace ipc {

// A program started when the user logs in: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/<identifier>.desktop,
// written by this layer itself.
class LoginItem {
public:
    static constexpr const char* kErrorDomain = "ipc.LoginItem";
    enum ErrorCode : int64_t { kEntryError = 1 };

    static std::string entryPath(const std::string& identifier);

    // Writes the entry in one step (program by its absolute path, then the arguments), and starts the program
    // now, detached, when no process of this user runs it.
    static fnd::Status enable(const std::string& identifier, const std::string& program,
                              const std::vector<std::string>& arguments = {});
    // Removes the entry and asks this user's processes running its program to quit. No entry is no error.
    static fnd::Status disable(const std::string& identifier);
    // An entry exists and the desktop would start it.
    static bool isEnabled(const std::string& identifier);

    // This user's processes running `program` (resolved) in this desktop session (the same runtime folder), for the
    // start and the quit above.
    static std::vector<pid_t> runningProcesses(const std::string& program);
};

} // namespace ipc
