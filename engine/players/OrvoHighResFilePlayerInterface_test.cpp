#include "engine/players/OrvoHighResFilePlayerInterface.h"

#include "engine/chain/OrvoPlayerStatus.h"
#include "platform/foundation/Bundle.h"

#include <filesystem>

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(OrvoHighResFilePlayerInterface, NeedsAFile) {
    EXPECT_FALSE(OrvoHighResFilePlayerInterface::initWithPlayerItemURL({}));
    EXPECT_FALSE(OrvoHighResPlayerDuration::initWithPlayerItemURL({}));
}

TEST(OrvoHighResFilePlayerInterface, NamesTheBundleOfItsArchitecture) {
    EXPECT_STREQ(OrvoHighResFilePlayerInterface::bundleName(false), "OrvoHighResFilePlayer_Intel.bundle");
    EXPECT_STREQ(OrvoHighResFilePlayerInterface::bundleName(true), "OrvoHighResFilePlayer.bundle");
}

// The test program's plug-ins folder holds no such plug-in: the interface exists, plays nothing, answers 0, keeps
// its settings, and a replacement fails with status 7.
TEST(OrvoHighResFilePlayerInterface, WithoutThePlugInItAnswersZeroAndFailsReplacements) {
    const std::string plugIns = fnd::Bundle::main()->builtInPlugInsPath();
    if (std::filesystem::exists(plugIns + "/" + OrvoHighResFilePlayerInterface::bundleName(false))) {
        GTEST_SKIP() << "the plug-in is in this build's plug-ins folder";
    }
    auto player = OrvoHighResFilePlayerInterface::initWithPlayerItemURL(fnd::Url::fileURLWithPath("/tmp/a.flac"));
    ASSERT_TRUE(player);
    EXPECT_EQ(OrvoHighResFilePlayerInterface::OrvoHighResFilePlayerPricipalClass(false), nullptr);
    EXPECT_EQ(OrvoHighResFilePlayerInterface::OrvoHighResFilePlayerPricipalClass(true), nullptr)
        << "decided once for the process";
    EXPECT_FALSE(player->hasPlugInPlayer());
    EXPECT_EQ(player->playerStatus(), kOrvoPlayerStatusItemSet);
    player->play();
    player->seekToTime(3);
    EXPECT_EQ(player->duration(), 0);
    EXPECT_EQ(player->currentTime(), 0);
    EXPECT_FALSE(player->albumArtImage());
    EXPECT_FALSE(player->playerWideEffectApplied());
    std::optional<bool> surround;
    player->updateSurroundMode(1, [&](bool done) { surround = done; });
    EXPECT_EQ(surround, true);
    EXPECT_EQ(player->surroundMode(), 1u);
    std::optional<int32_t> replaced;
    player->replacePlayerWithURL(fnd::Url::fileURLWithPath("/tmp/b.flac"), [&](int32_t status) { replaced = status; });
    ASSERT_TRUE(replaced.has_value());
    EXPECT_NE(*replaced, 0);
    EXPECT_EQ(player->playerStatus(), kOrvoPlayerStatusFailed);
    EXPECT_EQ(player->playerURL(), fnd::Url::fileURLWithPath("/tmp/b.flac"));

    auto reader = OrvoHighResPlayerDuration::initWithPlayerItemURL(fnd::Url::fileURLWithPath("/tmp/a.flac"));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->duration(), 0);
    EXPECT_FALSE(reader->albumArtImage());
}

} // namespace
