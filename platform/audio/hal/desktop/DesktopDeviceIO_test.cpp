#include "platform/audio/hal/desktop/DesktopDeviceIO.h"

#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/audio/hal/testsupport/ServerPoll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace hal {
namespace {

using test::DesktopTestServer;

// A playing output whose quiet spells run on a clock the test moves, with its under-runs driven by hand. The stream
// is real, so the loaded machine may add an under-run of its own: the checks hold whatever the server adds.
TEST(DesktopDeviceIO, ARaisedTargetStepsBackDownToTheDefaultAfterQuietSpells) {
    DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    std::atomic<uint64_t> now{0};
    DesktopDeviceIO io(1);
    io.setTargetClock([&] { return now.load(); });
    std::vector<uint32_t> changes; // under the stream's lock
    io.setTargetChanged([&](uint32_t frames) { changes.push_back(frames); });
    DesktopDeviceIO::Format format;
    format.server = "unix:" + server.socketPath();
    format.device = DesktopTestServer::kOutputSink;
    format.targetFrames = 1440; // a raise remembered from an earlier run
    format.defaultTargetFrames = 480;
    ASSERT_TRUE(io.start(format));
    EXPECT_GE(io.targetFrames(), 1440u) << "the stream opens at the remembered target";

    io.lockCycles();
    for (int i = 0; i < 8; ++i) {
        io.underrun();
    }
    io.unlockCycles();
    EXPECT_EQ(io.targetFrames(), 3840u) << "raised to 80 ms and no further";

    for (int spell = 0; spell < 40 && io.targetFrames() > 480u; ++spell) {
        now += DesktopPlaybackTarget::kQuietNanos;
        io.lockCycles();
        io.relaxTarget();
        io.unlockCycles();
    }
    EXPECT_EQ(io.targetFrames(), 480u);
    EXPECT_TRUE(io.isRunning()) << "the stream plays on through every change of its target";

    io.lockCycles();
    const std::vector<uint32_t> seen = changes;
    io.unlockCycles();
    io.stop();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 480u);
    EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 3840u);
    EXPECT_EQ(*std::min_element(seen.begin(), seen.end()), 480u) << "never below the default";
    uint32_t before = 1440;
    for (uint32_t frames : seen) {
        EXPECT_TRUE(frames == before + 480 || frames + 480 == before) << before << " then " << frames;
        before = frames;
    }
}

// With cycles of half the target, the server keeps the stream's buffer and the sink's latency together at about the
// target (with cycles as long as the target it would keep twice as much), and says so once the stream runs.
TEST(DesktopDeviceIO, TheServerKeepsAboutTheTargetAndSaysSo) {
    DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    DesktopDeviceIO io(1);
    std::atomic<int> reports{0};
    io.setBufferingChanged([&](uint32_t, uint64_t) { ++reports; });
    DesktopDeviceIO::Format format;
    format.server = "unix:" + server.socketPath();
    format.device = DesktopTestServer::kOutputSink;
    format.bufferFrames = 240;
    format.targetFrames = 480;
    ASSERT_TRUE(io.start(format));
    ASSERT_TRUE(test::eventually([&] { return reports.load() > 0; }));
    const double held = io.bufferedFrames() + double(io.sinkLatencyMicros()) * 48000 / 1e6;
    const bool underrun = io.underruns() > 0;
    io.stop();
    EXPECT_GE(held, 480.0);
    if (!underrun) {
        EXPECT_LT(held, 480.0 + 240.0) << "about the target, not twice it";
    }
}

// What one procedure saw of its device's clock in the cycles it ran.
struct ClockWitness {
    DesktopDeviceIO* io = nullptr;
    std::atomic<int> cycles{0};
    std::atomic<int> stopped{0};
    std::atomic<int> backwards{0};
    double lastSample = -1;

    // real-time
    static OSStatus proc(ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*, au::BufferList*,
                         const au::TimeStamp* outputTime, void* data) {
        auto* self = static_cast<ClockWitness*>(data);
        au::TimeStamp now;
        if (self->io->currentTime(now) != kAudioHardwareNoError) {
            self->stopped.fetch_add(1);
        }
        if (outputTime->sampleTime < self->lastSample) {
            self->backwards.fetch_add(1);
        }
        self->lastSample = outputTime->sampleTime;
        self->cycles.fetch_add(1);
        return kAudioHardwareNoError;
    }
};

// The server asks for the first frames as the stream becomes ready: the procedures' first cycles already find the
// device running (a stopped answer makes a player restart), and its time never goes back once the start returns.
TEST(DesktopDeviceIO, TheFirstCyclesFindTheDeviceRunningAndItsTimeOnlyMovesOn) {
    DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    DesktopDeviceIO io(1);
    ClockWitness witness;
    witness.io = &io;
    const IOProcID id = io.procs().add(&ClockWitness::proc, &witness);
    io.procs().setStarted(id, true);
    DesktopDeviceIO::Format format;
    format.server = "unix:" + server.socketPath();
    format.device = DesktopTestServer::kOutputSink;
    ASSERT_TRUE(io.start(format));
    ASSERT_TRUE(test::eventually([&] { return witness.cycles.load() > 20; }));
    io.stop();
    EXPECT_EQ(witness.stopped.load(), 0);
    EXPECT_EQ(witness.backwards.load(), 0);
}

} // namespace
} // namespace hal
