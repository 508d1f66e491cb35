/*
 * Turns /proc into a list of running programs and reports starts and ends by comparing successive
 * lists. A listing first gets an index of the installed desktop entries, then reads each numbered
 * folder of /proc and matches the process with that index for its id and name. Two stores save
 * work: a process-wide cache of indexes, checked against the state of the entry folders, and an
 * optional timed snapshot shared by copies of a source. Each has a mutex, and the snapshot's is
 * taken before the cache's. Observations poll the listing from a timer on the main run loop and
 * post the differences.
 */
#include "platform/system/RunningApplications.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/system/WorkspaceNotifications.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sys {
namespace {

constexpr size_t kProcFileLimit = 64 * 1024;

// A failed read becomes an empty string, so a process that ended meanwhile needs no case of its
// own: parseStat and userIds give nullopt for empty text, and scope gives an empty unit.
std::string readSmall(const std::string& path) {
    fnd::Expected<std::string> text = fnd::FileSystem::readText(path, kProcFileLimit);
    return text ? *text : std::string();
}

// "/usr/bin/tool" gives "tool"; a path that ends in a slash, like the cgroup path "/", gives an
// empty string.
std::string baseName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Undoes systemd's unit-name escaping ("\x2d" for a dash inside a name part).
std::string unescapeUnitPart(std::string_view part) {
    std::string result;
    for (size_t i = 0; i < part.size(); ++i) {
        unsigned value = 0;
        // An escape takes four characters, hence the i + 3 bound, and from_chars must consume both
        // hex digits: "My\x2dApp" gives "My-App". Anything else, such as a lone backslash, is
        // copied as it stands.
        if (part[i] == '\\' && i + 3 < part.size() && part[i + 1] == 'x' &&
            std::from_chars(part.data() + i + 2, part.data() + i + 4, value, 16).ptr == part.data() + i + 4) {
            result += static_cast<char>(value);
            i += 3;
        } else {
            result += part[i];
        }
    }
    return result;
}

// A number that cannot be parsed keeps its default, since from_chars leaves its target untouched
// on failure.
struct Stat {
    char state = '?';
    pid_t parent = 0;
    std::string command;
    unsigned long long flags = 0;
    unsigned long long startTime = 0;
};

// The kernel's mark of its own threads in a process's flags.
constexpr unsigned long long kKernelThreadFlag = 0x00200000;

// /proc/<pid>/stat: "pid (comm) state ppid ... starttime(22nd) ...". The command name may hold spaces and
// parentheses, so it ends at the last ")".
std::optional<Stat> parseStat(const std::string& text) {
    // In "103 (we (i) rd)) S 100 ..." the first "(" and the last ")" enclose the name "we (i)
    // rd)".
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return std::nullopt;
    }
    Stat stat;
    stat.command = text.substr(open + 1, close - open - 1);
    std::vector<std::string_view> fields;
    std::string_view rest(text.data() + close + 1, text.size() - close - 1);
    while (!rest.empty()) {
        const size_t start = rest.find_first_not_of(" \n");
        if (start == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(start);
        const size_t end = rest.find_first_of(" \n");
        fields.push_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    // fields[0] is the state (field 3), so field n is fields[n - 3].
    if (fields.size() < 20) {
        return std::nullopt;
    }
    stat.state = fields[0].empty() ? '?' : fields[0][0];
    // By the same rule the parent (field 4) is at 1, the flags (field 9) at 6 and the start time
    // (field 22) at 19; that last index is why 20 fields are required above.
    std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), stat.parent);
    std::from_chars(fields[6].data(), fields[6].data() + fields[6].size(), stat.flags);
    std::from_chars(fields[19].data(), fields[19].data() + fields[19].size(), stat.startTime);
    return stat;
}

// The real, effective and saved user ids from /proc/<pid>/status.
std::optional<std::array<uid_t, 3>> userIds(const std::string& status) {
    // The newline ties the match to the start of a line, so "Uid:" within a process name is not
    // taken for it. It is one of the 5 characters skipped below.
    const size_t at = status.find("\nUid:");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    std::array<uid_t, 3> ids{};
    const char* cursor = status.data() + at + 5;
    const char* end = status.data() + status.size();
    for (uid_t& id : ids) {
        while (cursor < end && (*cursor == ' ' || *cursor == '\t')) {
            ++cursor;
        }
        const auto [next, error] = std::from_chars(cursor, end, id);
        if (error != std::errc()) {
            return std::nullopt;
        }
        cursor = next;
    }
    return ids;
}

// A process counts as the same one only if both its id and its start time match the last seen
// record.
class PollingObservation : public RunningApplications::Observation {
public:
    PollingObservation(const RunningApplications& source, double interval) : source_(source) {
        for (const RunningApplication& application : source_.applications()) {
            known_.emplace(application.processIdentifier, application);
        }
        timer_ = fnd::Timer::make(interval, true, [this](fnd::Timer&) { poll(); });
        fnd::RunLoop::main().addTimer(timer_, fnd::kRunLoopCommonModes);
    }
    // The timer's callback holds a bare this, so it must not fire once the object is gone.
    ~PollingObservation() override { timer_->invalidate(); }

private:
    // Both loops compare with the previous listing, so known_ is replaced only after them, and
    // each change is reported once. If id 100 had start time 5100 and now shows 9000, the first
    // loop posts the end of the old program and the second the launch of the new one.
    void poll() {
        std::map<pid_t, RunningApplication> now;
        for (RunningApplication& application : source_.applications()) {
            now.emplace(application.processIdentifier, std::move(application));
        }
        auto& center = fnd::NotificationCenter::workspaceCenter();
        // An end is posted from the remembered record, as /proc no longer describes that process,
        // and before the launches, so that a reused id is first reported as ended.
        for (const auto& [pid, application] : known_) {
            auto found = now.find(pid);
            if (found == now.end() || found->second.startTime != application.startTime) {
                center.post(kWorkspaceDidTerminateApplicationNotification, nullptr,
                            fnd::Value(fnd::Dictionary{{kWorkspaceApplicationKey, application.dictionary()}}));
            }
        }
        for (const auto& [pid, application] : now) {
            auto found = known_.find(pid);
            if (found == known_.end() || found->second.startTime != application.startTime) {
                center.post(kWorkspaceDidLaunchApplicationNotification, nullptr,
                            fnd::Value(fnd::Dictionary{{kWorkspaceApplicationKey, application.dictionary()}}));
            }
        }
        known_ = std::move(now);
    }

    // A copy, so the caller's source may go away first. It shares that source's snapshot if there
    // is one, and a poll then sees news only once the reading is stale.
    RunningApplications source_;
    std::map<pid_t, RunningApplication> known_;
    std::shared_ptr<fnd::Timer> timer_;
};

// What the applications folders hold, at the price of a listing and a stat per entry: an entry added, removed,
// replaced or written changes it.
std::string foldersSignature(const std::vector<std::string>& folders) {
    std::string signature;
    for (const std::string& folder : folders) {
        signature += folder;
        signature += '\n';
        fnd::Expected<std::vector<std::string>> names = fnd::FileSystem::list(folder);
        if (!names) {
            continue;
        }
        std::sort(names->begin(), names->end());
        for (const std::string& name : *names) {
            struct stat status {};
            if (!name.ends_with(".desktop") || ::stat((folder + "/" + name).c_str(), &status) != 0) {
                continue;
            }
            // The inode reveals a file replaced by another of equal size and time; size and
            // modification time reveal one written in place.
            signature += name + ' ' + std::to_string(status.st_ino) + ' ' + std::to_string(status.st_size) + ' ' +
                         std::to_string(status.st_mtim.tv_sec) + '.' + std::to_string(status.st_mtim.tv_nsec) + '\n';
        }
    }
    return signature;
}

} // namespace

// The installed applications by id and by program name: read once per listing rather than once per process.
struct RunningApplications::Index {
    std::map<std::string, InstalledApplication, std::less<>> byIdentifier;
    std::map<std::string, InstalledApplication, std::less<>> byProgram;
};

// The last reading and when it was taken. A reading is fresh while the clock stands within the lifetime after it; a
// clock set back (a test's) makes it stale rather than fresh for ever.
struct RunningApplications::Snapshot {
    explicit Snapshot(double lifetime) : lifetime(lifetime) {}
    bool fresh(const std::optional<double>& takenAt, double now) const {
        return takenAt && now >= *takenAt && now - *takenAt < lifetime;
    }

    const double lifetime;
    std::mutex mutex;
    // Listing and index age separately, because a lookup of a single process fills only the index.
    // Both times are empty until the first reading.
    std::optional<double> listedAt;
    std::vector<RunningApplication> applications;
    std::optional<double> indexedAt;
    std::shared_ptr<const Index> index;
};

// Every lookup of a process matches it against the desktop entries, and the start looks up a few processes one by
// one: whichever source asks, the entries are read again only once their folders changed.
std::shared_ptr<const RunningApplications::Index> RunningApplications::readIndex() const {
    struct Cached {
        std::string signature;
        std::shared_ptr<const Index> index;
    };
    static std::mutex mutex;
    static std::map<std::vector<std::string>, Cached> cache;
    // Taken before the entries are read: a change that falls between the two leaves the older
    // signature with the newer index, so the next call sees a mismatch and reads again.
    std::string signature = foldersSignature(installed_->folders());
    std::lock_guard lock(mutex);
    // One slot for each list of folders, shared by the sources that use the same list. A new slot
    // has a null index, which forces the first reading.
    Cached& cached = cache[installed_->folders()];
    if (cached.index && cached.signature == signature) {
        return cached.index;
    }
    auto index = std::make_shared<Index>();
    for (InstalledApplication& application : installed_->all()) {
        // The copy for byProgram comes first, as the entry may be moved away below. emplace keeps
        // an existing key, so of several entries for one program the first from all() wins.
        if (!application.arguments.empty()) {
            index->byProgram.emplace(baseName(application.arguments[0]), application);
        }
        index->byIdentifier.emplace(application.identifier, std::move(application));
    }
    cached = {std::move(signature), index};
    return index;
}

// Every desktop entry is read for an index, so a snapshot keeps it as long as its listing.
std::shared_ptr<const RunningApplications::Index> RunningApplications::index() const {
    if (!snapshot_) {
        return readIndex();
    }
    const double now = fnd::Clock::current()->now();
    std::lock_guard lock(snapshot_->mutex);
    if (!snapshot_->fresh(snapshot_->indexedAt, now)) {
        snapshot_->index = readIndex();
        snapshot_->indexedAt = now;
    }
    return snapshot_->index;
}

fnd::Value RunningApplication::dictionary() const {
    return fnd::Value(fnd::Dictionary{
        {kApplicationProcessIdentifierKey, fnd::Value(static_cast<int64_t>(processIdentifier))},
        {kApplicationBundleIdentifierKey, fnd::Value(bundleIdentifier)},
        {kApplicationLocalizedNameKey, fnd::Value(localizedName)},
        {kApplicationExecutablePathKey, fnd::Value(executablePath)},
    });
}

RunningApplications::RunningApplications(std::string root, InstalledApplications installed)
    : root_(root.empty() ? "/" : std::move(root)),
      installed_(std::make_shared<InstalledApplications>(std::move(installed))) {
    // "/tmp/tree/" becomes "/tmp/tree", so that appending "/proc" gives no double slash. The lone
    // "/" is kept, because procPath and scan test for it.
    if (root_.size() > 1 && root_.back() == '/') {
        root_.pop_back();
    }
}

// The copy gets a new, empty snapshot even if this source already has one. A duration of zero or
// less gives a plain source.
RunningApplications RunningApplications::withSnapshotLifetime(double seconds) const {
    RunningApplications copy = *this;
    copy.snapshot_ = seconds > 0 ? std::make_shared<Snapshot>(seconds) : nullptr;
    return copy;
}

std::string RunningApplications::procPath(pid_t pid, std::string_view file) const {
    return (root_ == "/" ? std::string() : root_) + "/proc/" + std::to_string(pid) + "/" + std::string(file);
}

// Splits the environment at its NUL bytes and compares the folder it names with this process's
// own. An unset variable counts as empty on either side, so two processes without it match, and a
// folder named on one side only does not.
bool RunningApplications::sharesRuntimeFolder(pid_t pid) const {
    // Environments can be larger than the other files read here.
    constexpr size_t kEnvironmentLimit = 1024 * 1024;
    constexpr std::string_view kName = "XDG_RUNTIME_DIR=";
    const fnd::Expected<std::string> environment = fnd::FileSystem::readText(procPath(pid, "environ"), kEnvironmentLimit);
    if (!environment) {
        return true;
    }
    std::string theirs;
    for (size_t at = 0; at < environment->size();) {
        size_t end = environment->find('\0', at);
        if (end == std::string::npos) {
            end = environment->size();
        }
        const std::string_view entry(environment->data() + at, end - at);
        if (entry.starts_with(kName)) {
            theirs = std::string(entry.substr(kName.size()));
        }
        at = end + 1;
    }
    const char* ours = std::getenv("XDG_RUNTIME_DIR");
    return theirs == (ours ? ours : "");
}

// Reads the id from the end, since the launcher part is optional.
// "app-gnome-org.example.Player-1234.scope" splits into "gnome", "org.example.Player" and "1234";
// the scope drops the last part, and the id is then the last of the two that remain.
std::string RunningApplications::applicationIdFromUnit(std::string_view unit) {
    // app[-<launcher>]-<id>-<random>.scope or app[-<launcher>]-<id>[@<random>].service; a dash inside a part is
    // escaped, so the parts split at plain dashes.
    std::string_view name;
    bool scope = false;
    if (unit.ends_with(".scope")) {
        name = unit.substr(0, unit.size() - 6);
        scope = true;
    } else if (unit.ends_with(".service")) {
        name = unit.substr(0, unit.size() - 8);
        name = name.substr(0, name.find('@'));
    } else {
        return {};
    }
    if (!name.starts_with("app-")) {
        return {};
    }
    std::vector<std::string_view> parts;
    name.remove_prefix(4);
    while (true) {
        const size_t dash = name.find('-');
        parts.push_back(name.substr(0, dash));
        if (dash == std::string_view::npos) {
            break;
        }
        name.remove_prefix(dash + 1);
    }
    // A service has its random part after "@", already cut, so only a scope loses one here. A
    // single part is kept: "app-player.scope" gives "player".
    if (scope && parts.size() >= 2) {
        parts.pop_back();
    }
    // "app-a-b-c-d.scope" still has three parts here and is refused, as launcher and id cannot be
    // told apart; "app-.scope" has one empty part.
    if (parts.empty() || parts.size() > 2 || parts.back().empty()) {
        return {};
    }
    return unescapeUnitPart(parts.back());
}

// Gathers one process into a record. An unreadable or malformed stat, a kernel thread or an ended
// process gives nullopt; when another file cannot be read, its fields keep their defaults, and the
// fallbacks at the end still supply an id and a name.
std::optional<RunningApplication> RunningApplications::read(pid_t pid, const Index& index) const {
    const std::string statText = readSmall(procPath(pid, "stat"));
    std::optional<Stat> stat = parseStat(statText);
    if (!stat) {
        return std::nullopt;
    }
    // Kernel threads are no applications, and a zombie has ended already.
    if ((stat->flags & kKernelThreadFlag) != 0 || stat->state == 'Z' || stat->state == 'X') {
        return std::nullopt;
    }
    RunningApplication application;
    application.processIdentifier = pid;
    application.parentProcessIdentifier = stat->parent;
    application.commandName = stat->command;
    application.startTime = stat->startTime;
    if (auto ids = userIds(readSmall(procPath(pid, "status")))) {
        application.userId = (*ids)[0];
    }
    // readlink writes no closing NUL, so the length it returns sets the string. When it fails, the
    // path stays empty.
    char target[4096];
    const ssize_t length = readlink(procPath(pid, "exe").c_str(), target, sizeof target - 1);
    if (length > 0) {
        application.executablePath.assign(target, static_cast<size_t>(length));
        // A replaced or removed executable is still named, with this mark.
        constexpr std::string_view kDeleted = " (deleted)";
        if (application.executablePath.ends_with(kDeleted)) {
            application.executablePath.resize(application.executablePath.size() - kDeleted.size());
        }
    }
    application.scope = scope(pid);
    application.bundleIdentifier = applicationIdFromUnit(application.scope);
    const InstalledApplication* installed = nullptr;
    // The unit's id takes precedence: if no installed entry has it, it is kept as it is and the
    // program name is not tried. A process in "session-2.scope" has no such id, so "/usr/bin/tool"
    // is looked up as "tool".
    if (!application.bundleIdentifier.empty()) {
        if (auto found = index.byIdentifier.find(application.bundleIdentifier); found != index.byIdentifier.end()) {
            installed = &found->second;
        }
    } else if (!application.executablePath.empty()) {
        if (auto found = index.byProgram.find(baseName(application.executablePath)); found != index.byProgram.end()) {
            installed = &found->second;
        }
    }
    if (installed) {
        application.bundleIdentifier = installed->identifier;
        application.localizedName = installed->name;
    }
    // The file name is preferred to the command name, which the kernel may have cut short.
    if (application.bundleIdentifier.empty()) {
        application.bundleIdentifier =
            application.executablePath.empty() ? application.commandName : baseName(application.executablePath);
    }
    if (application.localizedName.empty()) {
        application.localizedName = application.commandName;
    }
    return application;
}

std::vector<RunningApplication> RunningApplications::applications() const {
    if (!snapshot_) {
        return scan(*index());
    }
    // index() locks the snapshot's mutex itself and std::mutex is not recursive, so this call has
    // to come before the lock below.
    const std::shared_ptr<const Index> installed = index();
    const double now = fnd::Clock::current()->now();
    // Held through the reading: a second question at the same moment waits for it instead of reading again.
    std::lock_guard lock(snapshot_->mutex);
    if (!snapshot_->fresh(snapshot_->listedAt, now)) {
        snapshot_->applications = scan(*installed);
        snapshot_->listedAt = now;
    }
    return snapshot_->applications;
}

std::vector<RunningApplication> RunningApplications::scan(const Index& installed) const {
    std::vector<RunningApplication> result;
    fnd::Expected<std::vector<std::string>> names = fnd::FileSystem::list((root_ == "/" ? "" : root_) + "/proc");
    if (!names) {
        return result;
    }
    for (const std::string& name : *names) {
        pid_t pid = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // The whole name must be a positive number that fits pid_t, which passes over entries such
        // as "self" and "meminfo".
        if (error != std::errc() || end != name.data() + name.size() || pid <= 0) {
            continue;
        }
        if (auto application = read(pid, installed)) {
            result.push_back(std::move(*application));
        }
    }
    return result;
}

// Reads the process anew even with a snapshot; only the index comes from there.
std::optional<RunningApplication> RunningApplications::applicationWithProcessIdentifier(pid_t pid) const {
    return pid > 0 ? read(pid, *index()) : std::nullopt;
}

std::vector<RunningApplication>
RunningApplications::applicationsWithBundleIdentifier(std::string_view identifier) const {
    std::vector<RunningApplication> result;
    for (RunningApplication& application : applications()) {
        if (application.bundleIdentifier == identifier) {
            result.push_back(std::move(application));
        }
    }
    return result;
}

// Goes straight to stat without the filter in read, so kernel threads and zombies are answered
// too. An unreadable stat gives nullopt.
std::optional<pid_t> RunningApplications::parentProcessIdentifier(pid_t pid) const {
    std::optional<Stat> stat = parseStat(readSmall(procPath(pid, "stat")));
    return stat ? std::optional<pid_t>(stat->parent) : std::nullopt;
}

std::string RunningApplications::commandName(pid_t pid) const {
    std::optional<Stat> stat = parseStat(readSmall(procPath(pid, "stat")));
    return stat ? stat->command : std::string();
}

std::string RunningApplications::scope(pid_t pid) const {
    // The unified hierarchy's line ("0::/user.slice/.../app-x-1.scope"); the unit is the path's last part.
    const std::string text = readSmall(procPath(pid, "cgroup"));
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        // Lines of other hierarchies are passed over; the first "0::" line decides, whatever its
        // path ends in.
        if (!line.starts_with("0::")) {
            continue;
        }
        std::string unit = baseName(line.substr(3));
        if (unit.ends_with(".scope") || unit.ends_with(".service")) {
            return unit;
        }
        return {};
    }
    return {};
}

fnd::Status RunningApplications::askToQuit(pid_t pid) const {
    if (pid <= 0 || pid == fnd::Process::currentProcessId()) {
        return fnd::Error::make("sys.applications", EINVAL, "not an application that can be asked to quit");
    }
    // A process descriptor pins the process, so the owner checked below is the owner of what gets the signal even
    // if the id is reused in between.
    const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (descriptor < 0) {
        return fnd::FileSystem::posixError(errno, "find the process", std::to_string(pid));
    }
    // The real /proc: this signals a real process whatever root the listing reads.
    auto ids = userIds(readSmall("/proc/" + std::to_string(pid) + "/status"));
    // All three ids must match: a set-user-id program started by this user keeps the real id but
    // runs with another effective one, and is refused.
    const uid_t user = getuid();
    if (!ids || (*ids)[0] != user || (*ids)[1] != user || (*ids)[2] != user) {
        close(descriptor);
        return fnd::Error::make("sys.applications", EPERM, "the process belongs to another user");
    }
    const int sent = static_cast<int>(syscall(SYS_pidfd_send_signal, descriptor, SIGTERM, nullptr, 0));
    // Saved first, because close may overwrite errno.
    const int error = errno;
    close(descriptor);
    if (sent != 0) {
        return fnd::FileSystem::posixError(error, "ask to quit", std::to_string(pid));
    }
    return {};
}

// The caller owns the token, and destroying it stops the timer.
std::unique_ptr<RunningApplications::Observation> RunningApplications::observe(double interval) const {
    return std::make_unique<PollingObservation>(*this, interval);
}

// The notice goes out even if this process cannot be read, then with a default Value as its info.
void RunningApplications::postThisApplicationDidDeactivate() const {
    fnd::Value info;
    if (auto self = read(fnd::Process::currentProcessId(), *index())) {
        info = fnd::Value(fnd::Dictionary{{kWorkspaceApplicationKey, self->dictionary()}});
    }
    fnd::NotificationCenter::workspaceCenter().post(kWorkspaceDidDeactivateApplicationNotification, nullptr, info);
}

} // namespace sys
