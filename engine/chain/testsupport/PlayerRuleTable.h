#pragma once

#include "engine/chain/OrvoPlayer.h"
#include "engine/chain/OrvoPlayerDelegate.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace playerrule {

// One player in the table that every player passes: the same calls before it has a chain, once it has one, and
// (where stop drops the chain) after stop. Each folder whose players it can build fills its own rows.
struct PlayerRow {
    std::string name;
    // A player that has no chain yet.
    std::function<std::shared_ptr<OrvoPlayer>()> make;
    // Gives the player a chain; false when it could not.
    std::function<bool(OrvoPlayer&)> makeChain;
    // Turns the main run loop until the condition holds, within the folder's bound; false when it never did.
    std::function<bool(const std::function<bool()>&)> waitFor;
    // What the two calls answer once the chain exists (a player whose chain takes no such call may say false).
    bool surroundAnswerWithChain = true;
    bool reloadAnswerWithChain = true;
    // Drops the chain again (stop), for the players whose stop does; unset for the others.
    std::function<void(OrvoPlayer&)> dropChain;
};

// Counts what the player tells its owner.
class StatusCount : public OrvoPlayerDelegate {
public:
    void playerIsReadyPlayback() override {}
    void playerStatusDidChange(int64_t, const std::optional<OrvoPlayerInfo>&) override { ++statuses; }
    void playbackDidCompleted() override {}
    int statuses = 0;
};

// Without a chain both calls answer false at once and exactly once, keep the mode, and change nothing the owner
// can see: no status, no preparation.
inline void expectNoChainRule(OrvoPlayer& player, uint64_t mode, const std::string& when) {
    SCOPED_TRACE(when);
    auto owner = std::make_shared<StatusCount>();
    const auto previousDelegate = player.delegate();
    player.setDelegate(owner);
    const int64_t status = player.playerStatus();
    const bool prepared = player.isPrepared();
    std::vector<bool> surround;
    std::vector<bool> reload;
    player.updateSurroundMode(mode, [&](bool success) { surround.push_back(success); });
    player.reloadEffectsWithCompletion([&](bool success) { reload.push_back(success); });
    EXPECT_EQ(surround, std::vector<bool>{false}) << "updateSurroundMode answers at once";
    EXPECT_EQ(reload, std::vector<bool>{false}) << "reloadEffectsWithCompletion answers at once";
    EXPECT_EQ(player.surroundMode(), mode) << "the mode is kept for the chain to come";
    EXPECT_EQ(player.playerStatus(), status);
    EXPECT_EQ(player.isPrepared(), prepared);
    EXPECT_EQ(owner->statuses, 0) << "nothing to report";
    player.setDelegate(previousDelegate);
    // Calls without a completion are taken too.
    player.updateSurroundMode(mode, {});
    player.reloadEffectsWithCompletion({});
}

// Runs one row through the table.
inline void runPlayerRow(const PlayerRow& row) {
    SCOPED_TRACE(row.name);
    auto player = row.make();
    ASSERT_TRUE(player);
    expectNoChainRule(*player, 1, "before a chain exists");

    ASSERT_TRUE(row.makeChain(*player)) << "the row's chain was not built";
    std::optional<bool> surround;
    int surroundCalls = 0;
    player->updateSurroundMode(0, [&](bool success) {
        surround = success;
        ++surroundCalls;
    });
    ASSERT_TRUE(row.waitFor([&] { return surround.has_value(); })) << "updateSurroundMode never answered";
    EXPECT_EQ(*surround, row.surroundAnswerWithChain);
    EXPECT_EQ(player->surroundMode(), 0u);
    std::optional<bool> reload;
    int reloadCalls = 0;
    player->reloadEffectsWithCompletion([&](bool success) {
        reload = success;
        ++reloadCalls;
    });
    ASSERT_TRUE(row.waitFor([&] { return reload.has_value(); })) << "reloadEffectsWithCompletion never answered";
    EXPECT_EQ(*reload, row.reloadAnswerWithChain);

    if (row.dropChain) {
        row.dropChain(*player);
        expectNoChainRule(*player, 1, "after stop");
    }
    EXPECT_EQ(surroundCalls, 1);
    EXPECT_EQ(reloadCalls, 1);
}

} // namespace playerrule
