#include "platform/audio/hal/testsupport/TestAccount.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace hal::test {

namespace {

struct Ids {
    uid_t uid;
    gid_t gid;
};

std::optional<Ids> lookUp(const char* name) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    return Ids{entry.pw_uid, entry.pw_gid};
}

// useradd's exit status, or -1 when it could not be run.
int addAccount(const char* name) {
    const std::vector<std::string> argv{"useradd",      "--system",    "--user-group", "--no-create-home",
                                        "--home-dir",   "/nonexistent", "--shell",     "/usr/sbin/nologin",
                                        "--comment",    "Orvo 3D desktop tests", name};
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char* envp[] = {path, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, "useradd", &actions, nullptr, args.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

bool TestAccount::becomeIt(std::string* why) {
    if (::getuid() != 0 && ::geteuid() != 0) {
        return true;
    }
    const TestAccount account;
    if (!account.reason_.empty()) {
        if (why != nullptr) {
            *why = account.reason_;
        }
        return false;
    }
    const gid_t group = account.gid_;
    if (::setgroups(1, &group) != 0 || ::setresgid(group, group, group) != 0 ||
        ::setresuid(account.uid_, account.uid_, account.uid_) != 0) {
        if (why != nullptr) {
            *why = "this process could not become the test account";
        }
        return false;
    }
    // A change of ids makes the process undumpable, and then its own user's processes may not read its /proc entry
    // (a peer checking which program this is) nor a debugger attach to it, as they could to a user's program.
    ::prctl(PR_SET_DUMPABLE, 1);
    return true;
}

TestAccount::TestAccount() {
    // Tests start in parallel: one makes the account while the others wait, then all find it. The lock is an
    // advisory one on the account list itself, which every machine has and nobody else locks this way.
    const int lock = ::open("/etc/passwd", O_RDONLY | O_CLOEXEC);
    if (lock >= 0) {
        while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    std::optional<Ids> ids = lookUp(kName);
    if (!ids) {
        // 9: made meanwhile by a process that did not take the lock. The account list's own lock may be busy for a
        // moment with another tool's change; a few tries outlast it.
        int status = -1;
        for (int attempt = 0; attempt < 5 && !ids; ++attempt) {
            status = addAccount(kName);
            ids = lookUp(kName);
            if (!ids && status != 10) {
                break;
            }
            if (!ids) {
                ::usleep(200000);
            }
        }
        if (!ids) {
            reason_ = std::string("the test account \"") + kName + "\" could not be made (useradd: " +
                      std::to_string(status) + ")";
        }
    }
    if (lock >= 0) {
        ::close(lock);
    }
    if (ids) {
        uid_ = ids->uid;
        gid_ = ids->gid;
    }
}

} // namespace hal::test
