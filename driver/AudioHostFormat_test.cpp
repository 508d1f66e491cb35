// What the desktop's applications play into the virtual device reaches it as the user's real output runs: at its rate
// and in float, on a private desktop server with the real bundle installed and loaded by the program's audio host.
#include "platform/audio/hal/DeviceUnits.h"
#include "platform/audio/hal/HALOutputUnit.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/desktop/AudioSession.h"
#include "platform/audio/hal/host/SharedMemory.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/audio/hal/testsupport/ReferenceJudge.h"
#include "platform/audio/hal/testsupport/ReferencedPlayback.h"
#include "platform/audio/hal/testsupport/ServerPoll.h"
#include "platform/audio/hal/testsupport/SinkMonitorRecording.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/BufferList.h"
#include "platform/audio/units/Component.h"
#include "platform/audio/units/Properties.h"
#include "platform/audio/units/RenderCallback.h"
#include "platform/audio/units/StreamDescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

using hal::test::DesktopTestServer;
using hal::test::eventually;
using hal::test::ReferencedPlayback;
using hal::test::ReferenceJudge;
using hal::test::SinkMonitorRecording;
using hal::test::TrackFigures;

constexpr const char* kSinkName = "orvo3d.OrvoAudio";
constexpr const char* kDeviceUID = "LTAudioDevice_UID";
constexpr uint32_t kHiRes = 192000;

// The first channel of the device's input (the mix of what plays into it), kept from its I/O procedure.
class InputRecorder {
public:
    explicit InputRecorder(size_t frames) : samples_(frames) {}

    static hal::OSStatus proc(hal::ObjectID, const au::TimeStamp*, const au::BufferList* input,
                              const au::TimeStamp* inputTime, au::BufferList*, const au::TimeStamp*, void* client) {
        auto* self = static_cast<InputRecorder*>(client);
        if (input == nullptr || input->count() == 0 || (*input)[0].numberChannels == 0) {
            return 0;
        }
        const au::AudioBuffer& buffer = (*input)[0];
        const uint32_t frames = input->frames(0);
        size_t at = self->written_.load(std::memory_order_relaxed);
        if (at == 0 && inputTime != nullptr) {
            self->firstHostTime_.store(inputTime->hostTime, std::memory_order_relaxed);
        }
        for (uint32_t f = 0; f < frames && at < self->samples_.size(); ++f) {
            self->samples_[at++] = buffer.floats()[size_t{f} * buffer.numberChannels];
        }
        self->written_.store(at, std::memory_order_release);
        return 0;
    }
    bool full() const { return written_.load(std::memory_order_acquire) == samples_.size(); }
    const std::vector<float>& samples() const { return samples_; }
    // When the first frame kept was in the device, in seconds of CLOCK_MONOTONIC.
    double firstFrameTime() const { return double(firstHostTime_.load(std::memory_order_relaxed)) / 1e9; }

private:
    std::vector<float> samples_;
    std::atomic<size_t> written_{0};
    std::atomic<uint64_t> firstHostTime_{0};
};

// An output's I/O procedure that plays silence.
hal::OSStatus playSilence(hal::ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*,
                          au::BufferList* output, const au::TimeStamp*, void*) {
    for (uint32_t b = 0; output != nullptr && b < output->count(); ++b) {
        std::fill_n((*output)[b].floats(), size_t{output->frames(b)} * (*output)[b].numberChannels, 0.0f);
    }
    return 0;
}

// The pitch of a steady tone: the median length of its half periods (between sign changes), so that a break upsets
// only the few it falls in.
double pitchOf(const std::vector<float>& samples, double rate) {
    std::vector<size_t> lengths;
    size_t last = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0)) {
            if (last != 0) {
                lengths.push_back(i - last);
            }
            last = i;
        }
    }
    if (lengths.empty()) {
        return 0;
    }
    std::nth_element(lengths.begin(), lengths.begin() + long(lengths.size() / 2), lengths.end());
    return rate / (2.0 * double(lengths[lengths.size() / 2]));
}

// The program's own player: a 1 kHz tone at 44.1 kHz into a device through a device output unit, which converts it
// to the device's rate.
class PlayerTone {
public:
    std::string start(hal::ObjectID device) {
        if (au::Component::instantiate(hal::HALOutputUnit::kDescription, unit_) != au::kNoErr) {
            return "no device output unit";
        }
        if (unit_->setPropertyValue(au::kPropertyOutputCurrentDevice, au::kScopeGlobal, 0, device) != au::kNoErr ||
            unit_->setStreamFormat(au::kScopeInput, 0, au::StreamDescription::float32(kRate, 2)) != au::kNoErr ||
            unit_->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0,
                                    au::RenderCallback{&PlayerTone::render, this}) != au::kNoErr ||
            unit_->initialize() != au::kNoErr || unit_->start() != au::kNoErr) {
            return "the device output unit did not start";
        }
        return {};
    }
    ~PlayerTone() {
        if (unit_) {
            unit_->stop();
        }
    }

private:
    static constexpr double kRate = 44100;
    static au::OSStatus render(void* refCon, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t frames,
                               au::BufferList* data) {
        auto& self = *static_cast<PlayerTone*>(refCon);
        for (uint32_t i = 0; i < frames; ++i) {
            const float value = 0.25f * float(std::sin(self.phase_));
            self.phase_ = std::fmod(self.phase_ + 2 * std::numbers::pi * 1000.0 / kRate, 2 * std::numbers::pi);
            for (uint32_t b = 0; b < data->count(); ++b) {
                (*data)[b].floats()[i] = value;
            }
        }
        return au::kNoErr;
    }
    double phase_ = 0;
    std::unique_ptr<au::AudioUnit> unit_;
};

// The amplitude of one frequency in a stretch of samples (a Goertzel filter over a Hann window).
double amplitudeAt(const std::vector<float>& samples, size_t from, size_t count, double frequency, double rate) {
    const double w = 2 * std::numbers::pi * frequency / rate;
    double re = 0;
    double im = 0;
    double windowSum = 0;
    for (size_t n = 0; n < count; ++n) {
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(n) / double(count - 1));
        re += window * samples[from + n] * std::cos(w * double(n));
        im -= window * samples[from + n] * std::sin(w * double(n));
        windowSum += window;
    }
    return 2 * std::hypot(re, im) / windowSum;
}

std::string sinkLine(DesktopTestServer& server, const std::string& name) {
    std::istringstream lines(server.pactl({"list", "short", "sinks"}));
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\t" + name + "\t") != std::string::npos) {
            return line;
        }
    }
    return {};
}

class AudioHostFormatTest : public ::testing::Test {
protected:
    AudioHostFormatTest()
        : server_({"module-null-sink sink_name=ci_hires rate=192000 format=float32le channels=2",
                   "module-null-sink sink_name=ci_96 rate=96000 format=float32le channels=2"},
                  DesktopTestServer::kindFromEnvironment(), {44100, 48000, 96000, kHiRes}) {}

    void SetUp() override {
        folder_ = server_.homeDirectory() + "/driver";
        std::filesystem::create_directories(folder_);
        std::filesystem::copy(ORVO_DRIVER_BUNDLE_PATH, folder_ + "/OrvoAudio.driver",
                              std::filesystem::copy_options::recursive);
        shmName_ = "/orvo-format-test-" + std::to_string(::getpid());
        ::setenv("ORVO3D_SHM_NAME", shmName_.c_str(), 1);
    }
    void TearDown() override { hal::SharedMemory::unlink(shmName_); }

    hal::AudioSession::Options options() const {
        hal::AudioSession::Options o;
        o.runtimeFolder = server_.runtimeDirectory() + "/program";
        o.startup.driverBundlePath = folder_ + "/OrvoAudio.driver";
        o.startup.sinkName = kSinkName;
        o.startup.description = "OrvoAudio";
        o.startup.deviceUID = kDeviceUID;
        o.startup.backend.runtimeDirectory = server_.runtimeDirectory();
        o.startup.backend.serverVariable = std::string();
        o.startup.backend.ownerTag = "org.example.format";
        o.startup.storagePath = server_.homeDirectory() + "/storage.plist";
        return o;
    }

    DesktopTestServer server_;
    std::string folder_;
    std::string shmName_;
};

// Tones across the band, two of them above what 48 kHz can carry, played at 192 kHz into the virtual device while
// the user's output runs at 192 kHz in float: each reaches the device at its level.
TEST_F(AudioHostFormatTest, AHiResStreamReachesTheDeviceWithItsContentAbove24kHz) {
    ORVO_REQUIRE_DESKTOP_SERVER(server_);
    server_.pactl({"set-default-sink", "ci_hires"});
    hal::System system;
    auto started = hal::AudioSession::startHost(system, options());
    ASSERT_TRUE(started.ok()) << started.error().localizedDescription();
    hal::AudioSession& session = *started.value();
    ASSERT_TRUE(eventually([&] { return session.backend().isBridgeLoaded(); })) << server_.logTail();
    EXPECT_NE(sinkLine(server_, kSinkName).find("float32le 2ch 192000Hz"), std::string::npos)
        << server_.pactl({"list", "short", "sinks"});
    const hal::ObjectID device = hal::AudioSession::deviceWithUID(system, kDeviceUID);
    ASSERT_NE(device, hal::kAudioObjectUnknown);
    double rate = 0;
    ASSERT_EQ(system.getProperty(device, {hal::kAudioDevicePropertyNominalSampleRate}, rate), 0);
    EXPECT_EQ(rate, kHiRes);

    const double frequencies[] = {5000, 30000, 60000};
    constexpr double kAmplitude = 0.1;
    std::vector<float> tones(size_t{kHiRes} * 20);
    for (size_t n = 0; n < tones.size(); ++n) {
        double sum = 0;
        for (const double f : frequencies) {
            sum += kAmplitude * std::sin(2 * std::numbers::pi * f * double(n) / kHiRes);
        }
        tones[n] = static_cast<float>(sum);
    }
    const std::string file = server_.homeDirectory() + "/tones.wav";
    ASSERT_TRUE(DesktopTestServer::writeWav(file, tones, kHiRes));

    // Three seconds: a new stream's first moments are handed over from the sink's mix to its own capture.
    InputRecorder recorder(size_t{kHiRes} * 3);
    hal::IOProcID proc = 0;
    ASSERT_EQ(system.createIOProcID(device, &InputRecorder::proc, &recorder, proc), 0);
    const pid_t player = server_.spawn({"paplay", "-d", kSinkName, file});
    ASSERT_GT(player, 0);
    // What comes before the player's stream settled is not looked at: the device starts with it.
    ASSERT_TRUE(eventually([&] { return !session.backend().bridgeClients().empty(); })) << server_.logTail();
    ASSERT_EQ(system.start(device, proc), 0);
    const bool full = eventually([&] { return recorder.full(); });
    system.stop(device, proc);
    system.destroyIOProcID(device, proc);
    server_.end(player);
    ASSERT_TRUE(full) << server_.logTail();

    // Each tone's level in 10 ms windows over the last second and a half, where the tones play steadily: the median,
    // as a slip of the stream (the continuity checks' matter) upsets only the window it falls in.
    const size_t window = kHiRes / 100;
    for (const double f : frequencies) {
        std::vector<double> levels;
        for (size_t from = recorder.samples().size() - kHiRes * 3 / 2; from + window <= recorder.samples().size();
             from += window) {
            levels.push_back(20 * std::log10(amplitudeAt(recorder.samples(), from, window, f, kHiRes) / kAmplitude));
        }
        std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
        EXPECT_NEAR(levels[levels.size() / 2], 0.0, 1.0) << f << " Hz";
    }
}

// A steady tone at 192 kHz through the virtual device breaks no more than a reference played straight into the real
// sink at the same moments: the road to the device's input (the sink, the bridge, the host and the driver) holds at
// the output's rate where the direct road holds.
TEST_F(AudioHostFormatTest, AHiResStreamHoldsWhereTheDirectPathHolds) {
    ORVO_REQUIRE_DESKTOP_SERVER(server_);
    // On PipeWire's graph at 192 kHz the virtual device's road still breaks where the reference holds on a loaded
    // machine: the bridge's node, a client of the server, misses graph cycles the server's own nodes keep, and what
    // an application played into the sink meanwhile reaches its ports cut (a jump or a silent cycle at the cycle's
    // edge, before any ring of the bridge). ORVO_TEST_KNOWN_BREAKS=1 judges it there too.
    if (server_.kind() == DesktopTestServer::Kind::PipeWire && !std::getenv("ORVO_TEST_KNOWN_BREAKS")) {
        GTEST_SKIP() << "a known break of the graph bridge at 192 kHz: set ORVO_TEST_KNOWN_BREAKS=1 to judge it";
    }
    server_.pactl({"set-default-sink", "ci_hires"});
    // Something already plays at 192 kHz on the real output: PulseAudio gives an idle sink the rate of the first
    // stream's family (the 48 kHz reference's), and the virtual device's sink would follow it there.
    const std::string silence = server_.homeDirectory() + "/silence.wav";
    ASSERT_TRUE(DesktopTestServer::writeWav(silence, std::vector<float>(size_t{kHiRes} * 90, 0.0f), kHiRes));
    const pid_t hiRes = server_.spawn({"paplay", "-d", "ci_hires", silence});
    ASSERT_GT(hiRes, 0);
    ASSERT_TRUE(eventually([&] { return sinkLine(server_, "ci_hires").find("RUNNING") != std::string::npos; }));
    hal::System system;
    auto started = hal::AudioSession::startHost(system, options());
    ASSERT_TRUE(started.ok()) << started.error().localizedDescription();
    hal::AudioSession& session = *started.value();
    ASSERT_TRUE(eventually([&] { return session.backend().isBridgeLoaded(); })) << server_.logTail();
    const hal::ObjectID device = hal::AudioSession::deviceWithUID(system, kDeviceUID);
    ASSERT_NE(device, hal::kAudioObjectUnknown);
    // The program plays on the real output meanwhile, as its playthrough does: on PipeWire that output runs in the
    // virtual device's cycle, so that one clock drives both roads (alone, the device's nodes would run on a clock of
    // their own, which a loaded machine upsets apart from the real sink's).
    const hal::ObjectID speakers = hal::AudioSession::deviceWithUID(system, "ci_hires");
    ASSERT_NE(speakers, hal::kAudioObjectUnknown);
    hal::IOProcID quiet = 0;
    ASSERT_EQ(system.createIOProcID(speakers, &playSilence, nullptr, quiet), 0);
    ASSERT_EQ(system.start(speakers, quiet), 0);

    constexpr double kSeconds = 10;
    // The direct road at the same rate: a 192 kHz stream straight into the real sink, on its right channel.
    SinkMonitorRecording recording(server_, "ci_hires");
    std::vector<float> direct(size_t(kHiRes * (kSeconds + 10)));
    for (size_t n = 0; n < direct.size(); ++n) {
        direct[n] = static_cast<float>(
            0.25 * std::sin(2 * std::numbers::pi * ReferencedPlayback::kReferenceFrequency * double(n) / kHiRes));
    }
    const std::string directFile = server_.homeDirectory() + "/direct.wav";
    ASSERT_TRUE(DesktopTestServer::writeStereoWav(directFile, {}, direct, kHiRes));
    const double directStart = SinkMonitorRecording::monotonicSeconds();
    const pid_t reference = server_.spawn({"paplay", "-d", "ci_hires", directFile});
    ASSERT_GT(reference, 0);
    ASSERT_EQ(recording.error(), "");
    ASSERT_TRUE(recording.waitUntilHeard(directStart + 1.5)) << "the reference was not heard";

    std::vector<float> tone(size_t{kHiRes} * size_t(kSeconds + 8));
    for (size_t n = 0; n < tone.size(); ++n) {
        tone[n] = static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * 1000.0 * double(n) / kHiRes));
    }
    const std::string file = server_.homeDirectory() + "/tone.wav";
    ASSERT_TRUE(DesktopTestServer::writeWav(file, tone, kHiRes));
    InputRecorder recorder(size_t(kHiRes * kSeconds));
    hal::IOProcID proc = 0;
    ASSERT_EQ(system.createIOProcID(device, &InputRecorder::proc, &recorder, proc), 0);
    const pid_t player = server_.spawn({"paplay", "-d", kSinkName, file});
    ASSERT_GT(player, 0);
    ASSERT_TRUE(eventually([&] { return !session.backend().bridgeClients().empty(); })) << server_.logTail();
    ASSERT_EQ(system.start(device, proc), 0);
    const bool full = eventually([&] { return recorder.full(); }, 60);
    system.stop(device, proc);
    system.destroyIOProcID(device, proc);
    system.stop(speakers, quiet);
    system.destroyIOProcID(speakers, quiet);
    server_.end(player);
    ASSERT_TRUE(full) << server_.logTail();
    EXPECT_EQ(session.backend().bridgeSampleRate(), kHiRes);
    recording.waitUntilHeard();
    server_.end(reference);

    // At the figures' rate: every fourth frame of a 1 kHz tone is that tone.
    hal::test::Channel heard;
    for (size_t n = 0; n < recorder.samples().size(); n += kHiRes / size_t(TrackFigures::kRate)) {
        heard.push_back(recorder.samples()[n]);
    }
    TrackFigures product = hal::test::steadyToneFigures("bridge", heard, 0, kSeconds - 1, 1.0, 0.0);
    // On the reference recording's time line.
    const double shift = recorder.firstFrameTime() - recording.firstFrameTime();
    for (auto& lost : product.breaks) {
        lost.at = lost.at < 0 ? lost.at : lost.at + shift;
    }
    product.onset += shift;
    product.from += shift;
    product.to += shift;
    const TrackFigures straight = hal::test::steadyToneFigures("reference", recording.channels()[1], 0, 0, 1.0, 0.01);
    ORVO_EXPECT_HELD_BESIDE_THE_REFERENCE(ReferenceJudge::judge(product, straight));
}

// The user's output changes its rate while the program's player plays into the virtual device: the sink, the device
// and the player's output unit take the new rate together, and the tone keeps its pitch at each.
TEST_F(AudioHostFormatTest, ThePlayersToneKeepsItsPitchWhenTheOutputChangesItsRate) {
    ORVO_REQUIRE_DESKTOP_SERVER(server_);
    server_.pactl({"set-default-sink", "ci_hires"});
    hal::registerDeviceUnits();
    hal::System& system = hal::System::shared();
    auto started = hal::AudioSession::startHost(system, options());
    ASSERT_TRUE(started.ok()) << started.error().localizedDescription();
    hal::AudioSession& session = *started.value();
    ASSERT_TRUE(eventually([&] { return session.backend().isBridgeLoaded(); })) << server_.logTail();
    const hal::ObjectID device = hal::AudioSession::deviceWithUID(system, kDeviceUID);
    ASSERT_NE(device, hal::kAudioObjectUnknown);
    PlayerTone tone;
    const std::string why = tone.start(device);
    ASSERT_TRUE(why.empty()) << why;

    for (const uint32_t rate : {kHiRes, 96000u}) {
        SCOPED_TRACE(rate);
        if (rate != kHiRes) {
            server_.pactl({"set-default-sink", "ci_96"});
        }
        double nominal = 0;
        ASSERT_TRUE(eventually([&] {
            return session.backend().bridgeSampleRate() == rate &&
                   system.getProperty(device, {hal::kAudioDevicePropertyNominalSampleRate}, nominal) == 0 &&
                   nominal == rate;
        })) << server_.pactl({"list", "short", "sinks"});
        // Half a second after the device took the rate, half a second more.
        InputRecorder recorder(rate);
        hal::IOProcID proc = 0;
        ASSERT_EQ(system.createIOProcID(device, &InputRecorder::proc, &recorder, proc), 0);
        ASSERT_EQ(system.start(device, proc), 0);
        const bool full = eventually([&] { return recorder.full(); });
        system.stop(device, proc);
        system.destroyIOProcID(device, proc);
        ASSERT_TRUE(full) << server_.logTail();
        const std::vector<float> late(recorder.samples().begin() + rate / 2, recorder.samples().end());
        EXPECT_NEAR(pitchOf(late, rate), 1000.0, 25.0);
    }
}

} // namespace
