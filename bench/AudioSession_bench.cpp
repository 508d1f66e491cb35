// The user's programs sharing the desktop's sound server, on a private server: what a helper program pays to read the
// virtual device through its bridge sink while the host runs, and what reclaiming four sinks left by a dead owner
// costs once a helper sees that the owner is gone.

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/desktop/AudioSession.h"
#include "platform/audio/hal/desktop/DesktopBackend.h"
#include "platform/audio/hal/desktop/DesktopOwner.h"
#include "platform/audio/hal/host/testsupport/FakePlugIn.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/foundation/testsupport/Eventually.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using hal::test::DesktopTestServer;

constexpr const char* kTag = "org.example.program";
constexpr const char* kVirtualUID = "Virtual_UID";
constexpr int kOrphans = 4;

// A peer passes no driver: it connects the back end alone.
hal::AudioSession::Options sessionOptions(const DesktopTestServer& server, hal::FakePlugIn* driver = nullptr) {
    hal::AudioSession::Options o;
    o.runtimeFolder = server.runtimeDirectory() + "/program";
    if (driver) {
        o.startup.driver = driver->plugIn();
    }
    o.startup.sinkName = "program.VirtualDevice";
    o.startup.description = "VirtualDevice";
    o.startup.deviceUID = kVirtualUID;
    o.startup.backend.runtimeDirectory = server.runtimeDirectory();
    o.startup.backend.serverVariable = std::string();
    o.startup.backend.ownerTag = kTag;
    o.startup.storagePath = server.homeDirectory() + "/storage.plist";
    return o;
}

// The server's state changes in its own process; a bounded poll is all that tells when this process has seen it.
using fnd::test::eventually;

// A host of the virtual device in this process and a peer of the same program that sees it through its bridge sink.
struct HostAndPeer {
    DesktopTestServer server;
    hal::FakePlugIn driver;
    hal::System hostSystem;
    hal::System peerSystem;
    std::unique_ptr<hal::AudioSession> host;
    std::unique_ptr<hal::AudioSession> peer;
    hal::ObjectID seen = hal::kAudioObjectUnknown;

    // Empty when both run and the peer sees the device; else why not.
    std::string start() {
        if (!server.isRunning()) {
            return "no private sound server: " + server.unavailableReason();
        }
        auto started = hal::AudioSession::startHost(hostSystem, sessionOptions(server, &driver));
        if (!started) {
            return "no host: " + started.error().localizedDescription();
        }
        host = std::move(started.value());
        if (!eventually([&] { return host->backend().isBridgeLoaded(); })) {
            return "the bridge did not load";
        }
        peer = hal::AudioSession::startPeer(peerSystem, sessionOptions(server));
        if (!peer->backend().waitUntilReady(30)) {
            return "no peer connection";
        }
        if (!eventually([&] {
                seen = hal::AudioSession::deviceWithUID(peerSystem, kVirtualUID);
                return seen != hal::kAudioObjectUnknown;
            })) {
            return "the peer does not see the virtual device";
        }
        return {};
    }

    ~HostAndPeer() {
        peer.reset();
        host.reset();
    }
};

// The pid and start time of a process that has ended, as a crashed owner leaves them on its sinks.
std::pair<pid_t, uint64_t> endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    const uint64_t start = child > 0 ? hal::DesktopOwner::startTimeOf(child) : 0;
    if (child > 0) {
        ::waitpid(child, nullptr, 0);
    }
    return {child, start};
}

} // namespace

// The peer's name of the virtual device, answered from the bridge sink's tags.
static void BM_PeerViewNameGet(benchmark::State& state) {
    HostAndPeer rig;
    if (const std::string why = rig.start(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    const hal::PropertyAddress name{hal::kAudioObjectPropertyName};
    for (auto _ : state) {
        fnd::Value value;
        benchmark::DoNotOptimize(rig.peerSystem.getPropertyValue(rig.seen, name, value));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_PeerViewNameGet)->Unit(benchmark::kMicrosecond);

// The peer's default output while the server's default sink is the bridge sink: the virtual device.
static void BM_PeerViewDefaultOutputGet(benchmark::State& state) {
    HostAndPeer rig;
    if (const std::string why = rig.start(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    const hal::PropertyAddress defaultOutput{hal::kAudioHardwarePropertyDefaultOutputDevice};
    auto current = [&] {
        hal::ObjectID device = hal::kAudioObjectUnknown;
        rig.peerSystem.getProperty(hal::kAudioObjectSystemObject, defaultOutput, device);
        return device;
    };
    if (rig.peerSystem.setProperty(hal::kAudioObjectSystemObject, defaultOutput, rig.seen) !=
            hal::kAudioHardwareNoError ||
        !eventually([&] { return current() == rig.seen; })) {
        state.SkipWithError("the virtual device did not become the default output");
        return;
    }
    for (auto _ : state) {
        hal::ObjectID device = hal::kAudioObjectUnknown;
        benchmark::DoNotOptimize(rig.peerSystem.getProperty(hal::kAudioObjectSystemObject, defaultOutput, device));
        benchmark::DoNotOptimize(device);
    }
    if (current() != rig.seen) {
        state.SkipWithError("the default output moved away during the run");
    }
}
BENCHMARK(BM_PeerViewDefaultOutputGet)->Unit(benchmark::kMicrosecond);

// A helper's reclaim of four tap sinks whose owner has ended: each one's streams go back where they came from (none
// play here, so this is the bookkeeping and the four unloads) and the sink is unloaded. The orphans are loaded again
// outside the timed region, and the peer waits until it sees all four before each reclaim.
static void BM_ReclaimFourOrphanedSinks(benchmark::State& state) {
    DesktopTestServer server;
    if (!server.isRunning()) {
        state.SkipWithError(("no private sound server: " + server.unavailableReason()).c_str());
        return;
    }
    const auto [dead, deadStart] = endedProcess();
    if (dead <= 0) {
        state.SkipWithError("no ended process to own the sinks");
        return;
    }
    hal::System system;
    auto peer = hal::AudioSession::startPeer(system, sessionOptions(server));
    if (!peer->backend().waitUntilReady(30)) {
        state.SkipWithError("no peer connection");
        return;
    }
    auto aggregate = [](int i) { return "Orphan_Agg_" + std::to_string(i); };
    // A dead owner's tap is found by its aggregate's UID exactly while its sink is on the server.
    auto seen = [&](int i) {
        hal::ObjectID found = hal::kAudioObjectUnknown;
        system.getProperty(hal::kAudioObjectSystemObject, {hal::kAudioHardwarePropertyTranslateUIDToDevice}, found,
                           fnd::Value(aggregate(i)));
        return found != hal::kAudioObjectUnknown;
    };
    auto allSeen = [&] {
        for (int i = 0; i < kOrphans; ++i) {
            if (!seen(i)) {
                return false;
            }
        }
        return true;
    };
    auto noneSeen = [&] {
        for (int i = 0; i < kOrphans; ++i) {
            if (seen(i)) {
                return false;
            }
        }
        return true;
    };
    const std::string owner = "orvo.owner.pid=" + std::to_string(dead) +
                              " orvo.owner.start=" + std::to_string(deadStart) + " orvo.owner.tag=" + kTag +
                              " orvo.owner.kind=tap";
    for (auto _ : state) {
        state.PauseTiming();
        bool loaded = true;
        for (int i = 0; i < kOrphans && loaded; ++i) {
            loaded = server.run({"pactl", "load-module", "module-null-sink",
                                 "sink_name=program.tap.orphan" + std::to_string(i),
                                 "sink_properties='" + owner + " orvo.tap.from=" + DesktopTestServer::kOutputSink +
                                     " orvo.tap.aggregate=" + aggregate(i) + "'"}) == 0;
        }
        if (!loaded || !eventually([&] { return peer->backend().sync() && allSeen(); })) {
            state.ResumeTiming();
            state.SkipWithError("the orphaned sinks did not appear");
            break;
        }
        state.ResumeTiming();
        const hal::OSStatus status = peer->reclaimOrphans();
        state.PauseTiming();
        if (status != hal::kAudioHardwareNoError || !eventually([&] { return peer->backend().sync() && noneSeen(); })) {
            state.ResumeTiming();
            state.SkipWithError("the reclaim left orphaned sinks");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["sinks"] = kOrphans;
}
BENCHMARK(BM_ReclaimFourOrphanedSinks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
