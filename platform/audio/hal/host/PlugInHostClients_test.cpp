#include "platform/audio/hal/host/PlugInHost.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/host/testsupport/FakePlugIn.h"
#include "platform/audio/units/testsupport/AllocationCounter.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace hal {
namespace {

using au::test::AllocationCounter;

// Counts its cycles and remembers the thread they ran on and whether that thread ever changed; arms the counting
// hooks on its thread while asked to. Allocates and locks nothing itself.
struct SteadyProc {
    std::atomic<uint64_t> cycles{0};
    std::atomic<std::thread::id> thread{};
    std::atomic<int> threadChanges{0};
    std::atomic<bool> wantCounted{false};
    bool counted = false;

    static OSStatus run(ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*, au::BufferList*,
                        const au::TimeStamp*, void* data) {
        auto& self = *static_cast<SteadyProc*>(data);
        const std::thread::id me = std::this_thread::get_id();
        const std::thread::id before = self.thread.exchange(me);
        if (before != std::thread::id() && before != me) {
            self.threadChanges.fetch_add(1);
        }
        if (self.wantCounted.load() != self.counted) {
            self.counted = !self.counted;
            self.counted ? AllocationCounter::armThread() : AllocationCounter::disarmThread();
        }
        self.cycles.fetch_add(1);
        return 0;
    }
};

OSStatus silentProc(ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*, au::BufferList*,
                    const au::TimeStamp*, void*) {
    return 0;
}

// Polls `done` for a while; the bound is generous for a loaded machine and is no claim about speed.
template <typename F> bool eventually(F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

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

// In real time the device keeps its one I/O thread: a client joining or leaving neither stops it nor makes a new
// one, and the steady client runs in every cycle the device runs.
TEST_F(PlugInHostClientsTest, RealTimeSteadyClientKeepsItsThreadWhileOthersJoinAndLeave) {
    make(PlugInHost::ClockMode::RealTime);
    fake.recording.store(false);
    SteadyProc steady;
    IOProcID steadyProc = 0;
    ASSERT_NE(playingClient(&SteadyProc::run, &steady, 100, &steadyProc), 0u);
    ASSERT_TRUE(eventually([&] { return steady.cycles.load() > 0; }));
    std::atomic<bool> stop{false};
    std::atomic<int> joined{0};
    std::atomic<int> failed{0};
    const uint64_t before = host->cycleCount(device) - steady.cycles.load();
    std::thread others = churn(stop, joined, failed);
    const bool churned = eventually([&] { return joined.load() >= 200 && steady.cycles.load() >= 20; });
    stop.store(true);
    others.join();
    ASSERT_TRUE(churned);
    ASSERT_EQ(system.stop(device, steadyProc), 0);
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(steady.threadChanges.load(), 0);
    EXPECT_EQ(host->cycleCount(device) - before, steady.cycles.load());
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

// What the I/O thread does in its cycles, joins and leaves going on meanwhile: no allocation, no lock, nothing freed,
// and one system call a cycle at most (the wait for the next one).
TEST_F(PlugInHostClientsTest, RealTimeCyclesTakeNoLockAndAllocateNothing) {
    make(PlugInHost::ClockMode::RealTime);
    fake.recording.store(false);
    SteadyProc steady;
    IOProcID steadyProc = 0;
    ASSERT_NE(playingClient(&SteadyProc::run, &steady, 100, &steadyProc), 0u);
    steady.wantCounted.store(true);
    // Armed from the second cycle on; the counts start at the cycle after that.
    ASSERT_TRUE(eventually([&] { return steady.cycles.load() >= 2; }));
    AllocationCounter::resetTotals();
    const uint64_t first = steady.cycles.load();
    std::atomic<bool> stop{false};
    std::atomic<int> joined{0};
    std::atomic<int> failed{0};
    std::thread others = churn(stop, joined, failed);
    const bool churned = eventually([&] { return joined.load() >= 64 && steady.cycles.load() >= first + 50; });
    stop.store(true);
    others.join();
    const AllocationCounter::Counts counts = AllocationCounter::totals();
    const uint64_t last = steady.cycles.load();
    steady.wantCounted.store(false);
    ASSERT_TRUE(eventually([&] { return steady.cycles.load() >= last + 2; }));
    ASSERT_EQ(system.stop(device, steadyProc), 0);
    ASSERT_TRUE(churned);
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
    EXPECT_EQ(counts.releases, 0u);
    // Cycles between the reset and the reading, and the one that may have begun.
    EXPECT_LE(counts.systemCalls, last - first + 2);
}

} // namespace
} // namespace hal
