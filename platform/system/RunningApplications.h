#pragma once

#include "platform/foundation/Expected.h"
#include "platform/system/InstalledApplications.h"
#include "platform/system/RunningApplication.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

// The running programs, read from /proc under a root folder ("/" in the program, a fixture tree in tests). Kernel
// threads are not applications and are left out. Launch and termination notices are posted on the workspace centre
// only while someone observes: /proc is polled by a run-loop timer for the life of an observation token.
class RunningApplications {
public:
    explicit RunningApplications(std::string root = "/", InstalledApplications installed = InstalledApplications());

    // A copy that answers the listings (and the installed applications they are matched with) from one reading for
    // `seconds` of Clock::current(), so that the questions asked at one moment read /proc once. Copies of the copy
    // share its reading. A plain RunningApplications reads /proc anew on every call, and the desktop entries whenever
    // their folders changed.
    RunningApplications withSnapshotLifetime(double seconds) const;

    std::vector<RunningApplication> applications() const;
    std::optional<RunningApplication> applicationWithProcessIdentifier(pid_t pid) const;
    std::vector<RunningApplication> applicationsWithBundleIdentifier(std::string_view identifier) const;

    // The parent's process id (0 when the process is gone), the 16-byte command name and the systemd unit, each one
    // read of /proc, for climbs through the process tree.
    std::optional<pid_t> parentProcessIdentifier(pid_t pid) const;
    std::string commandName(pid_t pid) const;
    std::string scope(pid_t pid) const;
    // Whether the process serves this process's desktop session: its environment names the same runtime folder
    // (XDG_RUNTIME_DIR), so it talks to the same sound server and session bus. A process whose environment cannot be
    // read counts as sharing it: that is the one reading that cannot tell.
    bool sharesRuntimeFolder(pid_t pid) const;

    // Asks an application of this user to quit (SIGTERM). A process of another user is refused, even when the
    // program runs with the right to signal it.
    fnd::Status askToQuit(pid_t pid) const;

    // Token of an observation; the polling stops when the last one is gone.
    class Observation {
    public:
        virtual ~Observation() = default;
    };
    // Polls every `interval` seconds of Clock::current() on the main run loop and posts
    // "NSWorkspaceDidLaunchApplicationNotification" and "NSWorkspaceDidTerminateApplicationNotification".
    std::unique_ptr<Observation> observe(double interval = 1.0) const;

    // Posts "NSWorkspaceDidDeactivateApplicationNotification" for this program (its windows lost the focus).
    void postThisApplicationDidDeactivate() const;

    const std::string& root() const { return root_; }

    // The application id in a systemd unit name that a desktop gave an application
    // ("app-gnome-org.example.Player-1234.scope" gives "org.example.Player"); "" for any other unit.
    static std::string applicationIdFromUnit(std::string_view unit);

private:
    struct Index;
    struct Snapshot;
    std::optional<RunningApplication> read(pid_t pid, const Index& index) const;
    std::shared_ptr<const Index> index() const;
    std::shared_ptr<const Index> readIndex() const;
    std::vector<RunningApplication> scan(const Index& index) const;
    std::string procPath(pid_t pid, std::string_view file) const;

    std::string root_;
    std::shared_ptr<InstalledApplications> installed_;
    std::shared_ptr<Snapshot> snapshot_;
};

} // namespace sys
