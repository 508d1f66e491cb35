#pragma once

#include "platform/system/testsupport/FixtureTree.h"

#include <string>
#include <sys/types.h>

namespace sys::test {

// Writes /proc entries into a fixture tree as the kernel lays them out, for readers of the process table.
struct FakeProcess {
    FakeProcess(pid_t pid, pid_t parent, std::string command, std::string cgroup = {}, pid_t session = 0,
                std::string executable = {})
        : pid(pid), parent(parent), command(std::move(command)), cgroup(std::move(cgroup)), session(session),
          executable(std::move(executable)) {}

    pid_t pid = 0;
    pid_t parent = 1;
    std::string command;
    // The cgroup path of the unified hierarchy ("/user.slice/.../app-x-1.scope"); "" writes an empty cgroup file.
    std::string cgroup;
    // 0: the process leads no session of its own (its session is its parent's id).
    pid_t session = 0;
    // A symlink target for /proc/<pid>/exe; "" leaves it out.
    std::string executable;
};

void writeProcess(const FixtureTree& tree, const FakeProcess& process);
void removeProcess(const FixtureTree& tree, pid_t pid);

// The cgroup path of a desktop-started application's scope below the user's service manager.
std::string applicationScope(const std::string& applicationId, pid_t pid);
// The service manager's own scope, and a login session's.
std::string serviceManagerScope();
std::string sessionScope(int session);

} // namespace sys::test
