/*
 * Checks which adapter each identifier yields, what the adapters report without anything to drive,
 * and how the own player's links are used. Sources are passed in directly except in the last test,
 * which sets the program-wide ones and has to clear them again.
 */
#include "app/remote/OVPlayerFactory.h"

#include "app/remote/OVOrvoPlayer.h"
#include "app/remote/OVQuickTimePlayer.h"
#include "app/remote/OVSpotifyPlayer.h"
#include "app/remote/OVVlcPlayer.h"
#include "app/remote/OViTunesPlayer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace {

using Operation = OVPlayerBase::Operation;

// The own player over links that reach nothing, so no test reaches the program's director or queue.
OVPlayerFactory::Sources quietSources() {
    OVPlayerFactory::Sources sources;
    // Filled by position, so the lambdas must follow the order of the link members. Even the links
    // that do nothing are set, because an empty one stands for the program's real player or queue.
    sources.orvoPlayer = {[] {}, [] { return false; }, [] {}, [] {}, [] { return std::string(); }};
    return sources;
}

TEST(PlayerFactoryTest, EachKnownIdentifierGetsItsAdapterAndKeepsTheIdentifierUnchanged) {
    // A type_index can be stored in a table and compared, which a bare type_info cannot be copied
    // for.
    struct Case {
        const char* identifier;
        std::type_index adapter;
    };
    const Case cases[] = {
        {"com.apple.QuickTimePlayerX", typeid(OVQuickTimePlayer)},
        {"org.videolan.vlc", typeid(OVVlcPlayer)},
        {"com.apple.iTunes", typeid(OViTunesPlayer)},
        {"com.apple.Music", typeid(OViTunesPlayer)},
        {"com.spotify.client", typeid(OVSpotifyPlayer)},
        {"com.lumentide.Orvo3DPlayer", typeid(OVOrvoPlayer)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        auto player = OVPlayerFactory::createPlayerWithIdentifier(c.identifier, quietSources());
        ASSERT_TRUE(player);
        // Dereferencing a polymorphic object gives its dynamic type, so this demands the exact
        // adapter class and not merely something derived from the base.
        EXPECT_EQ(std::type_index(typeid(*player)), c.adapter);
        EXPECT_EQ(player->identifier(), c.identifier);
        EXPECT_EQ(player->playerState()[OVPlayerBase::kPlayerIdentifierKey].stringValue(), c.identifier);
    }
    // Near misses: empty, wrong case, trailing space, the bus name and the short name. None may be
    // trimmed, folded or translated into a known player.
    for (const char* unknown : {"", "com.apple.itunes", "org.videolan.vlc ", "org.mpris.MediaPlayer2.vlc", "vlc"}) {
        EXPECT_FALSE(OVPlayerFactory::createPlayerWithIdentifier(unknown, {})) << unknown;
    }
}

TEST(PlayerFactoryTest, PlayersWithoutABuildHereAnswerNotInstalledAndHaveNothingToAskOrDrive) {
    for (const char* identifier : {"com.apple.QuickTimePlayerX", "com.apple.iTunes", "com.apple.Music"}) {
        SCOPED_TRACE(identifier);
        auto player = OVPlayerFactory::createPlayerWithIdentifier(identifier, {});
        // The comparison covers the whole dictionary, so a new state key has to be added here as
        // well.
        EXPECT_EQ(player->playerState(), fnd::Value({{OVPlayerBase::kPlayerIdentifierKey, identifier},
                                                     {OVPlayerBase::kIsPlayingKey, false},
                                                     {OVPlayerBase::kTrackTitleKey, ""},
                                                     {OVPlayerBase::kIsInstalledKey, false}}));
        EXPECT_FALSE(player->isActive());
        EXPECT_FALSE(player->automationTarget());
        EXPECT_FALSE(player->isOwnPlayer());
    }
    // Asked of the music application only. The QuickTime adapter lists its operations whether or
    // not it has anything to drive, so the same expectation would fail for it.
    EXPECT_FALSE(
        OVPlayerFactory::createPlayerWithIdentifier("com.apple.iTunes", {})->hasOperation(Operation::togglePlayer));
}

// The own player over links that record what reaches the music player and the queue.
TEST(PlayerFactoryTest, TheOwnPlayerDrivesTheMusicPlayerAndQueueAndIsAlwaysInstalledAndAllowed) {
    std::vector<std::string> calls;
    bool playing = false;
    OVPlayerFactory::Sources sources;
    // The link flips the flag that the isPlaying link reads, so one toggle makes the state checked
    // further down report playing.
    sources.orvoPlayer.togglePlayer = [&] {
        calls.push_back("toggle");
        playing = !playing;
    };
    sources.orvoPlayer.isPlaying = [&] { return playing; };
    sources.orvoPlayer.playNextItem = [&] { calls.push_back("next"); };
    sources.orvoPlayer.playPreviousItem = [&] { calls.push_back("previous"); };
    sources.orvoPlayer.currentPlayingItemTitle = [] { return std::string("So What"); };
    auto player = OVPlayerFactory::createPlayerWithIdentifier("com.lumentide.Orvo3DPlayer", sources);

    for (auto operation : {Operation::togglePlayer, Operation::gotoNextTrack, Operation::gotoPreviousTrack,
                           Operation::fastforward, Operation::rewind, Operation::endRateChange}) {
        EXPECT_TRUE(player->hasOperation(operation));
    }
    player->togglePlayer();
    player->fastforward();
    player->rewind();
    player->endRateChange();
    player->gotoNextTrack();
    player->gotoPreviousTrack();
    // Six commands leave three entries: fast-forward, rewind and the end of a rate change are
    // offered as operations but reach none of the links.
    EXPECT_EQ(calls, (std::vector<std::string>{"toggle", "next", "previous"}));
    EXPECT_EQ(player->playerState(), fnd::Value({{OVPlayerBase::kPlayerIdentifierKey, "com.lumentide.Orvo3DPlayer"},
                                                 {OVPlayerBase::kIsPlayingKey, true},
                                                 {OVPlayerBase::kTrackTitleKey, "So What"},
                                                 {OVPlayerBase::kIsInstalledKey, true}}));
    EXPECT_TRUE(player->isOwnPlayer());
    // Still false while the player reports that it is playing, so isActive must not be read as a
    // sign of playback here.
    EXPECT_FALSE(player->isActive());
}

TEST(PlayerFactoryTest, TheOneArgumentFormUsesTheSourcesSetUntilTheyAreCleared) {
    bool playing = true;
    OVPlayerFactory::Sources sources = quietSources();
    // Replaces one quiet link with a captured local, so a true answer can only come from the
    // sources set here.
    sources.orvoPlayer.isPlaying = [&] { return playing; };
    OVPlayerFactory::setDefaultSources(sources);
    EXPECT_TRUE(OVPlayerFactory::createPlayerWithIdentifier("com.lumentide.Orvo3DPlayer")->isPlaying());
    // Clearing also drops the lambda that refers to the local flag, which would dangle once the
    // test returns. No player is made afterwards, since empty links would lead to the program's
    // own director and queue.
    OVPlayerFactory::setDefaultSources({});
    EXPECT_FALSE(OVPlayerFactory::defaultSources().orvoPlayer.isPlaying);
    EXPECT_FALSE(OVPlayerFactory::defaultSources().mediaPlayers);
}

} // namespace
