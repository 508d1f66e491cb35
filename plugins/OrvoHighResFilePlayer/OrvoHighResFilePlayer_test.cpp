// The plug-in as the program meets it: loaded by name from lib/orvo3d/ of the build tree through the forwarding
// player, playing files made at test time on the simulated default device.

#include "engine/chain/OrvoPlayerStatus.h"
#include "engine/players/OrvoHighResFilePlayerInterface.h"
#include "engine/players/OrvoHighResPlugInServices.h"
#include "engine/players/testsupport/PlayerStatusLog.h"
#include "engine/players/testsupport/PlayerTestRig.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/sim/Recording.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/testsupport/MediaFixtures.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

#if defined(__aarch64__)
// Picks the plug-in bundle built for the processor the tests run on.
constexpr bool kArm = true;
#else
constexpr bool kArm = false;
#endif

using playertest::PlayerTestRig;

// Each channel has its own tone, 1000 Hz on the first and 1500 Hz on the second, so swapped or
// mixed channels show up as a wrong frequency.
media::test::ToneRecipe highResTone(const std::string& container, const std::string& codec) {
    media::test::ToneRecipe recipe;
    recipe.container = container;
    recipe.codec = codec;
    recipe.sampleRate = 96000;
    recipe.seconds = 0.5; // the file player's first read-ahead holds all of it: no race with its decoder
    recipe.frequencies = {1000, 1500};
    return recipe;
}

// Gives each test its own simulated device, manual clock and status log. Nothing moves by itself:
// sound, time and main-queue work advance only when a test runs the rig or the clock, apart from
// the decoder's thread.
class OrvoHighResFilePlayerTest : public ::testing::Test {
protected:
    std::shared_ptr<OrvoHighResFilePlayerInterface> open(const std::string& path) {
        auto player = OrvoHighResFilePlayerInterface::initWithPlayerItemURL(fnd::Url::fileURLWithPath(path), kArm);
        // On failure the loader's own error is printed, since a missing plug-in would otherwise
        // show only as a player without an inner one.
        EXPECT_TRUE(player && player->hasPlugInPlayer())
            << OrvoHighResFilePlayerInterface::plugInError(kArm).value_or(fnd::Error{}).localizedDescription();
        if (player) {
            // The delegate comes after construction, so the status stored while the player is made
            // is not in the log and the expected lists begin with what the test causes.
            player->setDelegate(log);
        }
        return player;
    }
    // The result stays empty unless the completion runs before prepareWithEffects returns. A late
    // completion would also write to a local that is gone, so this helper suits only a prepare
    // that answers at once.
    std::optional<int32_t> prepare(OrvoHighResFilePlayerInterface& player) {
        std::optional<int32_t> result;
        player.prepareWithEffects({}, [&](int32_t status) { result = status; });
        return result;
    }
    // Renders on a device other than the rig's own, keeping the manual clock in step.
    void runOn(hal::ObjectID device, double rate, double seconds) {
        // Whole cycles of 512 frames, rounded down: 0.1 s at 44100 Hz is 8 cycles, about 93 ms.
        // The run loop turns once per cycle so that queued work gets its chance as time passes.
        for (int i = 0; i < int(seconds * rate / 512); ++i) {
            rig.harness.sim->runCycles(device, 1);
            rig.clock->advance(512 / rate);
            fnd::RunLoop::main().runOnce();
        }
    }

    PlayerTestRig rig;
    std::shared_ptr<playertest::PlayerStatusLog> log = std::make_shared<playertest::PlayerStatusLog>();
};

// 96 kHz files on a 48 kHz device: silent while prepared, then the file's own tones at their pitch, position in
// file seconds, silence while paused, and the end reported once.
TEST_F(OrvoHighResFilePlayerTest, PlaysHighResolutionFilesAtTheirPitchThroughTheirStatuses) {
    // One uncompressed and one compressed container, both at 96 kHz, go through the same steps.
    const std::pair<const char*, const char*> formats[] = {{"wav", "pcm_s24le"}, {"flac", ""}};
    for (const auto& [container, codec] : formats) {
        SCOPED_TRACE(container);
        // Both rounds share one log, and the lists below are compared whole.
        log->statuses.clear();
        const auto recipe = highResTone(container, codec);
        auto player = open(rig.folder.tone(std::string("tone.") + container, recipe));
        ASSERT_TRUE(player && player->hasPlugInPlayer());
        EXPECT_NEAR(player->duration(), 0.5, 0.01) << "read from the file before any engine knows it";

        EXPECT_EQ(prepare(*player), 0);
        EXPECT_EQ(log->statuses, (std::vector<int64_t>{kOrvoPlayerStatusReady}));
        // The recording runs on across the rounds, so each search for sound starts from a frame
        // count taken just before the step it checks.
        const size_t before = rig.recording->frames();
        rig.run(0.2);
        EXPECT_EQ(PlayerTestRig::firstSound(rig.recorded(), before), -1) << "a prepared file stays silent";
        EXPECT_EQ(player->currentTime(), 0);

        player->play();
        const size_t started = rig.recording->frames();
        rig.run(0.2);
        const auto played = rig.recorded();
        const int64_t onset = PlayerTestRig::firstSound(played, started);
        // A negative onset means no sound was found, and the frequency windows below would then
        // have no valid start.
        ASSERT_GE(onset, 0);
        // The window begins 512 frames after the onset to keep clear of the start of the sound.
        // Feeding the 96 kHz samples to the 48 kHz device unconverted would halve the pitch to 500
        // Hz.
        EXPECT_NEAR(rig.frequency(size_t(onset) + 512, 4096, 0), 1000, 5);
        EXPECT_NEAR(rig.frequency(size_t(onset) + 512, 4096, 1), 1500, 5);
        // Device frames over the device rate give the seconds heard. A position counted in file
        // frames against the device rate would run twice as fast and miss the tolerance.
        EXPECT_NEAR(player->currentTime(), double(rig.recording->frames() - started) / rig.deviceRate, 0.02);

        player->pause();
        const size_t paused = rig.recording->frames();
        const double pausedAt = player->currentTime();
        rig.run(0.1);
        // Up to 512 frames may still sound after the pause.
        EXPECT_LT(PlayerTestRig::lastSound(rig.recorded()), int64_t(paused + 512));
        // Exact, because a paused position must not creep while the device keeps running.
        EXPECT_EQ(player->currentTime(), pausedAt);

        player->play();
        // With the 0.2 s already played, this runs past the end of the 0.5 s file.
        rig.run(0.4);
        // The end comes from the decoder's thread, then waits 0.1 s on the main queue.
        EXPECT_TRUE(PlayerTestRig::waitFor([&] {
            // Each poll moves the clock by 10 ms, so once the decoder has reported, the 0.1 s
            // delay runs out after about ten more polls.
            rig.clock->advance(0.01);
            return !log->statuses.empty() && log->statuses.back() == kOrvoPlayerStatusCompleted;
        }));
        // Half a second more gives a second end report time to arrive, and the exact list below
        // would reveal it.
        rig.advance(0.5);
        EXPECT_EQ(log->statuses,
                  (std::vector<int64_t>{kOrvoPlayerStatusReady, kOrvoPlayerStatusPlaying, kOrvoPlayerStatusPaused,
                                        kOrvoPlayerStatusPlaying, kOrvoPlayerStatusCompleted}));
    }
}

TEST_F(OrvoHighResFilePlayerTest, AStoppedFileIsLoadedAgainBeforeItSeeks) {
    auto player = open(rig.folder.tone("tone.flac", highResTone("flac", "")));
    ASSERT_TRUE(player && player->hasPlugInPlayer());
    ASSERT_EQ(prepare(*player), 0);
    player->play();
    rig.run(0.1);
    player->stop();
    // Cleared after the stop so that only what the seek causes is counted.
    log->statuses.clear();
    player->seekToTime(0.3);
    // One ready status shows that the file was loaded again and not yet played.
    EXPECT_EQ(log->statuses, (std::vector<int64_t>{kOrvoPlayerStatusReady}));
    EXPECT_NEAR(player->currentTime(), 0.3, 1e-6);
    player->play();
    rig.run(0.1);
    // 0.3 plus the 0.1 s just played. Had play started the file anew, the position would be about
    // 0.1.
    EXPECT_NEAR(player->currentTime(), 0.4, 0.02);
}

// A change of the default output rebuilds the engine on the new device at the saved position: a playing file
// plays on there, a paused one waits there for play.
TEST_F(OrvoHighResFilePlayerTest, ADefaultDeviceChangeKeepsThePosition) {
    for (const bool playing : {true, false}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        // The round before removed its headphones, so the rig's own device is made the default
        // again before a player opens.
        rig.harness.sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, rig.device);
        rig.advance(0);
        auto player = open(rig.folder.tone("tone.wav", highResTone("wav", "pcm_s24le")));
        ASSERT_TRUE(player && player->hasPlugInPlayer());
        ASSERT_EQ(prepare(*player), 0);
        player->play();
        rig.run(0.2);
        if (!playing) {
            player->pause();
        }
        const double position = player->currentTime();
        // Far enough from the beginning that a rebuilt engine starting over at 0 could not pass
        // for one that kept its place.
        ASSERT_GT(position, 0.15);
        log->statuses.clear();

        const hal::ObjectID headphones = rig.harness.addDevice(2, 44100); // now the default
        const auto heard = rig.harness.sim->startRecording(headphones, 44100);
        // The rebuild is queued with no delay, so the main queue has to turn once, without any
        // time passing.
        rig.advance(0);
        // No cycle has run on the headphones yet, so even a playing file must stand exactly at the
        // saved position.
        EXPECT_NEAR(player->currentTime(), position, 1e-6);
        if (!playing) {
            runOn(headphones, 44100, 0.05);
            EXPECT_EQ(PlayerTestRig::firstSound(heard->channel(0)), -1);
            // A paused file is rebuilt silently: no ready status, and no sound in the cycles just
            // run.
            EXPECT_TRUE(log->statuses.empty());
            player->play();
        }
        runOn(headphones, 44100, 0.1);
        // In the playing round the rebuild itself reported this, in the paused round the play call
        // above did.
        EXPECT_EQ(log->statuses.back(), kOrvoPlayerStatusPlaying);
        EXPECT_NEAR(player->currentTime(), position + 0.1, 0.02);
        const auto samples = heard->channel(0);
        const int64_t onset = PlayerTestRig::firstSound(samples);
        ASSERT_GE(onset, 0);
        // The new device runs at 44.1 kHz. Still 1000 Hz means the rate was converted for it; 96
        // kHz samples played there unconverted would sound at about 459 Hz.
        EXPECT_NEAR(media::test::estimateFrequency(samples.data() + onset + 256, 2048, 44100), 1000, 10);
        // Stopped before its device goes, so that the next change of default finds nothing to
        // carry on. The log is cleared last, after any reports this causes.
        player->stop();
        rig.harness.sim->stopRecording(headphones);
        rig.harness.sim->removeDevice(headphones);
        rig.advance(0);
        log->statuses.clear();
    }
}

TEST_F(OrvoHighResFilePlayerTest, ReadsDurationAndArtworkOfAFile) {
    const std::string picture = rig.folder.path("cover.png");
    // Three by two pixels, so the width checked at the end identifies this picture.
    ASSERT_TRUE(ui::Image::blank(ui::Size(3, 2))->writePNG(picture).ok());
    auto recipe = highResTone("flac", "");
    recipe.artwork = fnd::FileSystem::read(picture).value();
    auto reader = OrvoHighResPlayerDuration::initWithPlayerItemURL(
        fnd::Url::fileURLWithPath(rig.folder.tone("art.flac", recipe)), kArm);
    ASSERT_TRUE(reader);
    EXPECT_NEAR(reader->duration(), 0.5, 0.01);
    const auto art = reader->albumArtImage();
    ASSERT_TRUE(art);
    EXPECT_EQ(art->pixelsWide(), 3);

    auto plain = OrvoHighResPlayerDuration::initWithPlayerItemURL(
        fnd::Url::fileURLWithPath(rig.folder.tone("plain.flac", highResTone("flac", ""))), kArm);
    // A file without pictures gives null and not an empty image.
    EXPECT_FALSE(plain->albumArtImage());
}

// A file that cannot be opened: no duration, no artwork, a logged failure, and status 7 with the error when it is asked
// to play or prepare (never a status that says it plays).
TEST_F(OrvoHighResFilePlayerTest, AFileThatCannotBeOpenedFailsWithItsError) {
    // Only the path is made, never the file.
    const std::string path = rig.folder.path("gone.flac");
    const fnd::Url url = fnd::Url::fileURLWithPath(path);
    fnd::LogCapture logged;
    auto player = open(path);
    // The player exists all the same: making one refuses only an empty URL, and the file is first
    // opened when something is asked of it.
    ASSERT_TRUE(player && player->hasPlugInPlayer());
    EXPECT_EQ(player->duration(), 0);
    EXPECT_FALSE(player->albumArtImage());
    EXPECT_TRUE(logged.contains("Orvo3D_HighRes_Debug _playerURL: " + url.absoluteString() + " error: "));

    player->play();
    // One status only: play gives up when the tags can't be read and never gets to start the
    // engine.
    EXPECT_EQ(log->statuses, (std::vector<int64_t>{kOrvoPlayerStatusFailed}));
    EXPECT_EQ(log->errors.size(), 1u);

    // Preparing doesn't read the tags. It fails when the engine starts the file, so this covers
    // the other way to status 7.
    const auto prepared = prepare(*player);
    ASSERT_TRUE(prepared.has_value());
    EXPECT_NE(*prepared, 0);
    EXPECT_EQ(log->statuses, (std::vector<int64_t>{kOrvoPlayerStatusFailed, kOrvoPlayerStatusFailed}));
    EXPECT_EQ(log->errors.size(), 2u);
    std::optional<int32_t> replaced;
    player->replacePlayerWithURL(url, [&](int32_t status) { replaced = status; });
    // An absent result counts as 0 here, so a completion that never ran fails the check too.
    EXPECT_NE(replaced.value_or(0), 0);
    EXPECT_EQ(player->playerStatus(), kOrvoPlayerStatusFailed);
}

// A plug-ins folder is searched for the bundle of this processor only, and every way a bundle can be wrong is
// refused with its own reason before the program calls into it.
TEST(OrvoHighResPlugInLoading, RefusesMissingAndWrongBundlesWithTheirReason) {
    const std::string builtIn = fnd::Bundle::main()->builtInPlugInsPath();
    // The real bundle has to load first; otherwise the refusals below could all have one common
    // cause.
    const auto real = OrvoHighResFilePlayerInterface::loadPlugIn(builtIn, kArm);
    ASSERT_TRUE(real.ok()) << real.error().localizedDescription();
    const std::string realLibrary =
        builtIn + "/" + OrvoHighResFilePlayerInterface::bundleName(kArm) + "/OrvoHighResFilePlayer.so";
    std::shared_ptr<OrvoAudioPlayer> made;
    // The file need not exist, because the factory compares versions before it looks at the URL.
    EXPECT_FALSE(real.value()(OrvoHighResPlugInHost::kVersion + 1, OrvoHighResPlugInServices::shared(),
                              fnd::Url::fileURLWithPath("/tmp/a.flac"), made));
    EXPECT_FALSE(made) << "a host with another table gets nothing";

    // A null version means no bundle is written at all; an empty one means a bundle whose Info
    // lacks the version key. The library may be null only together with the version, since it is
    // made into a string whenever a bundle is written.
    struct Case {
        const char* name;
        const char* version; // the Info's value, or null for none
        const char* library; // "real", "junk" or null for none
        const char* factory; // the symbol the Info names
        int code;
    };
    // Each bundle differs from a good one in a single respect, so the code that comes back can be
    // traced to that one defect.
    const Case cases[] = {
        {"no bundle", nullptr, nullptr, nullptr, OrvoHighResFilePlayerInterface::kPlugInMissing},
        {"another host", "<integer>99</integer>", "real", "OrvoHighResFilePlayerMake",
         OrvoHighResFilePlayerInterface::kPlugInForAnotherHost},
        {"no version", "", "real", "OrvoHighResFilePlayerMake", OrvoHighResFilePlayerInterface::kPlugInForAnotherHost},
        {"no code", "<integer>1</integer>", "junk", "OrvoHighResFilePlayerMake",
         OrvoHighResFilePlayerInterface::kPlugInUnloadable},
        {"no factory", "<integer>1</integer>", "real", "NoSuchFactory",
         OrvoHighResFilePlayerInterface::kPlugInWithoutFactory},
    };
    media::test::TemporaryMediaFolder temporary;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case refers to an element of the array, so the pointer difference is its index:
        // plugins-0, plugins-1 and so on. Separate folders keep one case's bundle out of the next
        // case's search.
        const std::filesystem::path folder = temporary.path(std::string("plugins-") + std::to_string(&c - cases));
        std::filesystem::create_directories(folder);
        // In the first case the folder stays empty.
        if (c.version) {
            const auto bundle = folder / OrvoHighResFilePlayerInterface::bundleName(kArm);
            std::filesystem::create_directories(bundle);
            // The stream is a temporary, closed at the end of the statement, so the whole file is
            // on disk before the loader reads it.
            std::ofstream(bundle / "Info.plist")
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                << "<key>CFBundleExecutable</key><string>OrvoHighResFilePlayer.so</string>\n"
                << "<key>" << kOrvoHighResFactoryKey << "</key><string>" << c.factory << "</string>\n"
                << (*c.version ? std::string("<key>") + OrvoHighResPlugInHost::kVersionInfoKey + "</key>" + c.version
                               : std::string())
                << "\n</dict>\n</plist>\n";
            if (std::string(c.library) == "real") {
                // The genuine library, so that a refusal can only come from the Info: its version
                // or the factory name.
                std::filesystem::copy_file(realLibrary, bundle / "OrvoHighResFilePlayer.so");
            } else {
                std::ofstream(bundle / "OrvoHighResFilePlayer.so") << "not a library";
            }
        }
        const auto loaded = OrvoHighResFilePlayerInterface::loadPlugIn(folder.string(), kArm);
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error().domain(), OrvoHighResFilePlayerInterface::kErrorDomain);
        EXPECT_EQ(loaded.error().code(), c.code);
        // The message has to name the searched folder, so that a user can tell which place was
        // wrong.
        EXPECT_NE(loaded.error().localizedDescription().find(folder.string()), std::string::npos)
            << loaded.error().localizedDescription();
    }
}

} // namespace
