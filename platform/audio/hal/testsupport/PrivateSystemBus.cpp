/*
 * Gives a test program that gives up root a helper, the keeper, which stays root. prepare() forks
 * it while the program is still root and keeps two pipes to it: commands go down one, answers come
 * back on the other. The public methods pack a request, and ask() sends it and reads the answer
 * under one mutex, while KeeperService::serve() handles requests one after another in the keeper.
 * On request the keeper starts dbus-daemon with the real-time broker, or runs this program again
 * as root, waits for it and ends it. When the program's end of the command pipe closes, the keeper
 * ends what it started and removes its folder.
 */
#include "platform/audio/hal/testsupport/PrivateSystemBus.h"

#include "platform/audio/hal/testsupport/TestRealtimeBroker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace hal::test {

namespace {

// The settings file, the broker's connection and the address given to the test program are all
// built from this name, so the three agree.
constexpr const char* kSocketName = "system_bus_socket";
// Bound for dbus-daemon to start on a loaded machine.
constexpr int kStartMillis = 20'000;

// The test program's side of the channel. The mutex spans a request and its answer, so two threads
// cannot read each other's lines.
struct Keeper {
    std::mutex mutex;
    // Above 0 only once prepare() has succeeded. The keeper is not a child of this process, so
    // waitpid cannot be used on it here.
    pid_t pid = -1;
    int command = -1;
    int answer = -1;
    std::string address;
    // Set by the first start(): the bus is asked for once, and later calls get the remembered
    // result, a failure included.
    bool asked = false;
    bool started = false;
    // Set once an answer did not come in time: the requests and answers are out of step from then on.
    bool broken = false;
    // Why there is no bus; empty after a successful start().
    std::string reason = "the test program was not started as root, so no real-time broker runs";
    std::string prepareReason = "the test program was not started as root, so no keeper runs as root for it";
};

// A local static is built on first use, and its initialisation is thread-safe.
Keeper& keeper() {
    static Keeper instance;
    return instance;
}

// A system bus's settings: any local user may connect and call; only root may own a name, so no test process can
// pose as the broker.
void writeSettings(const std::string& folder) {
    // The temporary stream is closed at the end of this statement, so the settings are on disk
    // before startDaemon() hands them to dbus-daemon.
    std::ofstream(folder + "/system.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>system</type>\n"
           "  <listen>unix:path="
        << folder << "/" << kSocketName
        << "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow user=\"*\"/>\n"
           "    <deny own=\"*\"/>\n"
           "    <allow send_type=\"method_call\"/>\n"
           "    <allow send_type=\"signal\"/>\n"
           "    <allow send_requested_reply=\"true\" send_type=\"method_return\"/>\n"
           "    <allow send_requested_reply=\"true\" send_type=\"error\"/>\n"
           "    <allow receive_type=\"method_call\"/>\n"
           "    <allow receive_type=\"method_return\"/>\n"
           "    <allow receive_type=\"error\"/>\n"
           "    <allow receive_type=\"signal\"/>\n"
           "  </policy>\n"
           "  <policy user=\"root\">\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

// dbus-daemon on the folder's settings, ended with the keeper; its pid, or -1 (with the reason). Returns once the
// bus listens (it prints its address then).
pid_t startDaemon(const std::string& folder, std::string& why) {
    // The daemon prints its address into this pipe; the first byte is the sign that it listens.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        why = "no pipe for dbus-daemon";
        return -1;
    }
    const std::string config = "--config-file=" + folder + "/system.conf";
    const std::string log = folder + "/bus.log";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Both pipe ends and these files are close-on-exec, but the copies dup2 makes on 0 to 3
        // are not: those are what the daemon keeps.
        const int in = ::open("/dev/null", O_RDWR);
        const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (in < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(in, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::dup2(ready[1], 3) < 0) {
            ::_exit(127);
        }
        ::execlp("dbus-daemon", "dbus-daemon", config.c_str(), "--nofork", "--nopidfile", "--print-address=3",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    if (pid < 0) {
        ::close(ready[0]);
        why = "dbus-daemon could not be started";
        return -1;
    }
    pollfd fd{ready[0], POLLIN, 0};
    char byte = 0;
    // The parent has closed its copy of the write end, so a daemon that dies early brings end of
    // file here at once instead of using up the whole bound. One byte is enough, since the address
    // is already known from the settings.
    const bool listening = ::poll(&fd, 1, kStartMillis) == 1 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!listening) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // The daemon's standard error went to this log, so its own words become the reason.
        std::ifstream in(log);
        why = "dbus-daemon did not start: " +
              std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return -1;
    }
    return pid;
}

// Requests to the keeper: one byte naming it, the payload's size (u32, this machine's order), the payload. Answers:
// one line, "+" and a value or "-" and why.
constexpr char kStartBus = 's';
// Payload: the number of arguments, the number of variables, each argument as text, then each
// variable's name and value as texts.
constexpr char kRun = 'r';
constexpr char kWait = 'w';
// kWait and kEnd share one payload: the pid and the milliseconds to wait, both u32.
constexpr char kEnd = 'e';
// A larger size makes serve() leave its loop, which ends the keeper and everything it started.
constexpr uint32_t kMaxRequest = 1 << 16;
// What a process the keeper runs gets to end on SIGTERM when the test program ends.
constexpr int kEndAtExitMillis = 5'000;

// A pipe may hand over fewer bytes than asked for, so this loops until all have come. End of file
// counts as failure: that is how serve() learns that the test program has ended.
bool readFully(int fd, void* into, size_t size) {
    auto* bytes = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t n = ::read(fd, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

bool writeFully(int fd, const void* from, size_t size) {
    const auto* bytes = static_cast<const char*>(from);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

// Raw bytes will do, because both ends are the same program on the same machine.
void putNumber(std::string& into, uint32_t value) {
    into.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The size goes first, so a text may hold any byte: "ab" takes 4 + 2 = 6 bytes, and an empty text
// takes 4.
void putText(std::string& into, const std::string& text) {
    putNumber(into, uint32_t(text.size()));
    into += text;
}

// Reads what putNumber and putText wrote; false once the payload runs short.
class PayloadReader {
public:
    // Keeps a reference, so the payload must outlive the reader.
    explicit PayloadReader(const std::string& payload) : payload_(payload) {}
    bool number(uint32_t& value) {
        // at_ never passes the payload's size, so the subtraction cannot wrap; adding an untrusted
        // size to at_ could.
        if (payload_.size() - at_ < sizeof value) {
            return false;
        }
        // memcpy, since a number that follows a text may lie at an unaligned address.
        std::memcpy(&value, payload_.data() + at_, sizeof value);
        at_ += sizeof value;
        return true;
    }
    bool text(std::string& value) {
        uint32_t size = 0;
        if (!number(size) || payload_.size() - at_ < size) {
            return false;
        }
        value.assign(payload_, at_, size);
        at_ += size;
        return true;
    }

private:
    const std::string& payload_;
    size_t at_ = 0;
};

// The exit code of a process that exited, or kSignalled for one that a signal ended.
int statusOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : PrivateSystemBus::kSignalled;
}

// The keeper's side, as root.
class KeeperService {
public:
    KeeperService(int command, int answer, std::string folder)
        : command_(command), answer_(answer), folder_(std::move(folder)) {}

    // Answers the test program until it ends, then ends what was started for it.
    [[noreturn]] void serve() {
        ::signal(SIGPIPE, SIG_IGN);
        ::prctl(PR_SET_NAME, "orvo-rt-broker");
        // One request at a time: while a wait or an end is under way, the next request stays in
        // the pipe.
        while (true) {
            char request = 0;
            uint32_t size = 0;
            if (!readFully(command_, &request, 1) || !readFully(command_, &size, sizeof size) || size > kMaxRequest) {
                break;
            }
            std::string payload(size, '\0');
            if (!readFully(command_, payload.data(), size)) {
                break;
            }
            const std::string line = answer(request, payload) + "\n";
            if (!writeFully(answer_, line.data(), line.size())) {
                break;
            }
        }
        // _exit runs no destructors, so the cleanup has to be done by hand before it.
        endAll();
        ::_exit(0);
    }

private:
    std::string answer(char request, const std::string& payload) {
        switch (request) {
        case kStartBus:
            return startBus();
        case kRun:
            return run(payload);
        case kWait:
        case kEnd: {
            PayloadReader reader(payload);
            uint32_t pid = 0;
            uint32_t millis = 0;
            if (!reader.number(pid) || !reader.number(millis)) {
                return "-a malformed request";
            }
            return request == kWait ? wait(pid_t(pid), millis) : end(pid_t(pid), millis);
        }
        default:
            return "-an unknown request";
        }
    }

    // Asking again while the bus runs changes nothing and answers "+". After a failure daemon_ is
    // back at -1 and nothing is left running.
    std::string startBus() {
        if (daemon_ > 0) {
            return "+";
        }
        std::string why;
        writeSettings(folder_);
        daemon_ = startDaemon(folder_, why);
        if (daemon_ <= 0) {
            return "-" + why;
        }
        auto broker = std::make_unique<TestRealtimeBroker>();
        // The pipe is made only after the broker has connected. An empty reason below is therefore
        // taken to mean that the pipe failed.
        if (!broker->connect("unix:path=" + folder_ + "/" + kSocketName, &why) || ::pipe2(stop_, O_CLOEXEC) != 0) {
            ::kill(daemon_, SIGTERM);
            ::waitpid(daemon_, nullptr, 0);
            daemon_ = -1;
            return "-" + (why.empty() ? std::string("no pipe to stop the broker") : why);
        }
        // Moved into the member before the thread starts, because the thread reaches the broker
        // through it.
        broker_ = std::move(broker);
        serving_ = std::thread([this] { broker_->serve(stop_[0]); });
        return "+";
    }

    // This program again, as root, in a process of its own.
    std::string run(const std::string& payload) {
        PayloadReader reader(payload);
        uint32_t argumentCount = 0;
        uint32_t variableCount = 0;
        if (!reader.number(argumentCount) || !reader.number(variableCount)) {
            return "-a malformed request";
        }
        // The keeper was forked without an exec, so this link still names the test program's own
        // binary. It serves as both the path to run and argv[0].
        std::vector<std::string> arguments{"/proc/self/exe"};
        std::map<std::string, std::string> variables;
        // The counts come from the request, but each text takes at least 4 bytes, so a count that
        // is too high soon runs out of payload.
        for (uint32_t i = 0; i < argumentCount; ++i) {
            std::string argument;
            if (!reader.text(argument)) {
                return "-a malformed request";
            }
            arguments.push_back(std::move(argument));
        }
        for (uint32_t i = 0; i < variableCount; ++i) {
            std::string name;
            std::string value;
            if (!reader.text(name) || !reader.text(value)) {
                return "-a malformed request";
            }
            // The loader's variables would run any code as root.
            if (name.empty() || name.find('=') != std::string::npos || name.rfind("LD_", 0) == 0) {
                // A name holding "=" would set another variable: "A=B" with the value "c" would
                // become the entry "A=B=c", which sets A.
                return "-the variable \"" + name + "\" is not passed to a process that runs as root";
            }
            variables[name] = std::move(value);
        }
        // Set after the request's variables, so that none of them can replace the mark
        // isKeepersChild() looks for.
        variables[PrivateSystemBus::kKeepersChildVariable] = "1";
        std::vector<std::string> environment;
        // The keeper's environment is a copy from prepare(). What the test program sets later gets
        // here only through the request's variables, and those displace inherited entries of the
        // same name.
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string variable(*entry);
            if (!variables.contains(variable.substr(0, variable.find('=')))) {
                environment.push_back(variable);
            }
        }
        for (const auto& [name, value] : variables) {
            environment.push_back(name + "=" + value);
        }
        // Made before the fork: the broker's thread may hold the allocator's lock at that moment.
        std::vector<char*> argv;
        // The pointers refer to the strings' own storage, so neither vector of strings may change
        // from here to the execve.
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& variable : environment) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        // Taken before the fork for the child to compare with. The death signal is bound to the
        // thread that forks, here the one in serve(), which lasts as long as the keeper.
        const pid_t keeper = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Ended with the keeper, whatever ends it; and the keeper's ignored SIGPIPE is not the program's.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // If the keeper died before prctl took effect, no signal will come; a changed parent
            // shows it.
            if (::getppid() != keeper) {
                ::_exit(127);
            }
            // An ignored signal stays ignored across execve, so the default has to be put back
            // explicitly.
            struct sigaction plain {};
            plain.sa_handler = SIG_DFL;
            ::sigaction(SIGPIPE, &plain, nullptr);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        if (pid < 0) {
            return std::string("-fork: ") + std::strerror(errno);
        }
        children_.insert(pid);
        // "+" says only that the fork worked. A failed execve shows up later as exit status 127.
        return "+" + std::to_string(pid);
    }

    // Reaps `pid` if it ends within `millis`.
    std::optional<int> reap(pid_t pid, int millis) {
        // waitpid has no time limit of its own, so it is polled every 10 ms. It is tried before
        // the clock is read, so even 0 ms collects a process that has already ended.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
        while (true) {
            int status = 0;
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                children_.erase(pid);
                return statusOf(status);
            }
            if (r < 0 && errno != EINTR) {
                children_.erase(pid);
                return std::nullopt;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::string wait(pid_t pid, uint32_t millis) {
        if (!children_.contains(pid)) {
            return "-not a process of the keeper's";
        }
        // The cap equals the 600 seconds askAboutProcess() allows and keeps the value within an
        // int. Running out of time leaves the process running and in children_, so it can be asked
        // about again.
        const std::optional<int> status = reap(pid, int(std::min<uint32_t>(millis, 600'000)));
        return status ? "+" + std::to_string(*status) : "-still running";
    }

    std::string end(pid_t pid, uint32_t millis) {
        // The signals below are sent as root, so only pids in children_ qualify. A pid stays
        // reserved until its process is reaped, and reaping removes it from the set.
        if (!children_.contains(pid)) {
            return "-not a process of the keeper's";
        }
        ::kill(pid, SIGTERM);
        if (const std::optional<int> status = reap(pid, int(std::min<uint32_t>(millis, 600'000)))) {
            return "+" + std::to_string(*status);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        children_.erase(pid);
        // The process is gone here too, but the "-" tells the caller that it has no exit status of
        // its own.
        return "-killed: it did not end on SIGTERM";
    }

    void endAll() {
        // Iterates over a copy, because end() erases from children_. The processes are ended in
        // turn, so three that ignore SIGTERM take about 15 seconds.
        for (const pid_t pid : std::set<pid_t>(children_)) {
            end(pid, kEndAtExitMillis);
        }
        // Not joinable when no bus was started. The thread uses the broker, so it is joined before
        // the broker is destroyed, and the bus ends after both.
        if (serving_.joinable()) {
            ::close(stop_[1]);
            serving_.join();
            ::close(stop_[0]);
        }
        broker_.reset();
        if (daemon_ > 0) {
            ::kill(daemon_, SIGTERM);
            ::waitpid(daemon_, nullptr, 0);
        }
        // With an error code remove_all reports failure without throwing, and nothing may stop the
        // keeper from reaching its _exit.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    const int command_;
    const int answer_;
    const std::string folder_;
    pid_t daemon_ = -1;
    std::unique_ptr<TestRealtimeBroker> broker_;
    int stop_[2] = {-1, -1};
    std::thread serving_;
    // Started by run() and not yet reaped.
    std::set<pid_t> children_;
};

// One request and its answer, under the keeper's lock; the answer's line without its mark, and whether it was "+".
// An answer that does not come in time leaves the channel out of step, so it is not used again.
bool ask(Keeper& k, char request, const std::string& payload, int millis, std::string& line) {
    line.clear();
    if (k.pid <= 0 || k.broken) {
        line = k.pid <= 0 ? k.reason : "the keeper stopped answering";
        return false;
    }
    // One buffer for the whole request: a wait takes 1 + 4 + 8 = 13 bytes, for its letter, the
    // size, and the pid with the time.
    std::string message(1, request);
    putNumber(message, uint32_t(payload.size()));
    message += payload;
    if (!writeFully(k.command, message.data(), message.size())) {
        // Part of the request may have gone out, so the keeper could take the next one for the
        // rest of it.
        k.broken = true;
        line = "the keeper is gone";
        return false;
    }
    // Bounds the whole line, not each byte.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    std::string answer;
    char c = 0;
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fd{k.answer, POLLIN, 0};
        // A negative timeout would make poll wait without end, so a deadline already past becomes
        // 0.
        const int ready = ::poll(&fd, 1, int(std::max<int64_t>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // Reads a single byte at a time, so nothing after the newline is taken from the pipe. End
        // of file, when the keeper has gone, fails here as well.
        if (ready != 1 || ::read(k.answer, &c, 1) != 1) {
            k.broken = true;
            line = "no answer from the keeper";
            return false;
        }
        if (c == '\n') {
            break;
        }
        answer += c;
    }
    // "+1234" gives "1234" and true, a bare "+" gives an empty line and true, and "-still running"
    // gives its text and false.
    line = answer.empty() ? std::string() : answer.substr(1);
    return !answer.empty() && answer[0] == '+';
}

// A bound for an answer that may take `millis` of the keeper's time.
int answerBound(int millis) {
    // Starting the bus may take kStartMillis by itself, so twice that is added: 5,000 ms becomes
    // 45,000. A bound shorter than the keeper's own work would mark a healthy channel as broken.
    return millis + 2 * kStartMillis;
}

} // namespace

// Has to run while the program is still root, and before other threads use the keeper, since it
// fills the fields without the mutex.
void PrivateSystemBus::prepare() {
    Keeper& k = keeper();
    if (::geteuid() != 0) {
        return;
    }
    if (const char* off = std::getenv(kOffVariable); off != nullptr && std::string(off) == "1") {
        // Both reasons are set, because start() reports one and whyNoRootProcesses() the other.
        k.reason = k.prepareReason = std::string(kOffVariable) + "=1: no real-time broker and no keeper run";
        return;
    }
    char pattern[] = "/tmp/orvo-system-bus-XXXXXX";
    int command[2];
    int answer[2];
    if (::mkdtemp(pattern) == nullptr) {
        k.reason = k.prepareReason = "no folder for the private system bus";
        return;
    }
    const std::string folder = pattern;
    // The test account reaches the socket through it.
    ::chmod(folder.c_str(), 0755);
    if (::pipe2(command, O_CLOEXEC) != 0 || ::pipe2(answer, O_CLOEXEC) != 0) {
        k.reason = k.prepareReason = "no pipes to the private system bus";
        return;
    }
    // The keeper leaves the test's process tree and group (a child that starts it and ends at once, in a session of
    // its own): a test runner kills the tree of a test that ran out of time, and the keeper must outlive the test to
    // end the bus and remove its folder.
    const pid_t middle = ::fork();
    // The keeper must not hold the program's ends: with its own copy of command[1] open, it would
    // never see end of file when the program ends.
    if (middle == 0) {
        ::close(command[1]);
        ::close(answer[0]);
        ::setsid();
        // The keeper's pid is sent as raw bytes ahead of any answer line, because the keeper
        // writes only when asked. A failed fork sends -1.
        const pid_t started = ::fork();
        if (started == 0) {
            KeeperService(command[0], answer[1], folder).serve();
        }
        (void)!::write(answer[1], &started, sizeof started);
        ::_exit(0);
    }
    ::close(command[0]);
    ::close(answer[1]);
    pid_t pid = -1;
    if (middle > 0) {
        ::waitpid(middle, nullptr, 0);
        if (::read(answer[0], &pid, sizeof pid) != ssize_t(sizeof pid)) {
            pid = -1;
        }
    }
    // Closing the command pipe also ends a keeper that did start, since its next read finds end of
    // file.
    if (pid <= 0) {
        ::close(command[1]);
        ::close(answer[0]);
        k.reason = k.prepareReason = "the private system bus could not be readied";
        return;
    }
    k.pid = pid;
    k.command = command[1];
    k.answer = answer[0];
    // Known before any bus listens there; the first start() brings it up.
    k.address = "unix:path=" + folder + "/" + kSocketName;
    ::setenv(kAddressVariable, k.address.c_str(), 1);
}

std::string PrivateSystemBus::start(std::string* why) {
    Keeper& k = keeper();
    std::lock_guard lock(k.mutex);
    if (!k.asked && k.pid > 0) {
        k.asked = true;
        std::string line;
        k.started = ask(k, kStartBus, {}, answerBound(0), line);
        k.reason =
            k.started ? std::string() : "the private system bus did not start: " + (line.empty() ? "no answer" : line);
    }
    if (why != nullptr) {
        *why = k.reason;
    }
    return k.started ? k.address : std::string();
}

pid_t PrivateSystemBus::brokerProcess() {
    return keeper().pid;
}

bool PrivateSystemBus::isKeepersChild() {
    const char* mark = std::getenv(kKeepersChildVariable);
    return ::geteuid() == 0 && mark != nullptr && std::string(mark) == "1";
}

// Gives prepareReason, not reason: root processes need only the keeper, while start() overwrites
// reason with the outcome of the bus.
std::string PrivateSystemBus::whyNoRootProcesses() {
    Keeper& k = keeper();
    std::lock_guard lock(k.mutex);
    return k.pid > 0 ? std::string() : k.prepareReason;
}

pid_t PrivateSystemBus::runAsRoot(const std::vector<std::string>& arguments,
                                  const std::map<std::string, std::string>& variables, std::string* why) {
    // The order must match what KeeperService::run() reads. The program's own path is not among
    // the arguments; the keeper puts it first.
    std::string payload;
    putNumber(payload, uint32_t(arguments.size()));
    putNumber(payload, uint32_t(variables.size()));
    for (const std::string& argument : arguments) {
        putText(payload, argument);
    }
    for (const auto& [name, value] : variables) {
        putText(payload, name);
        putText(payload, value);
    }
    Keeper& k = keeper();
    std::lock_guard lock(k.mutex);
    std::string line;
    if (!ask(k, kRun, payload, answerBound(0), line)) {
        if (why != nullptr) {
            *why = k.pid > 0 ? "the keeper did not start it: " + line : k.prepareReason;
        }
        return -1;
    }
    return pid_t(std::strtol(line.c_str(), nullptr, 10));
}

namespace {

std::optional<int> askAboutProcess(char request, pid_t pid, double seconds) {
    // Negative times become 0 and long ones 600 seconds, so 2.5 becomes 2,500 ms and the product
    // always fits an int.
    const int millis = int(std::clamp(seconds, 0.0, 600.0) * 1000);
    std::string payload;
    putNumber(payload, uint32_t(pid));
    putNumber(payload, uint32_t(millis));
    Keeper& k = keeper();
    // Held until the answer comes, so requests from other threads wait as long as this one does.
    std::lock_guard lock(k.mutex);
    std::string line;
    if (!ask(k, request, payload, answerBound(millis), line)) {
        // Empty covers several cases: still running, killed after SIGTERM, not a process of the
        // keeper's, or no working keeper.
        return std::nullopt;
    }
    return int(std::strtol(line.c_str(), nullptr, 10));
}

} // namespace

std::optional<int> PrivateSystemBus::waitForRootProcess(pid_t pid, double seconds) {
    return askAboutProcess(kWait, pid, seconds);
}

// The seconds are what the process gets after SIGTERM; one that outlasts them is killed, and the
// result is empty.
std::optional<int> PrivateSystemBus::endRootProcess(pid_t pid, double seconds) {
    return askAboutProcess(kEnd, pid, seconds);
}

} // namespace hal::test
