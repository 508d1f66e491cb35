/*
 * Starts child programs with posix_spawn and supervises them until they are reaped. Both ways of
 * starting go through spawn, which validates the options and wires up the three streams, and then
 * superviseChild, which moves the data, applies the time-out and collects the status. run does
 * this on the calling thread, while launch hands it to a detached thread. That thread and the
 * Process object share a State, where the result appears once the completion has returned.
 */
#include "platform/foundation/Process.h"

#include "platform/foundation/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fnd {

namespace {

// Sole owner of a descriptor, with -1 for none. Moving leaves -1 behind, so a descriptor is closed
// by one owner only; a second close could hit an unrelated file that had since been given the same
// number.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

Expected<Pipe> makePipe() {
    int fds[2];
    // The close-on-exec flag is set as the pipe is created, so a child started at that moment by
    // another thread cannot inherit an end. An inherited write end would hold back the end of file
    // the reader waits for.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return FileSystem::posixError(errno, "Cannot create a pipe for", "a child process");
    }
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// Standard input is a socket rather than a pipe so that writing to a child that has already quit fails with EPIPE
// (MSG_NOSIGNAL) instead of raising SIGPIPE in this process.
Expected<Pipe> makeInputChannel() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return FileSystem::posixError(errno, "Cannot create an input channel for", "a child process");
    }
    // Makes the two-way socket one-way: fds[0] only reads and goes to the child, fds[1] only
    // writes and stays here.
    shutdown(fds[0], SHUT_WR);
    shutdown(fds[1], SHUT_RD);
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

std::vector<std::string> environmentFor(const Process::Options& options) {
    std::map<std::string, std::string> merged;
    if (!options.replaceEnvironment) {
        for (char** entry = environ; entry && *entry; ++entry) {
            const std::string_view text = *entry;
            // Splits at the first "=", so "A=b=c" gives the name A and the value "b=c". Entries
            // without "=" are dropped.
            const size_t equals = text.find('=');
            if (equals != std::string_view::npos) {
                merged.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
            }
        }
    }
    for (const auto& [name, value] : options.environment) {
        // Assignment, unlike the emplace above, lets the caller's value win over an inherited one.
        merged[name] = value;
    }
    std::vector<std::string> lines;
    lines.reserve(merged.size());
    for (const auto& [name, value] : merged) {
        lines.push_back(name + "=" + value);
    }
    return lines;
}

// The pointers refer into the given strings, which must stay alive and unchanged while the array
// is used. The null at the end marks where argv and envp stop.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// A started child with the parent's ends of its standard streams.
struct Child {
    pid_t pid = -1;
    Fd input;
    Fd output;
    Fd error;
};

Expected<Child> spawn(const Process::Options& options) {
    if (options.arguments.empty() || options.arguments.front().empty()) {
        return FileSystem::posixError(EINVAL, "Cannot start a process without", "a program");
    }
    // A C string ends at the first NUL, so such a text would reach the child cut short: a different argument than
    // the one given.
    const auto holdsNul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
    for (const std::string& argument : options.arguments) {
        if (holdsNul(argument)) {
            return FileSystem::posixError(EINVAL, "Cannot start a process with a NUL character in", "an argument");
        }
    }
    for (const auto& [name, value] : options.environment) {
        // A name holding "=" would be split differently by the child: the name "A=B" with the
        // value "c" would arrive as A with the value "B=c".
        if (holdsNul(name) || holdsNul(value) || name.empty() || name.find('=') != std::string::npos) {
            return FileSystem::posixError(EINVAL, "Cannot start a process with", "a malformed environment variable");
        }
    }
    if (holdsNul(options.workingDirectory)) {
        return FileSystem::posixError(EINVAL, "Cannot start a process with a NUL character in", "its working folder");
    }
    Expected<Pipe> in = makeInputChannel();
    Expected<Pipe> out = makePipe();
    Expected<Pipe> err = makePipe();
    for (const Expected<Pipe>* p : {&in, &out, &err}) {
        if (!*p) {
            return p->error();
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates made in the child do not carry the close-on-exec flag, so they survive the
    // start of the program while the original descriptors close.
    posix_spawn_file_actions_adddup2(&actions, in->read.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out->write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err->write.get(), STDERR_FILENO);
    if (!options.workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so a time-out or terminate() also reaches whatever the child started; default signal
    // handling and an empty mask, whatever this process has set up.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // A copy, because posix_spawn takes pointers to non-const characters and the caller's options
    // are const.
    std::vector<std::string> arguments = options.arguments;
    std::vector<std::string> environment = environmentFor(options);
    std::vector<char*> argv = pointersTo(arguments);
    std::vector<char*> envp = pointersTo(environment);
    const std::string& program = options.arguments.front();
    pid_t pid = -1;
    const int result = program.find('/') != std::string::npos
                           ? posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data())
                           : posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (result != 0) {
        return FileSystem::posixError(result, "Cannot start", program);
    }
    // Only the parent's ends are moved out; the child's ends close here as the three pipes are
    // destroyed. If this process kept a write end of the output open, reading would never come to
    // an end of file.
    return Child{pid, std::move(in->write), std::move(out->read), std::move(err->read)};
}

// Feeds standard input, drains standard output and error, enforces the time-out and reaps the child.
Process::Result superviseChild(Child child, const Process::Options& options) {
    using Clock = std::chrono::steady_clock;
    Process::Result result;
    // A steady clock keeps the time-out unaffected by changes to the system time.
    const std::optional<Clock::time_point> deadline =
        options.timeout ? std::optional(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                           std::chrono::duration<double>(*options.timeout)))
                        : std::nullopt;
    size_t written = 0;
    if (options.standardInput.empty()) {
        // Closing at once gives the child an immediate end of file, so a program that reads its
        // input does not wait for data that never comes.
        child.input.reset();
    } else {
        // A blocking send of a large input could stall while the child itself waits for its full
        // output pipe to be drained, and neither would move on.
        fcntl(child.input.get(), F_SETFL, fcntl(child.input.get(), F_GETFL) | O_NONBLOCK);
    }
    char buffer[65536];
    // Runs until all three streams are closed. poll skips entries with a negative descriptor, so a
    // closed stream simply drops out. A descendant that inherited the output keeps the loop going
    // even after the child has quit.
    while (child.output.get() >= 0 || child.error.get() >= 0 || child.input.get() >= 0) {
        pollfd fds[3] = {
            {child.output.get(), POLLIN, 0}, {child.error.get(), POLLIN, 0}, {child.input.get(), POLLOUT, 0}};
        int wait = -1;
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) {
                result.timedOut = true;
                // The negative id addresses the whole process group that spawn created. The output
                // read so far stays in the result.
                kill(-child.pid, SIGKILL);
                break;
            }
            // The milliseconds were rounded down, so one is added: with 1.7 ms left the count is 1
            // and poll waits 2, instead of waking before the deadline.
            wait = static_cast<int>(std::min<long long>(left + 1, INT_MAX));
        }
        if (poll(fds, 3, wait) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN, because a hang-up has to be read to its
            // end of file before the stream is closed.
            if (fds[i].revents == 0) {
                continue;
            }
            Fd& fd = i == 0 ? child.output : child.error;
            std::string& sink = i == 0 ? result.standardOutput : result.standardError;
            const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
            if (got > 0) {
                sink.append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                fd.reset();
            }
        }
        if (fds[2].revents != 0) {
            const ssize_t sent = send(child.input.get(), options.standardInput.data() + written,
                                      options.standardInput.size() - written, MSG_NOSIGNAL);
            if (sent > 0) {
                written += static_cast<size_t>(sent);
            }
            // A child that stops reading makes send fail, and the rest of the input is dropped
            // without failing the run. Closing after the last byte is what tells the child that
            // its input is complete.
            if ((sent < 0 && errno != EAGAIN && errno != EINTR) || written == options.standardInput.size()) {
                child.input.reset();
            }
        }
    }
    // The child may close its output and live on, so the deadline also holds while it is reaped.
    int status = 0;
    const Clock::time_point reapBy = deadline.value_or(Clock::time_point::max());
    const bool bounded = deadline.has_value();
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        // Polls only while a deadline is still running. Without one, or once the group has been
        // killed, it blocks until the child can be reaped.
        const pid_t reaped = waitpid(child.pid, &status, bounded && !result.timedOut ? WNOHANG : 0);
        if (reaped == child.pid || (reaped < 0 && errno != EINTR)) {
            break;
        }
        if (reaped == 0) {
            const Clock::time_point now = Clock::now();
            if (now >= reapBy) {
                result.timedOut = true;
                // The child is not reaped yet, so its id cannot have passed to another process.
                kill(-child.pid, SIGKILL);
                continue;
            }
            std::this_thread::sleep_for(std::min<Clock::duration>(pause, reapBy - now));
            // The pause doubles from 200 microseconds to 12800 and then stays at 20000, which
            // notices short-lived children quickly and costs little for long ones.
            pause = std::min(pause * 2, std::chrono::microseconds(20000));
        }
    }
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.terminationSignal = WTERMSIG(status);
    }
    return result;
}

} // namespace

// Shared by the Process object and the supervising thread, whichever lasts longer. pid is set
// before the thread starts and not changed afterwards, so it is read without the lock; result is
// guarded by mutex.
struct Process::State {
    pid_t pid = -1;
    std::mutex mutex;
    std::condition_variable finished;
    std::optional<Result> result;
};

Expected<Process::Result> Process::run(const Options& options) {
    Expected<Child> child = spawn(options);
    if (!child) {
        return child.error();
    }
    return superviseChild(std::move(*child), options);
}

Expected<std::shared_ptr<Process>> Process::launch(const Options& options, Completion completion) {
    Expected<Child> child = spawn(options);
    if (!child) {
        return child.error();
    }
    auto state = std::make_shared<State>();
    state->pid = child->pid;
    // Options are captured by copy, since the caller's object may be gone while the thread runs.
    std::thread([state, options, child = std::move(*child), completion = std::move(completion)]() mutable {
        Result result = superviseChild(std::move(child), options);
        if (completion) {
            // Called without the lock, so it may ask isRunning(), which still answers true. It
            // must not call waitUntilExit() on the same process, because the result it would wait
            // for is stored only after it returns.
            completion(result);
        }
        std::lock_guard lock(state->mutex);
        state->result = std::move(result);
        state->finished.notify_all();
    }).detach();
    return std::make_shared<Process>(std::move(state));
}

pid_t Process::currentProcessId() {
    return getpid();
}

std::string Process::executablePath() {
    std::string path(PATH_MAX, '\0');
    // readlink writes no terminating NUL, so the returned length decides where the path ends. A
    // failure gives an empty string.
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0) {
        return {};
    }
    path.resize(static_cast<size_t>(length));
    return path;
}

bool Process::isRunning(pid_t pid) {
    // Signal 0 delivers nothing and only checks that the process exists; EPERM means it exists but
    // may not be signalled. Zero and negative ids are refused because kill would take them for
    // process groups.
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

pid_t Process::processIdentifier() const {
    return state_->pid;
}

bool Process::isRunning() const {
    std::lock_guard lock(state_->mutex);
    return !state_->result.has_value();
}

void Process::terminate() const {
    if (isRunning()) {
        kill(-state_->pid, SIGTERM);
    }
}

Process::Result Process::waitUntilExit() const {
    std::unique_lock lock(state_->mutex);
    // The condition covers both a result stored before the wait began and spurious wake-ups. The
    // result is copied out, so several callers can wait for the same child.
    state_->finished.wait(lock, [&] { return state_->result.has_value(); });
    return *state_->result;
}

} // namespace fnd
