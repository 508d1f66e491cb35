/*
 * Writes the stat, status and cgroup files of one process per call, plus an exe link if an
 * executable is given, and can delete them again. The scope functions build cgroup paths for uid
 * 1000, the same uid as in the status file, in the form FakeProcess::cgroup takes.
 */
#include "platform/system/testsupport/FakeProcessTable.h"

#include <filesystem>

namespace sys::test {

void writeProcess(const FixtureTree& tree, const FakeProcess& process) {
    const std::string folder = "/proc/" + std::to_string(process.pid);
    // Stands for both pgrp and session in stat. Pid 42 with parent 7 and session 0 gets 7 in both
    // fields, and start time 5042, so different pids have different start times.
    const pid_t session = process.session == 0 ? process.parent : process.session;
    // Fields after the command: state ppid pgrp session tty tpgid flags ... starttime (the 22nd field).
    tree.write(folder + "/stat", std::to_string(process.pid) + " (" + process.command + ") S " +
                                     std::to_string(process.parent) + " " + std::to_string(session) + " " +
                                     std::to_string(session) + " 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 " +
                                     std::to_string(5000 + process.pid) + " 1000 100\n");
    tree.write(folder + "/status", "Name:\t" + process.command + "\nUid:\t1000\t1000\t1000\t1000\n");
    tree.write(folder + "/cgroup", process.cgroup.empty() ? std::string() : "0::" + process.cgroup + "\n");
    if (!process.executable.empty()) {
        tree.symlink(process.executable, folder + "/exe");
    }
}

void removeProcess(const FixtureTree& tree, pid_t pid) {
    // With an error code passed in, a failed removal does not throw.
    std::error_code ignored;
    std::filesystem::remove_all(tree.path("/proc/" + std::to_string(pid)), ignored);
}

std::string applicationScope(const std::string& applicationId, pid_t pid) {
    return "/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-" + applicationId + "-" +
           std::to_string(pid) + ".scope";
}

std::string serviceManagerScope() {
    return "/user.slice/user-1000.slice/user@1000.service/init.scope";
}

std::string sessionScope(int session) {
    return "/user.slice/user-1000.slice/session-" + std::to_string(session) + ".scope";
}

} // namespace sys::test
