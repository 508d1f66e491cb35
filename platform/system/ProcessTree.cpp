/*
 * Reads a process's stat and cgroup files below a configurable root and follows parent links up to
 * the process that stands for the application. top() reads the client first, and the client's unit
 * fixes the stopping rule for the whole climb. Each further step reads one parent through record()
 * and lets stopsBelow() decide whether to move up to it. Nothing is cached, so processes may end
 * between two reads.
 */
#include "platform/system/ProcessTree.h"

#include "platform/foundation/FileSystem.h"

#include <charconv>
#include <vector>

namespace sys {
namespace {

constexpr size_t kProcFileLimit = 64 * 1024;

// A file that can't be read and an empty one look alike. parseStat rejects the empty text, while
// unitOf takes it as no unit, so a process with an unreadable cgroup still gets a record.
std::string readSmall(const std::string& path) {
    fnd::Expected<std::string> text = fnd::FileSystem::readText(path, kProcFileLimit);
    return text ? *text : std::string();
}

// The whole text must be the number: "12x", " 12" and "" all fail.
template <typename T> bool parseNumber(std::string_view text, T& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// "pid (comm) state ppid pgrp session ...": the command name may hold spaces and parentheses, so it ends at the
// last ")".
bool parseStat(const std::string& text, ProcessRecord& record) {
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return false;
    }
    // From "2100 (we (i) rd)) S 2000 ..." this takes "we (i) rd)".
    record.commandName = text.substr(open + 1, close - open - 1);
    std::vector<std::string_view> fields;
    // The fields are views into the text, so they hold only as long as it does.
    std::string_view rest(text.data() + close + 1, text.size() - close - 1);
    // Stops at the fourth field; the rest of the line is never split.
    while (!rest.empty() && fields.size() < 4) {
        const size_t start = rest.find_first_not_of(" \n");
        if (start == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(start);
        const size_t end = rest.find_first_of(" \n");
        fields.push_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    // fields: state, ppid, pgrp, session.
    return fields.size() == 4 && parseNumber(fields[1], record.parentProcessIdentifier) &&
           parseNumber(fields[3], record.sessionIdentifier);
}

// The unified hierarchy's line ("0::/user.slice/.../app-x-1.scope"); the unit is the path's last part.
std::string unitOf(const std::string& cgroup) {
    size_t at = 0;
    while (at < cgroup.size()) {
        size_t end = cgroup.find('\n', at);
        if (end == std::string::npos) {
            end = cgroup.size();
        }
        std::string_view line(cgroup.data() + at, end - at);
        at = end + 1;
        // Lines of other hierarchies start with a different number or name a controller, and are
        // passed over.
        if (!line.starts_with("0::")) {
            continue;
        }
        const size_t slash = line.rfind('/');
        std::string_view unit = slash == std::string_view::npos ? line.substr(3) : line.substr(slash + 1);
        if (unit.ends_with(".scope") || unit.ends_with(".service")) {
            return std::string(unit);
        }
        // The first "0::" line settles it: a path that ends in something else, such as a slice,
        // gives no unit.
        return {};
    }
    return {};
}

} // namespace

ProcessTree::ProcessTree(std::string root) : root_(root.empty() ? "/" : std::move(root)) {
    // Drops a trailing slash, since path() adds its own, but keeps a root that is just "/".
    if (root_.size() > 1 && root_.back() == '/') {
        root_.pop_back();
    }
}

std::string ProcessTree::path(pid_t pid, std::string_view file) const {
    // A root of "/" becomes empty here, which gives "/proc/..." and not "//proc/...".
    return (root_ == "/" ? std::string() : root_) + "/proc/" + std::to_string(pid) + "/" + std::string(file);
}

std::optional<ProcessRecord> ProcessTree::record(pid_t pid) const {
    if (pid <= 0) {
        return std::nullopt;
    }
    ProcessRecord record;
    record.processIdentifier = pid;
    if (!parseStat(readSmall(path(pid, "stat")), record)) {
        return std::nullopt;
    }
    record.unit = unitOf(readSmall(path(pid, "cgroup")));
    return record;
}

bool ProcessTree::isApplicationUnit(std::string_view unit) {
    if (unit.empty() || unit == "init.scope") {
        return false;
    }
    // Both ends must match: "session-2.scope" is a login session, but a service whose name starts
    // with "session-" still counts as an application.
    return !(unit.starts_with("session-") && unit.ends_with(".scope"));
}

// Inside an application unit a parent in any other unit ends the climb, even one that is an
// application unit itself, such as the shell's service above a browser.
bool ProcessTree::stopsBelow(const ProcessRecord& parent, const std::string& clientUnit, bool insideApplication) const {
    if (insideApplication) {
        return parent.unit != clientUnit;
    }
    // The service manager runs in its own "init.scope", below the user's manager unit.
    return parent.unit == "init.scope" || parent.sessionIdentifier == parent.processIdentifier;
}

ProcessTree::Top ProcessTree::top(pid_t pid) const {
    Top result;
    result.processIdentifier = pid;
    result.record = record(pid);
    if (!result.record) {
        return result;
    }
    // A copy, because result.record is replaced on the way up while the comparison must stay with
    // the client's unit.
    const std::string clientUnit = result.record->unit;
    const bool insideApplication = isApplicationUnit(clientUnit);
    // A tree is finite, but a process table read while it changes could in theory show a loop.
    for (int depth = 0; depth < 4096; ++depth) {
        const pid_t parentPid = result.record->parentProcessIdentifier;
        // Processes 0 and 1 are never climbed to, and a process named as its own parent ends the
        // climb.
        if (isRoot(parentPid) || parentPid == result.processIdentifier) {
            return result;
        }
        std::optional<ProcessRecord> parent = record(parentPid);
        if (!parent) {
            // The parent ended while we climbed: the climb ends there, with nothing known of it.
            result.processIdentifier = parentPid;
            result.record.reset();
            return result;
        }
        if (stopsBelow(*parent, clientUnit, insideApplication)) {
            return result;
        }
        // The parent becomes the new top only after passing the check, so the result is the last
        // process before the boundary: 1002 climbs over 1001 to 1000 and stops there if 1000's
        // parent is in another unit.
        result.processIdentifier = parentPid;
        result.record = std::move(parent);
    }
    return result;
}

} // namespace sys
