// The helper link on a private sound server, with the built Orvo3DHelper copied beside an "orvo3d" that stands for
// the benchmark or the helper tests' owner (so the helper takes it for its owner): what one request to the helper costs as a round trip, and how
// long the desktop plays into the virtual device after its owner is killed, until the helper has put the real output
// back as the default.

#include "frameworks/helperlink/HelperLinkNames.h"
#include "frameworks/helperlink/OrvoHelperProtocol.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/desktop/AudioSession.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/ipc/Connection.h"
#include "platform/ipc/Listener.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using hal::test::DesktopTestServer;
using Clock = std::chrono::steady_clock;


// The server and the helper live in other processes; a bounded poll is all that tells when they got there.
constexpr double kPollSeconds = 30;

struct HelperInstall {
    DesktopTestServer server;
    std::string helper;
    std::string name;
    std::string folder;
    pid_t helperPid = -1;

    // Empty when the install is made and the server runs; else why not. `owner` is the program the install's
    // "orvo3d" stands for.
    std::string make(const std::string& owner) {
        if (!server.isRunning()) {
            return "no private sound server: " + server.unavailableReason();
        }
        const std::string built =
            fnd::Paths::deletingLastComponent(fnd::Process::executablePath()) + "/Orvo3DHelper";
        const std::string info = HelperLinkNames::programBundlePath(fnd::Bundle::main()->bundlePath(),
                                                                    HelperLinkNames::kHelperProgram);
        if (!std::filesystem::exists(built) || !std::filesystem::exists(info + "/Info.plist")) {
            return "Orvo3DHelper is not built";
        }
        const std::string root = server.homeDirectory() + "/install";
        const std::string copyInfo =
            HelperLinkNames::programBundlePath(root + "/share/orvo3d", HelperLinkNames::kHelperProgram);
        std::filesystem::create_directories(root + "/bin");
        std::filesystem::create_directories(copyInfo);
        helper = root + "/bin/Orvo3DHelper";
        std::filesystem::copy_file(built, helper);
        std::filesystem::copy_file(info + "/Info.plist", copyInfo + "/Info.plist");
        std::filesystem::create_symlink(owner, root + "/bin/orvo3d");
        name = HelperLinkNames::helperConnectionName(HelperLinkNames::kHelperBundleIdentifier,
                                                     HelperLinkNames::bundleVersion(fnd::Bundle(copyInfo)));
        folder = server.runtimeDirectory() + "/orvo3d";
        // This process talks to the same server and folder of names as the helper.
        setenv("XDG_RUNTIME_DIR", server.runtimeDirectory().c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + server.socketPath()).c_str(), 1);
        return {};
    }
    bool startHelper() {
        stopHelper();
        const auto socket = ipc::Listener::socketPath(folder, name);
        if (socket) {
            std::filesystem::remove(*socket);
        }
        helperPid = server.spawn({helper});
        return helperPid > 0 && socket &&
               fnd::test::eventually([&] { return std::filesystem::exists(*socket); }, kPollSeconds);
    }
    void stopHelper() {
        if (helperPid > 0) {
            ::kill(helperPid, SIGKILL);
            server.end(helperPid);
            helperPid = -1;
        }
    }
    ~HelperInstall() { stopHelper(); }
};

void BM_HelperRequestRoundTrip(benchmark::State& state) {
    HelperInstall install;
    if (std::string why = install.make(fnd::Process::executablePath()); !why.empty() || !install.startHelper()) {
        state.SkipWithError(why.empty() ? "the helper did not start" : why.c_str());
        return;
    }
    auto connection = ipc::Connection::lookup(install.folder, install.name);
    if (!connection) {
        state.SkipWithError(connection.error().localizedDescription().c_str());
        return;
    }
    for (auto _ : state) {
        auto answer = (*connection)->call(OrvoHelperProtocol::kTestNewConnection, {}, 10);
        if (!answer) {
            state.SkipWithError(answer.error().localizedDescription().c_str());
            return;
        }
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_HelperRequestRoundTrip)->Unit(benchmark::kMicrosecond);

// The owner is the helper's tests' own stand-in (a disabled test of orvo_helper_tests): it hosts the virtual device,
// makes it the default, tells the helper the real device by UID, writes its ready file and waits to be killed.
pid_t startOwner(const HelperInstall& install, const std::string& program, const std::string& ready) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        variables.emplace_back(*entry);
    }
    variables.push_back("ORVO_TEST_OWNER_READY=" + ready);
    variables.push_back("ORVO_TEST_HELPER_NAME=" + install.name);
    variables.push_back("HOME=" + install.server.homeDirectory());
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=Orvo3DHelperProcessTest.DISABLED_Owner";
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::string path = program;
    char* argv[] = {path.data(), filter.data(), disabled.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void BM_OwnerDeathToDefaultOutputRestored(benchmark::State& state) {
    const std::string owner = fnd::Paths::deletingLastComponent(fnd::Process::executablePath()) + "/orvo_helper_tests";
    if (!std::filesystem::exists(owner)) {
        state.SkipWithError("orvo_helper_tests is not built");
        return;
    }
    HelperInstall install;
    if (std::string why = install.make(owner); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    hal::System system;
    hal::AudioSession::Options peerOptions;
    peerOptions.runtimeFolder = install.folder;
    peerOptions.startup.backend.runtimeDirectory = install.server.runtimeDirectory();
    peerOptions.startup.backend.serverVariable = std::string();
    peerOptions.startup.backend.ownerTag = "org.example.watcher";
    auto watcher = hal::AudioSession::startPeer(system, peerOptions);
    const auto defaultUID = [&] {
        hal::ObjectID device = hal::kAudioObjectUnknown;
        system.getProperty(hal::kAudioObjectSystemObject, {hal::kAudioHardwarePropertyDefaultOutputDevice}, device);
        return hal::AudioSession::uidOfDevice(system, device);
    };
    int round = 0;
    for (auto _ : state) {
        if (!install.startHelper()) {
            state.SkipWithError("the helper did not start");
            return;
        }
        const std::string ready = install.server.homeDirectory() + "/owner-" + std::to_string(round++) + ".ready";
        const pid_t pid = startOwner(install, owner, ready);
        const bool started =
            pid > 0 && fnd::test::eventually([&] { return std::filesystem::exists(ready); }, 60) &&
            fnd::test::eventually([&] { return defaultUID() != DesktopTestServer::kOutputSink; }, kPollSeconds);
        if (!started) {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            state.SkipWithError("the owner did not make the virtual device the default");
            return;
        }
        const auto killed = Clock::now();
        ::kill(pid, SIGKILL);
        const bool restored =
            fnd::test::eventually([&] { return defaultUID() == DesktopTestServer::kOutputSink; }, kPollSeconds);
        const auto seen = Clock::now();
        waitpid(pid, nullptr, 0);
        if (!restored) {
            state.SkipWithError("the default output was not restored");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(seen - killed).count());
    }
}
BENCHMARK(BM_OwnerDeathToDefaultOutputRestored)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
