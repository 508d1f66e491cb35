#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hal::test {

// The desktop tests' own system bus, with the desktop's real-time broker on it (TestRealtimeBroker), so that the
// private sound servers and the program get real-time threads as on a user's desktop, where the broker on the system
// bus grants them to ordinary users.
//
// Both run as root while the test program runs as the test account (TestAccount): so prepare() is called while the
// program is still root and has one thread, before it becomes the account. It starts a keeper that stays root (out
// of the program's process tree and group, so that a runner that kills a test's tree leaves it to clean up) and,
// when start() first asks, starts dbus-daemon with a system bus's settings on a private socket (in a folder of its
// own under /tmp) and serves the broker on it. The keeper ends both, and removes the folder, when the test program
// ends (the end of the pipe it reads). One bus serves every server of the program, as one machine has one.
//
// prepare() also names the bus in this program's environment (DBUS_SYSTEM_BUS_ADDRESS), so that the program's own
// desktop threads ask the same broker; DesktopTestServer hands it to the servers and tools it starts.
//
// The keeper also starts, for a test that needs a system service only root may run (a daemon in namespaces of its
// own), this test program again as root: runAsRoot(). It runs only this program (the file the keeper itself was
// started from), never another, and none of the loader's variables (LD_*) from the request; it ends such a process
// when asked and, at the latest, when the test program ends. The started program knows itself by isKeepersChild()
// and stays root (it must not become the test account as the test program does).
class PrivateSystemBus {
public:
    static constexpr const char* kAddressVariable = "DBUS_SYSTEM_BUS_ADDRESS";
    // Set to 1, the tests run without the bus and the broker, as on a desktop without them: to compare the two.
    static constexpr const char* kOffVariable = "ORVO_TEST_NO_REALTIME_BROKER";
    // Set by the keeper in the processes it runs as root.
    static constexpr const char* kKeepersChildVariable = "ORVO_TEST_KEEPERS_CHILD";
    // An exit status of a process that a signal ended.
    static constexpr int kSignalled = -1;

    // Run as root, single-threaded: readies the keeper. Nothing when this process is not root.
    static void prepare();
    // Starts the bus and the broker, once for the program; the bus's address, or empty (with the reason) when there
    // is none (the program was not started as root, or they failed to start).
    static std::string start(std::string* why = nullptr);
    // The keeper's process, which serves the broker as root; -1 when there is none.
    static pid_t brokerProcess();

    // True in a process the keeper started (runAsRoot) that still runs as root.
    static bool isKeepersChild();
    // Why runAsRoot() cannot work here (no keeper), or an empty string.
    static std::string whyNoRootProcesses();
    // This test program started again as root by the keeper, with `arguments` after the program's name and
    // `variables` added to the keeper's environment (the test program's at its start). Its process id, or -1 (with
    // the reason). Does not need start().
    static pid_t runAsRoot(const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& variables, std::string* why = nullptr);
    // Waits up to `seconds` for a process of runAsRoot() to end: its exit status (kSignalled when a signal ended it),
    // or nullopt while it still runs (or when it is not one of the keeper's).
    static std::optional<int> waitForRootProcess(pid_t pid, double seconds);
    // Ends a process of runAsRoot(): SIGTERM, then up to `seconds` to end, then SIGKILL. Its exit status when it ended
    // on SIGTERM in time; nullopt when it had to be killed (or is not one of the keeper's).
    static std::optional<int> endRootProcess(pid_t pid, double seconds);
};

} // namespace hal::test
