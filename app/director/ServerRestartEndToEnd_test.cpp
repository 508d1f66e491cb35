// The built program on a private sound server with two sinks of the user's, the user having picked the second one
// while the program plays. After the server restarts (as after a crash) the program's processed sound comes back on
// the sink the user picked, not on the first one the server lists again: whether both sinks return together, or the
// user's returns a moment later (as a sound card does once the server has found it again), when the first stands in
// until then. Each return is timed against a reference stream played straight into the same sink at the same moment:
// the processed sound may come at most a second after it. The booster alone sets the processed level, so the
// processed tone tells itself from the unprocessed one (4 dB louder) and from the reference (another pitch).

#include "app/director/testsupport/MonitorRecording.h"
#include "app/director/testsupport/SettlingProbes.h"
#include "app/director/testsupport/ToneOnDesktopServer.h"
#include "app/effects/OVPreampGainFactor.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace directortest;

constexpr const char* kUsersSink = "ci_desk";
constexpr double kBoost = 2.0;
constexpr double kToleranceDb = 1.0;
// The reference's pitch: fifteen periods in a block, so that its bin and the tone's (ten) do not leak into each other.
constexpr double kReferenceFrequency = 1500;
constexpr double kReferenceAmplitude = 0.1;
// Every sound starts after this much silence, so that a recorder started with it hears it from its first block.
constexpr double kLeadInSeconds = 1.0;
constexpr double kReferenceSeconds = 6.0;
// How much later than the reference the processed sound may come back.
constexpr double kRecoverySeconds = 1.0;
// Blocks in a row that make an onset: a stray block is no sound come back.
constexpr size_t kOnsetBlocks = 10;
constexpr double kCheckSeconds = 40;

double processedLevel() {
    return kToneAmplitude * kBoost * oveffects::preampGainPart(0.0f);
}

std::string nullSink(const std::string& name) {
    return "module-null-sink sink_name=" + name + " rate=48000 channels=2";
}

// Silence, then a sine of `seconds`.
std::vector<float> withLeadIn(double frequency, double amplitude, double seconds) {
    std::vector<float> samples(size_t(kLeadInSeconds * kRecordingRate), 0.0f);
    for (size_t i = 0; i < size_t(seconds * kRecordingRate); ++i) {
        samples.push_back(float(amplitude * std::sin(2 * M_PI * frequency * double(i) / kRecordingRate)));
    }
    return samples;
}

// A recorder of a sink's monitor, not waited for: the sounds' lead-in gives it its time.
pid_t record(DesktopTestServer& server, const std::string& sink, const std::string& path) {
    std::filesystem::remove(path);
    return server.spawn({"parec", "-d", sink + ".monitor", "--raw", "--format=s16le", "--rate=48000", "--channels=2",
                         "--latency-msec=10"},
                        path);
}

// The amplitude of one frequency in each 10 ms block of the left channel of a raw 16-bit stereo recording.
std::vector<double> amplitudesAt(const std::string& bytes, double frequency) {
    const size_t frames = bytes.size() / 4;
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / kRecordingRate);
    std::vector<double> amplitudes;
    for (size_t start = 0; start + kBlockFrames <= frames; start += kBlockFrames) {
        double previous = 0;
        double beforePrevious = 0;
        for (size_t i = start; i < start + kBlockFrames; ++i) {
            int16_t sample = 0;
            std::memcpy(&sample, &bytes[i * 4], 2);
            const double current = sample / 32768.0 + coefficient * previous - beforePrevious;
            beforePrevious = previous;
            previous = current;
        }
        const double power =
            previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
        amplitudes.push_back(2 * std::sqrt(std::max(power, 0.0)) / double(kBlockFrames));
    }
    return amplitudes;
}

bool within(double amplitude, double level) {
    return amplitude >= level * std::pow(10.0, -kToleranceDb / 20) &&
           amplitude <= level * std::pow(10.0, kToleranceDb / 20);
}

// The first block from which `kOnsetBlocks` in a row are at `level`; none when no such run is there.
std::optional<size_t> onsetAt(const std::vector<double>& amplitudes, double level) {
    size_t run = 0;
    for (size_t i = 0; i < amplitudes.size(); ++i) {
        run = within(amplitudes[i], level) ? run + 1 : 0;
        if (run == kOnsetBlocks) {
            return i + 1 - kOnsetBlocks;
        }
    }
    return std::nullopt;
}

// The amplitude of every tenth block, in thousandths, for a failure's message.
std::string amplitudesOf(const std::vector<double>& amplitudes) {
    std::string text;
    for (size_t i = 0; i < amplitudes.size(); i += 10) {
        text += std::to_string(int(std::lround(amplitudes[i] * 1000))) + " ";
    }
    return text;
}

// What one sink's monitor heard while the reference played straight into it.
struct SinkHeard {
    std::string sink;
    std::vector<double> reference;
    std::vector<double> tone;
    // Where the reference starts and ends in the recording.
    size_t referenceOnset = 0;
    size_t referenceEnd = 0;
};

// Reads a recording and finds the reference in it; fails the test when the server did not carry the reference (then
// there is nothing to judge the program against) or the recorder started after it.
void hearReference(SinkHeard& heard, const std::string& path, const std::string& serverLog) {
    const std::string bytes = readText(path);
    heard.reference = amplitudesAt(bytes, kReferenceFrequency);
    heard.tone = amplitudesAt(bytes, kToneFrequency);
    const std::optional<size_t> onset = onsetAt(heard.reference, kReferenceAmplitude);
    ASSERT_TRUE(onset) << "the reference never came out on " << heard.sink << ": " << amplitudesOf(heard.reference)
                       << "\n"
                       << serverLog;
    ASSERT_GT(*onset, 0u) << "the recorder of " << heard.sink << " started after the reference";
    heard.referenceOnset = *onset;
    heard.referenceEnd = std::min(heard.reference.size(), *onset + size_t(kReferenceSeconds / kBlockSeconds));
}

// How much later than the reference the processed tone came back on that sink; none when it never did.
std::optional<double> lateness(const SinkHeard& heard) {
    const std::optional<size_t> onset = onsetAt(heard.tone, processedLevel());
    if (!onset) {
        return std::nullopt;
    }
    const double late = (double(*onset) - double(heard.referenceOnset)) * kBlockSeconds;
    std::printf("the processed tone came back on %s %.2f s after the reference\n", heard.sink.c_str(), late);
    return late;
}

// Blocks of the reference's last second in which the tone is heard at `level`.
size_t lastSecondAt(const SinkHeard& heard, const std::vector<double>& tone, double level) {
    const size_t second = size_t(1.0 / kBlockSeconds);
    size_t count = 0;
    for (size_t i = heard.referenceEnd > second ? heard.referenceEnd - second : 0;
         i < std::min(heard.referenceEnd, tone.size()); ++i) {
        count += within(tone[i], level) ? 1 : 0;
    }
    return count;
}

// The program started with the booster alone on a server with the user's second sink, and the user's pick of that
// sink followed before the restart.
class ServerRestartEndToEnd : public testing::Test {
protected:
    // `usersSinkAtStart`: the user's sink is one of the server's own (it comes back with it), else it is loaded once
    // the server runs (and comes back only when a test loads it again).
    void startAndPickTheUsersSink(bool usersSinkAtStart) {
        const std::filesystem::path program = builtProgram();
        if (const std::string why = whyNotRunnable(program); !why.empty()) {
            GTEST_SKIP() << why;
        }
        server_ = std::make_unique<DesktopTestServer>(usersSinkAtStart ? std::vector<std::string>{nullSink(kUsersSink)}
                                                                       : std::vector<std::string>{});
        DesktopTestServer& server = *server_;
        ORVO_REQUIRE_DESKTOP_SERVER(server);
        if (!usersSinkAtStart) {
            ASSERT_NO_FATAL_FAILURE(loadUsersSink());
        }
        log_ = server.homeDirectory() + "/orvo3d.log";
        ASSERT_NO_FATAL_FAILURE(startBoostedProgramCarryingSound(server, program, log_, kBoost, orvo_));
        server.pactl({"set-default-sink", kUsersSink});
        ASSERT_TRUE(eventually([&] { return server.defaultSink() == kVirtualSink; }))
            << "the program did not take the sink the user picked\n"
            << logsOf(server, log_);
        StereoRecording heard;
        ASSERT_TRUE(probesSettleNear(server, processedLevel(), kToleranceDb, &heard, kCheckSeconds, kUsersSink))
            << "before the restart the processed tone did not come out on " << kUsersSink << "\n"
            << logsOf(server, log_);
    }

    void loadUsersSink() {
        std::vector<std::string> arguments{"load-module", "module-null-sink"};
        arguments.push_back(std::string("sink_name=") + kUsersSink);
        arguments.insert(arguments.end(), {"rate=48000", "channels=2"});
        server_->pactl(arguments);
        ASSERT_TRUE(eventually([&] { return hasSink(*server_, kUsersSink); }))
            << server_->pactl({"list", "short", "sinks"});
    }

    // The server dies and comes back; it has answered once it lists `sink` again.
    void restartUntilItLists(const std::string& sink) {
        server_->kill();
        ASSERT_TRUE(server_->start()) << server_->unavailableReason();
        ASSERT_TRUE(eventually([&] { return hasSink(*server_, sink); })) << server_->pactl({"list", "short", "sinks"});
    }

    // Plays the reference straight into `sink` while its monitor and the other sink's are recorded; the
    // application's tone plays on meanwhile (or is started with the reference when `tone` is given).
    void playReferenceInto(const std::string& sink, SinkHeard& heard, SinkHeard* other = nullptr, pid_t* tone = nullptr,
                           double toneSeconds = 0) {
        DesktopTestServer& server = *server_;
        heard.sink = sink;
        const std::string home = server.homeDirectory();
        const pid_t recorder = record(server, sink, home + "/" + sink + ".raw");
        const pid_t otherRecorder = other ? record(server, other->sink, home + "/" + other->sink + ".raw") : 0;
        ASSERT_GT(recorder, 0);
        const std::string reference = home + "/reference.wav";
        ASSERT_TRUE(DesktopTestServer::writeWav(
            reference, withLeadIn(kReferenceFrequency, kReferenceAmplitude, kReferenceSeconds)));
        const pid_t referencePlayer = server.spawn({"paplay", "-d", sink, reference});
        if (tone) {
            const std::string sound = home + "/tone.wav";
            ASSERT_TRUE(DesktopTestServer::writeWav(sound, withLeadIn(kToneFrequency, kToneAmplitude, toneSeconds)));
            *tone = server.spawn({"paplay", sound});
            ASSERT_GT(*tone, 0);
        }
        ASSERT_GT(referencePlayer, 0);
        EXPECT_EQ(server.wait(referencePlayer, 60), 0) << "the reference did not play\n" << server.logTail();
        server.end(recorder);
        if (other) {
            server.end(otherRecorder);
            other->reference = amplitudesAt(readText(home + "/" + other->sink + ".raw"), kReferenceFrequency);
            other->tone = amplitudesAt(readText(home + "/" + other->sink + ".raw"), kToneFrequency);
        }
        hearReference(heard, home + "/" + sink + ".raw", server.logTail());
    }

    // The processed tone came back on `heard`'s sink within the bound of the reference, and, once back, was heard
    // there to the reference's end and not on the `other` sink.
    void expectBackIn(const SinkHeard& heard, const SinkHeard* other) {
        const std::optional<double> late = lateness(heard);
        ASSERT_TRUE(late) << "the processed tone never came back on " << heard.sink << " (unprocessed it is "
                          << decibelsOf(kToneAmplitude) << " dBFS, processed " << decibelsOf(processedLevel())
                          << "): " << amplitudesOf(heard.tone)
                          << (other ? "\non " + other->sink + ": " + amplitudesOf(other->tone) : std::string())
                          << "\nstreams:\n"
                          << streamsOnSinks(*server_) << logsOf(*server_, log_);
        EXPECT_LE(*late, kRecoverySeconds) << "the processed tone came back " << *late << " s after the reference on "
                                           << heard.sink << ": " << amplitudesOf(heard.tone) << "\n"
                                           << logsOf(*server_, log_);
        // Gaps a loaded machine puts in the sound are the continuity checks' to judge; here it must not have moved.
        const size_t second = size_t(1.0 / kBlockSeconds);
        EXPECT_GE(lastSecondAt(heard, heard.tone, processedLevel()), second / 2)
            << "the processed tone did not stay on " << heard.sink << ": " << amplitudesOf(heard.tone);
        if (other) {
            EXPECT_EQ(lastSecondAt(heard, other->tone, processedLevel()) +
                          lastSecondAt(heard, other->tone, kToneAmplitude),
                      0u)
                << "the tone also came out on " << other->sink << ": " << amplitudesOf(other->tone);
        }
    }

    void quitHandingBackTheUsersSink() {
        EXPECT_EQ(server_->defaultSink(), kVirtualSink) << "the program's sink is not the default output";
        ASSERT_EQ(::kill(orvo_, SIGTERM), 0);
        EXPECT_EQ(server_->wait(orvo_, 120), 0) << logsOf(*server_, log_);
        orvo_ = 0;
        EXPECT_EQ(server_->defaultSink(), kUsersSink) << "quitting must hand back the sink the user picked";
    }

    void TearDown() override {
        if (server_ && orvo_ > 0) {
            ::kill(orvo_, SIGTERM);
            server_->wait(orvo_, 120);
        }
    }

    std::unique_ptr<DesktopTestServer> server_;
    std::string log_;
    pid_t orvo_ = 0;
};

// Both sinks return with the server; the user's is the one it lists second.
TEST_F(ServerRestartEndToEnd, WithBothSinksBackTheProcessedSoundReturnsToTheUsersWithinASecond) {
    ASSERT_NO_FATAL_FAILURE(startAndPickTheUsersSink(true));
    if (IsSkipped()) {
        return;
    }
    ASSERT_NO_FATAL_FAILURE(restartUntilItLists(kUsersSink));
    // The reference straight into the user's sink, the application's tone into the default output, together.
    SinkHeard users;
    SinkHeard first;
    first.sink = DesktopTestServer::kOutputSink;
    pid_t tone = 0;
    ASSERT_NO_FATAL_FAILURE(playReferenceInto(kUsersSink, users, &first, &tone, kReferenceSeconds));
    expectBackIn(users, &first);
    server_->end(tone);
    quitHandingBackTheUsersSink();
}

// Only the first sink returns with the server: it carries the processed sound at once, and gives it up to the
// user's sink as soon as that returns.
TEST_F(ServerRestartEndToEnd, AStandInCarriesTheSoundUntilTheUsersSinkReturnsAndThenGivesItBack) {
    ASSERT_NO_FATAL_FAILURE(startAndPickTheUsersSink(false));
    if (IsSkipped()) {
        return;
    }
    ASSERT_NO_FATAL_FAILURE(restartUntilItLists(DesktopTestServer::kOutputSink));
    SinkHeard standIn;
    pid_t tone = 0;
    // Long enough to play on while the user's sink returns and is heard.
    constexpr double kToneSeconds = 4 * kReferenceSeconds;
    ASSERT_NO_FATAL_FAILURE(playReferenceInto(DesktopTestServer::kOutputSink, standIn, nullptr, &tone, kToneSeconds));
    expectBackIn(standIn, nullptr);

    ASSERT_NO_FATAL_FAILURE(loadUsersSink());
    SinkHeard users;
    SinkHeard first;
    first.sink = DesktopTestServer::kOutputSink;
    ASSERT_NO_FATAL_FAILURE(playReferenceInto(kUsersSink, users, &first));
    expectBackIn(users, &first);
    server_->end(tone);
    quitHandingBackTheUsersSink();
}

} // namespace
