/*
 * Plays a generated two-second tone on a simulated device through a gain effect and checks status,
 * block count and level. The order of the steps matters: the player must be playing and the
 * chain's output unit published before cycles are counted, since earlier blocks bypass the chain.
 */
#include "engine/players/OrvoAVPlayer.h"

#include "engine/chain/OrvoPlayerStatus.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/players/OrvoAVAudioProcessor.h"
#include "engine/units/testsupport/TestEffects.h"
#include "platform/audio/hal/sim/Recording.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using enginetest::ChainHarness;

// Once the item is ready the player attaches the tap and plays; every block then goes through the chain's gain.
TEST(OrvoAVPlayer, RendersEveryBlockThroughTheEffects) {
    ChainHarness harness;
    const auto device = harness.addDevice(2, 48000);
    media::test::TemporaryMediaFolder folder;
    media::test::ToneRecipe recipe;
    recipe.container = "ipod";
    recipe.seconds = 2;
    auto player = OrvoAVPlayer::initWithPlayerItemURL(fnd::Url::fileURLWithPath(folder.tone("tone.m4a", recipe)));
    EXPECT_EQ(player->playerStatus(), kOrvoPlayerStatusItemSet);
    player->pause();
    EXPECT_EQ(player->playerStatus(), kOrvoPlayerStatusItemSet) << "nothing to pause before the item is ready";

    std::optional<int32_t> prepared;
    player->prepareWithEffects({enginetest::TestEffect::gain(0.5f)}, [&](int32_t status) { prepared = status; });
    // The completion runs inside prepareWithEffects, so the value is there without waiting.
    EXPECT_EQ(prepared, 0);
    ASSERT_TRUE(ChainHarness::runUntil([&] { return player->playerStatus() == kOrvoPlayerStatusPlaying; }));
    ASSERT_TRUE(player->audioProcessor());
    // The playing status does not wait for the chain. Cycles run before the output unit is set
    // would not add to renderedBlocks, and the count of 30 could come out short.
    ASSERT_TRUE(ChainHarness::runUntil([&] {
        auto* context = player->audioProcessor()->context();
        return context && context->outputUnit.load() != nullptr;
    }));
    auto recording = harness.sim->startRecording(device, 48000);
    ASSERT_TRUE(harness.sim->runCycles(device, 30));
    EXPECT_EQ(player->audioProcessor()->renderedBlocks(), 30u);
    float peak = 0;
    // The first 4096 frames are left out, so the peak is taken from later audio only.
    for (size_t i = 4096; i < recording->frames(); ++i) {
        peak = std::max(peak, std::fabs(recording->sample(i, 0)));
    }
    EXPECT_NEAR(peak, 0.25f, 0.03f) << "the tone's 0.5 through the gain of 0.5";

    player->pause();
    EXPECT_EQ(player->playerStatus(), kOrvoPlayerStatusPaused);
    harness.sim->runCycles(device, 3);
    // Three more cycles ran while paused; the unchanged 30 shows that none of them rendered
    // through the chain.
    EXPECT_EQ(player->audioProcessor()->renderedBlocks(), 30u);
    player->play();
    EXPECT_EQ(player->playerStatus(), kOrvoPlayerStatusPlaying);
}

} // namespace
