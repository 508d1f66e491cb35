// The virtual device inside PipeWire's own graph, on a private PipeWire server: applications are heard on their own
// clients from their first sample, an output renders in the bridge's cycle, and nothing runs while nothing plays.

#include "platform/audio/hal/pipewire/PipeWireBridge.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/desktop/DesktopAudioStartup.h"
#include "platform/audio/hal/desktop/DesktopOwner.h"
#include "platform/audio/hal/host/PlugInHost.h"
#include "platform/audio/hal/host/testsupport/FakePlugIn.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/audio/hal/testsupport/ServerPoll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace hal {
namespace {

using test::DesktopTestServer;
using test::eventually;

constexpr const char* kSink = "orvo3d.OrvoAudio";

struct GraphBridge {
    explicit GraphBridge(uint32_t outputChannels = 2)
        : server({}, DesktopTestServer::Kind::PipeWire, {}, outputChannels) {}

    DesktopTestServer server;
    FakePlugIn fake;
    System system;
    std::unique_ptr<DesktopAudioStartup> startup;

    bool start() {
        DesktopAudioStartup::Options options;
        options.driver = fake.plugIn();
        options.sinkName = kSink;
        options.description = "OrvoAudio";
        options.backend.runtimeDirectory = server.runtimeDirectory();
        options.backend.serverVariable = std::string();
        options.storagePath = server.homeDirectory() + "/storage.plist";
        auto started = DesktopAudioStartup::start(system, options);
        if (!started.ok()) {
            return false;
        }
        startup = std::move(started.value());
        return eventually([&] { return startup->backend().isBridgeLoaded(); }, 20.0);
    }
    DesktopBackend& backend() { return startup->backend(); }
    // The frames of one level FakePlugIn's cycles saw first from `client` (each cycle's first sample stands for it).
    size_t cyclesAt(uint32_t client, float level) const {
        size_t count = 0;
        for (const auto& cycle : fake.cycles()) {
            auto it = cycle.firstSample.find(client);
            count += it != cycle.firstSample.end() && std::fabs(it->second - level) < 1e-3f ? 1 : 0;
        }
        return count;
    }
};

// A 16-bit stereo WAV of `seconds` at a constant `level`, then silence.
std::string levelWav(const std::string& folder, float level, double seconds, double silence) {
    const std::string path = folder + "/level.wav";
    std::vector<float> samples(size_t((seconds + silence) * 48000), 0.0f);
    std::fill_n(samples.begin(), size_t(seconds * 48000), level);
    DesktopTestServer::writeWav(path, samples);
    return path;
}

size_t fileFrames(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? size_t(in.tellg()) / 8 : 0;
}

// Interleaved float32 as parec writes it.
std::vector<float> samplesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Interleaved float32 stereo: the left channel.
std::vector<float> leftChannel(const std::string& path) {
    const std::vector<float> samples = samplesOf(path);
    std::vector<float> left;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        left.push_back(samples[i]);
    }
    return left;
}

// Each cycle of 256 frames the level filled counts once (its first sample stands for it): the client may miss no more
// of the level than the reference did, give or take the cycles it began and ended in.
void expectNoMoreLostThanTheReference(size_t clientCycles, size_t referenceFrames) {
    const size_t all = size_t(0.5 * 48000);
    ASSERT_GT(referenceFrames, all / 2) << "the reference itself broke: nothing to judge against";
    EXPECT_GE(clientCycles * 256 + 2 * 256, referenceFrames)
        << "the bridge lost frames of the stream's start the server delivered straight; reference heard "
        << referenceFrames << " of " << all;
    EXPECT_LE(clientCycles * 256, all + 256);
}

// The level played into the bridge's sink and, as the reference, straight into "ci_out" at the same moment: the server
// may lose a new stream's first frames under load, and the bridge may lose no more of them than the reference.
struct LevelAgainstReference {
    static constexpr float kLevel = 0.25f;
    static constexpr double kSeconds = 0.5;
    GraphBridge& g;
    pid_t player = -1;
    pid_t reference = -1;
    pid_t recorder = -1;
    std::string recording;

    explicit LevelAgainstReference(GraphBridge& bridge) : g(bridge) {
        recording = g.server.homeDirectory() + "/reference.raw";
        recorder = g.server.spawn({"parec", "-d", "ci_out.monitor", "--raw", "--format=float32le", "--rate=48000",
                                   "--channels=2", "--latency-msec=10"},
                                  recording);
        eventually([&] { return fileFrames(recording) > 4800; }, 10.0);
        const std::string wav = levelWav(g.server.homeDirectory(), kLevel, kSeconds, 0.5);
        player = g.server.spawn({"paplay", "--device=" + std::string(kSink), wav});
        reference = g.server.spawn({"paplay", "--device=ci_out", wav});
    }
    // The frames of the level the reference was heard with.
    size_t referenceFrames() {
        g.server.wait(reference, 10.0);
        // The reference drained before it ended; a tenth of a second more from the monitor holds the last of it.
        const size_t atEnd = fileFrames(recording);
        eventually([&] { return fileFrames(recording) >= atEnd + 4800; }, 10.0);
        g.server.end(recorder);
        const std::vector<float> heard = leftChannel(recording);
        return size_t(std::count_if(heard.begin(), heard.end(), [](float v) { return std::fabs(v - kLevel) < 1e-3f; }));
    }
};

TEST(DesktopGraphBridge, ASinkOfTheGraphTaggedWithItsOwnerWhoseApplicationsPlayOnTheirOwnClients) {
    GraphBridge g;
    ORVO_REQUIRE_DESKTOP_SERVER(g.server);
    ASSERT_TRUE(g.start()) << g.server.logTail();
    ASSERT_TRUE(g.backend().bridgeRunsInGraph()) << "a PipeWire server runs the bridge in its graph";

    const std::string sinks = g.server.pactl({"list", "sinks"});
    EXPECT_NE(sinks.find(std::string("Name: ") + kSink), std::string::npos) << sinks;
    EXPECT_NE(sinks.find(std::string(DesktopOwner::kPidProperty) + " = \"" + std::to_string(::getpid())),
              std::string::npos)
        << "the sink carries its owner, for a peer to tell a dead one's";

    // A level that no rounding on the way can reach by accident: the whole of it is heard, from its first frame.
    LevelAgainstReference level(g);
    ASSERT_GT(level.player, 0);
    ASSERT_TRUE(eventually([&] { return g.backend().bridgeClients().count(level.player) == 1; }, 10.0))
        << "the player joins the virtual device as a client of its own; " << g.server.logTail();
    const uint32_t client = g.backend().bridgeClients().at(level.player);
    ASSERT_EQ(g.server.wait(level.player, 10.0), 0);
    ASSERT_TRUE(eventually([&] { return g.backend().bridgeClients().count(level.player) == 0; }, 10.0))
        << "a stream that ended leaves the virtual device";
    expectNoMoreLostThanTheReference(g.cyclesAt(client, level.kLevel), level.referenceFrames());
}

TEST(DesktopGraphBridge, AnOutputRendersInTheBridgesCycleAtTheSinksVolume) {
    GraphBridge g;
    ORVO_REQUIRE_DESKTOP_SERVER(g.server);
    ASSERT_TRUE(g.start()) << g.server.logTail();
    ASSERT_TRUE(g.backend().bridgeRunsInGraph());
    const ObjectID output = g.backend().deviceWithUID(DesktopTestServer::kOutputSink);
    ASSERT_NE(output, kAudioObjectUnknown);

    struct Tone {
        std::atomic<uint64_t> calls{0};
        double phase = 0;
    } tone;
    IOProcID proc = 0;
    auto render = [](ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*, au::BufferList* out,
                     const au::TimeStamp*, void* data) -> OSStatus {
        auto* t = static_cast<Tone*>(data);
        au::AudioBuffer& b = (*out)[0];
        const uint32_t frames = out->frames(0);
        for (uint32_t i = 0; i < frames; ++i) {
            const float v = 0.5f * float(std::sin(t->phase));
            t->phase += 2 * M_PI * 1000.0 / 48000.0;
            for (uint32_t c = 0; c < b.numberChannels; ++c) {
                b.floats()[i * b.numberChannels + c] = v;
            }
        }
        t->calls.fetch_add(1);
        return 0;
    };
    ASSERT_EQ(g.system.createIOProcID(output, render, &tone, proc), kAudioHardwareNoError);
    ASSERT_EQ(g.system.start(output, proc), kAudioHardwareNoError);
    ASSERT_TRUE(eventually([&] { return tone.calls.load() > 100; }, 10.0)) << g.server.logTail();

    // Half the sink's level (a cubic 0.7937 on the server's scale) halves what the output plays.
    g.server.pactl({"set-sink-volume", kSink, "79.37%"});
    const std::string recording = g.server.homeDirectory() + "/monitor.raw";
    const pid_t recorder = g.server.spawn({"parec", "-d", "ci_out.monitor", "--raw", "--format=float32le",
                                           "--rate=48000", "--channels=2", "--latency-msec=10"},
                                          recording);
    ASSERT_GT(recorder, 0);
    ASSERT_TRUE(eventually([&] { return fileFrames(recording) >= 2 * 48000; }, 20.0));
    g.server.end(recorder);
    g.system.stop(output, proc);
    g.system.destroyIOProcID(output, proc);

    // The last second: well after the volume took.
    const std::vector<float> heard = leftChannel(recording);
    double peak = 0;
    for (size_t i = heard.size() - 48000; i < heard.size(); ++i) {
        peak = std::max(peak, double(std::fabs(heard[i])));
    }
    EXPECT_NEAR(peak, 0.25, 0.03) << "the output plays the tone at the sink's level";
}

// Every channel of an output on a sink wider than stereo lands on the sink's channel of the same place: each of the
// output's channels plays a level of its own, and a recording of the sink's monitor in its own map finds each level
// on its channel.
TEST(DesktopGraphBridge, AnOutputOnAWideSinkPlaysEachChannelOnTheSinksChannelOfThatPlace) {
    for (const uint32_t width : {6u, 8u}) {
        SCOPED_TRACE(std::to_string(width) + " channels");
        GraphBridge g(width);
        ORVO_REQUIRE_DESKTOP_SERVER(g.server);
        ASSERT_TRUE(g.start()) << g.server.logTail();
        ASSERT_TRUE(g.backend().bridgeRunsInGraph());
        const ObjectID output = g.backend().deviceWithUID(DesktopTestServer::kOutputSink);
        ASSERT_NE(output, kAudioObjectUnknown);

        std::atomic<uint64_t> calls{0};
        auto render = [](ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*,
                         au::BufferList* out, const au::TimeStamp*, void* data) -> OSStatus {
            au::AudioBuffer& b = (*out)[0];
            for (uint32_t i = 0; i < out->frames(0); ++i) {
                for (uint32_t c = 0; c < b.numberChannels; ++c) {
                    b.floats()[i * b.numberChannels + c] = 0.05f * float(c + 1);
                }
            }
            static_cast<std::atomic<uint64_t>*>(data)->fetch_add(1);
            return 0;
        };
        IOProcID proc = 0;
        ASSERT_EQ(g.system.createIOProcID(output, render, &calls, proc), kAudioHardwareNoError);
        ASSERT_EQ(g.system.start(output, proc), kAudioHardwareNoError);
        ASSERT_TRUE(eventually([&] { return calls.load() > 100; }, 10.0)) << g.server.logTail();

        const std::string recording = g.server.homeDirectory() + "/monitor.raw";
        const pid_t recorder =
            g.server.spawn({"parec", "-d", "ci_out.monitor", "--raw", "--format=float32le", "--rate=48000",
                            "--channels=" + std::to_string(width),
                            "--channel-map=" + DesktopTestServer::channelMapOf(width), "--latency-msec=10"},
                           recording);
        ASSERT_GT(recorder, 0);
        // fileFrames counts stereo frames.
        ASSERT_TRUE(eventually([&] { return fileFrames(recording) * 2 >= width * 48000; }, 20.0));
        g.server.end(recorder);
        g.system.stop(output, proc);
        g.system.destroyIOProcID(output, proc);

        const std::vector<float> samples = samplesOf(recording);
        const size_t frames = samples.size() / width;
        ASSERT_GE(frames, 48000u);
        // The last half second: each channel's level, its median over the frames.
        for (uint32_t c = 0; c < width; ++c) {
            std::vector<float> channel;
            for (size_t f = frames - 24000; f < frames; ++f) {
                channel.push_back(samples[f * width + c]);
            }
            std::nth_element(channel.begin(), channel.begin() + std::ptrdiff_t(channel.size() / 2), channel.end());
            EXPECT_NEAR(channel[channel.size() / 2], 0.05f * float(c + 1), 2e-3f) << "sink channel " << c;
        }
    }
}

TEST(DesktopGraphBridge, NothingRunsWhileNothingPlaysAndTheNextStreamIsHeardFromItsStart) {
    GraphBridge g;
    ORVO_REQUIRE_DESKTOP_SERVER(g.server);
    ASSERT_TRUE(g.start()) << g.server.logTail();
    ASSERT_TRUE(g.backend().bridgeRunsInGraph());
    ASSERT_TRUE(eventually([&] { return g.backend().graphBridgeRests(); }, 15.0))
        << "with nothing playing the bridge's nodes rest";
    ASSERT_TRUE(eventually(
        [&] {
            const std::string sinks = g.server.pactl({"list", "short", "sinks"});
            return sinks.find("ci_out") != std::string::npos && sinks.find("RUNNING") == std::string::npos;
        },
        15.0))
        << "the server's sinks are free to suspend: " << g.server.pactl({"list", "short", "sinks"});

    LevelAgainstReference level(g);
    ASSERT_GT(level.player, 0);
    ASSERT_TRUE(eventually([&] { return g.backend().bridgeClients().count(level.player) == 1; }, 10.0));
    const uint32_t client = g.backend().bridgeClients().at(level.player);
    ASSERT_EQ(g.server.wait(level.player, 10.0), 0);
    EXPECT_FALSE(g.backend().graphBridgeRests());
    expectNoMoreLostThanTheReference(g.cyclesAt(client, level.kLevel), level.referenceFrames());
}

// A server that dies while an application plays and the output renders: the program survives it, and once a new
// server answers the bridge is back in its graph with the output rendering in its cycle again.
TEST(DesktopGraphBridge, AServerThatDiesAndComesBackFindsTheBridgeAgain) {
    GraphBridge g;
    ORVO_REQUIRE_DESKTOP_SERVER(g.server);
    ASSERT_TRUE(g.start()) << g.server.logTail();
    ASSERT_TRUE(g.backend().bridgeRunsInGraph());
    const std::string wav = g.server.homeDirectory() + "/tone.wav";
    ASSERT_TRUE(DesktopTestServer::writeSineWav(wav, 1000, 0.5, 30.0));
    const pid_t player = g.server.spawn({"paplay", "--device=" + std::string(kSink), wav});
    ASSERT_TRUE(eventually([&] { return g.backend().bridgeClients().count(player) == 1; }, 10.0));

    struct Counter {
        std::atomic<uint64_t> calls{0};
    } rendered;
    auto render = [](ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*, au::BufferList*,
                     const au::TimeStamp*, void* data) -> OSStatus {
        static_cast<Counter*>(data)->calls.fetch_add(1);
        return 0;
    };
    ObjectID output = g.backend().deviceWithUID(DesktopTestServer::kOutputSink);
    IOProcID proc = 0;
    ASSERT_EQ(g.system.createIOProcID(output, render, &rendered, proc), kAudioHardwareNoError);
    ASSERT_EQ(g.system.start(output, proc), kAudioHardwareNoError);
    ASSERT_TRUE(eventually([&] { return rendered.calls.load() > 50; }, 10.0));

    g.server.kill();
    ASSERT_TRUE(eventually([&] { return !g.backend().isReady(); }, 10.0));
    ASSERT_TRUE(g.server.start()) << g.server.unavailableReason();
    ASSERT_TRUE(eventually([&] { return g.backend().isBridgeLoaded() && g.backend().bridgeRunsInGraph(); }, 20.0))
        << g.server.logTail();
    output = g.backend().deviceWithUID(DesktopTestServer::kOutputSink);
    ASSERT_NE(output, kAudioObjectUnknown);
    proc = 0;
    ASSERT_EQ(g.system.createIOProcID(output, render, &rendered, proc), kAudioHardwareNoError);
    ASSERT_EQ(g.system.start(output, proc), kAudioHardwareNoError);
    const uint64_t before = rendered.calls.load();
    EXPECT_TRUE(eventually([&] { return rendered.calls.load() > before + 50; }, 10.0))
        << "the output renders in the new server's graph";
    g.system.stop(output, proc);
    g.system.destroyIOProcID(output, proc);
}

} // namespace
} // namespace hal
