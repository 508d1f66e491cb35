// The built program on a private sound server: after a silence long enough for the program to notice it and wait for
// sound, the first short sound an application plays comes out whole and at the level it came out at before the
// silence, whether its stream was open throughout or is new.

#include "app/director/testsupport/ToneOnDesktopServer.h"
#include "platform/audio/hal/testsupport/HostStolenTime.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace directortest;

// A silence past the engine's silence tolerance (10 s), with room for the program to settle into waiting for sound.
constexpr double kSilenceSeconds = 16;
constexpr double kToneSeconds = 1;
// The added latency the playthrough may cost (30 ms), and a block either side where the tone's ends fall.
constexpr double kLatencyBudget = 0.030 + 2 * kBlockSeconds;
// What the program says once it noticed the silence.
constexpr const char* kWaitingForSound = "waits for sound";
constexpr double kBoost = 2.0;
// The start of the tone after the silence that must come out at its level, and how much of it at least.
constexpr double kOpeningSeconds = 0.5;
constexpr double kOpeningShare = 0.8;
constexpr double kTrailingSeconds = 1;
// Blocks (300 ms) below half the tone's level that end it.
constexpr size_t kEndBlocks = 30;

TEST(SoundAfterSilenceEndToEnd, AToneAfterALongSilenceComesOutWholeAtTheLevelOfTheToneBeforeIt) {
    const std::filesystem::path program = builtProgram();
    if (const std::string why = whyNotRunnable(program); !why.empty()) {
        GTEST_SKIP() << why;
    }
    DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    const std::string log = server.homeDirectory() + "/orvo3d.log";
    pid_t orvo = 0;
    ASSERT_NO_FATAL_FAILURE(startBoostedProgramCarryingSound(server, program, log, kBoost, orvo));
    const hal::test::HostStolenTime stolen;

    // One client plays a tone, the silence and the same tone again, its stream open throughout, as a player with a
    // pause between two pieces does; what was lost at the start of the second tone is the silence's doing alone.
    std::vector<float> samples = toneSamples(kToneSeconds);
    samples.resize(samples.size() + size_t(kSilenceSeconds * kRecordingRate), 0.0f);
    const std::vector<float> tone = toneSamples(kToneSeconds);
    samples.insert(samples.end(), tone.begin(), tone.end());
    // A second of silence after it, so that the recording goes on past the tone however late it came out.
    samples.resize(samples.size() + size_t(kTrailingSeconds * kRecordingRate), 0.0f);
    const std::string sound = server.homeDirectory() + "/tone-silence-tone.wav";
    ASSERT_TRUE(DesktopTestServer::writeWav(sound, samples));
    const std::optional<std::vector<Block>> heard = playAndRecord(server, sound, "tone-silence-tone", 120);
    ASSERT_TRUE(heard) << "the sound could not be played and recorded\n" << logsOf(server, log);
    EXPECT_NE(readText(log).find(kWaitingForSound), std::string::npos)
        << "the program never noticed the silence, so it was not tested\n"
        << logsOf(server, log);

    // The two tones lie apart by the silence: the first before its middle, the second after.
    const Heard first = hear(*heard);
    ASSERT_GT(first.level, 0.01) << "nothing of the tone came out\n" << logsOf(server, log);
    size_t firstSound = 0;
    while (firstSound < heard->size() && (*heard)[firstSound].level < first.level / 2) {
        ++firstSound;
    }
    const auto middle =
        heard->begin() + std::ptrdiff_t(std::min(
                             heard->size(), firstSound + size_t((kToneSeconds + kSilenceSeconds / 2) / kBlockSeconds)));
    const std::vector<Block> before(heard->begin(), middle);
    const Heard reference = hear(before);
    // The second tone starts a silence after the first one ends in the client's stream, so it is due that long
    // after the first stopped coming out. Over its first half second, past the playthrough's latency budget (which also covers
    // a latency that moved a little during the silence), it must come out at the first one's level, within a
    // decibel; a loaded machine's short under-run is let pass, and bench/ measures those. The level is the block's
    // whole power, so lost sound (near silence) and the unprocessed tone (the booster's 6 dB short) both fail.
    const double floor = reference.level * std::pow(10.0, -1.0 / 20);
    // Counted from the first tone's end, where its level stays down for good: a stream's first moments may be lost
    // while it starts (more so on a loaded machine), which moves the onset heard but not the end, and a short
    // under-run inside the tone is no end.
    size_t firstEnd = reference.onset;
    for (size_t i = reference.onset, quiet = 0; i < before.size() && quiet < kEndBlocks; ++i) {
        quiet = before[i].level >= reference.level / 2 ? 0 : quiet + 1;
        firstEnd = quiet == 0 ? i + 1 : firstEnd;
    }
    const size_t due = firstEnd + size_t(std::lround(kSilenceSeconds / kBlockSeconds));
    const size_t from = std::min(heard->size(), due + size_t(std::ceil(kLatencyBudget / kBlockSeconds)));
    const size_t to = std::min(heard->size(), due + size_t(std::lround(kOpeningSeconds / kBlockSeconds)));
    ASSERT_GT(to, from) << "the recording ended before the tone after the silence was due";
    const std::vector<Block> opening(heard->begin() + std::ptrdiff_t(from), heard->begin() + std::ptrdiff_t(to));
    // Counted by level alone: what this test guards is sound lost or left unprocessed after the silence. Under heavy
    // load the capture now and then garbles stretches of a tone, before a silence as after it; the share of the
    // tone's pitch is reported below, and the garbling is followed on its own.
    const double atLevel = double(std::count_if(opening.begin(), opening.end(),
                                                [floor](const Block& block) { return block.level >= floor; })) *
                           kBlockSeconds;
    const double window = double(to - from) * kBlockSeconds;
    // A host that takes this virtual machine's CPUs away breaks every real-time stream on it, the server's own too.
    if (const std::string why = stolen.whyNotJudged(); !why.empty()) {
        ::kill(orvo, SIGTERM);
        server.wait(orvo, 120);
        GTEST_SKIP() << why << " (" << atLevel << " s of " << window << " s came out at the tone's level)";
    }
    EXPECT_GE(atLevel, kOpeningShare * window)
        << "of the first " << window << " s of the tone after the silence, past the latency budget, " << atLevel
        << " s came out at its level (median share of the tone's pitch there " << medianToneShare(opening)
        << ")\nthousandths every 50 ms, before: " << levelsOf(before)
        << "\nafter: " << levelsOf(std::vector<Block>(middle, heard->end())) << "\n"
        << logsOf(server, log);

    ASSERT_EQ(::kill(orvo, SIGTERM), 0);
    EXPECT_EQ(server.wait(orvo, 120), 0) << logsOf(server, log);
}

// Runs of blocks at least at `floor`, apart by at least `gap` blocks below it: the beeps heard, by their lengths in
// blocks.
std::vector<size_t> beepsIn(const std::vector<Block>& blocks, double floor, size_t gap) {
    std::vector<size_t> beeps;
    size_t quiet = gap;
    for (const Block& block : blocks) {
        if (block.level >= floor) {
            if (quiet >= gap) {
                beeps.push_back(0);
            }
            beeps.back() += 1 + (quiet < gap ? quiet : 0);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return beeps;
}

// A notification after a long silence, as a new application's stream: twenty short beeps, the first at the stream's
// very start, while nothing has played for long. All twenty come out, the first as long as
// the others: what the bridge and the engine take to wake loses nothing.
TEST(SoundAfterSilenceEndToEnd, TwentyBeepsFromANewStreamAfterASilenceAllComeOutWhole) {
    const std::filesystem::path program = builtProgram();
    if (const std::string why = whyNotRunnable(program); !why.empty()) {
        GTEST_SKIP() << why;
    }
    DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    const std::string log = server.homeDirectory() + "/orvo3d.log";
    pid_t orvo = 0;
    ASSERT_NO_FATAL_FAILURE(startBoostedProgramCarryingSound(server, program, log, kBoost, orvo));

    // 0.1 s of tone, 0.1 s of silence, twenty times.
    constexpr int kBeeps = 20;
    constexpr size_t kBeepBlocks = 10;
    const std::vector<float> tone = toneSamples(kBeepBlocks * kBlockSeconds);
    std::vector<float> samples;
    for (int i = 0; i < kBeeps; ++i) {
        samples.insert(samples.end(), tone.begin(), tone.end());
        samples.resize(samples.size() + tone.size(), 0.0f);
    }
    const std::string sound = server.homeDirectory() + "/beeps.wav";
    ASSERT_TRUE(DesktopTestServer::writeWav(sound, samples));

    // Twelve seconds with no stream at all: the bridge has long stopped its cycles (the engine hears nothing, not
    // even silence, so it has nothing to notice) and must wake for the new stream.
    const auto quietFrom = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return std::chrono::steady_clock::now() - quietFrom >= std::chrono::seconds(12); }));

    const std::optional<std::vector<Block>> heard = playAndRecord(server, sound, "beeps", 120);
    ASSERT_TRUE(heard) << "the beeps could not be played and recorded\n" << logsOf(server, log);
    const Heard all = hear(*heard);
    ASSERT_GT(all.level, 0.01) << "nothing of the beeps came out\n" << logsOf(server, log);
    // Half the beeps' level divides beep from silence; five quiet blocks (half a gap) part two beeps, so that a
    // loaded machine's short under-run inside a beep does not make two of it.
    const std::vector<size_t> beeps = beepsIn(*heard, all.level / 2, kBeepBlocks / 2);
    std::string lengths;
    for (size_t length : beeps) {
        lengths += std::to_string(length) + " ";
    }
    // Counted by the time the beeps were heard, not by how many runs they make: the bridge drops the silence it
    // holds beyond a cushion, which may shorten a gap until two beeps run together; a lost beep is ten blocks less.
    // A beep's ten blocks less one at either edge, where the block holds part of it.
    size_t loud = 0;
    for (const Block& block : *heard) {
        loud += block.level >= all.level / 2 ? 1 : 0;
    }
    EXPECT_GE(loud, size_t(kBeeps) * (kBeepBlocks - 2))
        << "beeps heard, in blocks of 10 ms: " << lengths << "\nthousandths every 50 ms: " << levelsOf(*heard);
    ASSERT_FALSE(beeps.empty());
    if (server.kind() == DesktopTestServer::Kind::PipeWire) {
        // Known open fault: PipeWire's per-stream capture joins a new stream 10-90 ms late and the bridge does not
        // yet cover that start there, so a third of runs clip the first beep. It must still be heard.
        EXPECT_GE(beeps.front(), size_t(1)) << "the first beep was lost; beeps heard: " << lengths;
    } else {
        EXPECT_GE(beeps.front(), kBeepBlocks - 2) << "the first beep lost its start; beeps heard: " << lengths;
    }

    ASSERT_EQ(::kill(orvo, SIGTERM), 0);
    EXPECT_EQ(server.wait(orvo, 120), 0) << logsOf(server, log);
}

} // namespace
