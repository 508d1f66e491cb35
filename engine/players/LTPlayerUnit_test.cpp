/*
 * Plays generated tones through a complete player chain on a simulated output device, then checks
 * the recorded sound, the reported positions and the delegate calls. PlayerChain joins the player,
 * an output and a music system, and a recording delegate counts what the owner would be told.
 * Tests call prepare() before play(), then move the rig's clock with run() or advance(). File
 * completions arrive from a thread running in real time, so tests wait for them separately before
 * moving the clock on to the delayed report.
 */
#include "engine/players/LTPlayerUnit.h"

#include "engine/chain/LTMusicSystem.h"
#include "engine/chain/LTPlayerOutput.h"
#include "engine/chain/testsupport/RealTimeProbe.h"
#include "engine/players/testsupport/PlayerTestRig.h"
#include "platform/audio/hal/sim/Recording.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/media/testsupport/MediaFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using playertest::PlayerTestRig;

// Counts the reports and answers the crossfade question from a plain field. onCompletion lets a
// test act from inside the report, as an owner does when it replaces the file there.
class RecordingDelegate : public LTPlayerUnitDelegate {
public:
    void playbackDidCompleted() override {
        ++completions;
        if (onCompletion) {
            onCompletion();
        }
    }
    void playbackDidEndedWithError(int32_t status) override { errors.push_back(status); }
    bool shouldCrossfadeForNextItem() override { return crossfadeNext; }

    int completions = 0;
    std::vector<int32_t> errors;
    bool crossfadeNext = true;
    std::function<void()> onCompletion;
};

// A player unit in a music system with a player output on the rig's device.
class PlayerChain {
public:
    PlayerChain(PlayerTestRig& rig, const std::string& path, bool engineObject) : rig_(rig) {
        player = LTPlayerUnit::initWithFileURL(fnd::Url::fileURLWithPath(path));
        // The player and the music system each keep their own engine choice, so both are given the
        // same value.
        player->setUsesAVAudioEngine(engineObject);
        player->setPlayerDelegate(delegate);
        output = std::make_shared<LTPlayerOutput>();
        output->setOutputDeviceId(rig.device);
        system = LTMusicSystem::initWithSourceUnit(player, output);
        system->setUseAVAudioEngine(engineObject);
        system->setEnableOutputDeviceFormatBasedOptimization(false);
    }
    ~PlayerChain() { system->destroySystem(); }

    bool prepare() { return rig_.harness.prepare(*system, {}) == true; }
    // The system starts before the player schedules its file; pause() goes the other way round,
    // stopping the player and saving its position while the system still runs.
    void play() {
        system->start();
        player->resumePlayer();
    }
    void pause() {
        player->pausePlayer();
        system->pause();
    }
    void resume() {
        system->resume();
        player->resumePlayer();
    }
    // Both file units are handed to the rig because either can be the one playing, and during a
    // crossfade both are.
    void run(double seconds) { rig_.run(seconds, {player->firstUnit(), player->secondUnit()}); }

    PlayerTestRig& rig_;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<LTPlayerUnit> player;
    std::shared_ptr<LTPlayerOutput> output;
    std::shared_ptr<LTMusicSystem> system;
};

// The right channel's tone is one and a half times the left's, 1500 Hz against 1000 Hz by default,
// so swapped or mixed channels show up as a wrong frequency.
media::test::ToneRecipe tone(const std::string& container, int rate, double seconds, double hz = 1000) {
    media::test::ToneRecipe recipe;
    recipe.container = container;
    recipe.sampleRate = rate;
    recipe.seconds = seconds;
    recipe.frequencies = {hz, hz * 1.5};
    return recipe;
}

// name serves as the file extension and as part of the test's name, while container tells the
// fixture what to write. They differ for m4a, which is written as "ipod".
struct Format {
    const char* name;
    const char* container;
    int rate;
    bool engineObject;
};

class PlayerUnitFormats : public ::testing::TestWithParam<Format> {};

// The chain runs at 44.1 kHz on a 48 kHz device; every file plays at its own pitch, however it is stored.
TEST_P(PlayerUnitFormats, PlaysTheFileAtItsPitch) {
    const Format& f = GetParam();
    PlayerTestRig rig;
    const auto path = rig.folder.tone(std::string("tone.") + f.name, tone(f.container, f.rate, 2.0));
    PlayerChain chain(rig, path, f.engineObject);
    ASSERT_TRUE(chain.prepare());
    // The tolerance leaves room for compressed formats, which store whole packets: one MP3 frame
    // of 1152 samples lasts about 0.026 s at 44.1 kHz.
    EXPECT_NEAR(chain.player->duration(), 2.0, 0.06);
    chain.play();
    chain.run(1.0);
    const auto left = rig.recorded(0);
    const int64_t start = PlayerTestRig::firstSound(left);
    ASSERT_GE(start, 0) << "no sound";
    // At the device's 48 kHz this skips the first 0.1 s of sound and measures the following 0.4 s,
    // away from the onset.
    EXPECT_NEAR(rig.frequency(size_t(start) + 4800, 19200, 0), 1000, 3);
    EXPECT_NEAR(rig.frequency(size_t(start) + 4800, 19200, 1), 1500, 4);
    EXPECT_NEAR(chain.player->currentTime(), 1.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Files, PlayerUnitFormats,
                         ::testing::Values(Format{"wav", "wav", 44100, false}, Format{"flac", "flac", 96000, false},
                                           Format{"mp3", "mp3", 44100, false}, Format{"m4a", "ipod", 48000, false},
                                           Format{"wav", "wav", 96000, true}, Format{"flac", "flac", 44100, true},
                                           Format{"mp3", "mp3", 48000, true}, Format{"m4a", "ipod", 44100, true}),
                         [](const auto& info) {
                             return std::string(info.param.name) + std::to_string(info.param.rate) +
                                    (info.param.engineObject ? "EngineObject" : "Graph");
                         });

class PlayerUnitPaths : public ::testing::TestWithParam<bool> {};

// Without a crossfade the end reaches the owner once, 1.5 s after the file's end.
TEST_P(PlayerUnitPaths, ReportsTheEndOnceAfterADelay) {
    PlayerTestRig rig;
    PlayerChain chain(rig, rig.folder.tone("short.wav", tone("wav", 44100, 1.0)), GetParam());
    ASSERT_TRUE(chain.prepare());
    chain.play();
    chain.run(1.2);
    auto unit = chain.player->activeUnit();
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return unit->hasCompletedPlayback(); }));
    // The file ended at 1.0 s on the clock, and its completion came by 1.2 s (its thread runs in real time).
    rig.advance(1.2);
    EXPECT_EQ(chain.delegate->completions, 0);
    rig.advance(0.35);
    EXPECT_EQ(chain.delegate->completions, 1);
    EXPECT_FALSE(chain.player->isPlaying());
    // Twice the delay again, enough for a repeated report to show itself.
    rig.advance(3.0);
    EXPECT_EQ(chain.delegate->completions, 1);
}

// A pause and resume in the last two seconds plays the rest of the file; the end is reported only after it.
TEST_P(PlayerUnitPaths, APauseNearTheEndStillPlaysToTheEnd) {
    PlayerTestRig rig;
    PlayerChain chain(rig, rig.folder.tone("three.wav", tone("wav", 44100, 3.0)), GetParam());
    ASSERT_TRUE(chain.prepare());
    chain.play();
    chain.run(2.0);
    chain.pause();
    // Longer than the 1.5 s delay, so a report left pending from before the pause would fire here
    // and be counted.
    rig.advance(2.0);
    EXPECT_EQ(chain.delegate->completions, 0);
    // Marks where the recording stands, so that sound from before the pause is not taken for the
    // rest of the file.
    const size_t beforeResume = rig.recording->frames();
    chain.resume();
    chain.run(0.5);
    EXPECT_EQ(chain.delegate->completions, 0) << "the rest still plays";
    chain.run(1.0);
    const auto left = rig.recorded(0);
    // One second of the file is left after the pause at 2.0 s. Sound has to last at least 0.9 s of
    // it, 43200 frames past the mark.
    EXPECT_GT(PlayerTestRig::lastSound(left), int64_t(beforeResume) + int64_t(0.9 * 48000));
    auto unit = chain.player->activeUnit();
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return unit->hasCompletedPlayback(); }));
    rig.advance(1.6);
    EXPECT_EQ(chain.delegate->completions, 1);
}

// Seeking moves the position; beyond the end while paused it only moves to the end.
TEST_P(PlayerUnitPaths, SeeksAndClampsToTheEnd) {
    PlayerTestRig rig;
    PlayerChain chain(rig, rig.folder.tone("four.wav", tone("wav", 44100, 4.0)), GetParam());
    ASSERT_TRUE(chain.prepare());
    chain.play();
    chain.run(0.3);
    chain.player->seekToTime(2.5);
    chain.run(0.5);
    // The seek to 2.5 s plus 0.5 s of play gives 3.0 s.
    EXPECT_NEAR(chain.player->currentTime(), 3.0, 0.1);
    chain.pause();
    chain.player->seekToTime(60);
    // Exact equality is expected because a paused player answers from the saved position, which
    // the seek set to the file's last frame, and currentTime() is capped at duration().
    EXPECT_DOUBLE_EQ(chain.player->currentTime(), chain.player->duration());
    EXPECT_FALSE(chain.player->isPlaying());
}

// A replacement starts the next file at once on the other unit, without a new chain.
TEST_P(PlayerUnitPaths, ReplacesTheFileOnTheOtherUnit) {
    PlayerTestRig rig;
    PlayerChain chain(rig, rig.folder.tone("a.wav", tone("wav", 44100, 2.0, 1000)), GetParam());
    // The replacement differs in container, rate and pitch. If its 96 kHz frames were played as
    // 44.1 kHz ones, the 500 Hz tone would come out near 230 Hz.
    const auto next = rig.folder.tone("b.flac", tone("flac", 96000, 2.0, 500));
    ASSERT_TRUE(chain.prepare());
    chain.play();
    chain.run(0.5);
    auto first = chain.player->activeUnit();
    ASSERT_EQ(chain.player->reloadPlayerWithURL(fnd::Url::fileURLWithPath(next)), au::kNoErr);
    EXPECT_NE(chain.player->activeUnit(), first);
    const size_t from = rig.recording->frames();
    chain.run(1.0);
    EXPECT_NEAR(rig.frequency(from + 4800, 19200), 500, 3);
    EXPECT_NEAR(chain.player->currentTime(), 1.0, 0.1);
    // A replacement by the owner is not an end of file: the old unit lost its delegate in the
    // swap.
    EXPECT_EQ(chain.delegate->completions, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, PlayerUnitPaths, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "EngineObject" : "Graph"; });

// With crossfade on and a delegate that wants it, the end is reported D seconds early, the owner's replacement
// loads the other unit, the buses cross linearly, and the old bus is silenced when its file ends.
TEST(PlayerUnitCrossfade, FadesTheNextFileInWhileTheLastFadesOut) {
    PlayerTestRig rig;
    PlayerChain chain(rig, rig.folder.tone("a.wav", tone("wav", 44100, 2.0)), false);
    const auto next = fnd::Url::fileURLWithPath(rig.folder.tone("b.wav", tone("wav", 44100, 3.0, 500)));
    chain.player->setEnableCrossFade(true);
    chain.player->setCrossfadeDuration(1.0f);
    // The replacement happens inside the completion report, which the crossfade needs so that the
    // units are swapped before its first gain step.
    chain.delegate->onCompletion = [&] { chain.player->reloadPlayerWithURL(next); };
    ASSERT_TRUE(chain.prepare());
    chain.play();
    chain.run(0.9);
    EXPECT_EQ(chain.delegate->completions, 0);
    // Moves the clock from 0.9 to 1.1 s. The fade is due at 2.0 - 1.0 = 1.0 s, and the watch may
    // take up to 0.1 s more to notice it.
    chain.run(0.2);
    EXPECT_EQ(chain.delegate->completions, 1) << "reported a crossfade's length before the end";
    EXPECT_EQ(chain.player->crossFadeState(), 2);
    // The swap has already happened, so the active unit is the new file and the last active one is
    // the file fading out.
    auto incoming = chain.player->activeUnit();
    auto outgoing = chain.player->lastActiveUnit();
    chain.run(0.45);
    const float in = chain.player->mixerInputGain(incoming->outputBusNumber());
    const float out = chain.player->mixerInputGain(outgoing->outputBusNumber());
    // The new file has played for roughly half of the 1.0 s fade, so its gain should be near the
    // middle. The wide bounds absorb the timer's 0.1 s steps.
    EXPECT_GT(in, 0.2f);
    EXPECT_LT(in, 0.8f);
    EXPECT_NEAR(in + out, 1.0f, 0.15f) << "linear crossing";
    chain.run(0.8);
    // The old file's end comes from its file player's thread; the fade's next tick then ends the crossfade.
    ASSERT_TRUE(PlayerTestRig::waitFor(
        [&] { return outgoing->hasCompletedPlayback() || chain.player->crossFadeState() == 3; }));
    // Two periods of the fade timer, so at least one tick sees the finished file and closes the
    // crossfade.
    rig.advance(0.2);
    EXPECT_EQ(chain.player->crossFadeState(), 3);
    EXPECT_EQ(chain.player->mixerInputGain(incoming->outputBusNumber()), 1.0f);
    EXPECT_EQ(chain.player->mixerInputGain(outgoing->outputBusNumber()), 0.0f);
    EXPECT_EQ(chain.delegate->completions, 1) << "the faded-out file is not reported again";
}

// Render notifications of the player unit and its file units neither allocate nor lock.
TEST(PlayerUnitRealTime, RendersWithoutAllocatingOrLocking) {
    for (const bool engineObject : {false, true}) {
        SCOPED_TRACE(engineObject);
        PlayerTestRig rig;
        PlayerChain chain(rig, rig.folder.tone("rt.wav", tone("wav", 44100, 3.0)), engineObject);
        // With a 0.5 s fade on a 3 s file, the crossfade would begin at 2.5 s. The test stops at
        // 0.7 s, so each notification evaluates the start condition without meeting it.
        chain.player->setEnableCrossFade(true);
        chain.player->setCrossfadeDuration(0.5f);
        ASSERT_TRUE(chain.prepare());
        au::AudioUnit* end = chain.output->audioUnit()->audioUnit();
        chain.play();
        // Playback settles before the probe is reset, so work done at the start is not counted.
        chain.run(0.2);
        enginetest::RealTimeProbe::reset();
        ASSERT_EQ(end->addRenderNotify(&enginetest::RealTimeProbe::renderWindow, nullptr), au::kNoErr);
        chain.run(0.5);
        end->removeRenderNotify(&enginetest::RealTimeProbe::renderWindow, nullptr);
        // Guards against an empty pass: the zero counts below mean something only if rendering
        // took place inside the probe's windows.
        EXPECT_GT(enginetest::RealTimeProbe::windows(), 40u);
        EXPECT_EQ(enginetest::RealTimeProbe::allocations(), 0u);
        EXPECT_EQ(enginetest::RealTimeProbe::locks(), 0u);
        EXPECT_GT(chain.player->currentTime(), 0.5);
    }
}

} // namespace
