/*
 * Runs the desktop startup against a test server that each test brings up itself, reading results
 * both from the startup's accessors and from the server's own lists through pactl. Where a driver
 * is wanted, a fake one is handed over already loaded, so no bundle is read and its sample rate
 * can be checked directly. The tests cover the order in which server and driver become available,
 * and the path of a rate from the default output through the bridge's sink to the device. Bridge
 * changes arrive asynchronously, so they are polled for.
 */
#include "platform/audio/hal/desktop/DesktopAudioStartup.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/host/PlugInHost.h"
#include "platform/audio/hal/host/testsupport/FakePlugIn.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/audio/hal/testsupport/ServerPoll.h"

#include <gtest/gtest.h>

#include <sstream>

namespace hal {
namespace {

using test::DesktopTestServer;

using test::eventually;

TEST(DesktopAudioStartup, RunsOnWithoutAServerAndBridgesOnceOneAppearsLeavingNothingBehind) {
    DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    // The startup is given this server's runtime directory while nothing is running in it, so
    // start() has to succeed with no server to join.
    server.stop();

    FakePlugIn fake;
    System system;
    DesktopAudioStartup::Options options;
    options.driver = fake.plugIn();
    options.sinkName = "orvo3d.OrvoAudio";
    options.description = "OrvoAudio";
    options.backend.runtimeDirectory = server.runtimeDirectory();
    options.backend.serverVariable = std::string();
    options.storagePath = server.homeDirectory() + "/storage.plist";
    auto started = DesktopAudioStartup::start(system, options);
    ASSERT_TRUE(started.ok()) << started.error().localizedDescription();
    auto startup = std::move(started.value());
    // The device comes from the driver's host, which loads before the back end is installed, so it
    // exists with no server.
    EXPECT_NE(startup->virtualDevice(), kAudioObjectUnknown);
    EXPECT_FALSE(startup->backend().isReady());

    ASSERT_TRUE(server.start()) << server.unavailableReason();
    // start() asked for the bridge once, while the server was down. Nothing here asks again, so
    // the back end must load it by itself.
    ASSERT_TRUE(eventually([&] { return startup->backend().isBridgeLoaded(); }));
    std::string sinks;
    server.run({"pactl", "list", "short", "sinks"}, &sinks);
    EXPECT_NE(sinks.find("orvo3d.OrvoAudio"), std::string::npos);

    // The destructor stops the bridge before uninstalling the back end and the host. The server
    // stays up so that its module list can show what was left.
    startup.reset();
    std::string modules;
    server.run({"pactl", "list", "short", "modules"}, &modules);
    EXPECT_EQ(modules.find("orvo3d"), std::string::npos) << modules;
}

TEST(DesktopAudioStartup, AMissingDriverFailsTheStartUnlessItMayRunWithoutOne) {
    DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    DesktopAudioStartup::Options options;
    options.driverBundlePath = server.homeDirectory() + "/missing/OrvoAudio.driver";
    options.sinkName = "orvo3d.OrvoAudio";
    options.backend.runtimeDirectory = server.runtimeDirectory();
    options.backend.serverVariable = std::string();
    options.storagePath = server.homeDirectory() + "/storage.plist";
    System system;
    // start() takes its options by value, so the same set can be used for the second start below.
    auto refused = DesktopAudioStartup::start(system, options);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().localizedDescription().find(options.driverBundlePath), std::string::npos);

    options.startWithoutDriver = true;
    auto started = DesktopAudioStartup::start(system, options);
    ASSERT_TRUE(started.ok()) << started.error().localizedDescription();
    DesktopAudioStartup& startup = *started.value();
    EXPECT_EQ(startup.host(), nullptr);
    EXPECT_EQ(startup.virtualDevice(), kAudioObjectUnknown);
    EXPECT_NE(startup.driverError().find(options.driverBundlePath), std::string::npos) << startup.driverError();
    ASSERT_TRUE(startup.backend().waitUntilReady(30)) << "the desktop's devices are there without the driver";
    EXPECT_FALSE(startup.backend().isBridgeLoaded());
    // With no host there is nothing to keep or unload, so this goes straight to loading the same
    // missing path and fails again.
    EXPECT_FALSE(startup.reloadDriver(system).ok());
    EXPECT_EQ(startup.host(), nullptr);
}

// The line `pactl list short sinks` prints for a sink: its format, channels and rate, as a user reads them.
std::string sinkLine(DesktopTestServer& server, const std::string& name) {
    std::istringstream lines(server.pactl({"list", "short", "sinks"}));
    for (std::string line; std::getline(lines, line);) {
        // The tabs on both sides match the whole name field, so a sink whose name merely contains
        // this one is passed over.
        if (line.find("\t" + name + "\t") != std::string::npos) {
            return line;
        }
    }
    // An empty line contains no rate, so callers that poll simply try again while the sink is
    // absent.
    return {};
}

// What the desktop's applications play into the virtual device is not cut to 16 bits at 48 kHz on the way: the sink
// runs in float at the user's real output's rate, and so does the device behind it; it follows a change of output,
// and the applications playing into it stay there.
TEST(DesktopAudioStartup, TheBridgesSinkTakesTheRealOutputsRateInFloatAndFollowsIt) {
    // A desktop whose graph may run at the outputs' rates (on PipeWire the device runs at the graph's).
    DesktopTestServer server({"module-null-sink sink_name=ci_hires rate=192000 format=float32le channels=2",
                              "module-null-sink sink_name=ci_96 rate=96000 format=float32le channels=2"},
                             DesktopTestServer::kindFromEnvironment(), {44100, 48000, 96000, 192000});
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    // Set before the startup exists, so that the first rate the bridge takes is 192000.
    server.pactl({"set-default-sink", "ci_hires"});

    // Locals are destroyed in reverse order: the startup goes before the system its rate callback
    // refers to and before the fake driver its host runs.
    FakePlugIn fake;
    System system;
    DesktopAudioStartup::Options options;
    options.driver = fake.plugIn();
    options.sinkName = "orvo3d.OrvoAudio";
    options.description = "OrvoAudio";
    options.backend.runtimeDirectory = server.runtimeDirectory();
    options.backend.serverVariable = std::string();
    options.storagePath = server.homeDirectory() + "/storage.plist";
    auto started = DesktopAudioStartup::start(system, options);
    ASSERT_TRUE(started.ok()) << started.error().localizedDescription();
    auto startup = std::move(started.value());
    ASSERT_TRUE(eventually([&] { return startup->backend().isBridgeLoaded(); }));
    EXPECT_NE(sinkLine(server, "orvo3d.OrvoAudio").find("float32le 2ch 192000Hz"), std::string::npos)
        << server.pactl({"list", "short", "sinks"});
    EXPECT_EQ(fake.sampleRate.load(), 192000.0);

    const std::string tone = server.homeDirectory() + "/tone.wav";
    ASSERT_TRUE(DesktopTestServer::writeSineWav(tone, 1000, 0.2, 30, 96000));
    const pid_t player = server.spawn({"paplay", "-d", "orvo3d.OrvoAudio", tone});
    ASSERT_GT(player, 0);
    // The player must be connected before the output changes, or the last check would not show
    // that it was carried over.
    ASSERT_TRUE(eventually([&] { return !startup->backend().bridgeClients().empty(); })) << server.logTail();

    server.pactl({"set-default-sink", "ci_96"});
    if (server.kind() == DesktopTestServer::Kind::PipeWire && startup->backend().bridgeRunsInGraph()) {
        // In the graph the sink keeps its rate, and stays.
        EXPECT_FALSE(
            eventually([&] { return sinkLine(server, "orvo3d.OrvoAudio").find("96000Hz") != std::string::npos; }, 2.0));
        // A vanished sink would also pass the check above, so this one proves it is still listed
        // at its old rate.
        EXPECT_NE(sinkLine(server, "orvo3d.OrvoAudio").find("float32le 2ch 192000Hz"), std::string::npos)
            << server.pactl({"list", "short", "sinks"});
        server.end(player);
        return;
    }
    ASSERT_TRUE(eventually([&] {
        return sinkLine(server, "orvo3d.OrvoAudio").find("float32le 2ch 96000Hz") != std::string::npos;
    })) << server.pactl({"list", "short", "sinks"});
    // The server listing 96000 does not by itself mean the driver has taken that rate, so it is
    // polled separately.
    EXPECT_TRUE(eventually([&] { return fake.sampleRate.load() == 96000.0; }));
    EXPECT_EQ(startup->backend().bridgeSampleRate(), 96000u);
    // The player is back on the virtual device, and its capture with it.
    EXPECT_TRUE(eventually([&] { return !startup->backend().bridgeClients().empty(); })) << server.logTail();
    server.end(player);
}

} // namespace
} // namespace hal
