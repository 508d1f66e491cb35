/*
 * Checks the file player against real tone files: which statuses a prepare or a replace completes
 * with, what the delegate hears, and when the engine's chain is kept or built anew. Each test
 * loads a URL, prepares with an effect list, then compares the completion's status and the logged
 * statuses with what is expected. Completions may come later, so the fixture's helpers wait for
 * them before a test looks at any result. A load must come before its prepare, since loading alone
 * only records the file.
 */
#include "player/OrvoBackgroundFilePlayer.h"

#include "engine/chain/OrvoPlayerStatus.h"
#include "engine/chain/testsupport/PlayerRuleTable.h"
#include "engine/effects/OrvoGainLift.h"
#include "engine/players/OrvoFilePlayer.h"
#include "engine/players/testsupport/PlayerStatusLog.h"
#include "engine/players/testsupport/PlayerTestRig.h"
#include "platform/media/testsupport/MediaFixtures.h"

#include <gtest/gtest.h>

namespace {

using playertest::PlayerTestRig;

// Members are destroyed in reverse order: the player goes first, then the log it reports to, then
// the rig with its folder of tones.
class BackgroundFilePlayerTest : public ::testing::Test {
protected:
    void SetUp() override { player->setDelegate(log); }

    fnd::Url tone(const std::string& name, double seconds = 0.5) {
        media::test::ToneRecipe recipe;
        recipe.seconds = seconds;
        return fnd::Url::fileURLWithPath(rig.folder.tone(name, recipe));
    }

    // Turns the completion into a return value. An empty result means that no completion came
    // while waiting, which a test can tell apart from a non-zero status.
    std::optional<int32_t> prepare(const std::vector<std::shared_ptr<OrvoEffect>>& effects) {
        std::optional<int32_t> result;
        player->prepareWithEffects(effects, [&](int32_t status) { result = status; });
        PlayerTestRig::waitFor([&] { return result.has_value(); });
        return result;
    }

    // Works as prepare does, but swaps the file under the chain that is already prepared, so a
    // test calls it after a good prepare.
    std::optional<int32_t> replace(const fnd::Url& url) {
        std::optional<int32_t> result;
        player->replacePlayerWithURL(url, [&](int32_t status) { result = status; });
        PlayerTestRig::waitFor([&] { return result.has_value(); });
        return result;
    }

    PlayerTestRig rig;
    std::shared_ptr<playertest::PlayerStatusLog> log = std::make_shared<playertest::PlayerStatusLog>();
    std::shared_ptr<OrvoBackgroundFilePlayer> player = std::make_shared<OrvoBackgroundFilePlayer>();
};

// Its chains are stereo: with a prepared file the calls keep the mode and answer true; before, false, as every
// player's do.
TEST_F(BackgroundFilePlayerTest, AnswersLikeEveryPlayerBeforeAndAfterItsChain) {
    const auto file = tone("a.wav");
    // The row makes a player of its own, not the fixture's, with the file loaded but not prepared,
    // so that the shared rules can look at it both before and after its chain exists.
    playerrule::PlayerRow row{"OrvoBackgroundFilePlayer",
                              [file] {
                                  auto background = std::make_shared<OrvoBackgroundFilePlayer>();
                                  background->loadPlayerItemURL(file);
                                  return background;
                              },
                              [](OrvoPlayer& background) {
                                  std::optional<int32_t> result;
                                  background.prepareWithEffects({}, [&](int32_t status) { result = status; });
                                  // The wait is tested first because the result may be read only
                                  // once it holds a value; a completion that never comes counts as
                                  // a failed prepare.
                                  return PlayerTestRig::waitFor([&] { return result.has_value(); }) && *result == 0;
                              },
                              PlayerTestRig::waitFor,
                              true,
                              true,
                              {}};
    playerrule::runPlayerRow(row);
}

// With no URL loaded, a prepare is not an error: it completes with 0, logs the completed status
// twice and makes no engine player. A caller therefore can't take 0 alone as proof that a chain
// exists.
TEST_F(BackgroundFilePlayerTest, WithoutAFileItReportsNothingToPlayTwiceAndCompletesWithZero) {
    EXPECT_EQ(player->playerStatus(), kOrvoPlayerStatusItemSet);
    EXPECT_EQ(prepare({}), 0);
    EXPECT_EQ(log->statuses, (std::vector<int64_t>{kOrvoPlayerStatusCompleted, kOrvoPlayerStatusCompleted}));
    EXPECT_EQ(player->filePlayer(), nullptr);
}

// The failure shows in three places: the completion's non-zero status, a single failed status at
// the delegate with one error, and a player that stays unprepared.
TEST_F(BackgroundFilePlayerTest, AFileThatCannotBeOpenedCompletesWithItsRealStatus) {
    player->loadPlayerItemURL(fnd::Url::fileURLWithPath(rig.folder.path("missing.wav")));
    const auto status = prepare({});
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_EQ(log->statuses, std::vector<int64_t>{kOrvoPlayerStatusFailed});
    ASSERT_EQ(log->errors.size(), 1u);
    EXPECT_EQ(log->errors[0].domain(), "");
    EXPECT_EQ(log->errors[0].code(), 1);
    EXPECT_FALSE(player->isPrepared());
}

TEST_F(BackgroundFilePlayerTest, TheChainIsKeptForTheSameEffectsAndBuiltAgainForOthers) {
    const std::vector<std::shared_ptr<OrvoEffect>> effects{std::make_shared<OrvoGainLift>()};
    player->loadPlayerItemURL(tone("a.wav"));
    ASSERT_EQ(prepare(effects), 0);
    EXPECT_TRUE(player->isPrepared());
    // A copy of the shared pointer keeps the first engine player alive, so a later one can't get
    // the same address and pass for it in the comparisons below.
    const auto first = player->filePlayer();
    ASSERT_NE(first, nullptr);

    player->loadPlayerItemURL(tone("b.wav"));
    ASSERT_EQ(prepare(effects), 0);
    EXPECT_EQ(player->filePlayer(), first);
    EXPECT_EQ(first->chainBuilds(), 1) << "a second stereo file reloads the player unit only";
    EXPECT_EQ(first->playerURL(), tone("b.wav"));

    // The new list holds the same kind of effect but another object, and that is enough to count
    // as a different list.
    ASSERT_EQ(prepare({std::make_shared<OrvoGainLift>()}), 0);
    EXPECT_NE(player->filePlayer(), first) << "other effects need a chain of their own";
    EXPECT_EQ(log->statuses.back(), kOrvoPlayerStatusReady);
}

TEST_F(BackgroundFilePlayerTest, AFailedReplaceKeepsTheFileAndAGoodOneTakesItsPlace) {
    player->loadPlayerItemURL(tone("a.wav"));
    ASSERT_EQ(prepare({}), 0);
    const auto bad = replace(fnd::Url::fileURLWithPath(rig.folder.path("missing.wav")));
    ASSERT_TRUE(bad.has_value());
    EXPECT_NE(*bad, 0);
    EXPECT_EQ(log->statuses.back(), kOrvoPlayerStatusFailed);
    // The URL is compared too: a failed replace must leave a.wav recorded, or a later prepare
    // would try the missing file.
    EXPECT_EQ(player->playerURL(), tone("a.wav"));

    EXPECT_EQ(replace(tone("b.wav")), 0);
    EXPECT_EQ(player->playerURL(), tone("b.wav"));
    EXPECT_EQ(log->statuses.back(), kOrvoPlayerStatusReady);
}

// Follows two settings through two chains. The crossfade goes from 2 to 3 on the running engine
// player, while the pre-amplifier factor stays 0.5 there and shows up as 0.25 only in the player
// built for the second effect list.
TEST_F(BackgroundFilePlayerTest, SettingsReachTheEngineOnChangeAndThePreampAtTheNextChain) {
    player->setPreampGainFactor(0.5);
    player->setCrossfadeDuration(2.0f);
    player->loadPlayerItemURL(tone("a.wav"));
    ASSERT_EQ(prepare({}), 0);
    const auto engine = player->filePlayer();
    EXPECT_DOUBLE_EQ(engine->preampGainFactor(), 0.5);
    EXPECT_FLOAT_EQ(engine->crossfadeDuration(), 2.0f);

    player->setPreampGainFactor(0.25);
    EXPECT_DOUBLE_EQ(engine->preampGainFactor(), 0.5) << "a plain field until the next chain";
    player->setCrossfadeDuration(3.0f);
    EXPECT_FLOAT_EQ(engine->crossfadeDuration(), 3.0f);
    // The first prepare had an empty list, so a list with one effect forces the new chain that
    // picks up 0.25.
    ASSERT_EQ(prepare({std::make_shared<OrvoGainLift>()}), 0);
    EXPECT_DOUBLE_EQ(player->filePlayer()->preampGainFactor(), 0.25);
}

TEST_F(BackgroundFilePlayerTest, PlayPauseAndTheEndReachTheDelegate) {
    player->loadPlayerItemURL(tone("a.wav", 0.2));
    ASSERT_EQ(prepare({}), 0);
    player->play();
    player->pause();
    player->play();
    // The tone lasts only 0.2 seconds so that the run gets past its end. Both units of the player
    // unit are handed over to be driven.
    rig.run(2.5, {player->filePlayer()->playerUnit()->firstUnit(), player->filePlayer()->playerUnit()->secondUnit()});
    // Prepare gives 2, play 4, pause 5, the second play 4 again, and the end of the file 6. The
    // whole list is compared, so a repeated or extra report fails the test too.
    EXPECT_EQ(log->statuses, (std::vector<int64_t>{2, 4, 5, 4, 6}));
}

} // namespace
