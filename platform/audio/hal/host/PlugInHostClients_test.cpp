#include "platform/audio/hal/host/PlugInHost.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/host/testsupport/FakePlugIn.h"
#include "platform/audio/units/testsupport/AllocationCounter.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace hal {
namespace {

using au::test::AllocationCounter;

// Counts its cycles and remembers the thread they ran on and whether that thread ever changed.
struct SteadyProc {
    std::atomic<uint64_t> cycles{0};
    std::atomic<std::thread::id> thread{};
    std::atomic<int> threadChanges{0};

    static OSStatus run(ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*, au::BufferList*,
                        const au::TimeStamp*, void* data) {
        auto& self = *static_cast<SteadyProc*>(data);
        const std::thread::id me = std::this_thread::get_id();
        const std::thread::id before = self.thread.exchange(me);
        if (before != std::thread::id() && before != me) {
            self.threadChanges.fetch_add(1);
        }
        self.cycles.fetch_add(1);
        return 0;
    }
};

// The thread that runs the device's own part of the cycles (the driver's operations), watched through the fake
// driver: its I/O operations, whether that thread ever changed, and the counting hooks armed on it while asked.
struct DeviceThread {
    static inline std::atomic<uint64_t> operations{0};
    static inline std::atomic<std::thread::id> thread{};
    static inline std::atomic<int> changes{0};
    static inline std::atomic<bool> wantCounted{false};

    static void reset() {
        operations = 0;
        thread = std::thread::id();
        changes = 0;
        wantCounted = false;
    }
    // real-time
    static void seen() {
        thread_local bool counted = false;
        const std::thread::id me = std::this_thread::get_id();
        const std::thread::id before = thread.exchange(me);
        if (before != std::thread::id() && before != me) {
            changes.fetch_add(1);
        }
        if (wantCounted.load() != counted) {
            counted = !counted;
            counted ? AllocationCounter::armThread() : AllocationCounter::disarmThread();
        }
        operations.fetch_add(1);
    }
};

OSStatus silentProc(ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*, au::BufferList*,
                    const au::TimeStamp*, void*) {
    return 0;
}

using fnd::test::eventually;

class PlugInHostClientsTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (host) {
            host->uninstall();
            host.reset();
        }
    }
    void make(PlugInHost::ClockMode mode) {
        PlugInHost::Options options;
        options.clockMode = mode;
        options.storagePath = home.path() + "/storage.plist";
        options.bufferFrameSize = kFrames;
        auto made = PlugInHost::make(fake.plugIn(), options);
        ASSERT_TRUE(made.ok()) << made.error().localizedDescription();
        host = made.value();
        host->install(system);
        device = host->objectID(FakePlugIn::kDevice);
    }
    // A client with one started procedure; 0 when any step failed.
    uint32_t playingClient(IOProc proc, void* data, int32_t pid, IOProcID* outProc = nullptr) {
        const uint32_t client = host->addClient(device, pid, "org.example.c" + std::to_string(pid));
        IOProcID id = 0;
        if (client == 0 || host->createClientIOProcID(client, proc, data, id) != 0 || system.start(device, id) != 0) {
            return 0;
        }
        if (outProc != nullptr) {
            *outProc = id;
        }
        return client;
    }
    // Short clients join and leave on another thread, `count` of them, until stopped.
    std::thread churn(std::atomic<bool>& stop, std::atomic<int>& joined, std::atomic<int>& failed, int count = 64) {
        return std::thread([this, &stop, &joined, &failed, count] {
            for (int i = 0; !stop.load(); i = (i + 1) % count) {
                const uint32_t client = playingClient(&silentProc, nullptr, 1000 + i);
                if (client == 0) {
                    failed.fetch_add(1);
                    continue;
                }
                joined.fetch_add(1);
                host->removeClient(client);
            }
        });
    }

    static constexpr uint32_t kFrames = 256;
    fnd::test::TemporaryHome home{"orvo-host-clients-test"};
    System system;
    FakePlugIn fake;
    std::shared_ptr<PlugInHost> host;
    ObjectID device = kAudioObjectUnknown;
};

// Every frame the pacer delivers becomes part of a cycle, and the steady client is in every cycle, however many
// clients come and go meanwhile.
TEST_F(PlugInHostClientsTest, PacedSteadyClientLosesNoCycleWhileOthersJoinAndLeave) {
    make(PlugInHost::ClockMode::Paced);
    fake.recording.store(false);
    SteadyProc steady;
    ASSERT_NE(playingClient(&SteadyProc::run, &steady, 100), 0u);
    std::atomic<bool> stop{false};
    std::atomic<int> joined{0};
    std::atomic<int> failed{0};
    std::thread others = churn(stop, joined, failed);
    uint64_t frames = 0;
    uint64_t ran = 0;
    // Pieces that do not match the cycle, as a sound server's fragments arrive.
    while (joined.load() < 200 || frames < 100 * kFrames) {
        ran += host->pace(device, 240);
        frames += 240;
    }
    stop.store(true);
    others.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(ran, frames / kFrames);
    EXPECT_EQ(steady.cycles.load(), ran);
    EXPECT_EQ(steady.threadChanges.load(), 0);
}

// Frames that arrive while a configuration change holds the device's I/O are run after it.
TEST_F(PlugInHostClientsTest, PacedFramesArrivingDuringAPauseRunAfterIt) {
    make(PlugInHost::ClockMode::Paced);
    SteadyProc steady;
    ASSERT_NE(playingClient(&SteadyProc::run, &steady, 100), 0u);
    std::atomic<uint32_t> ranDuring{99};
    fake.whilePerforming = [&] { ranDuring.store(host->pace(device, 2 * kFrames)); };
    ASSERT_EQ(system.setProperty(device, {kAudioDevicePropertyNominalSampleRate}, 48000.0), 0);
    host->flush();
    EXPECT_EQ(ranDuring.load(), 0u) << "no cycle runs during the change";
    EXPECT_EQ(host->pace(device, kFrames), 3u);
    EXPECT_EQ(steady.cycles.load(), 3u);
}

// In real time the device keeps its one I/O thread and each client its own: a client joining or leaving neither
// stops them nor makes new ones.
TEST_F(PlugInHostClientsTest, RealTimeThreadsStayWhileOthersJoinAndLeave) {
    DeviceThread::reset();
    make(PlugInHost::ClockMode::RealTime);
    fake.recording.store(false);
    fake.ioHook.store(&DeviceThread::seen);
    SteadyProc steady;
    IOProcID steadyProc = 0;
    ASSERT_NE(playingClient(&SteadyProc::run, &steady, 100, &steadyProc), 0u);
    ASSERT_TRUE(eventually([&] { return steady.cycles.load() > 0; }));
    std::atomic<bool> stop{false};
    std::atomic<int> joined{0};
    std::atomic<int> failed{0};
    std::thread others = churn(stop, joined, failed);
    const uint64_t before = steady.cycles.load();
    const bool churned = eventually([&] { return joined.load() >= 200 && steady.cycles.load() >= before + 20; });
    stop.store(true);
    others.join();
    ASSERT_TRUE(churned);
    ASSERT_EQ(system.stop(device, steadyProc), 0);
    fake.ioHook.store(nullptr);
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(steady.threadChanges.load(), 0);
    EXPECT_EQ(DeviceThread::changes.load(), 0);
    EXPECT_NE(DeviceThread::thread.load(), steady.thread.load()) << "the client runs on a thread of its own";
}

// Blocks in its first cycle until released, then returns at once.
struct BlockingProc {
    std::atomic<bool> blocking{false};
    std::atomic<bool> released{false};
    std::atomic<uint64_t> cycles{0};

    static OSStatus run(ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*,
                        au::BufferList* out, const au::TimeStamp*, void* data) {
        auto& self = *static_cast<BlockingProc*>(data);
        auto& b = (*out)[0];
        std::fill(b.floats(), b.floats() + b.floatCount(), 0.75f);
        self.blocking.store(true);
        while (!self.released.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        self.cycles.fetch_add(1);
        return 0;
    }
};

// A client that blocks for many cycles costs the others nothing: they go on being mixed in every cycle meanwhile,
// the blocked one is left out of those cycles, and it is mixed again once it returns.
TEST_F(PlugInHostClientsTest, RealTimeBlockingClientIsSkippedNotWaitedFor) {
    make(PlugInHost::ClockMode::RealTime);
    SteadyProc steady;
    BlockingProc blocker;
    IOProcID steadyProc = 0;
    IOProcID blockerProc = 0;
    const uint32_t steadyClient = playingClient(&SteadyProc::run, &steady, 100, &steadyProc);
    const uint32_t blockerClient = playingClient(&BlockingProc::run, &blocker, 200, &blockerProc);
    ASSERT_NE(steadyClient * blockerClient, 0u);
    ASSERT_TRUE(eventually([&] { return blocker.blocking.load(); }));
    const uint64_t atBlock = host->cycleCount(device);
    const uint64_t steadyAtBlock = steady.cycles.load();
    // Without the others going on this would never be true; the bound only ends a failing run.
    const bool othersWentOn = eventually([&] { return steady.cycles.load() >= steadyAtBlock + 20; });
    const uint64_t atRelease = host->cycleCount(device);
    blocker.released.store(true);
    ASSERT_TRUE(othersWentOn);
    EXPECT_EQ(blocker.cycles.load(), 0u) << "still blocked in its first cycle";
    ASSERT_TRUE(eventually([&] { return blocker.cycles.load() >= 5; }));
    ASSERT_EQ(system.stop(device, blockerProc), 0);
    ASSERT_EQ(system.stop(device, steadyProc), 0);

    const auto cycles = fake.cycles();
    int steadyOnly = 0;
    int both = 0;
    for (const auto& cycle : cycles) {
        const uint64_t counter = cycle.counter;
        const bool s = cycle.mixes.count(steadyClient) > 0;
        const bool b = cycle.mixes.count(blockerClient) > 0;
        if (counter > atBlock + 1 && counter < atRelease) {
            EXPECT_FALSE(b) << "the blocked client was mixed in cycle " << counter;
        }
        steadyOnly += s && !b ? 1 : 0;
        both += s && b ? 1 : 0;
        if (b) {
            EXPECT_FLOAT_EQ(cycle.firstSample.at(blockerClient), 0.75f) << counter;
        }
    }
    // Mixed while the other was blocked (a late cycle of its own on a loaded machine may be left out).
    EXPECT_GE(steadyOnly, 1);
    EXPECT_GE(both, 1) << "mixed again once it returned";
}

TEST_F(PlugInHostClientsTest, TwoHundredClientsPlayInOneCycle) {
    make(PlugInHost::ClockMode::Manual);
    constexpr int kClients = 200;
    std::vector<SteadyProc> procs(kClients);
    std::vector<uint32_t> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(playingClient(&SteadyProc::run, &procs[i], 100 + i));
        ASSERT_NE(clients.back(), 0u) << i;
    }
    ASSERT_TRUE(host->runCycles(device, 2));
    for (const auto& proc : procs) {
        EXPECT_EQ(proc.cycles.load(), 2u);
    }
    const auto cycles = fake.cycles();
    ASSERT_EQ(cycles.size(), 2u);
    EXPECT_EQ(cycles.back().mixes.size(), size_t{kClients});
    EXPECT_EQ(cycles.back().readBegins, kClients);

    // Leaving from the middle keeps the others and their order of mixing.
    host->removeClient(clients[kClients / 2]);
    ASSERT_TRUE(host->runCycles(device, 1));
    EXPECT_EQ(fake.cycles().back().mixes.size(), size_t{kClients - 1});
    EXPECT_EQ(fake.cycles().back().mixes.count(clients[kClients / 2]), 0u);
    EXPECT_EQ(procs[kClients / 2].cycles.load(), 2u);
    EXPECT_EQ(procs[kClients / 2 + 1].cycles.load(), 3u);
}

// What the device's I/O thread does in its cycles, joins and leaves going on meanwhile: no allocation, no lock,
// nothing freed, and one system call a cycle at most (the wait for the next one).
TEST_F(PlugInHostClientsTest, RealTimeCyclesTakeNoLockAndAllocateNothing) {
    DeviceThread::reset();
    make(PlugInHost::ClockMode::RealTime);
    fake.recording.store(false);
    fake.ioHook.store(&DeviceThread::seen);
    SteadyProc steady;
    IOProcID steadyProc = 0;
    ASSERT_NE(playingClient(&SteadyProc::run, &steady, 100, &steadyProc), 0u);
    DeviceThread::wantCounted.store(true);
    // Each cycle begins an operation for the read and for the mix: armed within a cycle, counted from the next.
    ASSERT_TRUE(eventually([&] { return DeviceThread::operations.load() >= 4; }));
    ASSERT_TRUE(eventually([&] { return steady.cycles.load() >= 2; }));
    const uint64_t first = host->cycleCount(device);
    AllocationCounter::resetTotals();
    std::atomic<bool> stop{false};
    std::atomic<int> joined{0};
    std::atomic<int> failed{0};
    std::thread others = churn(stop, joined, failed);
    const bool churned = eventually([&] { return joined.load() >= 64 && host->cycleCount(device) >= first + 50; });
    stop.store(true);
    others.join();
    const AllocationCounter::Counts counts = AllocationCounter::totals();
    const uint64_t last = host->cycleCount(device);
    DeviceThread::wantCounted.store(false);
    const uint64_t operations = DeviceThread::operations.load();
    ASSERT_TRUE(eventually([&] { return DeviceThread::operations.load() >= operations + 4; }));
    ASSERT_EQ(system.stop(device, steadyProc), 0);
    fake.ioHook.store(nullptr);
    ASSERT_TRUE(churned);
    EXPECT_EQ(failed.load(), 0);
    EXPECT_GT(counts.systemCalls, 0u) << "the I/O thread was not watched";
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
    EXPECT_EQ(counts.releases, 0u);
    // Cycles between the reset and the reading, and those at the window's edges.
    EXPECT_LE(counts.systemCalls, last - first + 2);
}

} // namespace
} // namespace hal
