#include "engine/players/OrvoFilePlayer.h"

#include "engine/chain/LTMusicSystem.h"
#include "engine/chain/OrvoPlayerDelegate.h"
#include "engine/chain/OrvoPlayerStatus.h"
#include "engine/effects/OrvoMac3DEffect.h"
#include "engine/players/testsupport/PlayerTestRig.h"
#include "engine/units/LTAudioEngine.h"
#include "engine/units/testsupport/TestEffects.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/sim/Recording.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/foundation/Error.h"
#include "platform/media/testsupport/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

namespace {

using playertest::PlayerTestRig;

class StatusLog : public OrvoPlayerDelegate {
public:
    void playerIsReadyPlayback() override {}
    void playerStatusDidChange(int64_t status, const std::optional<OrvoPlayerInfo>& info) override {
        statuses.push_back(status);
        if (info && info->count(kOrvoPlayerErrorKey)) {
            errors.push_back(std::any_cast<fnd::Error>(info->at(kOrvoPlayerErrorKey)));
        }
    }
    void playbackDidCompleted() override {}

    std::vector<int64_t> statuses;
    std::vector<fnd::Error> errors;
};

media::test::ToneRecipe tone(const std::string& container, int rate, double seconds, double hz = 1000,
                             int channels = 2) {
    media::test::ToneRecipe recipe;
    recipe.container = container;
    recipe.sampleRate = rate;
    recipe.seconds = seconds;
    recipe.channels = channels;
    recipe.frequencies = std::vector<double>(size_t(channels), hz);
    return recipe;
}

class FilePlayerTest : public ::testing::Test {
protected:
    explicit FilePlayerTest(uint32_t deviceChannels = 2, const std::string& uid = {})
        : rig(deviceChannels, 48000, uid) {}
    std::shared_ptr<OrvoFilePlayer> make(const std::string& path) {
        player = OrvoFilePlayer::initWithPlayerItemURL(fnd::Url::fileURLWithPath(path));
        player->setDelegate(log);
        return player;
    }
    bool prepare(const std::vector<std::shared_ptr<OrvoEffect>>& effects = {}) {
        std::optional<int32_t> result;
        player->prepareWithEffects(effects, [&](int32_t status) { result = status; });
        return PlayerTestRig::waitFor([&] { return result.has_value(); }) && *result == 0;
    }
    void run(double seconds) {
        rig.run(seconds, {player->playerUnit()->firstUnit(), player->playerUnit()->secondUnit()});
    }
    double heard(double seconds) {
        const size_t from = rig.recording->frames();
        run(seconds);
        return rig.frequency(from + 2400, size_t(seconds * 48000) - 4800);
    }

    PlayerTestRig rig;
    std::shared_ptr<StatusLog> log = std::make_shared<StatusLog>();
    std::shared_ptr<OrvoFilePlayer> player;
};

struct Item {
    const char* name;
    const char* container;
    int rate;
};

class FilePlayerFormats : public FilePlayerTest, public ::testing::WithParamInterface<Item> {};

// Ready, playing at the file's pitch, paused in silence, seeking, and the end reported once 1.5 s after it.
TEST_P(FilePlayerFormats, PlaysPausesSeeksAndEnds) {
    const Item& item = GetParam();
    make(rig.folder.tone(std::string("song.") + item.name, tone(item.container, item.rate, 4.0)));
    ASSERT_TRUE(prepare());
    EXPECT_EQ(log->statuses, std::vector<int64_t>{kOrvoPlayerStatusReady});
    EXPECT_TRUE(player->isPrepared());
    player->play();
    EXPECT_NEAR(heard(0.8), 1000, 3);
    player->pause();
    const size_t pausedAt = rig.recording->frames();
    rig.run(0.3);
    const auto left = rig.recorded(0);
    EXPECT_EQ(PlayerTestRig::firstSound(left, pausedAt + 1024), -1) << "silent while paused";
    player->play();
    player->seekToTime(3.0);
    run(0.5);
    EXPECT_NEAR(player->currentTime(), 3.5, 0.1);
    run(0.7);
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return player->playerUnit()->activeUnit()->hasCompletedPlayback(); }));
    rig.advance(1.6);
    EXPECT_EQ(log->statuses, (std::vector<int64_t>{2, 4, 5, 4, 6}));
    rig.advance(2.0);
    EXPECT_EQ(std::count(log->statuses.begin(), log->statuses.end(), kOrvoPlayerStatusCompleted), 1);
}

INSTANTIATE_TEST_SUITE_P(Files, FilePlayerFormats,
                         ::testing::Values(Item{"wav", "wav", 44100}, Item{"flac", "flac", 96000},
                                           Item{"mp3", "mp3", 44100}, Item{"m4a", "ipod", 48000}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stereo song on a surround output device (the program's own virtual device has six channels): the chain runs at
// the device's width, and the song comes out on the front pair at its pitch.
TEST_F(FilePlayerTest, PlaysAStereoFileOnASixChannelDevice) {
    rig.harness.sim->setStreamFormat(rig.device, hal::kAudioObjectPropertyScopeOutput, 48000, 6);
    rig.advance(0);
    make(rig.folder.tone("a.wav", tone("wav", 44100, 3.0, 1000)));
    // Its effects muted, as while the system-wide player plays it again through its own.
    auto gain = enginetest::TestEffect::gain(0.5f);
    ASSERT_TRUE(prepare({gain}));
    player->muteAllEffects();
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return !player->musicSystem()->isPreparationInProgress(); }));
    player->play();
    EXPECT_NEAR(heard(0.5), 1000, 3);
    const size_t frames = rig.recording->frames();
    EXPECT_NEAR(rig.frequency(frames - 12000, 9600, 1), 1000, 3) << "the right channel";
}

TEST_F(FilePlayerTest, NeedsAFile) {
    EXPECT_FALSE(OrvoFilePlayer::initWithPlayerItemURL({}));
}

// A stereo file replaces a stereo file gaplessly on the same chain; a six-channel file rebuilds the chain, on the
// engine object unless it is a "wav", keeping the surround mode given before.
TEST_F(FilePlayerTest, ReplacesOnTheChainAndRebuildsForSixChannels) {
    make(rig.folder.tone("a.wav", tone("wav", 44100, 3.0, 1000)));
    const auto b = fnd::Url::fileURLWithPath(rig.folder.tone("b.mp3", tone("mp3", 48000, 3.0, 500)));
    const auto six = fnd::Url::fileURLWithPath(rig.folder.tone("six.flac", tone("flac", 48000, 2.0, 700, 6)));
    const auto sixWav = fnd::Url::fileURLWithPath(rig.folder.tone("six.wav", tone("wav", 48000, 2.0, 700, 6)));
    ASSERT_TRUE(prepare());
    player->play();
    run(0.5);
    std::optional<int32_t> replaced;
    player->replacePlayerWithURL(b, [&](int32_t status) { replaced = status; });
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(player->chainBuilds(), 1);
    EXPECT_NEAR(heard(0.6), 500, 3);
    const auto left = rig.recorded(0);
    const int64_t lastBefore = int64_t(left.size()) - int64_t(0.6 * 48000);
    EXPECT_EQ(PlayerTestRig::firstSound({left.begin() + lastBefore - 1024, left.begin() + lastBefore + 1024}), 0)
        << "no gap at the replacement";

    bool surround = false;
    player->updateSurroundMode(1, [&](bool) { surround = true; });
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return surround; }));
    replaced.reset();
    player->replacePlayerWithURL(six, [&](int32_t status) { replaced = status; });
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return replaced.has_value(); }));
    EXPECT_EQ(*replaced, 0);
    EXPECT_EQ(player->chainBuilds(), 2);
    EXPECT_TRUE(player->useAVAudioEngine());
    EXPECT_EQ(player->musicSystem()->surroundMode(), 1u) << "the mode survives the rebuild";
    EXPECT_EQ(player->playerStatus(), kOrvoPlayerStatusReady);

    replaced.reset();
    player->replacePlayerWithURL(sixWav, [&](int32_t status) { replaced = status; });
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return replaced.has_value(); }));
    EXPECT_EQ(player->chainBuilds(), 3);
    EXPECT_FALSE(player->useAVAudioEngine()) << "six-channel wave files play on the graph";
    player->play();
    EXPECT_NEAR(heard(0.5), 700, 3);
}

// A file that cannot be read does not replace the playing one: the owner hears of it with status 7 and a non-zero
// completion.
TEST_F(FilePlayerTest, AnUnreadableReplacementFailsAndTheOldFilePlaysOn) {
    const auto first = rig.folder.tone("a.wav", tone("wav", 44100, 3.0, 1000));
    make(first);
    const std::string junk = rig.folder.path("junk.mp3");
    FILE* f = std::fopen(junk.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("not audio at all", f);
    std::fclose(f);
    ASSERT_TRUE(prepare());
    player->play();
    run(0.3);
    std::optional<int32_t> replaced;
    player->replacePlayerWithURL(fnd::Url::fileURLWithPath(junk), [&](int32_t status) { replaced = status; });
    ASSERT_TRUE(replaced.has_value());
    EXPECT_NE(*replaced, 0);
    EXPECT_EQ(player->playerStatus(), kOrvoPlayerStatusFailed);
    ASSERT_EQ(log->errors.size(), 1u);
    EXPECT_EQ(log->errors[0].code(), 1);
    EXPECT_EQ(player->playerURL(), fnd::Url::fileURLWithPath(first));
    EXPECT_NEAR(heard(0.5), 1000, 3);
}

// With no output device the chain cannot be connected: the preparation says so instead of reporting a player ready.
TEST_F(FilePlayerTest, APreparationWhoseChainCannotBeConnectedFailsAndSaysSo) {
    make(rig.folder.tone("a.wav", tone("wav", 48000, 1.0)));
    rig.harness.sim->removeDevice(rig.device);
    std::optional<int32_t> result;
    player->prepareWithEffects({}, [&](int32_t status) { result = status; });
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return result.has_value(); }));
    EXPECT_NE(*result, 0);
    EXPECT_FALSE(player->isPrepared());
    EXPECT_EQ(player->playerStatus(), kOrvoPlayerStatusFailed);
    EXPECT_EQ(log->errors.size(), 1u);
}

// Switching an effect while paused keeps the chain stopped; while playing, playback goes on through the new line.
TEST_F(FilePlayerTest, SwitchingEffectsKeepsPauseAndPlay) {
    make(rig.folder.tone("a.wav", tone("wav", 44100, 4.0, 1000)));
    auto gain = enginetest::TestEffect::gain(0.5f);
    ASSERT_TRUE(prepare({gain}));
    player->play();
    run(0.3);
    player->pause();
    player->muteEffect(gain);
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return !player->musicSystem()->isPreparationInProgress(); }));
    EXPECT_EQ(player->playerStatus(), kOrvoPlayerStatusPaused);
    EXPECT_FALSE(player->musicSystem()->audioEngine()->isRunning());
    player->play();
    player->unMuteEffect(gain);
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return !player->musicSystem()->isPreparationInProgress(); }));
    EXPECT_EQ(player->playerStatus(), kOrvoPlayerStatusPlaying);
    EXPECT_NEAR(heard(0.5), 1000, 3);
}

// A change of the device's nominal rate while a six-channel file plays restarts playback one second later.
TEST_F(FilePlayerTest, RestartsASixChannelFileOneSecondAfterARateChange) {
    make(rig.folder.tone("six.wav", tone("wav", 48000, 4.0, 700, 6)));
    ASSERT_TRUE(prepare());
    player->play();
    run(0.3);
    log->statuses.clear();
    rig.harness.sim->setStreamFormat(rig.device, hal::kAudioObjectPropertyScopeOutput, 44100, 2);
    rig.advance(0); // the change reaches the listener
    rig.advance(0.9);
    EXPECT_TRUE(log->statuses.empty());
    rig.advance(0.2);
    EXPECT_EQ(log->statuses, (std::vector<int64_t>{kOrvoPlayerStatusPaused, kOrvoPlayerStatusPlaying}));

    // While paused nothing restarts.
    player->pause();
    log->statuses.clear();
    rig.harness.sim->setStreamFormat(rig.device, hal::kAudioObjectPropertyScopeOutput, 48000, 2);
    rig.advance(0);
    rig.advance(1.5);
    EXPECT_TRUE(log->statuses.empty());
}

// ---------------------------------------------------------------------------------------------------------------
// Every channel of a file is heard

// A distinct tone per channel of a 7.1 file, in FFmpeg's order: L R C LFE, the back pair, the side pair.
const std::vector<double> kChannelTones{450, 650, 850, 1050, 1250, 1450, 1650, 1850};
constexpr double kChannelAmplitude = 0.1;

// The amplitude of one frequency in a stretch of a recorded channel (a Hann-windowed single-bin transform).
double toneLevel(const std::vector<float>& samples, size_t from, size_t frames, double hz, double rate) {
    double re = 0, im = 0, weights = 0;
    for (size_t n = 0; n < frames && from + n < samples.size(); ++n) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(n) / double(frames));
        const double phase = 2 * std::numbers::pi * hz * double(n) / rate;
        re += w * samples[from + n] * std::cos(phase);
        im -= w * samples[from + n] * std::sin(phase);
        weights += w;
    }
    return weights > 0 ? 2 * std::hypot(re, im) / weights : 0;
}

// The 3D surround with all of its speakers on at full level, as a profile sets it.
std::shared_ptr<OrvoMac3DEffect> surroundWithEverySpeaker() {
    dsp::registerProcessingUnits();
    auto surround = std::make_shared<OrvoMac3DEffect>();
    for (uint32_t speaker = 0; speaker <= 8; ++speaker) {
        surround->setValueForParameter(1.0f, speaker); // on
        surround->setValueForParameter(1.0f, 10 + speaker);
    }
    return surround;
}

double decibels(double ratio) {
    return 20 * std::log10(std::max(ratio, 1e-12));
}

struct ChannelCase {
    const char* name;
    uint32_t deviceChannels;
    const char* container; // "flac" six-channel files play on the engine object, the rest on the graph
    int fileChannels;
    // Per device channel: the gain each file channel reaches it with (file channels not named: silent).
    std::vector<std::map<int, double>> heard;
    // The device is the product's virtual one, which the system-wide path takes a stereo source from.
    bool virtualDevice = false;
};

constexpr double kHalf = 0.70710678; // -3 dB

const ChannelCase kChannelCases[] = {
    {"SevenOneOnStereo",
     2,
     "wav",
     8,
     {{{0, 1}, {2, kHalf}, {4, kHalf}, {6, kHalf}}, {{1, 1}, {2, kHalf}, {5, kHalf}, {7, kHalf}}}},
    {"SevenOneOnSixChannels",
     6,
     "wav",
     8,
     {{{0, 1}}, {{1, 1}}, {{2, 1}}, {{3, 1}}, {{4, 1}, {6, kHalf}}, {{5, 1}, {7, kHalf}}}},
    {"SevenOneOnEightChannels",
     8,
     "wav",
     8,
     {{{0, 1}}, {{1, 1}}, {{2, 1}}, {{3, 1}}, {{4, 1}}, {{5, 1}}, {{6, 1}}, {{7, 1}}}},
    {"FiveOneOnStereoOnTheEngineObject",
     2,
     "flac",
     6,
     {{{0, 1}, {2, kHalf}, {4, kHalf}}, {{1, 1}, {2, kHalf}, {5, kHalf}}}},
    {"FiveOneOnEightChannelsOnTheEngineObject",
     8,
     "flac",
     6,
     {{{0, 1}}, {{1, 1}}, {{2, 1}}, {{3, 1}}, {{4, 1}}, {{5, 1}}, {}, {}}},
    {"SevenOneIntoTheSixChannelVirtualDevice",
     6,
     "wav",
     8,
     {{{0, 1}, {2, kHalf}, {4, kHalf}, {6, kHalf}}, {{1, 1}, {2, kHalf}, {5, kHalf}, {7, kHalf}}, {}, {}, {}, {}},
     true},
    {"FiveOneIntoTheVirtualDeviceOnTheEngineObject",
     6,
     "flac",
     6,
     {{{0, 1}, {2, kHalf}, {4, kHalf}}, {{1, 1}, {2, kHalf}, {5, kHalf}}, {}, {}, {}, {}},
     true},
};

class FilePlayerChannels : public FilePlayerTest, public ::testing::WithParamInterface<ChannelCase> {
protected:
    FilePlayerChannels()
        : FilePlayerTest(GetParam().deviceChannels, GetParam().virtualDevice ? "LTAudioDevice_UID" : "") {}

    std::string channelFile() {
        const ChannelCase& c = GetParam();
        media::test::ToneRecipe recipe = tone(c.container, 48000, 3.0, 0, c.fileChannels);
        recipe.frequencies.assign(kChannelTones.begin(), kChannelTones.begin() + c.fileChannels);
        recipe.amplitude = kChannelAmplitude;
        return rig.folder.tone(std::string("channels.") + c.container, recipe);
    }
    // The level of every file channel's tone on every device channel, over the last second played.
    std::vector<std::vector<double>> levels() {
        const size_t frames = 24000;
        const size_t from = rig.recording->frames() - frames;
        std::vector<std::vector<double>> heard;
        for (uint32_t o = 0; o < GetParam().deviceChannels; ++o) {
            const auto samples = rig.recorded(o);
            heard.emplace_back();
            for (int i = 0; i < GetParam().fileChannels; ++i) {
                heard.back().push_back(toneLevel(samples, from, frames, kChannelTones[size_t(i)], 48000));
            }
        }
        return heard;
    }
};

// Without the 3D surround the chain runs at the device's width and the file is folded down onto it: each tone at its
// level within 1 dB on the channels the matrix names, and nowhere else (nothing dropped, nothing doubled).
TEST_P(FilePlayerChannels, EveryToneIsHeardWhereTheFoldDownPutsIt) {
    const ChannelCase& c = GetParam();
    make(channelFile());
    ASSERT_TRUE(prepare());
    player->play();
    run(1.5);
    const auto heard = levels();
    for (uint32_t o = 0; o < c.deviceChannels; ++o) {
        for (int i = 0; i < c.fileChannels; ++i) {
            const auto it = c.heard[o].find(i);
            const double level = heard[o][size_t(i)] / kChannelAmplitude;
            if (it == c.heard[o].end()) {
                EXPECT_LT(decibels(level), -40) << "file channel " << i << " leaks onto device channel " << o;
            } else {
                EXPECT_NEAR(decibels(level), decibels(it->second), 1.0)
                    << "file channel " << i << " on device channel " << o;
            }
        }
    }
}

// With the 3D surround on, the chain hands it the file at its own width and layout (7.1: the side pair as side
// speakers), and every tone but the LFE's reaches both ears (the device's front pair, whatever its width), louder on
// its own side, and nothing else; switched off, the chain goes back to the device's width and the fold-down.
TEST_P(FilePlayerChannels, TheSurroundTakesTheFilesOwnLayout) {
    const ChannelCase& c = GetParam();
    make(channelFile());
    auto surround = surroundWithEverySpeaker();
    ASSERT_TRUE(prepare({surround}));
    EXPECT_EQ(surround->inputFormat().channelsPerFrame, uint32_t(c.fileChannels));
    EXPECT_EQ(surround->sourceModeOfFormat(), c.fileChannels == 8 ? 4u : 3u);
    player->play();
    run(1.5);
    auto heard = levels();
    // FFmpeg's order: even indexes left of the middle, odd right, the centre (2) in it, the LFE (3) left out.
    for (int i = 0; i < c.fileChannels; ++i) {
        if (i == 3) {
            continue;
        }
        const double left = decibels(heard[0][size_t(i)] / kChannelAmplitude);
        const double right = decibels(heard[1][size_t(i)] / kChannelAmplitude);
        EXPECT_GT(std::max(left, right), -20) << "file channel " << i << " is not heard";
        EXPECT_GT(std::min(left, right), -40) << "file channel " << i << " reaches one ear only";
        for (uint32_t o = 2; o < c.deviceChannels; ++o) {
            EXPECT_LT(decibels(heard[o][size_t(i)] / kChannelAmplitude), -40)
                << "file channel " << i << " also reaches device channel " << o;
        }
        if (i == 2) {
            EXPECT_NEAR(left, right, 1.0) << "the centre stands in the middle";
        } else if (i % 2 == 0) {
            EXPECT_GT(left, right) << "file channel " << i << " stands on the left";
        } else {
            EXPECT_GT(right, left) << "file channel " << i << " stands on the right";
        }
    }

    const int builds = player->chainBuilds();
    log->statuses.clear();
    player->muteEffect(surround);
    // The new chain reports itself ready and plays on.
    ASSERT_TRUE(PlayerTestRig::waitFor([&] {
        return log->statuses == std::vector<int64_t>{kOrvoPlayerStatusReady, kOrvoPlayerStatusPlaying};
    }));
    EXPECT_EQ(player->chainBuilds(), builds + 1) << "the chain goes back to the device's width";
    run(1.5);
    heard = levels();
    for (uint32_t o = 0; o < c.deviceChannels; ++o) {
        for (const auto& [i, gain] : c.heard[o]) {
            EXPECT_NEAR(decibels(heard[o][size_t(i)] / kChannelAmplitude), decibels(gain), 1.0)
                << "file channel " << i << " on device channel " << o << " once the surround is off";
        }
    }
}

// The program prepares its player with every effect it has and mutes them all once prepared (the system chain
// applies them while system-wide playback is on): a 7.1 file then plays folded down at the device's width.
TEST_P(FilePlayerChannels, MutedOnceFullyPreparedItPlaysFoldedDown) {
    const ChannelCase& c = GetParam();
    make(channelFile());
    auto surround = surroundWithEverySpeaker();
    ASSERT_TRUE(prepare({surround}));
    player->muteAllEffects();
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return !player->musicSystem()->isPreparationInProgress(); }));
    player->play();
    run(1.5);
    const auto heard = levels();
    for (uint32_t o = 0; o < c.deviceChannels; ++o) {
        for (const auto& [i, gain] : c.heard[o]) {
            EXPECT_NEAR(decibels(heard[o][size_t(i)] / kChannelAmplitude), decibels(gain), 1.0)
                << "file channel " << i << " on device channel " << o;
        }
    }
}

// The chain's shape follows the file it plays: a stereo file after a 7.1 one keeps the chain, and switching the 3D
// surround on for it changes nothing; a 7.1 file then comes with a chain at its own width for the surround.
TEST_F(FilePlayerTest, TheChainsShapeFollowsTheFileItPlays) {
    media::test::ToneRecipe recipe = tone("wav", 48000, 2.0, 0, 8);
    recipe.frequencies.assign(kChannelTones.begin(), kChannelTones.end());
    const auto sevenOne = rig.folder.tone("seven-one.wav", recipe);
    const auto stereo = fnd::Url::fileURLWithPath(rig.folder.tone("stereo.wav", tone("wav", 48000, 2.0, 700)));
    make(sevenOne);
    auto surround = surroundWithEverySpeaker();
    surround->setMute(true);
    ASSERT_TRUE(prepare({surround}));
    player->play();
    std::optional<int32_t> replaced;
    player->replacePlayerWithURL(stereo, [&](int32_t status) { replaced = status; });
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(player->chainBuilds(), 1);
    player->unMuteEffect(surround);
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return !player->musicSystem()->isPreparationInProgress(); }));
    EXPECT_EQ(player->chainBuilds(), 1) << "a stereo file needs no chain of its own for the surround";
    EXPECT_NEAR(heard(0.5), 700, 3);

    replaced.reset();
    player->replacePlayerWithURL(fnd::Url::fileURLWithPath(sevenOne), [&](int32_t status) { replaced = status; });
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return replaced.has_value(); }));
    EXPECT_EQ(player->chainBuilds(), 2);
    EXPECT_EQ(surround->inputFormat().channelsPerFrame, 8u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FilePlayerChannels, ::testing::ValuesIn(kChannelCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
