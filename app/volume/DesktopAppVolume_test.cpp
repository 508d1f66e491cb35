// Per-application volume on a real (private) sound server: test clients play into the virtual device's sink, the
// driver lists them, and the controller turns them into rows and sets their volumes.

#include "app/volume/OVAppwideVolumeController.h"

#include "app/volume/OVVolumeEnvironment.h"
#include "app/volume/testsupport/VolumeTestWorld.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/desktop/DesktopAudioStartup.h"
#include "platform/audio/hal/host/SharedMemory.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

namespace {

using hal::test::DesktopTestServer;
using volumetest::VolumeTestWorld;

constexpr const char* kBridgeSink = "orvo3d.OrvoAudio";

// The server, its clients and the bridge answer in their own time: a bounded poll, generous for a loaded machine.
bool eventually(const std::function<bool()>& done, double seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        fnd::RunLoop::main().runOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<int64_t> clientProcesses(hal::ObjectID device) {
    fnd::Value list;
    hal::System::shared().getPropertyValue(device, {au::fourcc("clst")}, list);
    std::vector<int64_t> pids;
    for (size_t i = 0; i < list.size(); ++i) {
        pids.push_back(list[i]["cpid"].intValue());
    }
    return pids;
}

class DesktopAppVolumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVO_REQUIRE_DESKTOP_SERVER(server);
        fnd::UserDefaults::resetStandardUserDefaults();
        OVVolumeEnvironment::reset();
        shmName = "/orvo-volume-test-" + std::to_string(::getpid());
        ::setenv("ORVO3D_SHM_NAME", shmName.c_str(), 1);
        const std::string bundle = server.homeDirectory() + "/plugins/OrvoAudio.driver";
        std::filesystem::create_directories(server.homeDirectory() + "/plugins");
        std::filesystem::copy(fnd::Bundle::main()->builtInPlugInsPath() + "/OrvoAudio.driver", bundle,
                              std::filesystem::copy_options::recursive);
        hal::DesktopAudioStartup::Options options;
        options.driverBundlePath = bundle;
        options.sinkName = kBridgeSink;
        options.description = "OrvoAudio";
        options.backend.runtimeDirectory = server.runtimeDirectory();
        options.backend.serverVariable = std::string();
        options.storagePath = server.homeDirectory() + "/storage.plist";
        auto started = hal::DesktopAudioStartup::start(hal::System::shared(), options);
        ASSERT_TRUE(started.ok()) << started.error().localizedDescription();
        startup = std::move(started.value());
        ASSERT_TRUE(eventually([&] { return startup->backend().isReady() && startup->backend().isBridgeLoaded(); }))
            << "the bridge's sink never appeared";
    }
    void TearDown() override {
        if (controller) {
            controller->stopService();
            controller.reset();
        }
        startup.reset();
        hal::SharedMemory::unlink(shmName);
        OVVolumeEnvironment::reset();
    }

    DesktopTestServer server;
    std::string shmName;
    std::unique_ptr<hal::DesktopAudioStartup> startup;
    VolumeTestWorld world;
    std::shared_ptr<OVAppwideVolumeController> controller;
};

TEST_F(DesktopAppVolumeTest, TwoPlayingClientsBecomeRowsWithTheirProcesses) {
    const std::string wav = server.homeDirectory() + "/tone.wav";
    ASSERT_TRUE(DesktopTestServer::writeSineWav(wav, 1000, 0.3, 60.0));
    const pid_t one = server.spawn({"paplay", "-d", kBridgeSink, "--property=application.id=org.example.One", wav});
    const pid_t two = server.spawn({"paplay", "-d", kBridgeSink, "--property=application.id=org.example.Two", wav});
    ASSERT_GT(one, 0);
    ASSERT_GT(two, 0);
    const hal::ObjectID device = startup->virtualDevice();
    ASSERT_TRUE(eventually([&] {
        const auto pids = clientProcesses(device);
        return std::count(pids.begin(), pids.end(), one) == 1 && std::count(pids.begin(), pids.end(), two) == 1;
    })) << "the players never became clients of the virtual device";

    // The players' processes as a desktop would have started them, each in a scope of its own.
    world.addProcess(
        {one, VolumeTestWorld::kServiceManager, "paplay", sys::test::applicationScope("org.example.One", one)},
        "org.example.One", "One");
    world.addProcess(
        {two, VolumeTestWorld::kServiceManager, "paplay", sys::test::applicationScope("org.example.Two", two)},
        "org.example.Two", "Two");
    controller = OVAppwideVolumeController::create(device, world.workspace());
    controller->startService();
    ASSERT_TRUE(eventually([&] { return controller->audioClientList() != nullptr; }));

    std::map<std::string, std::vector<int32_t>> rows;
    for (const auto& row : controller->audioClientList()->audioClientList()) {
        for (const auto& client : row->relatedClients()) {
            rows[row->clientID().value_or("")].push_back(client->processId);
        }
    }
    EXPECT_EQ(rows["One"], (std::vector<int32_t>{one}));
    EXPECT_EQ(rows["Two"], (std::vector<int32_t>{two}));

    // The row's volume reaches the driver for that process only.
    for (const auto& row : controller->audioClientList()->audioClientList()) {
        if (row->clientID() == "One") {
            controller->updateVolumeLevel(50, *row);
        }
    }
    fnd::Value volumes;
    ASSERT_EQ(hal::System::shared().getPropertyValue(device, {au::fourcc("gavc")}, volumes), 0);
    std::map<int64_t, int64_t> byProcess;
    for (size_t i = 0; i < volumes.size(); ++i) {
        byProcess[volumes[i]["cpid"].intValue()] = volumes[i]["rvol"].intValue();
    }
    EXPECT_EQ(byProcess[one], 50);
    EXPECT_EQ(byProcess[two], 100);
    server.end(one);
    server.end(two);
}

} // namespace
