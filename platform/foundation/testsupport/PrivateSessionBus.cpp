/*
 * Runs a dbus-daemon child for as long as the object lives. start writes a configuration file,
 * spawns the daemon with a pipe for its address, and blocks until the daemon writes to that pipe.
 * The destructor uses the recorded pid and path to stop the daemon and delete the file, also after
 * a start that failed halfway. Call start once per object, since another call would overwrite
 * both.
 */
#include "platform/foundation/testsupport/PrivateSessionBus.h"

#include <cstdlib>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fnd::test {

namespace {

// A session bus that starts no service on demand: a test starts the services it needs itself, so that nothing of
// the machine's own answers in their place.
constexpr const char* kConfiguration = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

bool PrivateSessionBus::start() {
    char configPath[] = "/tmp/orvo-bus-XXXXXX";
    // mkstemp replaces the X characters in place, so the path must be a writable array.
    const int configFd = mkstemp(configPath);
    if (configFd < 0) {
        return false;
    }
    // Recorded as soon as the file exists, so that the destructor removes it whichever later step
    // fails.
    configPath_ = configPath;
    const std::string text = kConfiguration;
    const bool written = write(configFd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(configFd);
    if (!written) {
        return false;
    }
    int out[2];
    if (pipe(out) != 0) {
        return false;
    }
    // The child inherits the pipe's write end under the same number, so with descriptor 6 the
    // daemon is told "--print-address=6".
    const std::string printAddress = "--print-address=" + std::to_string(out[1]);
    const std::string config = "--config-file=" + configPath_;
    // With --nofork the daemon stays in the spawned process, so pid_ is the one to signal and wait
    // for.
    const char* argv[] = {"dbus-daemon", config.c_str(), "--nofork", "--nopidfile", printAddress.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int spawned = posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before the read; otherwise a daemon that exits without
    // printing would leave the read waiting forever.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        // A failed spawn leaves the pid unspecified, and zero keeps the destructor from signalling
        // it.
        pid_ = 0;
        return false;
    }
    char buffer[512];
    const ssize_t got = read(out[0], buffer, sizeof buffer - 1);
    close(out[0]);
    if (got <= 0) {
        return false;
    }
    address_.assign(buffer, static_cast<size_t>(got));
    while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\0')) {
        address_.pop_back();
    }
    return !address_.empty();
}

PrivateSessionBus::~PrivateSessionBus() {
    // The test also matters because kill with pid 0 would signal this process's whole group.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Reaps the child, so no zombie remains and the daemon is gone before its configuration
        // file is removed.
        waitpid(pid_, nullptr, 0);
    }
    if (!configPath_.empty()) {
        unlink(configPath_.c_str());
    }
}

} // namespace fnd::test
