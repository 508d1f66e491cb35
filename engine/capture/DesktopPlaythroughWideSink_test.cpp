// System-wide playthrough onto outputs wider than stereo, on a real (private) sound server: an application plays a
// stereo tone pair (one frequency per side) into the virtual device's sink, and the system audio player takes it
// through a gain to a five-point-one or seven-point-one sink whose channel map is the usual one of such cards. A
// recording of that sink's monitor at its own width and map tells where each side came out: the left on the front
// left, the right on the front right, and neither anywhere else.

#include "engine/capture/OrvoSystemAudioPlayer.h"

#include "engine/capture/testsupport/DesktopPlaythroughRig.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/audio/hal/testsupport/ReferencedPlayback.h"
#include "platform/foundation/testsupport/Eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

namespace {

using capture_testsupport::DesktopPlaythroughRig;
using hal::test::DesktopTestServer;

constexpr double kRate = 48000;
constexpr float kGain = 0.5f;
constexpr double kAmplitude = 0.4;
// One tone per side, each a whole number of periods in the 100 ms windows they are measured over.
constexpr double kLeftTone = 1000;
constexpr double kRightTone = 1500;
constexpr double kLevelToleranceDb = 1.0;
// Below this (relative to the tone) a channel carries none of it.
constexpr double kAbsentDb = -40;

struct WideSink {
    const char* name;
    uint32_t channels;
    const char* map;
};

void PrintTo(const WideSink& sink, std::ostream* out) {
    *out << sink.name;
}

std::string sinkName(const WideSink& sink) {
    return std::string("ci_out_") + sink.name;
}

// The level of a frequency in one channel of an interleaved recording (a Hann-windowed single bin).
double toneLevel(const std::vector<float>& samples, uint32_t channels, uint32_t channel, size_t from, size_t frames,
                 double hz) {
    double re = 0, im = 0, weights = 0;
    for (size_t n = 0; n < frames; ++n) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(n) / double(frames));
        const double x = samples[(from + n) * channels + channel];
        const double phase = 2 * std::numbers::pi * hz * double(n) / kRate;
        re += w * x * std::cos(phase);
        im -= w * x * std::sin(phase);
        weights += w;
    }
    return weights > 0 ? 2 * std::hypot(re, im) / weights : 0;
}

// The median over 100 ms windows: a window that a late delivery of a loaded server cut into does not move it.
double medianToneLevel(const std::vector<float>& samples, uint32_t channels, uint32_t channel, size_t from,
                       size_t frames, double hz) {
    const size_t window = size_t(kRate) / 10;
    std::vector<double> levels;
    for (size_t at = from; at + window <= from + frames; at += window) {
        levels.push_back(toneLevel(samples, channels, channel, at, window, hz));
    }
    if (levels.empty()) {
        return 0;
    }
    std::nth_element(levels.begin(), levels.begin() + std::ptrdiff_t(levels.size() / 2), levels.end());
    return levels[levels.size() / 2];
}

double decibels(double ratio) {
    return 20 * std::log10(std::max(ratio, 1e-9));
}

class DesktopPlaythroughOnWideSinkTest : public testing::TestWithParam<WideSink> {
protected:
    DesktopPlaythroughOnWideSinkTest()
        : rig({"module-null-sink sink_name=" + sinkName(GetParam()) +
               " rate=48000 channels=" + std::to_string(GetParam().channels) + " channel_map=" + GetParam().map}) {}

    void SetUp() override {
        ORVO_REQUIRE_DESKTOP_SERVER(rig.server);
        DesktopPlaythroughRig::Options options;
        options.gain = kGain;
        options.sharedMemoryPrefix = "/orvo-desktop-wide-";
        options.outputSink = sinkName(GetParam());
        options.cycleFrames = 512;
        const std::string why = rig.start(options);
        ASSERT_TRUE(why.empty()) << why;
    }

    // The sink's monitor at its own width and map, as float samples so far.
    std::vector<float> recorded() const {
        std::ifstream in(path_, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<float> out(bytes.size() / sizeof(float));
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
        return out;
    }
    pid_t startRecording() {
        path_ = rig.file("wide.raw");
        std::filesystem::remove(path_);
        const WideSink& sink = GetParam();
        return rig.server.spawn({"parec", "-d", sinkName(sink) + ".monitor", "--raw", "--format=float32le",
                                 "--rate=48000", "--channels=" + std::to_string(sink.channels),
                                 std::string("--channel-map=") + sink.map, "--latency-msec=10"},
                                path_);
    }

    DesktopPlaythroughRig rig;
    std::string path_;
};

TEST_P(DesktopPlaythroughOnWideSinkTest, EachSideOfAStereoSourceComesOutOnItsOwnFrontChannel) {
    const WideSink& sink = GetParam();
    const std::string wav = rig.file("pair.wav");
    ASSERT_TRUE(DesktopTestServer::writeStereoWav(wav, hal::test::sineSignal(kLeftTone, kAmplitude, 30.0),
                                                  hal::test::sineSignal(kRightTone, kAmplitude, 30.0)));
    const pid_t recorder = startRecording();
    ASSERT_GT(recorder, 0);
    const pid_t app = rig.play(wav, "org.example.pair");
    ASSERT_GT(app, 0);

    // The left tone on some channel of the last second, then two seconds more to measure.
    const double expected = kGain * kAmplitude;
    const size_t second = size_t(kRate);
    size_t soundingSince = 0;
    std::vector<float> samples;
    const bool heard = fnd::test::eventually([&] {
        samples = recorded();
        const size_t total = samples.size() / sink.channels;
        if (total < 2 * second) {
            return false;
        }
        if (soundingSince == 0) {
            for (uint32_t c = 0; c < sink.channels; ++c) {
                for (double hz : {kLeftTone, kRightTone}) {
                    if (toneLevel(samples, sink.channels, c, total - second, second, hz) > expected / 4) {
                        soundingSince = total;
                    }
                }
            }
            return false;
        }
        return total >= soundingSince + 3 * second;
    });
    rig.server.end(app);
    rig.server.end(recorder);
    ASSERT_TRUE(heard) << "neither tone was heard on any channel of the sink";

    const size_t total = samples.size() / sink.channels;
    std::string levels;
    for (uint32_t c = 0; c < sink.channels; ++c) {
        const double left =
            decibels(medianToneLevel(samples, sink.channels, c, total - 2 * second, 2 * second, kLeftTone) / expected);
        const double right =
            decibels(medianToneLevel(samples, sink.channels, c, total - 2 * second, 2 * second, kRightTone) / expected);
        levels += "channel " + std::to_string(c) + ": left " + std::to_string(left) + " dB, right " +
                  std::to_string(right) + " dB\n";
        if (c == 0) {
            EXPECT_NEAR(left, 0, kLevelToleranceDb) << "the left side on the front left";
            EXPECT_LT(right, kAbsentDb) << "the right side on the front left";
        } else if (c == 1) {
            EXPECT_NEAR(right, 0, kLevelToleranceDb) << "the right side on the front right";
            EXPECT_LT(left, kAbsentDb) << "the left side on the front right";
        } else {
            EXPECT_LT(left, kAbsentDb) << "the left side also on channel " << c;
            EXPECT_LT(right, kAbsentDb) << "the right side also on channel " << c;
        }
    }
    std::cout << sink.name << ":\n" << levels;
}

INSTANTIATE_TEST_SUITE_P(
    DesktopPlaythroughWide, DesktopPlaythroughOnWideSinkTest,
    testing::Values(WideSink{"six", 6, "front-left,front-right,front-center,lfe,rear-left,rear-right"},
                    WideSink{"eight", 8,
                             "front-left,front-right,front-center,lfe,rear-left,rear-right,side-left,side-right"}),
    [](const testing::TestParamInfo<WideSink>& info) { return std::string(info.param.name); });

} // namespace
