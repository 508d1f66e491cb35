#include "platform/audio/hal/desktop/DesktopBridgeCapture.h"
#include "platform/audio/hal/desktop/DesktopDeviceIO.h"
#include "platform/audio/hal/desktop/DesktopThreadPriority.h"

#include "platform/audio/hal/System.h"
#include "platform/audio/hal/host/PlugInHost.h"
#include "platform/audio/hal/host/testsupport/FakePlugIn.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/audio/hal/testsupport/ServerPoll.h"
#include "platform/audio/units/testsupport/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sched.h>
#include <string>
#include <thread>

namespace hal {
namespace {

using test::DesktopTestServer;
using test::eventually;

constexpr const char* kSink = "orvo3d.OrvoAudio";
constexpr uint32_t kCycle = 256;
constexpr uint32_t kRate = 48000;

OSStatus keepRunning(ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*, au::BufferList*,
                     const au::TimeStamp*, void*) {
    return 0;
}

class DesktopBridgeCaptureRealtimeTest : public ::testing::Test {
protected:
    DesktopBridgeCaptureRealtimeTest()
        : server({std::string("module-null-sink sink_name=") + kSink + " rate=48000 channels=2"}) {}

    void SetUp() override {
        ORVO_REQUIRE_DESKTOP_SERVER(server);
        PlugInHost::Options options;
        options.clockMode = PlugInHost::ClockMode::Paced;
        options.bufferFrameSize = kCycle;
        options.storagePath = server.homeDirectory() + "/storage.plist";
        auto made = PlugInHost::make(fake.plugIn(), options);
        ASSERT_TRUE(made.ok());
        host = made.value();
        host->install(system);
        device = host->objectID(FakePlugIn::kDevice);
        ASSERT_EQ(system.createIOProcID(device, &keepRunning, nullptr, proc), kAudioHardwareNoError);
        ASSERT_EQ(system.start(device, proc), kAudioHardwareNoError);
        ASSERT_EQ(server.run({"pactl", "set-default-sink", kSink}), 0);
    }
    void TearDown() override {
        bridge.reset();
        DesktopBridgeCapture::setFragmentHooks(nullptr, nullptr);
        if (host) {
            system.stop(device, proc);
            system.destroyIOProcID(device, proc);
            host->uninstall();
        }
    }
    // The host's client of the application with this pid, once it has one.
    uint32_t clientOf(pid_t pid) const {
        for (const auto& state : bridge->clientStates()) {
            if (state.pid == pid && state.clientID != 0) {
                return state.clientID;
            }
        }
        return 0;
    }
    // Cycles in which the client's first mixed sample was loud.
    int loudCycles(uint32_t client) const {
        int loud = 0;
        for (const auto& cycle : fake.cycles()) {
            if (auto it = cycle.firstSample.find(client);
                it != cycle.firstSample.end() && std::fabs(it->second) > 0.1f) {
                ++loud;
            }
        }
        return loud;
    }

    void startBridge() {
        bridge = std::make_unique<DesktopBridgeCapture>(host, device);
        DesktopBridgeCapture::Options options;
        options.server = "unix:" + server.socketPath();
        options.sink = kSink;
        ASSERT_TRUE(bridge->start(options).ok());
    }

    DesktopTestServer server;
    FakePlugIn fake;
    System system;
    std::shared_ptr<PlugInHost> host;
    ObjectID device = 0;
    IOProcID proc = 0;
    std::unique_ptr<DesktopBridgeCapture> bridge;
};

// What the bridge does on the client library's thread for each fragment of a playing session, the monitor's (which
// paces the device and keeps the mix) and the stream's capture (into its ring, with what the mix gives for it): no
// allocation and no lock, and no system call but the cycle thread's wake once a cycle. The library's own calls around
// it are not the bridge's to change.
TEST_F(DesktopBridgeCaptureRealtimeTest, ItsPerFragmentWorkNeitherLocksNorAllocates) {
    using au::test::AllocationCounter;
    DesktopBridgeCapture::setFragmentHooks(&AllocationCounter::armThread, &AllocationCounter::disarmThread);
    startBridge();
    std::vector<float> tone(size_t(60) * kRate);
    for (size_t i = 0; i < tone.size(); ++i) {
        tone[i] = (i / 24) % 2 == 0 ? 0.5f : -0.5f;
    }
    const std::string path = server.homeDirectory() + "/tone.wav";
    ASSERT_TRUE(DesktopTestServer::writeWav(path, tone));
    const pid_t player = server.spawn({"paplay", path});
    ASSERT_TRUE(eventually([&] { return clientOf(player) != 0; }));
    ASSERT_TRUE(eventually([&] { return loudCycles(clientOf(player)) > 20; }));

    AllocationCounter::resetTotals();
    const uint64_t first = bridge->cyclesPaced();
    // Ten seconds of cycles, so that what the library does now and then falls inside the window.
    ASSERT_TRUE(eventually([&] { return bridge->cyclesPaced() >= first + 10 * kRate / kCycle; }, 120));
    const AllocationCounter::Counts counts = AllocationCounter::totals();
    const uint64_t cycles = bridge->cyclesPaced() - first;
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
    EXPECT_EQ(counts.releases, 0u);
    // A wake or two at the window's edges.
    EXPECT_LE(counts.systemCalls, cycles + 2);
    EXPECT_GT(loudCycles(clientOf(player)), 20 + int(cycles / 2)) << "the stream was heard meanwhile";
    RecordProperty("cycles", static_cast<int>(cycles));
    RecordProperty("systemCalls", static_cast<int>(counts.systemCalls));
    server.end(player);
    bridge.reset();
}

struct ThreadState {
    std::string name;
    int policy = 0;
};

// This process's threads by id: their names (as the kernel keeps them, 15 characters at most) and policies.
std::map<int, ThreadState> threads() {
    std::map<int, ThreadState> out;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const int tid = std::stoi(task.path().filename().string());
        std::ifstream comm(task.path() / "comm");
        ThreadState state;
        std::getline(comm, state.name);
        state.policy = sched_getscheduler(tid);
        if (state.policy >= 0) {
            state.policy &= ~SCHED_RESET_ON_FORK;
            out.emplace(tid, state);
        }
    }
    return out;
}

// Every thread of the sound path runs as real-time where the desktop grants it (the tests' private bus has the
// broker, unless ORVO_TEST_NO_REALTIME_BROKER is set), and all of them as ordinary ones where it does not: the bridge's
// client-library thread (which carries every application's capture too) and its cycle thread, an output stream's
// client-library thread and its cycle thread. Only threads started here count: a thread another one started takes its
// name, not its scheduling.
TEST_F(DesktopBridgeCaptureRealtimeTest, EverySoundPathThreadRunsAsTheDesktopAllows) {
    const std::map<int, ThreadState> before = threads();
    bool granted = false;
    std::thread([&] { granted = DesktopThreadPriority::raiseCurrentThread(); }).join();
    startBridge();
    DesktopDeviceIO output(1);
    DesktopDeviceIO::Format format;
    format.server = "unix:" + server.socketPath();
    format.device = DesktopTestServer::kOutputSink;
    ASSERT_TRUE(output.start(format));

    const char* const soundThreads[] = {"hal.bridge.loop", "hal.bridge.io", "hal.desktop.out", "hal.out.cycles"};
    const auto realtime = [](int policy) { return policy == SCHED_FIFO || policy == SCHED_RR; };
    std::string seen;
    const bool allAsAllowed = eventually([&] {
        seen.clear();
        std::map<std::string, int> found;
        bool all = true;
        for (const auto& [tid, state] : threads()) {
            if (before.count(tid) != 0) {
                continue;
            }
            for (const char* name : soundThreads) {
                if (state.name == name) {
                    ++found[name];
                    seen += state.name + ": policy " + std::to_string(state.policy) + "\n";
                    all = all && realtime(state.policy) == granted;
                }
            }
        }
        return all && found.size() == std::size(soundThreads);
    });
    output.stop();
    EXPECT_TRUE(allAsAllowed) << (granted ? "real-time granted" : "real-time refused") << ", threads:\n" << seen;
    RecordProperty("realtime", granted ? "granted" : "refused");
}

} // namespace
} // namespace hal
