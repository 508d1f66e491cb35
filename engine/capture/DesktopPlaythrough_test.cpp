// System-wide playthrough on a real (private) sound server: applications play into the virtual device's sink, the
// system audio player captures the virtual device's input stream, runs it through a gain and plays it on the
// server's "ci_out" sink, whose monitor a test client records.

#include "engine/capture/OrvoSystemAudioPlayer.h"

#include "driver/testsupport/DriverTestFixture.h"
#include "engine/capture/OrvoFormatConverter.h"
#include "engine/capture/testsupport/DesktopPlaythroughRig.h"
#include "engine/capture/testsupport/ToneFit.h"
#include "platform/audio/hal/HALOutputUnit.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/audio/hal/testsupport/ReferencedPlayback.h"
#include "platform/audio/hal/testsupport/SinkMonitorRecording.h"
#include "platform/audio/hal/testsupport/TrackFigures.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Component.h"
#include "platform/audio/units/Properties.h"
#include "platform/audio/units/RenderCallback.h"
#include "platform/audio/units/StreamDescription.h"
#include "platform/foundation/testsupport/Eventually.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using capture_testsupport::DesktopPlaythroughRig;
using hal::test::DesktopTestServer;
using hal::test::ReferencedPlayback;
using hal::test::SinkMonitorRecording;

constexpr double kRate = 48000;
constexpr float kGain = 0.5f;
constexpr const char* kBridgeSink = DesktopPlaythroughRig::kBridgeSink;

using fnd::test::eventually;

// What a test client records from a monitor source: float32 stereo at 48 kHz, read as it grows.
class MonitorRecording {
public:
    MonitorRecording(DesktopTestServer& server, const std::string& monitor, const std::string& path)
        : server_(server), path_(path) {
        pid_ = server_.spawn({"parec", "-d", monitor, "--raw", "--format=float32le", "--rate=48000", "--channels=2",
                              "--latency-msec=10"},
                             path_);
    }
    ~MonitorRecording() { stop(); }
    MonitorRecording(const MonitorRecording&) = delete;
    MonitorRecording& operator=(const MonitorRecording&) = delete;

    bool started() const { return pid_ > 0; }
    void stop() {
        if (pid_ > 0) {
            server_.end(pid_);
            pid_ = -1;
        }
    }
    // The left channel so far.
    std::vector<float> left() const {
        std::ifstream in(path_, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<float> out(bytes.size() / 8);
        for (size_t i = 0; i < out.size(); ++i) {
            std::memcpy(&out[i], bytes.data() + i * 8, sizeof(float));
        }
        return out;
    }

private:
    DesktopTestServer& server_;
    std::string path_;
    pid_t pid_ = -1;
};

// A tone on the left channel alone: the right one is the reference's (ReferencedPlayback).
bool writeLeftSineWav(const std::string& path, double frequency, double amplitude, double seconds) {
    return DesktopTestServer::writeStereoWav(path, hal::test::sineSignal(frequency, amplitude, seconds), {});
}

// The first frame at or after `from` louder than `threshold`, or the end.
size_t firstSound(const std::vector<float>& samples, float threshold = 0.02f, size_t from = 0) {
    for (size_t i = from; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > threshold) {
            return i;
        }
    }
    return samples.size();
}

template <typename T> T median(std::vector<T> values) {
    if (values.empty()) {
        return T{};
    }
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// One tone where it was heard over [from, to), half period by half period (between sign changes, silence left
// out): the median peak is its level, the median length its pitch, and how many half periods were heard. A loaded
// machine may leave gaps and jumps (bench/ counts them); each spoils a half period or two, so they decide neither.
struct HeardTone {
    double level = 0;
    double frequency = 0;
    size_t halfPeriods = 0;
};
HeardTone toneWhereHeard(const std::vector<float>& samples, size_t from, size_t to) {
    std::vector<float> peaks;
    std::vector<size_t> lengths;
    size_t last = 0;
    float peak = 0;
    to = std::min(to, samples.size());
    for (size_t i = from + 1; i < to; ++i) {
        peak = std::max(peak, std::fabs(samples[i]));
        if ((samples[i - 1] < 0) != (samples[i] < 0)) {
            if (last != 0 && peak > 0.01f) {
                peaks.push_back(peak);
                lengths.push_back(i - last);
            }
            last = i;
            peak = 0;
        }
    }
    const size_t length = median(lengths);
    return {median(peaks), length ? kRate / (2.0 * double(length)) : 0.0, peaks.size()};
}

// Two tones mixed, each with a whole number of periods in 10 ms (1 kHz and 1.5 kHz): their levels, fitted window by
// window, as medians over the windows the two tones explain (a gap or a jump inside leaves a residue), and how many
// those were.
struct MixedTones {
    double first = 0;
    double second = 0;
    size_t windows = 0;
};
MixedTones mixedTones(const std::vector<float>& samples, size_t from, size_t to, double first, double second) {
    constexpr size_t kWindow = 480;
    std::vector<double> firsts;
    std::vector<double> seconds;
    for (size_t w = from; w + kWindow <= to && w + kWindow <= samples.size(); w += kWindow) {
        // Sines of whole periods over the window are orthogonal: each projection is its own least-squares fit.
        double fit[4] = {};
        const double frequencies[2] = {first, second};
        for (size_t i = 0; i < kWindow; ++i) {
            for (int t = 0; t < 2; ++t) {
                const double phase = 2.0 * std::numbers::pi * frequencies[t] * double(i) / kRate;
                fit[2 * t] += samples[w + i] * std::sin(phase) * 2.0 / kWindow;
                fit[2 * t + 1] += samples[w + i] * std::cos(phase) * 2.0 / kWindow;
            }
        }
        double energy = 0;
        double residue = 0;
        for (size_t i = 0; i < kWindow; ++i) {
            double model = 0;
            for (int t = 0; t < 2; ++t) {
                const double phase = 2.0 * std::numbers::pi * frequencies[t] * double(i) / kRate;
                model += fit[2 * t] * std::sin(phase) + fit[2 * t + 1] * std::cos(phase);
            }
            energy += double(samples[w + i]) * samples[w + i];
            residue += (samples[w + i] - model) * (samples[w + i] - model);
        }
        // A few per cent: drift control on a loaded machine may play a few tenths of a per cent off pitch (from the
        // devices' measured rates), which leaves about one per cent over a window; a gap or a jump leaves far more.
        if (energy / kWindow < 1e-4 || residue > 0.05 * energy) {
            continue;
        }
        firsts.push_back(std::hypot(fit[0], fit[1]));
        seconds.push_back(std::hypot(fit[2], fit[3]));
    }
    return {median(firsts), median(seconds), firsts.size()};
}

// The process ids in the virtual device's client list ('clst').
std::vector<int64_t> clientProcesses(hal::ObjectID device) {
    fnd::Value list;
    hal::System::shared().getPropertyValue(device, {au::fourcc("clst")}, list);
    std::vector<int64_t> pids;
    for (size_t i = 0; i < list.size(); ++i) {
        pids.push_back(list[i]["cpid"].intValue());
    }
    return pids;
}

bool hasClient(hal::ObjectID device, pid_t pid) {
    const auto pids = clientProcesses(device);
    return std::find(pids.begin(), pids.end(), int64_t{pid}) != pids.end();
}

// A tone this process plays into a device through a device output unit, at the music player's rate (44.1 kHz, which
// the unit converts to the device's), as the program's own player plays into the virtual device.
class OwnTone {
public:
    OwnTone(double frequency, float level) : step_(2.0 * std::numbers::pi * frequency / 44100.0), level_(level) {}
    ~OwnTone() { stop(); }
    OwnTone(const OwnTone&) = delete;
    OwnTone& operator=(const OwnTone&) = delete;

    // Empty when it plays, else why not.
    std::string start(hal::ObjectID device) {
        if (au::Component::instantiate(hal::HALOutputUnit::kDescription, unit_) != au::kNoErr) {
            return "no device output unit";
        }
        if (unit_->setPropertyValue(au::kPropertyOutputCurrentDevice, au::kScopeGlobal, 0, device) != au::kNoErr ||
            unit_->setStreamFormat(au::kScopeInput, 0, au::StreamDescription::float32(44100, 2)) != au::kNoErr ||
            unit_->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0,
                                    au::RenderCallback{&OwnTone::render, this}) != au::kNoErr) {
            return "the device output unit refused its set-up";
        }
        if (unit_->initialize() != au::kNoErr || unit_->start() != au::kNoErr) {
            return "the device output unit did not start";
        }
        return {};
    }
    void stop() {
        if (unit_) {
            unit_->stop();
            unit_.reset();
        }
    }

private:
    // real-time
    static au::OSStatus render(void* refCon, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t frames,
                               au::BufferList* data) {
        auto& self = *static_cast<OwnTone*>(refCon);
        for (uint32_t i = 0; i < frames; ++i) {
            const float value = self.level_ * float(std::sin(self.phase_));
            self.phase_ = std::fmod(self.phase_ + self.step_, 2.0 * std::numbers::pi);
            // The left channel alone: the right one is the reference's.
            for (uint32_t b = 0; b < data->count(); ++b) {
                (*data)[b].floats()[i] = b == 0 ? value : 0.0f;
            }
        }
        return au::kNoErr;
    }

    const double step_;
    const float level_;
    double phase_ = 0;
    std::unique_ptr<au::AudioUnit> unit_;
};

// The product's start-up on the test's server and the system audio player from the virtual device's input stream
// through a gain of one half to "ci_out".
class DesktopPlaythroughTest : public ::testing::Test {
protected:
    explicit DesktopPlaythroughTest(std::vector<std::string> extraModules = {}) : rig(std::move(extraModules)) {}
    // The sink the player plays to.
    virtual std::string outputSink() const { return DesktopTestServer::kOutputSink; }

    void SetUp() override {
        ORVO_REQUIRE_DESKTOP_SERVER(rig.server);
        DesktopPlaythroughRig::Options options;
        options.gain = kGain;
        options.sharedMemoryPrefix = "/orvo-desktop-test-";
        options.outputSink = outputSink();
        // The player's ring holds twenty capture cycles: 107 ms at the default 256 frames. A stall of a machine
        // running the whole suite in parallel that is longer makes the player drop to the newest frames, a jump the
        // measures below tolerate; cycles of 512 frames make such jumps rarer.
        options.cycleFrames = 512;
        const std::string why = rig.start(options);
        ASSERT_TRUE(why.empty()) << why;
    }

    hal::ObjectID virtualDevice() const { return rig.virtualDevice(); }
    hal::ObjectID output() const { return rig.output(); }
    void startPlayer() {
        const std::string why = rig.startPlayer();
        ASSERT_TRUE(why.empty()) << why;
    }
    void stopPlayer() { rig.stopPlayer(); }
    // The player asked its owner for a restart: its capture side delivered nothing for a ring's worth of pulls, and
    // it stays silent until restarted, so a test waits no longer for its sound. What it played until then is
    // measured; one that heard too little fails, unless the reference broke too.
    bool playerStalled() const { return rig.playerStalled(); }
    std::string file(const std::string& name) const { return rig.file(name); }
    // What a failure report needs to tell the player's drift control from its read distance.
    std::string playerState() const {
        return "varispeed rate " + std::to_string(rig.player->sourceUnit()->playbackRate()) + ", read distance moved " +
               std::to_string(rig.player->distanceChanges()) + " times";
    }
    pid_t play(const std::string& wav, const std::string& applicationID) { return rig.play(wav, applicationID); }
    // A steady reference tone on the right channel straight into the player's sink from now on, heard past its start
    // before the test goes on: what the machine and the server broke meanwhile shows in it.
    void startReference(double seconds = 90) {
        referenceRecording = std::make_unique<SinkMonitorRecording>(server, outputSink());
        reference = std::make_unique<ReferencedPlayback>(
            server, hal::test::Channel(), hal::test::sineSignal(ReferencedPlayback::kReferenceFrequency, 0.25, seconds),
            ReferencedPlayback::Players::OwnProcesses, outputSink());
        ASSERT_EQ(referenceRecording->error() + reference->error(), "");
        ASSERT_TRUE(referenceRecording->waitUntilHeard(reference->startTime() + 1.5)) << "the reference was not heard";
    }
    // Empty while the reference held until now; else how it broke. A check whose sound was not heard skips only
    // then: where the reference held, the player broke.
    std::string whyTheReferenceBroke() const {
        if (!referenceRecording) {
            return "no reference played";
        }
        referenceRecording->waitUntilHeard();
        const hal::test::TrackFigures figures =
            hal::test::steadyToneFigures("reference", referenceRecording->channels()[1], 0, 0, 1.0, 0.01);
        return figures.breaks.empty() && figures.heard() ? std::string()
                                                         : "the reference broke too: " + figures.describe();
    }
    // Waits until the recording holds `seconds` of sound after its first, and answers where that began.
    size_t recordSound(const MonitorRecording& recording, double seconds, size_t from = 0) {
        size_t start = 0;
        EXPECT_TRUE(eventually([&] {
            const auto left = recording.left();
            start = firstSound(left, 0.02f, from);
            const size_t wanted = size_t(seconds * kRate);
            return (start < left.size() && left.size() - start >= wanted) ||
                   (playerStalled() && left.size() >= from + wanted);
        }));
        return start;
    }

    DesktopPlaythroughRig rig;
    DesktopTestServer& server = rig.server;
    std::unique_ptr<SinkMonitorRecording> referenceRecording;
    std::unique_ptr<ReferencedPlayback> reference;
};

TEST_F(DesktopPlaythroughTest, AToneAnApplicationPlaysComesOutThroughTheGainAtItsPitch) {
    const std::string wav = file("tone.wav");
    ASSERT_TRUE(writeLeftSineWav(wav, 1000, 0.5, 14.0));
    ASSERT_NO_FATAL_FAILURE(startReference());
    MonitorRecording heard(server, "ci_out.monitor", file("heard.raw"));
    ASSERT_TRUE(heard.started());
    const pid_t app = play(wav, "org.example.tone");
    ASSERT_GT(app, 0);
    ASSERT_TRUE(eventually([&] { return hasClient(virtualDevice(), app); })) << "'clst' lists the application";

    // Half a second for the output's fade-in, then ten seconds.
    const size_t start = recordSound(heard, 10.5);
    ASSERT_FALSE(HasFailure());
    const auto left = heard.left();
    const size_t from = start + size_t(0.5 * kRate);
    const HeardTone tone = toneWhereHeard(left, from, from + size_t(10 * kRate));
    if (tone.halfPeriods < 1000u) {
        if (const std::string why = whyTheReferenceBroke(); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    EXPECT_GE(tone.halfPeriods, 1000u) << "heard for half a second at least";
    EXPECT_NEAR(tone.level, kGain * 0.5, 0.0125);
    EXPECT_NEAR(tone.frequency, 1000.0, 45.0) << "24 frames a half period, give or take one";
}

// The program's own player plays into the virtual device from inside the process that hosts it, with no application
// stream on the bridge's sink: that tone is heard through the gain as an application's is.
TEST_F(DesktopPlaythroughTest, AToneThisProcessPlaysIntoTheVirtualDeviceComesOutThroughTheGain) {
    ASSERT_NO_FATAL_FAILURE(startReference());
    MonitorRecording heard(server, "ci_out.monitor", file("heard.raw"));
    ASSERT_TRUE(heard.started());
    OwnTone own(1000, 0.5f);
    const std::string why = own.start(virtualDevice());
    ASSERT_TRUE(why.empty()) << why;

    const size_t start = recordSound(heard, 3.0);
    ASSERT_FALSE(HasFailure());
    const size_t from = start + size_t(0.5 * kRate);
    const HeardTone tone = toneWhereHeard(heard.left(), from, from + size_t(2.5 * kRate));
    if (tone.halfPeriods < 1000u) {
        if (const std::string why = whyTheReferenceBroke(); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    EXPECT_GE(tone.halfPeriods, 1000u);
    EXPECT_NEAR(tone.level, kGain * 0.5, 0.0125);
    EXPECT_NEAR(tone.frequency, 1000.0, 45.0);
}

// The output at 44.1 kHz while the virtual device's sink runs at 48 kHz: the player converts between the two
// rates, so that the tone keeps its pitch (frames of one rate played at the other would shift it by 8 per cent).
class DesktopPlaythroughAtTwoRatesTest : public DesktopPlaythroughTest {
protected:
    static constexpr const char* kSlowSink = "ci_out_44k";
    DesktopPlaythroughAtTwoRatesTest() : DesktopPlaythroughTest(slowSinkModules()) {}
    static std::vector<std::string> slowSinkModules() {
        return {std::string("module-null-sink sink_name=") + kSlowSink + " rate=44100 channels=2"};
    }
    std::string outputSink() const override { return kSlowSink; }
};

TEST_F(DesktopPlaythroughAtTwoRatesTest, AToneKeepsItsPitchOnAnOutputAtAnotherRate) {
    const std::string wav = file("tone.wav");
    ASSERT_TRUE(writeLeftSineWav(wav, 1000, 0.5, 8.0));
    ASSERT_NO_FATAL_FAILURE(startReference());
    MonitorRecording heard(server, std::string(kSlowSink) + ".monitor", file("heard.raw"));
    ASSERT_TRUE(heard.started());
    const pid_t app = play(wav, "org.example.tone");
    ASSERT_GT(app, 0);

    const size_t start = recordSound(heard, 4.5);
    ASSERT_FALSE(HasFailure());
    const size_t from = start + size_t(0.5 * kRate);
    const HeardTone tone = toneWhereHeard(heard.left(), from, from + size_t(4 * kRate));
    if (tone.halfPeriods < 1000u) {
        if (const std::string why = whyTheReferenceBroke(); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    EXPECT_GE(tone.halfPeriods, 1000u) << "heard for half a second at least";
    // 24 frames a half period of the 48 kHz recording; the device's frames played at the output's rate make 25.
    EXPECT_NEAR(tone.frequency, 1000.0, 20.0) << playerState();
    // Drift control only follows the clocks' drift; it is not left making up for a rate played wrong.
    EXPECT_NEAR(rig.player->sourceUnit()->playbackRate(), 1.0, 0.02) << playerState();
    double captureRate = 0;
    ASSERT_EQ(
        hal::System::shared().getProperty(virtualDevice(), {hal::kAudioDevicePropertyNominalSampleRate}, captureRate),
        0);
    EXPECT_EQ(captureRate, kRate) << "the virtual device keeps its sink's rate";
}

TEST_F(DesktopPlaythroughTest, TwoApplicationsAreHeardMixedAndEachFollowsItsOwnVolume) {
    const std::string low = file("low.wav");
    const std::string high = file("high.wav");
    ASSERT_TRUE(writeLeftSineWav(low, 1000, 0.2, 20.0));
    ASSERT_TRUE(writeLeftSineWav(high, 1500, 0.2, 20.0));
    ASSERT_NO_FATAL_FAILURE(startReference());
    MonitorRecording heard(server, "ci_out.monitor", file("heard.raw"));
    ASSERT_TRUE(heard.started());
    const pid_t first = play(low, "org.example.low");
    const pid_t second = play(high, "org.example.high");
    ASSERT_TRUE(eventually([&] { return hasClient(virtualDevice(), first) && hasClient(virtualDevice(), second); }));

    const size_t start = recordSound(heard, 3.0);
    ASSERT_FALSE(HasFailure());
    auto left = heard.left();
    const size_t from = start + size_t(0.5 * kRate);
    const size_t to = start + size_t(3.0 * kRate);
    // The device's mixing rule bends the sum a little where both are loud: each tone within a tenth of its level.
    const MixedTones both = mixedTones(left, from, to, 1000, 1500);
    if (both.windows < 20u) {
        if (const std::string why = whyTheReferenceBroke(); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    EXPECT_GE(both.windows, 20u) << "heard for a fifth of a second at least; " << playerState();
    EXPECT_NEAR(both.first, kGain * 0.2, 0.01);
    EXPECT_NEAR(both.second, kGain * 0.2, 0.01);

    // The first application at half its volume: its tone at a quarter (the square law), the other unchanged.
    ASSERT_EQ(hal::System::shared().setPropertyValue(virtualDevice(), {au::fourcc("vcas")}, "1"), 0);
    ASSERT_EQ(
        hal::System::shared().setPropertyValue(virtualDevice(), {au::fourcc("gavc")},
                                               fnd::Array{fnd::Value{{"cpid", int64_t{first}}, {"rvol", int64_t{50}}}}),
        0);
    const size_t changed = heard.left().size();
    ASSERT_TRUE(eventually([&] { return heard.left().size() >= changed + size_t(3.0 * kRate); }));
    left = heard.left();
    const size_t after = changed + size_t(1.0 * kRate);
    const MixedTones quieter = mixedTones(left, after, left.size(), 1000, 1500);
    if (quieter.windows < 20u) {
        if (const std::string why = whyTheReferenceBroke(); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    EXPECT_GE(quieter.windows, 20u) << playerState();
    EXPECT_NEAR(quieter.first, kGain * 0.2 * 0.25, 0.004);
    EXPECT_NEAR(quieter.second, kGain * 0.2, 0.01);
    server.end(first);
    server.end(second);
}

// A click (a 50 ms burst) a second into silence: heard once on the bridge's sink and once, processed, on the output.
// The delay between the two is measured by bench/, not here: the two recordings start at unrelated moments.
TEST_F(DesktopPlaythroughTest, AClickArrivesOnce) {
    std::vector<float> samples(size_t(4 * kRate), 0.0f);
    for (size_t i = 0; i < 2400; ++i) {
        samples[size_t(kRate) + i] = 0.8f * float(std::sin(std::numbers::pi * double(i) / 2400.0) *
                                                  std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / kRate));
    }
    const std::string wav = file("click.wav");
    ASSERT_TRUE(DesktopTestServer::writeStereoWav(wav, samples, {}));
    ASSERT_NO_FATAL_FAILURE(startReference());
    MonitorRecording played(server, std::string(kBridgeSink) + ".monitor", file("played.raw"));
    MonitorRecording heard(server, "ci_out.monitor", file("heard.raw"));
    ASSERT_TRUE(played.started() && heard.started());
    const pid_t app = play(wav, "org.example.click");
    ASSERT_EQ(server.wait(app, 60), 0);
    // A second more, for the click to come through.
    const size_t end = heard.left().size();
    ASSERT_TRUE(eventually([&] { return heard.left().size() >= end + size_t(kRate); }));

    // The clicks in a recording: runs above a threshold, apart by more than 100 ms.
    auto clicks = [](const std::vector<float>& left, float threshold) {
        size_t count = 0;
        size_t last = 0;
        for (size_t i = 0; i < left.size(); ++i) {
            if (std::fabs(left[i]) > threshold) {
                if (count == 0 || i - last > size_t(0.1 * kRate)) {
                    ++count;
                }
                last = i;
            }
        }
        return count;
    };
    EXPECT_EQ(clicks(played.left(), 0.4f), 1u);
    const size_t heardClicks = clicks(heard.left(), 0.2f);
    if (heardClicks == 0) {
        if (const std::string why = whyTheReferenceBroke(); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    EXPECT_EQ(heardClicks, 1u);
}

TEST_F(DesktopPlaythroughTest, AServerLostWhilePlayingAndBackIsFoundAgainAndHeardProcessed) {
    const hal::PropertyAddress defaultOutput{hal::kAudioHardwarePropertyDefaultOutputDevice};
    ASSERT_EQ(hal::System::shared().setProperty(hal::kAudioObjectSystemObject, defaultOutput, virtualDevice()), 0);
    const std::string wav = file("tone.wav");
    ASSERT_TRUE(writeLeftSineWav(wav, 1000, 0.5, 60.0));
    const pid_t app = play(wav, "org.example.tone");
    {
        MonitorRecording heard(server, "ci_out.monitor", file("before.raw"));
        ASSERT_TRUE(eventually([&] { return hasClient(virtualDevice(), app); }));
        recordSound(heard, 1.0);
        ASSERT_FALSE(HasFailure());
    }

    const hal::ObjectID lost = output();
    drivertest::ListenerRecorder alive(lost, {hal::kAudioDevicePropertyDeviceIsAlive});
    drivertest::ListenerRecorder clients(virtualDevice(), {au::fourcc("clst")});
    server.kill();
    ASSERT_TRUE(alive.waitFor(hal::kAudioDevicePropertyDeviceIsAlive, 1, 60));
    ASSERT_TRUE(eventually([&] { return !hasClient(virtualDevice(), app); }))
        << "the bridge's clients leave with the server";
    au::TimeStamp now;
    ASSERT_TRUE(eventually([&] {
        return hal::System::shared().getCurrentTime(virtualDevice(), now) == hal::kAudioHardwareNotRunningError;
    })) << "nothing paces the virtual device";
    // The player on a device that went: it stops without harm.
    stopPlayer();
    EXPECT_EQ(alive.count(hal::kAudioDevicePropertyDeviceIsAlive), 1u) << "one notice";

    ASSERT_TRUE(server.start()) << server.unavailableReason();
    ASSERT_TRUE(
        eventually([&] { return rig.startup->backend().isBridgeLoaded() && output() != hal::kAudioObjectUnknown; }));
    hal::ObjectID nowDefault = hal::kAudioObjectUnknown;
    ASSERT_TRUE(eventually([&] {
        hal::System::shared().getProperty(hal::kAudioObjectSystemObject, defaultOutput, nowDefault);
        return nowDefault == virtualDevice();
    })) << "the bridge's sink is the default again";
    EXPECT_NE(output(), lost) << "nothing of the lost connection is used again";

    ASSERT_NO_FATAL_FAILURE(startPlayer());
    // The reference on the server that came back.
    ASSERT_NO_FATAL_FAILURE(startReference());
    MonitorRecording heard(server, "ci_out.monitor", file("after.raw"));
    const pid_t again = play(wav, "org.example.again");
    ASSERT_TRUE(eventually([&] { return hasClient(virtualDevice(), again); }));
    const size_t start = recordSound(heard, 2.5);
    ASSERT_FALSE(HasFailure());
    const size_t from = start + size_t(0.5 * kRate);
    const HeardTone tone = toneWhereHeard(heard.left(), from, from + size_t(2 * kRate));
    if (tone.halfPeriods < 1000u) {
        if (const std::string why = whyTheReferenceBroke(); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    EXPECT_GE(tone.halfPeriods, 1000u);
    EXPECT_NEAR(tone.level, kGain * 0.5, 0.0125);
    EXPECT_NEAR(tone.frequency, 1000.0, 45.0);
    server.end(again);
}

} // namespace
