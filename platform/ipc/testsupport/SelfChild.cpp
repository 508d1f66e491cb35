/*
 * Starts the running test program again with a filter for one test, and collects its exit status
 * exactly once. The destructor, kill and the wait all look at the stored status first, because a
 * reaped process id may be given to another process.
 */
#include "platform/ipc/testsupport/SelfChild.h"

#include "platform/foundation/Clock.h"

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ipc::test {

SelfChild::SelfChild(const std::string& test, const std::map<std::string, std::string>& environment) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        // Inherited entries that are overridden are left out, so each name given by the caller
        // appears once, with the new value.
        if (!environment.contains(variable.substr(0, variable.find('=')))) {
            variables.push_back(variable);
        }
    }
    for (const auto& [name, value] : environment) {
        variables.push_back(name + "=" + value);
    }
    // These pointers borrow the strings' buffers, so `variables` must not change from here until
    // the spawn.
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + test;
    std::string alsoDisabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {program.data(), filter.data(), alsoDisabled.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0) {
        pid_ = pid;
    }
}

SelfChild::~SelfChild() {
    if (pid_ > 0 && !status_) {
        kill();
        reap(true);
    }
}

void SelfChild::kill() {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
    }
}

std::optional<int> SelfChild::reap(bool block) {
    if (status_ || pid_ <= 0) {
        return status_;
    }
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs, and the status stays empty.
    if (waitpid(pid_, &status, block ? 0 : WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : kSignalled;
    }
    return status_;
}

std::optional<int> SelfChild::waitOnRunLoop(fnd::RunLoop& loop, double limit) {
    if (reap(false)) {
        return status_;
    }
    // A process descriptor turns readable when the child ends, so the loop wakes for it like for any source.
    const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (descriptor < 0) {
        return reap(true);
    }
    {
        auto source = loop.addFileDescriptor(descriptor, POLLIN, [&loop](short) { loop.stop(); });
        const double deadline = fnd::Clock::current()->now() + limit;
        // Handlers served meanwhile may stop the loop too, so each return checks the child again.
        while (!reap(false) && fnd::Clock::current()->now() < deadline) {
            loop.runUntil(deadline);
        }
    }
    // The inner block has removed the source by now, so the loop no longer watches this descriptor
    // when it closes.
    close(descriptor);
    return status_;
}

} // namespace ipc::test
