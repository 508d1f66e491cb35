/*
 * Checks what the high-resolution player interface does at its edges: an empty URL, the bundle
 * name for each architecture, and a plug-in that cannot be found. The last case gives the
 * constructor the failed result of loadPlugIn directly, so it does not depend on the factory that
 * is decided once for the process.
 */
#include "engine/players/OrvoHighResFilePlayerInterface.h"

#include "engine/chain/OrvoPlayerStatus.h"
#include "engine/players/testsupport/PlayerStatusLog.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// A default-constructed URL yields a null pointer from both factories, not an object that fails
// later.
TEST(OrvoHighResFilePlayerInterface, NeedsAFile) {
    EXPECT_FALSE(OrvoHighResFilePlayerInterface::initWithPlayerItemURL({}));
    EXPECT_FALSE(OrvoHighResPlayerDuration::initWithPlayerItemURL({}));
}

TEST(OrvoHighResFilePlayerInterface, NamesTheBundleOfItsArchitecture) {
    EXPECT_STREQ(OrvoHighResFilePlayerInterface::bundleName(false), "OrvoHighResFilePlayer_Intel.bundle");
    EXPECT_STREQ(OrvoHighResFilePlayerInterface::bundleName(true), "OrvoHighResFilePlayer.bundle");
}

// A plug-ins folder without the plug-in: the interface exists, plays nothing, answers 0, keeps its settings, and a
// preparation or replacement fails with status 7 and the reason.
TEST(OrvoHighResFilePlayerInterface, WithoutThePlugInItAnswersZeroAndFailsPreparations) {
    // A fresh temporary folder holds no bundle, so the reason is the missing one on every machine.
    fnd::test::TemporaryHome empty;
    const auto plugIn = OrvoHighResFilePlayerInterface::loadPlugIn(empty.path(), false);
    ASSERT_FALSE(plugIn.ok());
    EXPECT_EQ(plugIn.error().code(), OrvoHighResFilePlayerInterface::kPlugInMissing);
    auto player = std::make_shared<OrvoHighResFilePlayerInterface>(fnd::Url::fileURLWithPath("/tmp/a.flac"), plugIn);
    auto log = std::make_shared<playertest::PlayerStatusLog>();
    player->setDelegate(log);
    EXPECT_FALSE(player->hasPlugInPlayer());
    // A missing plug-in alone does not change the status; only the preparation further down turns
    // it into a failure.
    EXPECT_EQ(player->playerStatus(), kOrvoPlayerStatusItemSet);
    player->play();
    player->seekToTime(3);
    EXPECT_EQ(player->duration(), 0);
    EXPECT_EQ(player->currentTime(), 0);
    EXPECT_FALSE(player->albumArtImage());
    EXPECT_FALSE(player->playerWideEffectApplied());
    std::optional<bool> surround;
    player->updateSurroundMode(1, [&](bool done) { surround = done; });
    EXPECT_EQ(surround, false) << "no plug-in player, so nothing took the mode";
    // The mode is stored even though the completion answered false.
    EXPECT_EQ(player->surroundMode(), 1u);
    std::optional<int32_t> prepared;
    player->prepareWithEffects({}, [&](int32_t status) { prepared = status; });
    ASSERT_TRUE(prepared.has_value()) << "a caller waiting for the preparation hears of the failure";
    EXPECT_NE(*prepared, 0);
    // Exactly one status in the log also shows that play and the seek before it reported nothing.
    EXPECT_EQ(log->statuses, std::vector<int64_t>{kOrvoPlayerStatusFailed});
    EXPECT_EQ(log->errors, std::vector<fnd::Error>{plugIn.error()});
    std::optional<int32_t> replaced;
    player->replacePlayerWithURL(fnd::Url::fileURLWithPath("/tmp/b.flac"), [&](int32_t status) { replaced = status; });
    ASSERT_TRUE(replaced.has_value());
    EXPECT_NE(*replaced, 0);
    EXPECT_EQ(player->playerStatus(), kOrvoPlayerStatusFailed);
    // The new URL is kept although the replacement failed.
    EXPECT_EQ(player->playerURL(), fnd::Url::fileURLWithPath("/tmp/b.flac"));
}

} // namespace
