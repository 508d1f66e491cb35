#include "platform/audio/hal/desktop/DesktopDeviceIO.h"

#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/audio/hal/testsupport/ServerPoll.h"
#include "platform/audio/units/testsupport/AllocationCounter.h"

#include <gtest/gtest.h>
#include <pulse/volume.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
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

// The stream holds about its target in all (the cycle kept ready in the ring, the server's buffer and the sink's
// latency), not a cycle more, and says so, the ready cycle included, once it runs: a latency added up from what the
// device reports is the latency heard.
TEST(DesktopDeviceIO, TheStreamHoldsAboutTheTargetAndSaysSo) {
    DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    DesktopDeviceIO io(1);
    std::atomic<int> reports{0};
    io.setBufferingChanged([&](uint32_t, uint64_t) { ++reports; });
    DesktopDeviceIO::Format format;
    format.server = "unix:" + server.socketPath();
    format.device = DesktopTestServer::kOutputSink;
    format.bufferFrames = 240;
    format.targetFrames = 960;
    ASSERT_TRUE(io.start(format));
    ASSERT_TRUE(test::eventually([&] { return reports.load() > 0; }));
    // PipeWire's graph may still run at its own quantum when the stream opens; what it settles on is reported.
    double held = 0;
    uint32_t target = 0;
    EXPECT_TRUE(test::eventually([&] {
        target = io.targetFrames();
        held = io.bufferedFrames() + double(io.sinkLatencyMicros()) * 48000 / 1e6;
        // The server tells its latency in whole microseconds: a frame's rounding is no shortfall.
        return held > double(target) - 1.0 && held < double(target) + 240.0;
    })) << held << " frames held for a target of " << target << ": about the target, not a cycle more";
    io.stop();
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

// An output's cycles run on a thread that takes no lock, allocates nothing and makes no system call but the one wait
// that paces each turn, while the stream's own thread talks to the server.
TEST(DesktopDeviceIO, AnOutputsCycleThreadOnlyWaits) {
    DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    DesktopDeviceIO io(1);
    ClockWitness witness;
    witness.io = &io;
    io.procs().setStarted(io.procs().add(&ClockWitness::proc, &witness), true);
    DesktopDeviceIO::setCycleHooks(&au::test::AllocationCounter::armThread, &au::test::AllocationCounter::disarmThread);
    DesktopDeviceIO::Format format;
    format.server = "unix:" + server.socketPath();
    format.device = DesktopTestServer::kOutputSink;
    ASSERT_TRUE(io.start(format));
    ASSERT_TRUE(test::eventually([&] { return witness.cycles.load() > 50; }));

    au::test::AllocationCounter::resetTotals();
    const uint64_t turnsBefore = io.cycleTurns();
    const int cyclesBefore = witness.cycles.load();
    // Ten seconds of 5 ms cycles, so that what the library does now and then (timing updates, a buffer's growth)
    // is inside the window.
    const bool played = test::eventually([&] { return witness.cycles.load() >= cyclesBefore + 2000; }, 120);
    const auto counts = au::test::AllocationCounter::totals();
    const uint64_t turns = io.cycleTurns() - turnsBefore;
    const int cycles = witness.cycles.load() - cyclesBefore;
    io.stop();
    DesktopDeviceIO::setCycleHooks(nullptr, nullptr);
    ASSERT_TRUE(played);
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
    EXPECT_GT(counts.systemCalls, 0u) << "the waits are seen";
    EXPECT_LE(counts.systemCalls, turns + 1) << "one wait a turn";
    EXPECT_LE(double(counts.systemCalls), 1.1 * cycles) << counts.systemCalls << " system calls in " << cycles
                                                        << " cycles";
    ::testing::Test::RecordProperty("cycles", cycles);
    ::testing::Test::RecordProperty("systemCalls", static_cast<int>(counts.systemCalls));
}

// Plays a constant level into an output's cycles.
struct ConstantSource {
    static constexpr float kLevel = 0.5f;
    // real-time
    static OSStatus proc(ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*,
                         au::BufferList* output, const au::TimeStamp*, void*) {
        for (uint32_t b = 0; b < output->count(); ++b) {
            auto& buffer = (*output)[b];
            auto* samples = static_cast<float*>(buffer.data);
            std::fill(samples, samples + buffer.dataByteSize / sizeof(float), kLevel);
        }
        return kAudioHardwareNoError;
    }
};

// The mean magnitude of the last cycle an input delivered.
struct LevelMeter {
    std::atomic<float> level{-1.0f};
    // real-time
    static OSStatus proc(ObjectID, const au::TimeStamp*, const au::BufferList* input, const au::TimeStamp*,
                         au::BufferList*, const au::TimeStamp*, void* data) {
        if (input->count() == 0) {
            return kAudioHardwareNoError;
        }
        const auto& buffer = (*input)[0];
        const auto* samples = static_cast<const float*>(buffer.data);
        const size_t count = buffer.dataByteSize / sizeof(float);
        double sum = 0;
        for (size_t i = 0; i < count; ++i) {
            sum += std::fabs(samples[i]);
        }
        static_cast<LevelMeter*>(data)->level.store(count ? float(sum / double(count)) : 0.0f);
        return kAudioHardwareNoError;
    }
    double decibels() const { return 20.0 * std::log10(std::max(1e-9, double(level.load()))); }
};

// The desktop's default output is the bridge's sink while the program runs, and the applications' streams are
// captured before that sink applies its volume: the output carries the sink's volume and mute to its own stream, so
// the volume keys are heard on the real sink by the server's own curve, and the real sink keeps the user's volume.
TEST(DesktopDeviceIO, TheFollowedSinksVolumeAndMuteActOnWhatTheOutputPlays) {
    DesktopTestServer server({"module-null-sink sink_name=OrvoAudio rate=48000 channels=2"});
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    server.pactl({"set-sink-volume", DesktopTestServer::kOutputSink, "70%"});
    const std::string userVolume = server.pactl({"get-sink-volume", DesktopTestServer::kOutputSink});
    ASSERT_NE(userVolume.find("70%"), std::string::npos) << userVolume;
    server.pactl({"set-sink-volume", "OrvoAudio", "50%"});

    DesktopDeviceIO meterIO(2);
    LevelMeter meter;
    meterIO.procs().setStarted(meterIO.procs().add(&LevelMeter::proc, &meter), true);
    DesktopDeviceIO::Format monitor;
    monitor.server = "unix:" + server.socketPath();
    monitor.device = std::string(DesktopTestServer::kOutputSink) + ".monitor";
    monitor.output = false;
    ASSERT_TRUE(meterIO.start(monitor));

    DesktopDeviceIO io(1);
    io.procs().setStarted(io.procs().add(&ConstantSource::proc, nullptr), true);
    DesktopDeviceIO::Format format;
    format.server = monitor.server;
    format.device = DesktopTestServer::kOutputSink;
    format.volumeSink = "OrvoAudio";
    ASSERT_TRUE(io.start(format));

    const double userDB = pa_sw_volume_to_dB(pa_volume_t(std::lround(0.7 * PA_VOLUME_NORM)));
    const double sourceDB = 20.0 * std::log10(ConstantSource::kLevel);
    auto heardAt = [&](double percent) {
        const double expected =
            sourceDB + userDB + pa_sw_volume_to_dB(pa_volume_t(std::lround(percent / 100.0 * PA_VOLUME_NORM)));
        return test::eventually([&] { return std::fabs(meter.decibels() - expected) < 1.0; }, 30);
    };
    EXPECT_TRUE(heardAt(50)) << "opens at the sink's volume; heard " << meter.decibels() << " dB";
    for (const char* percent : {"100", "50", "20"}) {
        server.pactl({"set-sink-volume", "OrvoAudio", std::string(percent) + "%"});
        EXPECT_TRUE(heardAt(std::stod(percent))) << percent << "%: heard " << meter.decibels() << " dB";
        EXPECT_EQ(server.pactl({"get-sink-volume", DesktopTestServer::kOutputSink}), userVolume);
    }
    server.pactl({"set-sink-mute", "OrvoAudio", "1"});
    EXPECT_TRUE(test::eventually([&] { return meter.level.load() == 0.0f; }, 30)) << meter.decibels() << " dB";
    server.pactl({"set-sink-mute", "OrvoAudio", "0"});
    EXPECT_TRUE(heardAt(20)) << "unmuted at the volume it had: heard " << meter.decibels() << " dB";

    io.stop();
    meterIO.stop();
    EXPECT_EQ(server.pactl({"get-sink-volume", DesktopTestServer::kOutputSink}), userVolume)
        << "the real sink keeps the user's volume after the program quits";
}

} // namespace
} // namespace hal
