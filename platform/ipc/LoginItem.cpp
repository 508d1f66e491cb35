/*
 * Registers a program to start at login by writing a desktop entry in the autostart folder, and
 * starts or stops the program to match. Enabling checks its input, writes the entry, then starts
 * the program unless this user already runs it in this session. Disabling reads the program out of
 * the entry, removes the entry, then asks the matching processes to quit. Processes are matched by
 * resolved executable path, through a fresh look at /proc or in a listing the caller supplies. No
 * state is kept between calls; the entry on disk is the record.
 */
#include "platform/ipc/LoginItem.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ipc/DesktopEntry.h"
#include "platform/ipc/DetachedProcess.h"
#include "platform/system/InstalledApplications.h"
#include "platform/system/RunningApplications.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace ipc {

namespace {

constexpr const char* kLogComponent = "ipc";
constexpr size_t kEntryLimit = 64 * 1024;

// Links are followed because /proc names executables by their real path. A path that cannot be
// resolved, such as a missing file, is compared as given.
std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

// The main group's value of `key` in an entry's text, raw; empty when missing.
std::string valueOf(std::string_view text, std::string_view key) {
    bool inMainGroup = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // A group header switches matching on or off, so keys of other groups are ignored, and the
        // first match in the main group wins. The key must be followed directly by '=': Name does
        // not match a line starting with Name[de]=. The size is tested first so that the character
        // after the key exists.
        if (!line.empty() && line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
        } else if (inMainGroup && line.size() > key.size() && line.substr(0, key.size()) == key &&
                   line[key.size()] == '=') {
            return std::string(line.substr(key.size() + 1));
        }
    }
    return {};
}

// The program a process runs, as its executable link names it; empty when unreadable (kernel threads, zombies,
// another user's processes).
std::string executableOf(pid_t pid) {
    char target[PATH_MAX];
    const ssize_t length = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
    if (length <= 0) {
        return {};
    }
    std::string path(target, static_cast<size_t>(length));
    // A replaced or removed executable is still named, with this mark.
    constexpr std::string_view kDeleted = " (deleted)";
    // When an update has replaced the file, "/opt/app/bin/app (deleted)" becomes
    // "/opt/app/bin/app", so the old process still counts as running the program.
    if (path.ends_with(kDeleted)) {
        path.resize(path.size() - kDeleted.size());
    }
    return path;
}

} // namespace

std::string LoginItem::entryPath(const std::string& identifier) {
    return DesktopEntry::configHome() + "/autostart/" + identifier + ".desktop";
}

std::vector<pid_t> LoginItem::runningProcesses(const std::string& program) {
    const std::string executable = resolved(program);
    std::vector<pid_t> processes;
    fnd::Expected<std::vector<std::string>> names = fnd::FileSystem::list("/proc");
    if (!names) {
        // Callers cannot tell this from nothing running: a start goes ahead and a quit asks
        // nobody.
        return processes;
    }
    const sys::RunningApplications running;
    for (const std::string& name : *names) {
        pid_t pid = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // Only names that are numbers to the last character are processes: "self" does not parse,
        // and "12ab" stops before its end. The link is read last, for the remaining names alone.
        if (error != std::errc() || end != name.data() + name.size() || pid <= 0 || executableOf(pid) != executable) {
            continue;
        }
        // Only a process running the program is read whole: the start asks this several times, and a full listing
        // reads four files of every process. The same user may run the program in another session (a second
        // login, a private sound server): that copy serves its own session and is neither ours to stop nor a reason
        // not to start ours.
        const std::optional<sys::RunningApplication> application = running.applicationWithProcessIdentifier(pid);
        // The path is compared again because the process may have ended or run another program
        // since its link was read.
        if (application && application->userId == getuid() && application->executablePath == executable &&
            running.sharesRuntimeFolder(pid)) {
            processes.push_back(pid);
        }
    }
    return processes;
}

std::vector<pid_t> LoginItem::runningProcesses(const std::string& program, const sys::RunningApplications& running) {
    const std::string executable = resolved(program);
    std::vector<pid_t> processes;
    for (const sys::RunningApplication& application : running.applications()) {
        if (application.userId == getuid() && application.executablePath == executable &&
            running.sharesRuntimeFolder(application.processIdentifier)) {
            processes.push_back(application.processIdentifier);
        }
    }
    return processes;
}

fnd::Status LoginItem::enable(const std::string& identifier, const std::string& program,
                              const std::vector<std::string>& arguments) {
    return enable(identifier, program, arguments, Start{});
}

fnd::Status LoginItem::enable(const std::string& identifier, const std::string& program,
                              const std::vector<std::string>& arguments, const Start& start) {
    if (fnd::Status valid = DesktopEntry::checkIdentifier(identifier); !valid) {
        return valid;
    }
    // The program goes first; startUnlessRunning takes the front as the executable to look for.
    std::vector<std::string> command{program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    fnd::Expected<std::string> exec = DesktopEntry::execValue(command);
    if (!exec) {
        return exec.error();
    }
    const std::string path = entryPath(identifier);
    if (isInBuildTree(program)) {
        // Asked first so that having no entry is not an error. A failed removal returns before the
        // program is started.
        if (fnd::FileSystem::exists(path)) {
            if (fnd::Status removed = fnd::FileSystem::remove(path); !removed) {
                return removed;
            }
        }
        return startUnlessRunning(command, start);
    }
    const std::string text = DesktopEntry::text({{"Type", "Application"},
                                                 {"Name", DesktopEntry::escaped(identifier)},
                                                 {"Exec", *exec},
                                                 {"NoDisplay", "true"},
                                                 {"X-GNOME-Autostart-enabled", "true"}});
    if (fnd::Status made = fnd::FileSystem::createDirectories(DesktopEntry::configHome() + "/autostart", 0700); !made) {
        return made;
    }
    // The entry comes before the start: if writing fails nothing is started, while a failed start
    // returns its error and leaves the entry for the next login.
    if (fnd::Status written = fnd::FileSystem::writeAtomically(path, text); !written) {
        return written;
    }
    return startUnlessRunning(command, start);
}

fnd::Status LoginItem::startUnlessRunning(const std::vector<std::string>& command, const Start& start) {
    const std::vector<pid_t> running =
        start.running ? runningProcesses(command.front(), *start.running) : runningProcesses(command.front());
    if (!running.empty()) {
        return fnd::Status::success();
    }
    if (start.started) {
        return DetachedProcess::start(command, fnd::RunLoop::current(), start.started);
    }
    fnd::Expected<pid_t> started = DetachedProcess::launch(command);
    return started ? fnd::Status::success() : fnd::Status(started.error());
}

bool LoginItem::isInBuildTree(const std::string& program) {
    const std::string executable = resolved(program);
    const size_t slash = executable.rfind('/');
    // A program directly under the root has no folder above its own; returning here also keeps
    // slash - 1 from wrapping around.
    if (slash == std::string::npos || slash == 0) {
        return false;
    }
    const size_t parent = executable.rfind('/', slash - 1);
    if (parent == std::string::npos) {
        return false;
    }
    // For /work/build/bin/player the last slash precedes player and parent precedes bin, so
    // /work/build/CMakeCache.txt is looked for.
    return fnd::FileSystem::exists(executable.substr(0, parent + 1) + "CMakeCache.txt");
}

fnd::Status LoginItem::disable(const std::string& identifier) {
    return disableIn(identifier, nullptr);
}

fnd::Status LoginItem::disable(const std::string& identifier, const sys::RunningApplications& running) {
    return disableIn(identifier, &running);
}

fnd::Status LoginItem::disableIn(const std::string& identifier, const sys::RunningApplications* running) {
    if (fnd::Status valid = DesktopEntry::checkIdentifier(identifier); !valid) {
        return valid;
    }
    const std::string path = entryPath(identifier);
    fnd::Expected<fnd::Data> entry = fnd::FileSystem::readPlacedFile(path, kEntryLimit);
    if (!entry) {
        // Only an entry that exists but cannot be read is an error. It stays in place then, since
        // its text is what names the program to quit.
        return fnd::FileSystem::exists(path) ? fnd::Status(entry.error()) : fnd::Status::success();
    }
    // The program the entry starts is the one to ask to quit: the entry is ours, written by enable.
    const std::string text(entry->begin(), entry->end());
    std::optional<std::vector<std::string>> command = sys::InstalledApplications::parseExec(valueOf(text, "Exec"));
    // The entry goes before any process is asked, so when removal fails the program keeps running
    // and its entry remains.
    if (fnd::Status removed = fnd::FileSystem::remove(path); !removed) {
        return removed;
    }
    // Without a parsed command there is no program to look for; the entry is gone, which is enough
    // for success.
    if (!command) {
        return fnd::Status::success();
    }
    const sys::RunningApplications applications;
    const std::vector<pid_t> processes =
        running ? runningProcesses(command->front(), *running) : runningProcesses(command->front());
    for (pid_t pid : processes) {
        // A failed request is logged and the remaining processes are still asked; the status stays
        // success because the entry is already removed.
        if (fnd::Status asked = applications.askToQuit(pid); !asked) {
            fnd::Log::error(kLogComponent, "The login item " + identifier + " in process " + std::to_string(pid) +
                                               " could not be asked to quit: " + asked.error().localizedDescription());
        }
    }
    return fnd::Status::success();
}

bool LoginItem::isEnabled(const std::string& identifier) {
    if (!DesktopEntry::checkIdentifier(identifier)) {
        return false;
    }
    fnd::Expected<fnd::Data> entry = fnd::FileSystem::readPlacedFile(entryPath(identifier), kEntryLimit);
    if (!entry) {
        return false;
    }
    const std::string text(entry->begin(), entry->end());
    // A missing key reads as empty and passes both tests, so an entry with neither key counts as
    // enabled; only Hidden=true or X-GNOME-Autostart-enabled=false turns it off.
    return valueOf(text, "Hidden") != "true" && valueOf(text, "X-GNOME-Autostart-enabled") != "false";
}

} // namespace ipc
