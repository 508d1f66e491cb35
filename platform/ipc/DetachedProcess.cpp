#include "platform/ipc/DetachedProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ipc {

namespace {

// What the forked processes tell the launcher through the status pipe; a pipe write this small is atomic.
struct Report {
    char kind; // 'p': the program's pid, 'e': errno of a failure before the program ran
    int value;
};

void report(int fd, char kind, int value) {
    Report message{kind, value};
    (void)!write(fd, &message, sizeof(message));
}

fnd::Error makeError(int code, const std::string& description) {
    return fnd::Error::make(DetachedProcess::kErrorDomain, code, description);
}

// Between fork and exec only async-signal-safe calls: the launcher may have other threads holding locks.
[[noreturn]] void becomeProgram(char* const* argv, int status) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        sigaction(signal, &standard, nullptr);
    }
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) {
        report(status, 'e', errno);
        _exit(127);
    }
    // Every other descriptor closes at exec; the status pipe stays open until then to carry a failed exec.
    syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    if (chdir("/") != 0) {
        report(status, 'e', errno);
        _exit(127);
    }
    execv(argv[0], argv);
    report(status, 'e', errno);
    _exit(127);
}

} // namespace

fnd::Expected<pid_t> DetachedProcess::launch(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.front().empty() || arguments.front().front() != '/') {
        return makeError(EINVAL, "A detached program is started by its absolute path.");
    }
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int status[2];
    if (pipe2(status, O_CLOEXEC) != 0) {
        return makeError(errno, std::string("A status pipe could not be made: ") + std::strerror(errno));
    }
    const pid_t intermediate = fork();
    if (intermediate < 0) {
        const int error = errno;
        close(status[0]);
        close(status[1]);
        return makeError(error, std::string("No process could be forked: ") + std::strerror(error));
    }
    if (intermediate == 0) {
        close(status[0]);
        // The session leader forks once more, so the program is no session leader and can never take a terminal.
        setsid();
        const pid_t program = fork();
        if (program < 0) {
            report(status[1], 'e', errno);
            _exit(1);
        }
        if (program == 0) {
            becomeProgram(argv.data(), status[1]);
        }
        report(status[1], 'p', program);
        _exit(0);
    }
    close(status[1]);
    pid_t program = -1;
    int failure = 0;
    Report message{};
    for (;;) {
        const ssize_t n = read(status[0], &message, sizeof(message));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n != static_cast<ssize_t>(sizeof(message))) {
            break; // both forks are done: exited, or the program runs
        }
        if (message.kind == 'p') {
            program = message.value;
        } else {
            failure = message.value;
        }
    }
    close(status[0]);
    while (waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (failure != 0 || program <= 0) {
        const int error = failure != 0 ? failure : ECHILD;
        return makeError(error, "\"" + arguments.front() + "\" could not be started: " + std::strerror(error));
    }
    return program;
}

} // namespace ipc
