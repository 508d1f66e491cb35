#include "platform/audio/hal/testsupport/PrivateSystemBus.h"

#include "platform/audio/hal/testsupport/TestRealtimeBroker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

namespace hal::test {

namespace {

constexpr const char* kSocketName = "system_bus_socket";
// Bound for dbus-daemon to start on a loaded machine.
constexpr int kStartMillis = 20'000;

struct Keeper {
    std::mutex mutex;
    pid_t pid = -1;
    int command = -1;
    int answer = -1;
    std::string address;
    bool asked = false;
    bool started = false;
    std::string reason = "the test program was not started as root, so no real-time broker runs";
};

Keeper& keeper() {
    static Keeper instance;
    return instance;
}

// A system bus's settings: any local user may connect and call; only root may own a name, so no test process can
// pose as the broker.
void writeSettings(const std::string& folder) {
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
    const bool listening = ::poll(&fd, 1, kStartMillis) == 1 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!listening) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        std::ifstream in(log);
        why = "dbus-daemon did not start: " +
              std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return -1;
    }
    return pid;
}

// The keeper, as root: waits for the program to ask, starts the bus and the broker and answers "+" (or "-" and why),
// serves until the program ends, then ends the bus and removes its folder.
[[noreturn]] void keep(int command, int answer, const std::string& folder) {
    ::signal(SIGPIPE, SIG_IGN);
    ::prctl(PR_SET_NAME, "orvo-rt-broker");
    char asked = 0;
    ssize_t n = 0;
    while ((n = ::read(command, &asked, 1)) < 0 && errno == EINTR) {
    }
    pid_t daemon = -1;
    if (n == 1) {
        std::string why;
        writeSettings(folder);
        daemon = startDaemon(folder, why);
        TestRealtimeBroker broker;
        if (daemon > 0 && broker.connect("unix:path=" + folder + "/" + kSocketName, &why)) {
            (void)!::write(answer, "+\n", 2);
            broker.serve(command);
        } else {
            const std::string line = "-" + why + "\n";
            (void)!::write(answer, line.data(), line.size());
            while ((n = ::read(command, &asked, 1)) != 0 && (n > 0 || errno == EINTR)) {
            }
        }
    }
    if (daemon > 0) {
        ::kill(daemon, SIGTERM);
        ::waitpid(daemon, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    ::_exit(0);
}

} // namespace

void PrivateSystemBus::prepare() {
    Keeper& k = keeper();
    if (::geteuid() != 0) {
        return;
    }
    if (const char* off = std::getenv(kOffVariable); off != nullptr && std::string(off) == "1") {
        k.reason = std::string(kOffVariable) + "=1: no real-time broker runs";
        return;
    }
    char pattern[] = "/tmp/orvo-system-bus-XXXXXX";
    int command[2];
    int answer[2];
    if (::mkdtemp(pattern) == nullptr) {
        k.reason = "no folder for the private system bus";
        return;
    }
    const std::string folder = pattern;
    // The test account reaches the socket through it.
    ::chmod(folder.c_str(), 0755);
    if (::pipe2(command, O_CLOEXEC) != 0 || ::pipe2(answer, O_CLOEXEC) != 0) {
        k.reason = "no pipes to the private system bus";
        return;
    }
    // The keeper leaves the test's process tree and group (a child that starts it and ends at once, in a session of
    // its own): a test runner kills the tree of a test that ran out of time, and the keeper must outlive the test to
    // end the bus and remove its folder.
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::close(command[1]);
        ::close(answer[0]);
        ::setsid();
        const pid_t started = ::fork();
        if (started == 0) {
            keep(command[0], answer[1], folder);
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
    if (pid <= 0) {
        ::close(command[1]);
        ::close(answer[0]);
        k.reason = "the private system bus could not be readied";
        return;
    }
    k.pid = pid;
    k.command = command[1];
    k.answer = answer[0];
    k.address = "unix:path=" + folder + "/" + kSocketName;
    ::setenv(kAddressVariable, k.address.c_str(), 1);
}

std::string PrivateSystemBus::start(std::string* why) {
    Keeper& k = keeper();
    std::lock_guard lock(k.mutex);
    if (!k.asked && k.pid > 0) {
        k.asked = true;
        std::string line;
        if (::write(k.command, "s", 1) == 1) {
            pollfd fd{k.answer, POLLIN, 0};
            char c = 0;
            while (::poll(&fd, 1, 2 * kStartMillis) == 1 && ::read(k.answer, &c, 1) == 1 && c != '\n') {
                line += c;
            }
        }
        k.started = line == "+";
        k.reason = k.started ? std::string()
                             : "the private system bus did not start: " + (line.empty() ? "no answer" : line.substr(1));
    }
    if (why != nullptr) {
        *why = k.reason;
    }
    return k.started ? k.address : std::string();
}

pid_t PrivateSystemBus::brokerProcess() {
    return keeper().pid;
}

} // namespace hal::test
