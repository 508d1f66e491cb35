// The built Orvo3DHelper on a private sound server, with this test program standing in for its owner: the owner
// hosts the virtual device, makes it the default output, tells the helper the real device and dies by SIGKILL.
#include "frameworks/helperlink/HelperLinkNames.h"
#include "frameworks/helperlink/OrvoHelperProtocol.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/desktop/AudioSession.h"
#include "platform/audio/hal/host/testsupport/FakePlugIn.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/audio/hal/testsupport/ServerPoll.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Process.h"
#include "platform/ipc/Connection.h"
#include "platform/ipc/Listener.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/ipc/testsupport/SelfChild.h"
#include "platform/system/testsupport/FakeLogind.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Names the environment variable through which start() hands the owner process the path of its
// ready file; the owner creates that file as the last step of its set-up.
constexpr const char* kReadyFileVariable = "ORVO_TEST_OWNER_READY";
constexpr const char* kHelperNameVariable = "ORVO_TEST_HELPER_NAME";
constexpr const char* kVirtualSink = "orvo3d.OrvoAudio";

// Asks the server through pactl. A failed command gives an empty string, which matches no sink
// name, so a caller that polls simply tries again.
std::string defaultSink(hal::test::DesktopTestServer& server) {
    std::string output;
    if (server.run({"pactl", "get-default-sink"}, &output) != 0) {
        return {};
    }
    // The name arrives with its line end, "name\n", and would never equal a sink constant
    // untrimmed.
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) {
        output.pop_back();
    }
    return output;
}

// The owner: hosts the virtual device under the product's UID and owner tag, makes it the default output, tells the
// helper the real device by UID, says it is ready and waits for its end.
TEST(Orvo3DHelperProcessTest, DISABLED_Owner) {
    // gtest passes over DISABLED_ tests in a plain run; start() launches this one by name in a
    // child process and supplies these variables. Run without them, it fails at the assertion
    // below.
    const char* ready = std::getenv(kReadyFileVariable);
    const char* name = std::getenv(kHelperNameVariable);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(ready && name && runtime);
    hal::FakePlugIn fake;
    hal::System system;
    hal::AudioSession::Options options;
    // The same folder in which start() looks for the helper's socket, so both processes must
    // derive it from the same runtime directory.
    options.runtimeFolder = std::string(runtime) + "/orvo3d";
    options.startup.driver = fake.plugIn();
    options.startup.sinkName = kVirtualSink;
    options.startup.description = "OrvoAudio";
    options.startup.deviceUID = "LTAudioDevice_UID";
    options.startup.backend.runtimeDirectory = runtime;
    options.startup.backend.serverVariable = std::string();
    options.startup.backend.ownerTag = HelperLinkNames::kOwnerBundleIdentifier;
    options.startup.storagePath = std::string(runtime) + "/owner-storage";
    auto session = hal::AudioSession::startHost(system, options);
    ASSERT_TRUE(session) << session.error().localizedDescription();
    hal::DesktopBackend& backend = session.value()->backend();
    // The wait for the backend comes first, then up to 10000 sync rounds until the bridge is
    // loaded. A failed sync clears loaded and ends the loop at once, so the assertion below covers
    // both a timeout and a lost server.
    bool loaded = backend.waitUntilReady(30);
    for (int round = 0; loaded && !backend.isBridgeLoaded() && round < 10000; ++round) {
        loaded = backend.sync();
    }
    ASSERT_TRUE(loaded && backend.isBridgeLoaded());
    const hal::ObjectID virtualDevice = session.value()->startupVirtualDevice();
    ASSERT_EQ(system.setProperty(hal::kAudioObjectSystemObject, {hal::kAudioHardwarePropertyDefaultOutputDevice},
                                 virtualDevice),
              hal::kAudioHardwareNoError);
    // start() reads the default sink once, without polling, after the ready file appears, so the
    // change of default must have gone through to the server before that file is written.
    backend.sync();

    // Looked up once with no retry; this works because start() launches the owner only after
    // waiting for the helper's socket.
    auto helper = ipc::Connection::lookup(name);
    ASSERT_TRUE(helper) << helper.error().localizedDescription();
    // Asks the helper to stay when its owner goes. The killed-owner test relies on this when it
    // checks that the helper's process is still there.
    ASSERT_TRUE((*helper)->call(OrvoHelperProtocol::kSetKeepHelprRunningState, {fnd::Value(true)}, 10));
    // The real output comes first and the virtual device second; the first is the sink the tests
    // expect as the default once the helper has put it back.
    ASSERT_TRUE((*helper)->call(OrvoHelperProtocol::kPlaythroughStartedWithDeviceFromDevice,
                                {fnd::Value(std::string(hal::test::DesktopTestServer::kOutputSink)),
                                 fnd::Value(std::string("LTAudioDevice_UID"))},
                                10));
    // Must stay last: start() takes the file's mere existence as proof that the default is
    // switched and that the helper has answered both calls.
    std::ofstream(ready) << "ready\n";
    // pause() returns after a handled signal, hence the loop. The session is still in scope here,
    // so a kill ends the process without running its destructors and the owner restores nothing
    // itself.
    for (;;) {
        pause();
    }
}

// An install of its own: a copy of the built helper in a bin/ folder beside an "orvo3d" that is this test program,
// so the helper's rule (only the owner program beside it) admits the test owner and nothing else.
struct Install {
    std::string bin;
    std::string helper;
    std::optional<std::string> version;
};

// Gives nullopt when the helper or its Info.plist has not been built, which the tests turn into a
// skip. The root must not hold an install already, since copy_file throws when its target exists.
std::optional<Install> makeInstall(const std::string& root) {
    const std::string built = fnd::Paths::deletingLastComponent(fnd::Process::executablePath()) + "/Orvo3DHelper";
    const std::string info = HelperLinkNames::programBundlePath(fnd::Bundle::main()->bundlePath(),
                                                                HelperLinkNames::kHelperProgram);
    if (!std::filesystem::exists(built) || !std::filesystem::exists(info + "/Info.plist")) {
        return std::nullopt;
    }
    Install install;
    install.bin = root + "/bin";
    install.helper = install.bin + "/Orvo3DHelper";
    const std::string infoCopy =
        HelperLinkNames::programBundlePath(root + "/share/orvo3d", HelperLinkNames::kHelperProgram);
    std::filesystem::create_directories(install.bin);
    std::filesystem::create_directories(infoCopy);
    // A real copy, because a link would resolve to the build folder and the running helper's own
    // path would then lie outside this bin/ folder.
    std::filesystem::copy_file(built, install.helper);
    std::filesystem::copy_file(info + "/Info.plist", infoCopy + "/Info.plist");
    std::filesystem::create_symlink(fnd::Process::executablePath(), install.bin + "/orvo3d");
    // Read from the copied bundle, since the connection name that start() waits on and passes to
    // the owner is built from this version.
    install.version = HelperLinkNames::bundleVersion(fnd::Bundle(infoCopy));
    return install;
}

// The helper serving on the server and its owner ready, with the virtual device the default output.
struct Running {
    // Held by reference, so the server has to outlive this object; the tests declare it first.
    hal::test::DesktopTestServer& server;
    pid_t helper = -1;
    std::unique_ptr<ipc::test::SelfChild> owner;
    // A system bus of the test's own for the helper (logind's signals); empty: the server starts the helper.
    std::string systemBus;

    // The helper with the server's environment and the test's system bus.
    pid_t spawnWithBus(const std::string& program) {
        // The child gets just the variables listed here, with PATH alone taken from this process,
        // so the desktop's real sound server and buses do not leak in through the environment.
        const char* path = std::getenv("PATH");
        std::vector<std::string> variables = {"PATH=" + std::string(path ? path : "/usr/bin:/bin"),
                                              "HOME=" + server.homeDirectory(),
                                              "XDG_RUNTIME_DIR=" + server.runtimeDirectory(),
                                              "XDG_CONFIG_HOME=" + server.homeDirectory() + "/config",
                                              "PULSE_SERVER=unix:" + server.socketPath(),
                                              "DBUS_SYSTEM_BUS_ADDRESS=" + systemBus,
                                              "LANG=C"};
        // These pointers refer into the strings of variables, which must not change until
        // posix_spawn has returned. The list needs its closing null.
        std::vector<char*> envp;
        for (std::string& variable : variables) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        std::string argument = program;
        char* argv[] = {argument.data(), nullptr};
        pid_t pid = -1;
        // posix_spawn returns an error number and not -1, so success is a comparison with 0. The
        // -1 given on failure is caught by the check on helper in start().
        return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
    }

    // Empty when both run; else why not (a skip).
    std::string start() {
        const std::optional<Install> install = makeInstall(server.homeDirectory() + "/install");
        if (!install) {
            return "Orvo3DHelper is not built";
        }
        const std::string name =
            HelperLinkNames::helperConnectionName(HelperLinkNames::kHelperBundleIdentifier, install->version);
        helper = systemBus.empty() ? server.spawn({install->helper}, server.homeDirectory() + "/helper.out")
                                   : spawnWithBus(install->helper);
        const auto socket = ipc::Listener::socketPath(server.runtimeDirectory() + "/orvo3d", name);
        EXPECT_GT(helper, 0);
        EXPECT_TRUE(socket);
        EXPECT_TRUE(hal::test::eventually([&] { return socket && std::filesystem::exists(*socket); }))
            << "the helper serves";
        const std::string ready = server.homeDirectory() + "/owner.ready";
        owner = std::make_unique<ipc::test::SelfChild>("Orvo3DHelperProcessTest.DISABLED_Owner",
                                                       std::map<std::string, std::string>{
                                                           {"XDG_RUNTIME_DIR", server.runtimeDirectory()},
                                                           {"HOME", server.homeDirectory()},
                                                           {"XDG_CONFIG_HOME", server.homeDirectory() + "/config"},
                                                           {"PULSE_SERVER", "unix:" + server.socketPath()},
                                                           {kReadyFileVariable, ready},
                                                           {kHelperNameVariable, name}});
        EXPECT_TRUE(owner->started());
        // Ends on either outcome, ready or exited, so an owner that fails an assertion does not
        // use up the whole wait. The check after it tells the two apart.
        EXPECT_TRUE(hal::test::eventually([&] {
            return std::filesystem::exists(ready) || owner->waitOnRunLoop(fnd::RunLoop::main(), 0).has_value();
        }));
        EXPECT_TRUE(std::filesystem::exists(ready)) << "the owner ended before it was ready";
        EXPECT_EQ(defaultSink(server), kVirtualSink);
        // Empty does not mean that all went well: the EXPECT failures above are recorded in the
        // test and not returned, so each caller checks HasFailure() next.
        return {};
    }
};

TEST(Orvo3DHelperProcessTest, AKilledOwnersRealOutputIsTheDefaultAgain) {
    hal::test::DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    Running running{server, -1, nullptr, {}};
    if (std::string why = running.start(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // Stops here if start() recorded a failure. The owner may then be missing and helper may still
    // be -1, and kill() with -1 signals every process the user may signal.
    ASSERT_FALSE(::testing::Test::HasFailure());
    running.owner->kill();
    EXPECT_TRUE(hal::test::eventually([&] { return defaultSink(server) == hal::test::DesktopTestServer::kOutputSink; }))
        << "default output: " << defaultSink(server);
    // Signal 0 delivers nothing and just tests that the process exists.
    EXPECT_EQ(::kill(running.helper, 0), 0) << "keep-running: the helper goes on watching";
    server.end(running.helper);
}

TEST(Orvo3DHelperProcessTest, ASessionEndPutsTheRealOutputBackAndEndsTheHelperAtOnce) {
    hal::test::DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    Running running{server, -1, nullptr, {}};
    if (std::string why = running.start(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    ASSERT_FALSE(::testing::Test::HasFailure());
    // The desktop ends a session's programs with SIGTERM; the owner still runs, and the helper does not wait for it.
    ::kill(running.helper, SIGTERM);
    // The default sink is read once straight after this wait, so the helper must have restored it
    // before exiting, not some time later.
    EXPECT_EQ(server.wait(running.helper, 60), 0) << "the helper ended of its own accord";
    EXPECT_EQ(defaultSink(server), hal::test::DesktopTestServer::kOutputSink);
}

TEST(Orvo3DHelperProcessTest, PowerOffFromLogindPutsTheRealOutputBackAndEndsTheHelper) {
    hal::test::DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    fnd::test::PrivateSessionBus bus;
    if (!bus.start()) {
        GTEST_SKIP() << "no dbus-daemon for a private bus";
    }
    // Stands on the bus before start() spawns the helper, so that the helper finds a logind there
    // when it connects.
    sys::test::FakeLogind logind(bus.address());
    ASSERT_TRUE(logind.ready());
    Running running{server, -1, nullptr, bus.address()};
    if (std::string why = running.start(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    ASSERT_FALSE(::testing::Test::HasFailure());
    // The helper holds its sleep inhibitor once it has joined logind.
    ASSERT_TRUE(hal::test::eventually([&] { return logind.inhibitorHeld(); }));
    // A D-Bus signal reaches those already listening and is not kept for later ones; sent before
    // the wait above, it could be missed.
    logind.emitPrepareForShutdown(true);
    // With -1 the low seven bits are all set, so WIFEXITED is false and the exit check below fails
    // if the helper was never reaped.
    int status = -1;
    bool ended = false;
    EXPECT_TRUE(hal::test::eventually([&] {
        // Once the helper is reaped, ended stays true and waitpid is not called again; a second
        // call would fail, as the child is gone.
        ended = ended || waitpid(running.helper, &status, WNOHANG) == running.helper;
        return ended;
    })) << "the helper ended at power-off";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(defaultSink(server), hal::test::DesktopTestServer::kOutputSink);
    // A helper that outlived the wait is killed and reaped here, so it does not linger after the
    // test.
    if (!ended) {
        ::kill(running.helper, SIGKILL);
        waitpid(running.helper, nullptr, 0);
    }
}

} // namespace
