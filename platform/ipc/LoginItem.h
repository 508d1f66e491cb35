#pragma once

#include "platform/foundation/Expected.h"

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sys {
class RunningApplications;
}

namespace ipc {

// A program started when the user logs in: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/<identifier>.desktop,
// written by this layer itself.
class LoginItem {
public:
    static constexpr const char* kErrorDomain = "ipc.LoginItem";
    enum ErrorCode : int64_t { kEntryError = 1 };

    static std::string entryPath(const std::string& identifier);

    // Writes the entry in one step (program by its absolute path, then the arguments), and starts the program
    // now, detached, when no process of this user runs it. A program in a build tree is started but gets no entry,
    // and an entry left for it is removed: the desktop would start a developer's build at every login, from a folder
    // that is rebuilt or removed.
    static fnd::Status enable(const std::string& identifier, const std::string& program,
                              const std::vector<std::string>& arguments = {});
    // How a start looks and starts.
    struct Start {
        // The running programs to look in: a snapshot (sys::RunningApplications::withSnapshotLifetime) lets one
        // reading of /proc answer every question of a start. None: a look of its own.
        const sys::RunningApplications* running = nullptr;
        // Set: the program is started without waiting for it, and this runs on the calling thread's run loop with
        // its process id once it runs or why it did not start (an exec that fails is no error of enable's then).
        // Runs only when enable started the program.
        std::function<void(fnd::Expected<pid_t>)> started;
    };
    static fnd::Status enable(const std::string& identifier, const std::string& program,
                              const std::vector<std::string>& arguments, const Start& start);
    // The program lies in a build tree: the folder above its own holds the build's CMakeCache.txt (the build tree has
    // the install tree's shape, bin/ beside lib/ and share/).
    static bool isInBuildTree(const std::string& program);
    // Removes the entry and asks this user's processes running its program to quit. No entry is no error.
    static fnd::Status disable(const std::string& identifier);
    // The same, looking for the processes in `running`.
    static fnd::Status disable(const std::string& identifier, const sys::RunningApplications& running);
    // An entry exists and the desktop would start it.
    static bool isEnabled(const std::string& identifier);

    // This user's processes running `program` (resolved) in this desktop session (the same runtime folder), for the
    // start and the quit above.
    static std::vector<pid_t> runningProcesses(const std::string& program);
    // The same from `running`'s listing: a snapshot's answers the start's questions from one reading, where the
    // look above reads every process's executable link anew.
    static std::vector<pid_t> runningProcesses(const std::string& program, const sys::RunningApplications& running);

private:
    static fnd::Status startUnlessRunning(const std::vector<std::string>& command, const Start& start);
    static fnd::Status disableIn(const std::string& identifier, const sys::RunningApplications* running);
};

} // namespace ipc
