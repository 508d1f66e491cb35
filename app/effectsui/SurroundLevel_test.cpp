// What a 3D speaker switch does to the level that comes out: each front and surround speaker switched off and on
// again, the way the panel's speaker buttons do it, brings a one-sided tone back to the level it had on both
// channels, on the side that speaker plays and on the other.

#include "app/director/testsupport/SoundRig.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectslist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace {

using directortest::HeardSound;
using directortest::SoundRig;

// Long enough for a change to pass the chain's ramps before anything is measured.
constexpr double kSettle = 1.0;

double decibels(double ratio) {
    return 20 * std::log10(ratio);
}

bool builtBundle() {
    const auto root = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    return std::filesystem::exists(root / "share/orvo3d/Generated/Pitch.plist");
}

struct SpeakerCase {
    const char* name;
    uint32_t speaker; // the switch the panel's button turns
    bool leftTone;    // the tone plays on the speaker's own side
};

class SurroundLevel : public testing::TestWithParam<SpeakerCase> {};

TEST_P(SurroundLevel, ASpeakerSwitchedOffAndOnAgainGivesBackTheLevelOnBothChannels) {
    ASSERT_TRUE(builtBundle()) << "the program's bundle is not built beside the tests";
    const SpeakerCase c = GetParam();
    const hal::Signal tone = hal::Signal::sine(1000, 0.25f);
    SoundRig rig({{oveffects::kSurroundSoundIdentifier, true}}, c.leftTone ? tone : hal::Signal(),
                 c.leftTone ? hal::Signal() : tone);
    ASSERT_TRUE(rig.waitUntilPlaying());
    auto* effect = dynamic_cast<OVSurroundEffect*>(
        rig.audioSystem().activeList().effectForIdentifier(oveffects::kSurroundSoundIdentifier));
    ASSERT_TRUE(effect);
    rig.play(kSettle);
    const HeardSound before = rig.record(1.0);
    ASSERT_GT(std::hypot(before.level(0), before.level(1)), 0.005) << "the tone is heard through 3D";

    effect->setParameterState(false, c.speaker);
    rig.play(kSettle);
    const HeardSound off = rig.record(1.0);
    EXPECT_LE(decibels(std::hypot(off.level(0), off.level(1)) / std::hypot(before.level(0), before.level(1))), -1.0)
        << "the speaker's part of the tone goes";

    effect->setParameterState(true, c.speaker);
    // Several seconds on: nothing the effect follows over time may pull the level down once the speaker is back.
    for (int second = 0; second < 4; ++second) {
        rig.play(kSettle);
        const HeardSound back = rig.record(1.0);
        for (int channel : {0, 1}) {
            EXPECT_NEAR(decibels(back.level(channel) / before.level(channel)), 0.0, 0.1)
                << "channel " << channel << ", second " << second << ": " << before.level(channel) << " before, "
                << back.level(channel) << " back";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Speakers, SurroundLevel,
                         testing::Values(SpeakerCase{"LeftFront", 0, true}, SpeakerCase{"LeftSurround", 1, true},
                                         SpeakerCase{"RightFront", 2, false}, SpeakerCase{"RightSurround", 3, false}),
                         [](const testing::TestParamInfo<SpeakerCase>& info) { return info.param.name; });

} // namespace
