// The built program on a private sound server: a minute of a steady tone played into the default output comes out on
// the user's sink without a single click, dropout or jump, down to a thousandth of the tone's level.
//
// A sine's second difference is the sine itself times a constant (-4 sin²(πf/fs)), so adding that multiple of the
// sample back leaves nothing but what broke the sine: a step of any height shows as a residual of that height, a
// lost or repeated stretch as far more. The constant is fitted from the recording, so a playthrough that runs its
// clock a little off the nominal rate is no discontinuity; the 16-bit recording's own rounding stays near 2 LSB.

#include "app/director/testsupport/ToneOnDesktopServer.h"
#include "platform/audio/hal/testsupport/HostStolenTime.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace directortest;

constexpr double kToneSeconds = 60;
constexpr double kBoost = 2.0;
// A discontinuity counts from a thousandth of the tone's amplitude (-60 dB) up.
constexpr double kThreshold = 1e-3;
// Residuals closer together than this are one discontinuity.
constexpr size_t kSameEventFrames = kBlockFrames;
// What is left out at the tone's two ends: its start (a stream's first moments may be lost while it starts) and
// its end (the server drains it).
constexpr double kSettleSeconds = 1.0;
constexpr double kEndSeconds = 0.5;

// The discontinuities in one channel of a recorded steady sine of `amplitude` between frames `from` and `to`.
struct Discontinuities {
    std::vector<size_t> at;
    // The largest residual outside and inside the discontinuities, relative to the amplitude, in dB.
    double floorDb = -200;
    double worstDb = -200;
};

Discontinuities discontinuitiesIn(const std::vector<float>& samples, size_t from, size_t to, double amplitude) {
    Discontinuities found;
    from = std::max<size_t>(from, 1);
    to = std::min(to, samples.size() > 0 ? samples.size() - 1 : 0);
    if (to <= from || amplitude <= 0) {
        return found;
    }
    // The sine's own constant, fitted window by window and taken at the median, so a discontinuity in a window
    // cannot move it.
    std::vector<double> constants;
    for (size_t start = from; start + kBlockFrames <= to; start += kBlockFrames) {
        double cross = 0;
        double power = 0;
        for (size_t i = start; i < start + kBlockFrames; ++i) {
            const double second = double(samples[i + 1]) - 2.0 * samples[i] + samples[i - 1];
            cross += second * samples[i];
            power += double(samples[i]) * samples[i];
        }
        if (power > 0) {
            constants.push_back(-cross / power);
        }
    }
    const double constant = median(std::move(constants));
    const double limit = kThreshold * amplitude;
    double floor = 0;
    double worst = 0;
    for (size_t i = from; i < to; ++i) {
        const double residual =
            std::fabs(double(samples[i + 1]) - 2.0 * samples[i] + samples[i - 1] + constant * samples[i]);
        if (residual < limit) {
            floor = std::max(floor, residual);
            continue;
        }
        worst = std::max(worst, residual);
        if (found.at.empty() || i - found.at.back() > kSameEventFrames) {
            found.at.push_back(i);
        }
    }
    auto db = [amplitude](double value) { return value > 0 ? 20 * std::log10(value / amplitude) : -200.0; };
    found.floorDb = db(floor);
    found.worstDb = db(worst);
    return found;
}

// A 1 kHz sine of `amplitude` rounded to 16 bits, as the recorder hands it over.
std::vector<float> recordedSine(double amplitude, size_t frames) {
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double value = amplitude * std::sin(2 * M_PI * kToneFrequency * double(i) / kRecordingRate);
        samples[i] = float(std::lround(value * 32768.0) / 32768.0);
    }
    return samples;
}

// The detector itself: quiet on a clean tone (also one whose clock runs a little fast), and it finds each kind of
// break the playthrough could make, once each.
TEST(SteadyToneDiscontinuities, FindEachBreakOnceAndNothingInACleanTone) {
    constexpr double kAmplitude = 0.5;
    constexpr size_t kFrames = 48000;
    EXPECT_TRUE(discontinuitiesIn(recordedSine(kAmplitude, kFrames), 0, kFrames, kAmplitude).at.empty());
    std::vector<float> fast(kFrames);
    for (size_t i = 0; i < kFrames; ++i) {
        fast[i] = float(kAmplitude * std::sin(2 * M_PI * kToneFrequency * 1.001 * double(i) / kRecordingRate));
    }
    EXPECT_TRUE(discontinuitiesIn(fast, 0, kFrames, kAmplitude).at.empty());

    struct Break {
        const char* name;
        void (*make)(std::vector<float>&, size_t);
    };
    const std::array<Break, 4> breaks{{
        {"a step at -54 dB",
         [](std::vector<float>& s, size_t at) {
             for (size_t i = at; i < s.size(); ++i) {
                 s[i] += float(2e-3 * kAmplitude);
             }
         }},
        {"one frame lost", [](std::vector<float>& s, size_t at) { s.erase(s.begin() + std::ptrdiff_t(at)); }},
        {"a 5 ms dropout",
         [](std::vector<float>& s, size_t at) { std::fill_n(s.begin() + std::ptrdiff_t(at), 240, 0.0f); }},
        {"a lone click at -50 dB", [](std::vector<float>& s, size_t at) { s[at] += float(3e-3 * kAmplitude); }},
    }};
    for (const Break& fault : breaks) {
        std::vector<float> samples = recordedSine(kAmplitude, kFrames);
        fault.make(samples, 20000);
        const Discontinuities found = discontinuitiesIn(samples, 0, samples.size(), kAmplitude);
        ASSERT_EQ(found.at.size(), 1u) << fault.name;
        EXPECT_NEAR(double(found.at.front()), 20000, 2) << fault.name;
    }
}

// Both channels of a raw 16-bit stereo recording.
std::array<std::vector<float>, 2> channelsOf(const std::string& path) {
    const std::string bytes = readText(path);
    const size_t frames = bytes.size() / 4;
    std::array<std::vector<float>, 2> channels{std::vector<float>(frames), std::vector<float>(frames)};
    for (size_t i = 0; i < frames; ++i) {
        for (size_t c = 0; c < 2; ++c) {
            int16_t sample = 0;
            std::memcpy(&sample, &bytes[i * 4 + c * 2], 2);
            channels[c][i] = float(sample / 32768.0);
        }
    }
    return channels;
}

// Where the program says gaps came from, as it logs them when its streams end (each line gives the counts so far, so
// the largest is the whole run's): the bridge's capture gaps, and the output stream's under-runs and late cycles.
struct GapSources {
    uint64_t captureGaps = 0;
    uint64_t underruns = 0;
    uint64_t lateCycles = 0;
};

GapSources gapSourcesIn(const std::string& log) {
    GapSources sources;
    std::istringstream lines(log);
    std::string line;
    const std::string output = std::string("output stream on ") + DesktopTestServer::kOutputSink + " ended: ";
    while (std::getline(lines, line)) {
        unsigned long long first = 0;
        unsigned long long second = 0;
        if (const size_t at = line.find(output); at != std::string::npos &&
            std::sscanf(line.c_str() + at + output.size(), "%llu under-runs, %llu late cycles", &first, &second) == 2) {
            sources.underruns = std::max<uint64_t>(sources.underruns, first);
            sources.lateCycles = std::max<uint64_t>(sources.lateCycles, second);
        } else if (const size_t gaps = line.find("bridge ended: "); gaps != std::string::npos &&
                   std::sscanf(line.c_str() + gaps + 14, "%llu capture gaps", &first) == 1) {
            sources.captureGaps = std::max<uint64_t>(sources.captureGaps, first);
        }
    }
    return sources;
}

std::string describe(const GapSources& sources) {
    return std::to_string(sources.captureGaps) + " capture gaps in the bridge, " + std::to_string(sources.underruns) +
           " output under-runs (" + std::to_string(sources.lateCycles) + " requests the output's cycles were late for)";
}

// Run alone (the build gives both tests CTest's RUN_SERIAL): beside the suite's other live tests the machine's load
// stalls the server's own threads for 30-100 ms now and then, longer than any stream holds, and the server's direct
// path breaks as well. What this test looks for is the program's own breaks.
TEST(SteadyToneEndToEnd, AMinuteOfASteadyToneComesOutWithoutADiscontinuity) {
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

    const std::string sound = server.homeDirectory() + "/steady.wav";
    ASSERT_TRUE(DesktopTestServer::writeWav(sound, toneSamples(kToneSeconds)));
    const std::optional<std::vector<Block>> blocks = playAndRecord(server, sound, "steady", 3 * kToneSeconds);
    ASSERT_TRUE(blocks) << "the tone could not be played and recorded\n" << logsOf(server, log);

    // The tone's span in the recording: from the first to the last block at half its level or more.
    const Heard heard = hear(*blocks);
    ASSERT_GT(heard.level, 0.01) << "nothing of the tone came out\n" << logsOf(server, log);
    size_t last = heard.onset;
    for (size_t i = heard.onset; i < blocks->size(); ++i) {
        last = (*blocks)[i].level >= heard.level / 2 ? i : last;
    }
    const size_t from = heard.onset * kBlockFrames + size_t(kSettleSeconds * kRecordingRate);
    const size_t to =
        (last + 1) * kBlockFrames - std::min((last + 1) * kBlockFrames, size_t(kEndSeconds * kRecordingRate));
    const double analysed = double(to > from ? to - from : 0) / kRecordingRate;
    // Sound lost at the start or cut short is a fault too, and would leave less to look at.
    ASSERT_GE(analysed, kToneSeconds - kSettleSeconds - kEndSeconds - 1.0)
        << "the tone came out for only " << analysed << " s of its " << kToneSeconds << " s\n"
        << levelsOf(*blocks) << "\n"
        << logsOf(server, log);

    // The program says where its gaps came from as it ends.
    ASSERT_EQ(::kill(orvo, SIGTERM), 0);
    EXPECT_EQ(server.wait(orvo, 120), 0) << logsOf(server, log);
    const GapSources sources = gapSourcesIn(readText(log));
    std::cout << "gap sources: " << describe(sources) << "\n";
    if (const std::string why = stolen.whyNotJudged(); !why.empty()) {
        GTEST_SKIP() << why;
    }

    const auto channels = channelsOf(server.homeDirectory() + "/steady.raw");
    for (size_t c = 0; c < channels.size(); ++c) {
        const Discontinuities found = discontinuitiesIn(channels[c], from, to, heard.level);
        std::ostringstream where;
        for (size_t i = 0; i < std::min<size_t>(found.at.size(), 20); ++i) {
            where << double(found.at[i] - from) / kRecordingRate << " ";
        }
        EXPECT_TRUE(found.at.empty()) << "channel " << c << ": " << found.at.size() << " discontinuities in "
                                      << analysed << " s of the tone, the largest " << found.worstDb
                                      << " dB against the tone (the residual elsewhere " << found.floorDb
                                      << " dB), the first at (s): " << where.str() << "; the program counted "
                                      << describe(sources) << "\n"
                                      << logsOf(server, log);
        std::cout << "channel " << c << ": " << found.at.size() << " discontinuities in " << analysed
                  << " s; residual floor " << found.floorDb << " dB against the tone\n";
    }
}

// Runs of at least `frames` below 2% of `amplitude` in one channel between `from` and `to`: sound lost.
std::vector<std::pair<size_t, size_t>> silencesIn(const std::vector<float>& samples, size_t from, size_t to,
                                                  double amplitude, size_t frames) {
    std::vector<std::pair<size_t, size_t>> found;
    size_t run = 0;
    for (size_t i = from; i < std::min(to, samples.size()); ++i) {
        if (std::fabs(samples[i]) < 0.02 * amplitude) {
            ++run;
            continue;
        }
        if (run >= frames) {
            found.emplace_back(i - run, run);
        }
        run = 0;
    }
    return found;
}

// The first and the last frame at half the amplitude or more: where the tone begins and ends in a recording.
std::pair<size_t, size_t> toneEdges(const std::vector<float>& samples, double amplitude) {
    size_t first = 0;
    while (first < samples.size() && std::fabs(samples[first]) < amplitude / 2) {
        ++first;
    }
    size_t last = samples.size();
    while (last > first && std::fabs(samples[last - 1]) < amplitude / 2) {
        --last;
    }
    return {first, last};
}

// The tone, stepping to a higher pitch (phase-continuous) `mark` seconds in: a place in the sound that the recording
// shows again, past the stream's start.
std::vector<float> markedTone(double seconds, double mark) {
    constexpr double kMarkFrequency = 1.25 * kToneFrequency;
    std::vector<float> samples(size_t(seconds * kRecordingRate));
    double phase = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = float(kToneAmplitude * std::sin(phase));
        const double frequency = double(i) < mark * kRecordingRate ? kToneFrequency : kMarkFrequency;
        phase = std::fmod(phase + 2 * M_PI * frequency / kRecordingRate, 2 * M_PI);
    }
    return samples;
}

// Where the recorded tone steps to the higher pitch: the first zero crossing after which twenty half periods in a row
// are short (1 kHz's are 24 frames, 1.25 kHz's 19.2); the recording's size when there is none.
size_t markIn(const std::vector<float>& samples, size_t from) {
    constexpr size_t kRun = 20;
    constexpr double kShortHalfPeriod = 0.5 * (24.0 + 19.2);
    std::vector<size_t> crossings;
    for (size_t i = from + 1; i < samples.size(); ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0)) {
            crossings.push_back(i);
        }
    }
    for (size_t c = 0; c + kRun < crossings.size(); ++c) {
        bool shortRun = true;
        for (size_t k = c; k < c + kRun && shortRun; ++k) {
            shortRun = double(crossings[k + 1] - crossings[k]) < kShortHalfPeriod;
        }
        if (shortRun) {
            return crossings[c];
        }
    }
    return samples.size();
}

// The mark is found where it was put, to a half period.
TEST(SteadyToneDiscontinuities, TheToneStepsToItsMarkWhereItWasPut) {
    const std::vector<float> tone = markedTone(1.0, 0.5);
    const auto at = double(markIn(tone, 0));
    EXPECT_NEAR(at, 0.5 * kRecordingRate, 24.0);
    EXPECT_EQ(markIn(toneSamples(1.0), 0), size_t(kRecordingRate));
}

// The same steady tone while 64 short applications start and stop beside it (each half a second of silence into the
// same output, two at a time, each started as soon as the one before the last has ended, so the churn keeps pace
// with the machine): no gap over 6 ms, and the tone ends as long after a mark before the churn as it was played
// after it, so whatever latency the churn added was given back. Counting, not timing: the clients are paced by their
// own ends, and the check is on the recording alone. Run alone, as the test above.
//
// PipeWire's pulse server sets up the first new streams after its start on its main thread for longer than the
// output stream holds (any client's stream with the same buffer breaks there too, beside no program of ours): a
// couple of short gaps at the churn's start are the server's, and the program's answer (a larger target after an
// under-run, a larger cushion after a late capture) must keep the rest of the churn whole.
TEST(SteadyToneEndToEnd, BesideSixtyFourShortClientsTheToneHasNoGapAndItsLatencyComesBack) {
    constexpr double kChurnToneSeconds = 40;
    // Past the stream's start, whose own lead the bridge trims once (that is no latency the churn added).
    constexpr double kMarkSeconds = 2.0;
    constexpr int kClients = 64;
    constexpr size_t kLongestGapFrames = kRecordingRate * 6 / 1000;
    // What PipeWire's first set-ups may cut, early in the churn: four of its 256-frame periods at most, twice.
    constexpr size_t kServerGapFrames = kRecordingRate * 22 / 1000;
    constexpr size_t kServerGaps = 2;
    constexpr size_t kServerGapsWithinFrames = kRecordingRate * 2;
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

    const std::string sound = server.homeDirectory() + "/steady.wav";
    const std::string quiet = server.homeDirectory() + "/quiet.wav";
    ASSERT_TRUE(DesktopTestServer::writeWav(sound, markedTone(kChurnToneSeconds, kMarkSeconds)));
    ASSERT_TRUE(DesktopTestServer::writeWav(quiet, std::vector<float>(kRecordingRate / 2, 0.0f)));
    const std::string recorded = server.homeDirectory() + "/churn.raw";
    const pid_t recorder =
        server.spawn({"parec", "-d", std::string(DesktopTestServer::kOutputSink) + ".monitor", "--raw",
                      "--format=s16le", "--rate=48000", "--channels=2", "--latency-msec=10"},
                     recorded);
    ASSERT_GT(recorder, 0);
    auto recordedBytes = [&] {
        std::error_code error;
        const auto size = std::filesystem::file_size(recorded, error);
        return error ? uintmax_t{0} : size;
    };
    constexpr uintmax_t kBytesPerSecond = kRecordingRate * 4;
    ASSERT_TRUE(eventually([&] { return recordedBytes() >= kBytesPerSecond / 10; }));
    const pid_t player = server.spawn({"paplay", sound});
    ASSERT_GT(player, 0);
    // The churn starts once the tone is heard past its mark.
    ASSERT_TRUE(eventually([&] {
        const auto channels = channelsOf(recorded);
        const auto [first, last] = toneEdges(channels[0], 0.1);
        return last > first + size_t((kMarkSeconds + kSettleSeconds) * kRecordingRate);
    }));
    const uintmax_t churnFrom = recordedBytes() / 4;
    std::vector<pid_t> clients;
    int failed = 0;
    for (int i = 0; i < kClients; ++i) {
        if (clients.size() >= 2) {
            failed += server.wait(clients[clients.size() - 2], 60) == 0 ? 0 : 1;
        }
        clients.push_back(server.spawn({"paplay", quiet}));
    }
    for (size_t i = clients.size() >= 2 ? clients.size() - 2 : 0; i < clients.size(); ++i) {
        failed += server.wait(clients[i], 60) == 0 ? 0 : 1;
    }
    const uintmax_t churnTo = recordedBytes() / 4;
    ASSERT_EQ(failed, 0) << "every short client played";
    ASSERT_EQ(server.wait(player, 3 * kChurnToneSeconds), 0);
    const uintmax_t enough = recordedBytes() + kBytesPerSecond / 2;
    ASSERT_TRUE(eventually([&] { return recordedBytes() >= enough; }));
    server.end(recorder);

    ASSERT_EQ(::kill(orvo, SIGTERM), 0);
    EXPECT_EQ(server.wait(orvo, 120), 0) << logsOf(server, log);
    const GapSources sources = gapSourcesIn(readText(log));
    std::cout << "gap sources: " << describe(sources) << "\n";

    const auto channels = channelsOf(recorded);
    const double amplitude = hear(blocksOf(recorded)).level;
    ASSERT_GT(amplitude, 0.01) << "nothing of the tone came out\n" << logsOf(server, log);
    const auto [first, last] = toneEdges(channels[0], amplitude);
    ASSERT_LT(churnTo, last) << "the churn ended before the tone: " << double(churnTo - churnFrom) / kRecordingRate
                             << " s of churn";
    if (const std::string why = stolen.whyNotJudged(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // The recorder's frames count the output's own clock, so the tone's length in them from its mark on is the played
    // length plus whatever the latency grew by between the mark, before the churn, and the end.
    const size_t mark = markIn(channels[0], first);
    ASSERT_LT(mark, churnFrom) << "no mark in the tone before the churn";
    const double grown = double(last - mark) / kRecordingRate - (kChurnToneSeconds - kMarkSeconds);
    for (size_t c = 0; c < channels.size(); ++c) {
        const auto gaps = silencesIn(channels[c], first, last, amplitude, kLongestGapFrames);
        std::ostringstream where;
        for (size_t i = 0; i < std::min<size_t>(gaps.size(), 20); ++i) {
            where << double(gaps[i].first - first) / kRecordingRate << "s:"
                  << double(gaps[i].second) * 1000 / kRecordingRate << "ms ";
        }
        const auto serverGap = [&](const std::pair<size_t, size_t>& gap) {
            return gap.first >= churnFrom && gap.first - churnFrom < kServerGapsWithinFrames &&
                   gap.second <= kServerGapFrames;
        };
        const bool whole =
            gaps.empty() || (server.kind() == DesktopTestServer::Kind::PipeWire && gaps.size() <= kServerGaps &&
                             std::all_of(gaps.begin(), gaps.end(), serverGap));
        EXPECT_TRUE(whole) << "channel " << c << ": " << gaps.size() << " gaps over 6 ms (churn from "
                           << double(churnFrom - first) / kRecordingRate << " s to "
                           << double(churnTo - first) / kRecordingRate << " s): " << where.str()
                           << "; the program counted " << describe(sources);
        std::cout << "channel " << c << ": " << gaps.size() << " gaps over 6 ms\n";
    }
    EXPECT_LT(std::fabs(grown), 0.015) << "the tone came out " << grown * 1000
                                       << " ms longer than played: latency the churn added stayed";
    std::cout << "latency grown over the tone: " << grown * 1000 << " ms\n";
}

} // namespace
