/*
 * Runs an avahi-daemon for tests on a D-Bus system bus, cut off from the machine's network.
 * start() writes the configuration into a folder shared by the process, gets a bus, then starts
 * the test program again; the helper test in that child calls runDaemonInNamespace(), which
 * becomes avahi-daemon through execve. As root the object spawns its own dbus-daemon and child; as
 * a plain user with a root keeper, PrivateSystemBus supplies both. The running child is held in
 * daemon_ or rootDaemon_, and stopDaemon() and startDaemon() can alternate on the same bus.
 */
#include "platform/net/testsupport/PrivateAvahiDaemon.h"

#include "platform/audio/hal/testsupport/PrivateSystemBus.h"
#include "platform/foundation/RunLoop.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <net/if.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace net::test {

namespace {

using hal::test::PrivateSystemBus;

constexpr const char* kAvahiDaemon = "/usr/sbin/avahi-daemon";
constexpr const char* kBusVariable = "DBUS_SYSTEM_BUS_ADDRESS";
// Set to 1, the helper makes its namespaces and ends there: whether the keeper's helper may make them.
constexpr const char* kProbeVariable = "ORVO_TEST_AVAHI_NAMESPACES_PROBE";
// Bounds on a loaded machine: the helper's start and probe, and the daemon's end on SIGTERM.
constexpr double kProbeSeconds = 60.0;
constexpr double kStopSeconds = 30.0;

// A system bus (so the daemon and its clients speak to it as they would to the machine's) that lets anyone own
// and call anything, and starts nothing on demand.
std::string busConfiguration(const std::string& socketPath) {
    return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=)" +
           socketPath + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
)";
}

// Loopback only, IPv4, nothing announced about the host beyond its address, no wide-area lookups.
constexpr const char* kDaemonConfiguration = R"([server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes

[wide-area]
enable-wide-area=no

[publish]
publish-addresses=yes
publish-hinfo=no
publish-workstation=no
publish-domain=no
publish-aaaa-on-ipv4=no
publish-a-on-ipv6=no

[reflector]
enable-reflector=no
)";

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    // A failed open or write leaves the stream in a failed state, so this one result covers
    // opening, writing and flushing.
    return static_cast<bool>(out.flush());
}

// libdbus reads the system bus's address once per process, so every daemon of the process puts its bus at the
// same place.
const std::string& processFolder() {
    // Made on the first call and kept for the life of the process; mkdtemp fills in the X's in
    // place. An empty string means it could not be made, and start() then returns false.
    static const std::string folder = [] {
        char made[] = "/tmp/orvo-avahi-XXXXXX";
        return mkdtemp(made) != nullptr ? std::string(made) : std::string();
    }();
    return folder;
}

std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

PrivateAvahiDaemon::PrivateAvahiDaemon(std::string helperTest) : helperTest_(std::move(helperTest)) {}

// The daemon goes before the bus it is connected to, and the files go last, once neither process
// needs them.
PrivateAvahiDaemon::~PrivateAvahiDaemon() {
    stopDaemon();
    stopBus();
    // Set only by startBus(), so an object that used the keeper's bus leaves the environment as it
    // found it.
    if (previousAddress_) {
        setenv(kBusVariable, previousAddress_->c_str(), 1);
    } else if (namedBus_) {
        unsetenv(kBusVariable);
    }
    if (!folder_.empty()) {
        unlink((folder_ + "/avahi-daemon.conf").c_str());
        unlink((folder_ + "/bus.conf").c_str());
        unlink((folder_ + "/system_bus_socket").c_str());
        // rmdir removes only an empty folder, hence the unlinks first. processFolder() still
        // returns this path, and the next object's start() makes the folder again there.
        rmdir(folder_.c_str());
    }
}

bool PrivateAvahiDaemon::throughKeeper() {
    return geteuid() != 0 && PrivateSystemBus::whyNoRootProcesses().empty();
}

std::string PrivateAvahiDaemon::unavailableReason() {
    if (geteuid() != 0 && !throughKeeper()) {
        return "needs root: avahi-daemon makes /run/avahi-daemon and hands it to its own user, which a plain user "
               "cannot do, not even in a user namespace; and no root keeper runs for this program (" +
               PrivateSystemBus::whyNoRootProcesses() + ")";
    }
    if (access(kAvahiDaemon, X_OK) != 0) {
        return std::string("no ") + kAvahiDaemon;
    }
    if (getpwnam("avahi") == nullptr) {
        return "no user avahi for the daemon's runtime folder";
    }
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
    bool hasBus = false;
    // Walks the PATH entries. With "/usr/bin:/bin" (13 characters) the first end is 8 and the next
    // entry starts at 9; there find() gives npos, min() cuts it to 13, and at becomes 14, which
    // ends the loop.
    for (std::size_t at = 0; at <= path.size() && !hasBus;) {
        const std::size_t end = std::min(path.find(':', at), path.size());
        hasBus = access((path.substr(at, end - at) + "/dbus-daemon").c_str(), X_OK) == 0;
        at = end + 1;
    }
    if (!hasBus) {
        return "no dbus-daemon";
    }
    // A plain user cannot make the namespaces itself, so here the question stays open;
    // whyUnavailable() answers it through the keeper.
    if (throughKeeper()) {
        return {};
    }
    // Containers can forbid new namespaces even to root.
    const pid_t probe = fork();
    // unshare changes the calling process, so a child tries it and the test program keeps its own
    // namespaces. _exit skips the exit handlers and stream buffers copied from the parent.
    if (probe == 0) {
        _exit(unshare(CLONE_NEWNS | CLONE_NEWNET) == 0 ? 0 : 1);
    }
    int status = 0;
    if (probe < 0 || waitpid(probe, &status, 0) != probe || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "new mount and network namespaces are not allowed here";
    }
    return {};
}

std::string PrivateAvahiDaemon::whyUnavailable() const {
    // Without the keeper, the fork in unavailableReason() has already tried the namespaces, so its
    // answer is final.
    if (std::string why = unavailableReason(); !why.empty() || !throughKeeper()) {
        return why;
    }
    // Containers can forbid new namespaces even to root: the helper tries them as the daemon would.
    std::string why;
    // The helper refuses to run without kConfigVariable, so it gets a placeholder; the probe ends
    // before the configuration would be read.
    const pid_t probe =
        PrivateSystemBus::runAsRoot(helperArguments(), {{kConfigVariable, "-"}, {kProbeVariable, "1"}}, &why);
    if (probe < 0) {
        return "the root keeper could not start the helper: " + why;
    }
    std::optional<int> status = PrivateSystemBus::waitForRootProcess(probe, kProbeSeconds);
    // The helper did not end in time. The status stays empty, and an empty optional differs from
    // 0, so the test below reports this case as well.
    if (!status) {
        PrivateSystemBus::endRootProcess(probe, 0);
    }
    if (status != 0) {
        return "new mount and network namespaces are not allowed here (the helper " + helperTest_ +
               " could not make them as root; its output says why)";
    }
    return {};
}

// The filter picks the one helper test; being disabled, it would be skipped without the second
// flag.
std::vector<std::string> PrivateAvahiDaemon::helperArguments() const {
    return {"--gtest_filter=" + helperTest_, "--gtest_also_run_disabled_tests"};
}

bool PrivateAvahiDaemon::start() {
    folder_ = processFolder();
    // Only root (the test and the daemon, which keeps its rights) may reach the open bus inside.
    if (folder_.empty() || (mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST)) {
        return false;
    }
    // A folder that was already there keeps its old mode through mkdir, so the mode is set again.
    chmod(folder_.c_str(), 0700);
    if (!writeFile(folder_ + "/avahi-daemon.conf", kDaemonConfiguration)) {
        return false;
    }
    if (throughKeeper()) {
        // The keeper's bus is named in this program's environment already; the root helper reads the folder.
        busAddress_ = PrivateSystemBus::start();
    } else if (!startBus()) {
        return false;
    }
    return startDaemon();
}

bool PrivateAvahiDaemon::startBus() {
    const std::string socketPath = folder_ + "/system_bus_socket";
    const std::string configPath = folder_ + "/bus.conf";
    if (!writeFile(configPath, busConfiguration(socketPath))) {
        return false;
    }
    // The bus reports through this pipe. It is made without close-on-exec because dbus-daemon must
    // inherit the write end, whose number is passed on its command line: descriptor 7 becomes
    // --print-address=7.
    int out[2];
    if (pipe(out) != 0) {
        return false;
    }
    const std::string printAddress = "--print-address=" + std::to_string(out[1]);
    const std::string config = "--config-file=" + configPath;
    const char* argv[] = {"dbus-daemon", config.c_str(), "--nofork", "--nopidfile", printAddress.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int spawned = posix_spawnp(&busPid_, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy closed, a bus that dies before printing ends the read below with 0
    // instead of leaving it blocked.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        // Keeps stopBus() from signalling a process that was never started.
        busPid_ = 0;
        return false;
    }
    // The address is printed once the bus listens.
    char buffer[512];
    // Blocks until the bus prints or exits. Only the arrival of text matters; the address itself
    // is built from the socket path.
    const ssize_t got = read(out[0], buffer, sizeof buffer - 1);
    close(out[0]);
    if (got <= 0) {
        return false;
    }
    busAddress_ = "unix:path=" + socketPath;
    // Kept for the destructor; when there was no address before, the destructor removes the
    // variable instead.
    if (const char* previous = std::getenv(kBusVariable)) {
        previousAddress_ = previous;
    }
    // Clients in this process find the bus through this variable, so start() has to come before
    // their first connection to the system bus.
    setenv(kBusVariable, busAddress_.c_str(), 1);
    namedBus_ = true;
    return true;
}

void PrivateAvahiDaemon::stopBus() {
    if (busPid_ > 0) {
        // Waits with no time limit, which also reaps the child; clearing the pid makes a second
        // call do nothing.
        kill(busPid_, SIGTERM);
        waitpid(busPid_, nullptr, 0);
        busPid_ = 0;
    }
}

bool PrivateAvahiDaemon::startDaemon() {
    // One daemon at a time, and only once a bus address is known. stopDaemon() clears both
    // handles, so a restart passes this test.
    if (daemon_ || rootDaemon_ > 0 || busAddress_.empty()) {
        return false;
    }
    const std::string config = folder_ + "/avahi-daemon.conf";
    if (throughKeeper()) {
        rootDaemon_ =
            PrivateSystemBus::runAsRoot(helperArguments(), {{kConfigVariable, config}, {kBusVariable, busAddress_}});
        return rootDaemon_ > 0;
    }
    daemon_ = std::make_unique<ipc::test::SelfChild>(
        helperTest_, std::map<std::string, std::string>{{kConfigVariable, config}, {kBusVariable, busAddress_}});
    if (!daemon_->started()) {
        // A child that did not start must not stay in daemon_, or each later call would be turned
        // away above.
        daemon_.reset();
        return false;
    }
    return true;
}

bool PrivateAvahiDaemon::stopDaemon() {
    // True only when a running daemon ended within kStopSeconds; false also when none was running.
    // Either way the handle is cleared, so startDaemon() can be called again.
    if (rootDaemon_ > 0) {
        const bool ended = PrivateSystemBus::endRootProcess(rootDaemon_, kStopSeconds).has_value();
        rootDaemon_ = -1;
        return ended;
    }
    if (!daemon_) {
        return false;
    }
    kill(daemon_->pid(), SIGTERM);
    const bool ended = daemon_->waitOnRunLoop(fnd::RunLoop::main(), kStopSeconds).has_value();
    daemon_.reset(); // kills and reaps one that did not end
    return ended;
}

// The steps build on each other: namespaces first, then private mounts, lo and /run, and execve
// last. An early return leaves the process as the test program, which can report the reason.
std::string PrivateAvahiDaemon::runDaemonInNamespace() {
    const char* config = std::getenv(kConfigVariable);
    if (config == nullptr) {
        return std::string("no ") + kConfigVariable + ": this helper runs only as PrivateAvahiDaemon's child";
    }
    // The daemon must not outlive the test that started it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
        return errnoText("unshare");
    }
    // A new mount namespace still shares mount events with the old one where / is shared; without
    // this, the tmpfs below could appear over the machine's own /run.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return errnoText("making / private");
    }
    // Opened after unshare, so it belongs to the new network namespace and the ioctls act on that
    // namespace's lo.
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return errnoText("socket");
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // A new namespace starts with lo down, and mDNS needs multicast on it. The present flags are
    // read first so that the two bits are added to them and the others stay.
    const bool up = ioctl(probe, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_MULTICAST),
                     ioctl(probe, SIOCSIFFLAGS, &request) == 0);
    close(probe);
    if (!up) {
        return errnoText("bringing lo up");
    }
    // Gives the daemon an empty /run for its runtime folder, apart from the machine's. A bus
    // socket under /tmp stays reachable, since a socket with a path is found through the file
    // system and not the network namespace.
    if (mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
        return errnoText("mounting /run");
    }
    // Placed after all the setup, so exit code 0 tells whyUnavailable() that the mounts and lo
    // worked as well as the namespaces.
    if (const char* probe = std::getenv(kProbeVariable); probe != nullptr && std::string(probe) == "1") {
        _exit(0);
    }
    // The daemon stays root because the folder with the configuration and the bus socket is open
    // to its owner only.
    const char* argv[] = {"avahi-daemon", "--no-drop-root", "--no-chroot", "--no-rlimits", "-f", config, nullptr};
    // Passes the environment on, and with it the bus address. It returns only on failure.
    execve(kAvahiDaemon, const_cast<char**>(argv), environ);
    return errnoText("starting avahi-daemon");
}

} // namespace net::test
