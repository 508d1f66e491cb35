// The music player heard: a WAV file made at test time plays through the director's music player, whose effect list
// is reduced to the booster, on simulated devices; the built-in output carries it at the booster's gain.

#include "app/director/OrvoMediaPlayer.h"
#include "app/director/testsupport/MediaPlayerFakes.h"
#include "app/director/testsupport/SoundRig.h"
#include "app/effects/OVAudioFilter.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OrvoEffectslist.h"
#include "engine/players/LTFileUnit.h"
#include "engine/players/LTPlayerUnit.h"
#include "engine/players/OrvoFilePlayer.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/PlayerNode.h"
#include "platform/media/FilePlayerUnit.h"
#include "platform/media/MediaUnits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <unistd.h>

namespace {

using directortest::FakeMediaItem;
using directortest::HeardSound;
using directortest::RigSetting;
using directortest::SoundRig;

constexpr double kToneAmplitude = 0.1;
constexpr double kBoosterLevel = 2.0;

double decibels(double ratio) {
    return 20 * std::log10(ratio);
}

std::string whyNoBuiltBundle() {
    const auto root = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    for (const auto& part : {root / "share/orvo3d/Generated/Pitch.plist", root / "lib/orvo3d/GainLift.so"}) {
        if (!std::filesystem::exists(part)) {
            return "the program's bundle is not built beside the tests: " + part.string() + " is missing";
        }
    }
    return {};
}

// The booster on at `level` without its controlled boost, for every kind of output; the pre-amplifier off.
std::vector<RigSetting> boosterOnly(double level) {
    const fnd::Value values{{"0", level}, {"2", 0}};
    fnd::Value all = values;
    for (const char* output : {"bluetoothSpeaker", "externalSpeaker", "headphone", "internalSpeaker", "usbSpeaker"}) {
        all.set(output, values);
    }
    return {{oveffects::kGainLiftIdentifier, true, all}, {oveffects::kPreampGainIdentifier, false}};
}

// The file player decodes ahead on a thread of its own; each simulated cycle waits for it, or the level would
// measure the decoder's lag rather than the chain.
void waitForReadAhead(const std::shared_ptr<LTFileUnit>& unit) {
    if (!unit) {
        return;
    }
    if (auto node = unit->audioPlayer()) {
        node->waitUntilBuffered();
    } else if (const auto& node = unit->audioUnit()) {
        if (auto* player = dynamic_cast<media::FilePlayerUnit*>(node->audioUnit())) {
            player->waitUntilBuffered();
        }
    }
}

HeardSound record(SoundRig& rig, const OrvoFilePlayer& player, double seconds) {
    const size_t frames = size_t(seconds * SoundRig::kSampleRate);
    auto recording = rig.devices().sim->startRecording(rig.speakers(), frames + 4 * SoundRig::kCycleFrames);
    const int cycles = int(std::ceil(seconds * SoundRig::kSampleRate / SoundRig::kCycleFrames));
    for (int cycle = 0; cycle < cycles; ++cycle) {
        waitForReadAhead(player.playerUnit()->firstUnit());
        waitForReadAhead(player.playerUnit()->secondUnit());
        fnd::RunLoop::main().runOnce();
        rig.devices().sim->advance(SoundRig::kCycleFrames / SoundRig::kSampleRate);
    }
    rig.devices().sim->stopRecording(rig.speakers());
    HeardSound heard;
    for (size_t i = 0; i < std::min(frames, recording->frames()); ++i) {
        heard.left.push_back(recording->sample(i, 0));
        heard.right.push_back(recording->sample(i, 1));
    }
    return heard;
}

TEST(MediaPlayerHeard, AWavFileComesOutAtTheBoostersGain) {
    if (const std::string why = whyNoBuiltBundle(); !why.empty()) {
        FAIL() << why;
    }
    media::registerMediaUnits();
    SoundRig rig(boosterOnly(kBoosterLevel), hal::Signal::constant(0), hal::Signal::constant(0));
    OrvoDirector& director = rig.director();
    // The music player plays on its own, through its own effect list.
    sys::CapturePermission::shared().setStatus(sys::CapturePermission::Status::Denied);
    director.disableSystemWidePlayback();
    rig.devices().setDefaultOutput(rig.speakers());

    const std::string wav =
        (std::filesystem::temp_directory_path() / ("orvo-heard-" + std::to_string(::getpid()) + ".wav")).string();
    ASSERT_TRUE(hal::test::DesktopTestServer::writeSineWav(wav, 1000, kToneAmplitude, 8.0));

    OrvoMediaPlayer& media = director.mediaPlayer();
    OrvoMediaPlayer::Services services;
    services.helperPlayer = [](const fnd::Url&, bool) { return nullptr; };
    media.setServices(services);
    auto song = std::make_shared<FakeMediaItem>("tone", fnd::Url::fileURLWithPath(wav));
    media.setActiveMediaItem(song);
    media.loadItem(*song->url(), song, true, {}, nullptr);
    ASSERT_TRUE(enginetest::ChainHarness::runUntil([&] { return media.isPlaying(); }));
    auto player = std::dynamic_pointer_cast<OrvoFilePlayer>(media.mediaPlayer());
    ASSERT_TRUE(player);

    OVAudioFilter* booster = nullptr;
    for (OVAudioFilter* filter : director.audioSystem().mediaPlayerEffectslist().allEffects()) {
        if (filter->identifier() == oveffects::kGainLiftIdentifier) {
            booster = filter;
        }
    }
    ASSERT_TRUE(booster);

    // The director's pre-amplifier factor for the music player is the one other gain on the way.
    const double expected = kToneAmplitude * media.preampGainFactor() * kBoosterLevel;
    record(rig, *player, 1.0);
    const double boosted = record(rig, *player, 1.0).level(0);
    ASSERT_GT(boosted, 0.02) << "the song is not heard";
    EXPECT_NEAR(decibels(boosted / expected), 0.0, 0.1) << "heard " << boosted << ", expected " << expected;

    // Without the booster the same song is quieter by exactly its gain.
    media.muteEffect(*booster);
    record(rig, *player, 0.5);
    const double plain = record(rig, *player, 1.0).level(0);
    EXPECT_NEAR(decibels(boosted / plain), decibels(kBoosterLevel), 0.1) << "boosted " << boosted << ", plain " << plain;

    media.resetPlayer();
    std::filesystem::remove(wav);
}

} // namespace
