// The plug-in's player and the program's forwarding player in the table every player passes, loaded as the
// program loads them.

#include "engine/chain/testsupport/PlayerRuleTable.h"
#include "engine/players/OrvoHighResFilePlayerInterface.h"
#include "engine/players/testsupport/PlayerTestRig.h"
#include "platform/media/testsupport/MediaFixtures.h"

#include <gtest/gtest.h>

namespace {

#if defined(__aarch64__)
constexpr bool kArm = true;
#else
constexpr bool kArm = false;
#endif

using playertest::PlayerTestRig;

// No chain plays the plug-in's sound: a prepared file stands for one, and the plug-in then takes both calls
// (true) and ignores them; the forwarding player passes its answers on.
TEST(OrvoPlayerBase, ThePlugInsPlayerAnswersLikeEveryPlayerBeforeAndAfterItsFileIsPrepared) {
    PlayerTestRig rig;
    media::test::ToneRecipe recipe;
    recipe.container = "flac";
    recipe.seconds = 0.5;
    const auto file = fnd::Url::fileURLWithPath(rig.folder.tone("tone.flac", recipe));
    playerrule::PlayerRow row{"OrvoHighResFilePlayerInterface",
                              [file] {
                                  auto player = OrvoHighResFilePlayerInterface::initWithPlayerItemURL(file, kArm);
                                  EXPECT_TRUE(player->hasPlugInPlayer());
                                  return player;
                              },
                              [](OrvoPlayer& player) {
                                  std::optional<int32_t> result;
                                  player.prepareWithEffects({}, [&](int32_t status) { result = status; });
                                  return PlayerTestRig::waitFor([&] { return result.has_value(); }) && *result == 0;
                              },
                              PlayerTestRig::waitFor,
                              true,
                              true,
                              {}};
    playerrule::runPlayerRow(row);
}

} // namespace
