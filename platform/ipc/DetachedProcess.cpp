#include "platform/ipc/DetachedProcess.h"

#include "platform/foundation/RunLoop.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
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

// The launcher's side of a start under way: the first fork's process and the read end of its status pipe.
struct Forked {
    pid_t intermediate = -1;
    int status = -1;
};

// What the status pipe told so far.
struct Outcome {
    pid_t program = -1;
    int failure = 0;
};

// Forks the first process, which makes the program's session, forks the program and exits.
fnd::Expected<Forked> forkLauncher(const std::vector<std::string>& arguments) {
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
    return Forked{intermediate, status[0]};
}

// Reads what the pipe holds now. True at its end: both forks are done (exited, or the program runs).
bool readReports(int fd, Outcome& outcome) {
    Report message{};
    for (;;) {
        const ssize_t n = read(fd, &message, sizeof(message));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            return false;
        }
        if (n != static_cast<ssize_t>(sizeof(message))) {
            return true;
        }
        if (message.kind == 'p') {
            outcome.program = message.value;
        } else {
            outcome.failure = message.value;
        }
    }
}

// Closes the pipe and reaps the first fork, which has exited or is exiting by the pipe's end.
fnd::Expected<pid_t> finish(const Forked& forked, const Outcome& outcome, const std::string& program) {
    close(forked.status);
    while (waitpid(forked.intermediate, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (outcome.failure != 0 || outcome.program <= 0) {
        const int error = outcome.failure != 0 ? outcome.failure : ECHILD;
        return makeError(error, "\"" + program + "\" could not be started: " + std::strerror(error));
    }
    return outcome.program;
}

// A start whose end is awaited on a run loop; it keeps itself alive through its source until the pipe ends.
struct PendingStart {
    Forked forked;
    std::string program;
    Outcome outcome;
    std::function<void(fnd::Expected<pid_t>)> started;
    std::unique_ptr<fnd::RunLoop::Source> source;
};

} // namespace

fnd::Expected<pid_t> DetachedProcess::launch(const std::vector<std::string>& arguments) {
    fnd::Expected<Forked> forked = forkLauncher(arguments);
    if (!forked) {
        return forked.error();
    }
    Outcome outcome;
    readReports(forked->status, outcome);
    return finish(*forked, outcome, arguments.front());
}

fnd::Status DetachedProcess::start(const std::vector<std::string>& arguments, fnd::RunLoop& loop,
                                   std::function<void(fnd::Expected<pid_t>)> started) {
    fnd::Expected<Forked> forked = forkLauncher(arguments);
    if (!forked) {
        return forked.error();
    }
    // The loop must never wait on this pipe: it reads what is there and comes back when there is more.
    fcntl(forked->status, F_SETFL, fcntl(forked->status, F_GETFL) | O_NONBLOCK);
    auto pending = std::make_shared<PendingStart>();
    pending->forked = *forked;
    pending->program = arguments.front();
    pending->started = std::move(started);
    pending->source = loop.addFileDescriptor(forked->status, POLLIN, [pending](short) {
        if (!pending->source || !readReports(pending->forked.status, pending->outcome)) {
            return;
        }
        // The loop holds this callback through its call: dropping the source here ends the cycle safely, and the
        // descriptor is closed only once the loop no longer watches it.
        pending->source.reset();
        fnd::Expected<pid_t> result = finish(pending->forked, pending->outcome, pending->program);
        if (pending->started) {
            std::function<void(fnd::Expected<pid_t>)> tell = std::move(pending->started);
            tell(std::move(result));
        }
    });
    return fnd::Status::success();
}

} // namespace ipc
