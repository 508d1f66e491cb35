#include "platform/audio/hal/desktop/DesktopAudioStartup.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/host/PlugInHost.h"
#include "platform/audio/hal/host/testsupport/FakePlugIn.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/audio/hal/testsupport/ServerPoll.h"

#include <gtest/gtest.h>

namespace hal {
namespace {

using test::DesktopTestServer;

using test::eventually;

TEST(DesktopAudioStartup, RunsOnWithoutAServerAndBridgesOnceOneAppearsLeavingNothingBehind) {
    DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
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
    EXPECT_NE(startup->virtualDevice(), kAudioObjectUnknown);
    EXPECT_FALSE(startup->backend().isReady());

    ASSERT_TRUE(server.start()) << server.unavailableReason();
    ASSERT_TRUE(eventually([&] { return startup->backend().isBridgeLoaded(); }));
    std::string sinks;
    server.run({"pactl", "list", "short", "sinks"}, &sinks);
    EXPECT_NE(sinks.find("orvo3d.OrvoAudio"), std::string::npos);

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
    EXPECT_FALSE(startup.reloadDriver(system).ok());
    EXPECT_EQ(startup.host(), nullptr);
}

} // namespace
} // namespace hal
