// Every channel of a 7.1 file heard through the built program's music player, on a private sound server whose user
// sink ("ci_out") has the case's width from the server's start, as a card's output has. The song has a tone of its own
// on every channel but the LFE, which is silent; a click on the bar's play button plays it, and a recording of the
// sink's monitor at the sink's own width tells the level of every tone on every channel (relative to the tone as the
// pre-amplifier's headroom leaves it). With system-wide playback on, the player plays into the virtual device folded
// down to its front pair, and the system-wide path takes it to the sink. Without the 3D surround each tone comes out
// on the sink's front pair where the stereo fold-down puts it (the front pair at full level, the centre and both
// surround pairs at -3 dB on their side), within 1 dB, and nowhere else. With it on a stereo sink, every tone reaches
// both ears, louder on its own side, the centre between the front pair's two. On a six- or eight-channel sink the
// effect's own processing is off, and the program starts with the stereo upmix on (as its setting is by default)
// whether the surround is on or not: the pair is spread over the speakers, each side also on its surround speaker
// (the rear pair of 7.1) and the two sides' half-sum on the centre.

#include "app/director/testsupport/MusicPlayerOnDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace directortest;

// FFmpeg's and WAVE's 7.1 order: front left, front right, centre, LFE, back left, back right, side left, side right.
const std::vector<double> kTones{450, 650, 850, 0, 1250, 1450, 1650, 1850};
constexpr uint32_t kSevenOneMask = 0x63F;
constexpr double kToneAmplitude71 = 0.1;
// Long enough that the song still plays while it is heard, short enough that its eight channels are quickly written.
constexpr double kSongSeconds71 = 60;
constexpr double kHalf = 0.70710678; // -3 dB
constexpr double kLevelToleranceDb = 1.0;
// Below this (relative to the tone) a channel carries none of a tone: a 16-bit recording's floor lies lower still.
constexpr double kAbsentDb = -40;

const MusicSong kSong{"orvo-e2e-seven-one", "Seven one channels", 0};

// A 16-bit WAVE file of eight channels with the 7.1 channel mask, a sine per channel (none where the tone is 0).
bool writeSevenOneWav(const std::string& path) {
    const uint32_t rate = 48000;
    const uint16_t channels = 8;
    const auto frames = static_cast<uint32_t>(kSongSeconds71 * rate);
    const uint32_t dataBytes = frames * channels * 2;
    std::ofstream out(path, std::ios::binary);
    auto u16 = [&out](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    auto u32 = [&out](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    out.write("RIFF", 4);
    u32(4 + 8 + 40 + 8 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(40);
    u16(0xFFFE); // extensible
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(channels * 2);
    u16(16);
    u16(22);
    u16(16);
    u32(kSevenOneMask);
    // The PCM sub-format GUID.
    const uint8_t guid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    out.write(reinterpret_cast<const char*>(guid), 16);
    out.write("data", 4);
    u32(dataBytes);
    std::vector<int16_t> frame(channels);
    for (uint32_t i = 0; i < frames; ++i) {
        for (uint16_t c = 0; c < channels; ++c) {
            const double hz = kTones[c];
            const double v = hz > 0 ? kToneAmplitude71 * std::sin(2 * std::numbers::pi * hz * i / rate) : 0.0;
            frame[c] = static_cast<int16_t>(std::lround(v * 32767));
        }
        out.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(channels * 2));
    }
    return bool(out);
}

// The level of a frequency in one channel of an interleaved 16-bit recording (a Hann-windowed single bin).
double toneLevel(const std::vector<int16_t>& samples, uint32_t channels, uint32_t channel, size_t from, size_t frames,
                 double hz) {
    double re = 0, im = 0, weights = 0;
    for (size_t n = 0; n < frames; ++n) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(n) / double(frames));
        const double x = samples[(from + n) * channels + channel] / 32768.0;
        const double phase = 2 * std::numbers::pi * hz * double(n) / kRecordingRate;
        re += w * x * std::cos(phase);
        im -= w * x * std::sin(phase);
        weights += w;
    }
    return weights > 0 ? 2 * std::hypot(re, im) / weights : 0;
}

// The median of a tone's level over the 100 ms windows of a stretch (every tone a whole number of periods in one):
// a window that a late delivery of the loaded server cut into does not move it.
double medianToneLevel(const std::vector<int16_t>& samples, uint32_t channels, uint32_t channel, size_t from,
                       size_t frames, double hz) {
    const size_t window = kRecordingRate / 10;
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

struct SinkCase {
    const char* name;
    uint32_t channels;
    bool surround;
};

void PrintTo(const SinkCase& c, std::ostream* out) {
    *out << c.name;
}

class MusicPlayerChannelsEndToEnd : public MusicPlayerOnDesktopTest, public testing::WithParamInterface<SinkCase> {
protected:
    // The user's sink made again at the case's width, the song and its queue stored, every effect off but the
    // booster at unity (and the 3D surround when the case asks for it), and the program started over it.
    void SetUp() override {
        program_ = builtProgram();
        if (const std::string why = whyNotRunnable(program_); !why.empty()) {
            GTEST_SKIP() << why;
        }
        ORVO_SKIP_WITHOUT_XVFB(windowManager_);
        std::string why;
        display_ = XvfbDisplay::start(windowManager_, &why);
        if (!display_) {
            if (XvfbDisplay::missingIsFailure()) {
                FAIL() << why;
            }
            GTEST_SKIP() << why;
        }
        server_ =
            std::make_unique<DesktopTestServer>(std::vector<std::string>{}, DesktopTestServer::kindFromEnvironment(),
                                                std::vector<uint32_t>{}, GetParam().channels);
        DesktopTestServer& server = *server_;
        ORVO_REQUIRE_DESKTOP_SERVER(server);
        const SavedMusicQueue queue{kSong.identifier, {}, {}, {}};
        writeDefaults(server, musicQueueDefaults(queue));
        const bool surround = GetParam().surround;
        ASSERT_TRUE(writeSettingsStore(
            server, editedDefaultProfiles([surround](fnd::Value& setting, const std::string& identifier) {
                if (identifier == oveffects::kSurroundSoundIdentifier) {
                    setting.set("SettingState", surround);
                } else if (identifier == oveffects::kPreampGainIdentifier) {
                    setting.set("SettingState", true);
                    setting.set("SettingValues", fnd::Value{{"0", 0.0}});
                } else {
                    setting.set("SettingState", false);
                }
            })));
        ASSERT_TRUE(writeSongFiles(server, {kSong})) << "the song's file could not be made";
        ASSERT_TRUE(writeSevenOneWav(songFile(server, kSong).string())) << "the 7.1 song could not be written";
        ASSERT_TRUE(writeMusicStore(server, {kSong}, queue)) << "the music store could not be written";
        startProgram();
    }

    // Levels by sink channel and file channel, relative to the tone, over the last two seconds of a recording of the
    // sink's monitor at its own width, once the song sounds; empty when it never did.
    std::vector<std::vector<double>> hearLevels() {
        DesktopTestServer& server = *server_;
        const uint32_t channels = GetParam().channels;
        const std::string recorded = server.homeDirectory() + "/channels.raw";
        std::filesystem::remove(recorded);
        const pid_t recorder =
            server.spawn({"parec", "-d", std::string(DesktopTestServer::kOutputSink) + ".monitor", "--raw",
                          "--format=s16le", "--rate=48000", "--channels=" + std::to_string(channels),
                          "--channel-map=" + DesktopTestServer::channelMapOf(channels), "--latency-msec=10"},
                         recorded);
        if (recorder <= 0) {
            return {};
        }
        std::vector<std::vector<double>> levels;
        size_t soundingSince = 0;
        // The front-left tone is in every case's left front channel: the song plays once it sounds there, and a
        // second after that the levels have settled.
        const size_t frames = kRecordingRate;
        const bool heard = fnd::test::eventually(
            [&] {
                const std::string bytes = readText(recorded);
                std::vector<int16_t> samples(bytes.size() / 2);
                std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
                const size_t total = samples.size() / channels;
                if (total < 3 * frames) {
                    return false;
                }
                lastFrontLeft_ =
                    decibels(toneLevel(samples, channels, 0, total - frames, frames, kTones[0]) / heardAmplitude());
                if (lastFrontLeft_ < -20) {
                    return false;
                }
                // Two seconds more, so the recording holds settled seconds of the song.
                if (soundingSince == 0) {
                    soundingSince = total;
                    return false;
                }
                if (total < soundingSince + 2 * frames) {
                    return false;
                }
                levels.assign(channels, std::vector<double>(kTones.size(), -200.0));
                for (uint32_t o = 0; o < channels; ++o) {
                    for (size_t i = 0; i < kTones.size(); ++i) {
                        if (kTones[i] > 0) {
                            levels[o][i] = decibels(
                                medianToneLevel(samples, channels, o, total - 2 * frames, 2 * frames, kTones[i]) /
                                heardAmplitude());
                        }
                    }
                }
                return true;
            },
            kHearingSeconds);
        server.end(recorder);
        return heard ? levels : std::vector<std::vector<double>>{};
    }

    // A tone as the pre-amplifier's headroom at 0 dB leaves it (every other effect off, or the 3D surround).
    static double heardAmplitude() { return kToneAmplitude71 * oveffects::preampGainPart(0.0f); }

    // The front left tone's level in the last second heard, for a failure's message.
    double lastFrontLeft_ = -200;

    static std::string describe(const std::vector<std::vector<double>>& levels) {
        std::string text = "levels (dB of each file channel's tone, rows by sink channel):\n";
        for (const auto& row : levels) {
            for (double level : row) {
                char cell[16];
                std::snprintf(cell, sizeof cell, "%7.1f", level);
                text += cell;
            }
            text += "\n";
        }
        return text;
    }
};

// Per sink channel: the gain each file channel reaches it with, where the 3D surround's own processing is off (no
// surround on a stereo sink, or any sink wider than stereo, where the stereo pair is upmixed).
std::vector<std::map<int, double>> expectedGains(uint32_t channels) {
    const std::vector<std::map<int, double>> pair{{{0, 1}, {2, kHalf}, {4, kHalf}, {6, kHalf}},
                                                  {{1, 1}, {2, kHalf}, {5, kHalf}, {7, kHalf}}};
    std::vector<std::map<int, double>> gains(channels);
    gains[0] = pair[0];
    gains[1] = pair[1];
    if (channels >= 6) {
        for (const auto& side : pair) {
            for (const auto& [channel, gain] : side) {
                gains[2][channel] += 0.5 * gain;
            }
        }
        gains[4] = pair[0];
        gains[5] = pair[1];
    }
    return gains;
}

TEST_P(MusicPlayerChannelsEndToEnd, EveryChannelOfASevenOneSongIsHeard) {
    const SinkCase& c = GetParam();
    clickBar(BarButton::playPause);
    const auto levels = hearLevels();
    ASSERT_FALSE(levels.empty()) << "the song never sounded (front left tone at " << lastFrontLeft_ << " dB)\n"
                                 << logs();
    std::cout << c.name << ": " << describe(levels);
    if (!c.surround || c.channels > 2) {
        const auto expected = expectedGains(c.channels);
        for (uint32_t o = 0; o < c.channels; ++o) {
            for (size_t i = 0; i < kTones.size(); ++i) {
                if (kTones[i] == 0) {
                    continue;
                }
                const auto it = expected[o].find(int(i));
                if (it == expected[o].end()) {
                    EXPECT_LT(levels[o][i], kAbsentDb) << "file channel " << i << " reaches sink channel " << o;
                } else {
                    EXPECT_NEAR(levels[o][i], decibels(it->second), kLevelToleranceDb)
                        << "file channel " << i << " on sink channel " << o;
                }
            }
        }
        return;
    }
    // The 3D surround's ears are no mirror images at one frequency, so the centre is judged against the front pair:
    // it leans to either side less than they do.
    const auto lean = [&levels](size_t i) { return levels[0][i] - levels[1][i]; };
    for (size_t i = 0; i < kTones.size(); ++i) {
        if (kTones[i] == 0) {
            continue;
        }
        const double left = levels[0][i];
        const double right = levels[1][i];
        EXPECT_GT(std::max(left, right), -20) << "file channel " << i << " is not heard";
        EXPECT_GT(std::min(left, right), kAbsentDb) << "file channel " << i << " reaches one ear only";
        if (i == 2) {
            EXPECT_LT(lean(2), lean(0)) << "the centre stands right of the front left";
            EXPECT_GT(lean(2), lean(1)) << "the centre stands left of the front right";
        } else if (i % 2 == 0) {
            EXPECT_GT(left, right) << "file channel " << i << " stands on the left";
        } else {
            EXPECT_GT(right, left) << "file channel " << i << " stands on the right";
        }
        for (uint32_t o = 2; o < c.channels; ++o) {
            EXPECT_LT(levels[o][i], kAbsentDb) << "file channel " << i << " also reaches sink channel " << o;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sinks, MusicPlayerChannelsEndToEnd,
                         testing::Values(SinkCase{"Stereo", 2, false}, SinkCase{"StereoWith3D", 2, true}),
                         [](const testing::TestParamInfo<SinkCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(WideSinks, MusicPlayerChannelsEndToEnd,
                         testing::Values(SinkCase{"SixChannels", 6, false}, SinkCase{"EightChannels", 8, false},
                                         SinkCase{"SixChannelsWith3D", 6, true},
                                         SinkCase{"EightChannelsWith3D", 8, true}),
                         [](const testing::TestParamInfo<SinkCase>& info) { return std::string(info.param.name); });

} // namespace
