// Per-application volume on a real (private) sound server: test clients play into the virtual device's sink, the
// driver lists them, and the controller turns them into rows and sets their volumes.

#include "app/volume/OVAppwideVolumeController.h"

#include "app/volume/OVVolumeEnvironment.h"
#include "app/volume/testsupport/VolumeTestWorld.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/desktop/DesktopAudioStartup.h"
#include "platform/audio/hal/host/SharedMemory.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/audio/hal/testsupport/ServerPoll.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

namespace {

using hal::test::DesktopTestServer;
using volumetest::VolumeTestWorld;

// The name joins both ends of a test: the startup creates its sink under it, and the players are
// told to play into it.
constexpr const char* kBridgeSink = "orvo3d.OrvoAudio";

using hal::test::eventually;

// The result has one entry for each client, not for each process, so a process with two clients
// appears twice. That is why the tests count occurrences and expect exactly one.
std::vector<int64_t> clientProcesses(hal::ObjectID device) {
    fnd::Value list;
    hal::System::shared().getPropertyValue(device, {au::fourcc("clst")}, list);
    std::vector<int64_t> pids;
    for (size_t i = 0; i < list.size(); ++i) {
        pids.push_back(list[i]["cpid"].intValue());
    }
    return pids;
}

// The loudest sample of the virtual device's input stream (the mix its clients play, at their volumes) since the
// last reset, and how many cycles it has seen.
class CaptureProbe {
public:
    // The callback gets a plain pointer to this probe and may run as soon as start returns or even
    // before, so the counters are initialised in their declarations. The probe must stay at its
    // address while it runs, hence the deleted copies.
    explicit CaptureProbe(hal::ObjectID device) : device_(device) {
        EXPECT_EQ(hal::System::shared().createIOProcID(device_, &CaptureProbe::capture, this, proc_), 0);
        EXPECT_EQ(hal::System::shared().start(device_, proc_), 0);
    }
    ~CaptureProbe() {
        // The callback is stopped before it is destroyed and before the counters it writes to go
        // away with the object.
        hal::System::shared().stop(device_, proc_);
        hal::System::shared().destroyIOProcID(device_, proc_);
    }
    CaptureProbe(const CaptureProbe&) = delete;
    CaptureProbe& operator=(const CaptureProbe&) = delete;

    // The peak over `cycles` cycles after `skipped` more, so that what was mixed before the call has passed.
    float peakOver(uint32_t cycles, uint32_t skipped = 40) {
        // Called as peakOver(100) at cycle 500, it waits until cycle 540, clears the peak, and
        // returns the loudest sample once 100 more cycles have passed, at about cycle 640. A
        // stalled device gives -1, which no real peak can be because the samples are taken as
        // absolute values.
        const uint64_t start = cycles_.load();
        if (!eventually([&] { return cycles_.load() >= start + skipped; })) {
            return -1;
        }
        peak_.store(0);
        const uint64_t from = cycles_.load();
        if (!eventually([&] { return cycles_.load() >= from + cycles; })) {
            return -1;
        }
        return peak_.load();
    }

private:
    // real-time
    static hal::OSStatus capture(hal::ObjectID, const au::TimeStamp*, const au::BufferList* input, const au::TimeStamp*,
                                 au::BufferList*, const au::TimeStamp*, void* clientData) {
        auto& self = *static_cast<CaptureProbe*>(clientData);
        float peak = self.peak_.load(std::memory_order_relaxed);
        if (input && input->count() > 0) {
            // Only the first buffer is measured. Its samples are scanned without regard to
            // channels, so the loudest channel in it decides the peak.
            const au::AudioBuffer& buffer = (*input)[0];
            const uint32_t samples = buffer.dataByteSize / sizeof(float);
            for (uint32_t i = 0; i < samples; ++i) {
                peak = std::max(peak, std::fabs(buffer.floats()[i]));
            }
        }
        self.peak_.store(peak, std::memory_order_relaxed);
        // The peak is stored before the cycle is counted, and the count is released, so a reader
        // that has seen the new count also sees the peak belonging to it.
        self.cycles_.fetch_add(1, std::memory_order_release);
        return 0;
    }

    hal::ObjectID device_;
    hal::IOProcID proc_ = 0;
    std::atomic<float> peak_{0};
    std::atomic<uint64_t> cycles_{0};
};

// Starts the audio system with the driver on a private server for each test and takes it down
// again. Members are destroyed in reverse order, so the server, declared first, outlives the
// startup and the controller that depend on it.
class DesktopAppVolumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVO_REQUIRE_DESKTOP_SERVER(server);
        // The controller loads stored volumes when it starts, so settings left by an earlier test
        // would change the levels its rows begin with.
        fnd::UserDefaults::resetStandardUserDefaults();
        OVVolumeEnvironment::reset();
        // The process id keeps test programs that run at the same time apart. The name goes into
        // the environment before the startup below, and TearDown unlinks the same name.
        shmName = "/orvo-volume-test-" + std::to_string(::getpid());
        ::setenv("ORVO3D_SHM_NAME", shmName.c_str(), 1);
        const std::string bundle = server.homeDirectory() + "/plugins/OrvoAudio.driver";
        std::filesystem::create_directories(server.homeDirectory() + "/plugins");
        // The driver bundle is a folder, so the copy has to be recursive, and the plugins folder
        // must exist beforehand because copy does not create missing parents.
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
        // A successful start does not yet mean that the sink exists. Both conditions are awaited
        // here so that a test can ask for the virtual device and start players at once.
        ASSERT_TRUE(eventually([&] { return startup->backend().isReady() && startup->backend().isBridgeLoaded(); }))
            << "the bridge's sink never appeared";
    }
    void TearDown() override {
        // The controller is null when a test ended before creating it. Otherwise it stops while
        // the audio system is still up, because its stop writes to that system; only then is the
        // startup released and the shared memory name removed.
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
    // Both players must be clients before the controller starts, since its first list is built
    // straight away and could miss one that connects later.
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
    // The first list is built on another queue and published on the main one after startService
    // has returned; until then the pointer is null.
    ASSERT_TRUE(eventually([&] { return controller->audioClientList() != nullptr; }));

    // Rows are keyed by the name given to addProcess, "One", and not by the application id. A row
    // without an id gathers under the empty key, and a missing row yields an empty vector that
    // fails the comparison below.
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
        // An empty optional is unequal to any string, so rows without an id are passed over.
        if (row->clientID() == "One") {
            controller->updateVolumeLevel(50, *row);
        }
    }
    fnd::Value volumes;
    ASSERT_EQ(hal::System::shared().getPropertyValue(device, {au::fourcc("gavc")}, volumes), 0);
    // Reading the volumes back from the device shows what arrived there rather than what the row
    // believes. A process absent from the answer reads as 0 and so fails either expectation.
    std::map<int64_t, int64_t> byProcess;
    for (size_t i = 0; i < volumes.size(); ++i) {
        byProcess[volumes[i]["cpid"].intValue()] = volumes[i]["rvol"].intValue();
    }
    EXPECT_EQ(byProcess[one], 50);
    EXPECT_EQ(byProcess[two], 100);
    server.end(one);
    server.end(two);
}

TEST_F(DesktopAppVolumeTest, ARowAtHalfVolumeIsHeardAtTheDriversCurve) {
    const std::string wav = server.homeDirectory() + "/tone.wav";
    ASSERT_TRUE(DesktopTestServer::writeSineWav(wav, 1000, 0.4, 60.0));
    const pid_t one = server.spawn({"paplay", "-d", kBridgeSink, "--property=application.id=org.example.One", wav});
    ASSERT_GT(one, 0);
    const hal::ObjectID device = startup->virtualDevice();
    ASSERT_TRUE(eventually([&] {
        const auto pids = clientProcesses(device);
        return std::count(pids.begin(), pids.end(), one) == 1;
    }));
    world.addProcess(
        {one, VolumeTestWorld::kServiceManager, "paplay", sys::test::applicationScope("org.example.One", one)},
        "org.example.One", "One");
    controller = OVAppwideVolumeController::create(device, world.workspace());
    controller->startService();
    ASSERT_TRUE(eventually([&] { return controller->audioClientList() != nullptr; }));
    // The row is taken with front below, so the list must not be empty. A single row also means
    // that the measured mix comes from this player alone.
    ASSERT_EQ(controller->audioClientList()->audioClientList().size(), 1u);
    const auto row = controller->audioClientList()->audioClientList().front();

    // The probe is local to the test body, so it stops its callback before TearDown releases the
    // audio system.
    CaptureProbe probe(device);
    const float full = probe.peakOver(100);
    // This also protects the division below: silence gives 0 and a stalled device -1, and both end
    // the test here.
    ASSERT_GT(full, 0.2f) << "the player was not heard at its own level";
    controller->updateVolumeLevel(50, *row);
    // The default of 40 skipped cycles lets sound mixed at the old volume drain first. If full was
    // 0.40, about 0.10 is expected now; the tolerance admits ratios from 0.21 to 0.29.
    const float half = probe.peakOver(100);
    // 50 on the driver's scale is a quarter of the amplitude (-12 dB); the resampled sine's peaks wander a little.
    EXPECT_NEAR(half / full, 0.25f, 0.04f) << full << " -> " << half;
    server.end(one);
}

} // namespace
