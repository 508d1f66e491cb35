// Which engine player an item gets, and the calls a new or a reused engine player receives.

#include "app/director/OrvoMediaPlayer.h"
#include "app/director/testsupport/MediaPlayerFixture.h"
#include "app/settings/OVDefaults.h"

#include <gtest/gtest.h>

namespace {

using directortest::FakeMediaItem;
using directortest::MediaPlayerTest;

TEST_F(MediaPlayerTest, EachItemPlaysThroughTheEnginePlayerOfItsKind) {
    struct Case {
        const char* name;
        std::shared_ptr<FakeMediaItem> item;
        bool helper;
        const char* engine;
        OrvoPlayerType type;
    };
    const auto libraryTrack = std::make_shared<FakeMediaItem>("library", fnd::Url::fileURLWithPath("/music/b.dsf"),
                                                              OVMusicDataStoreType::OVMusicDataStoreTypeITunes);
    const Case cases[] = {
        {"a.mp3", FakeMediaItem::song("a.mp3"), false, "file", OrvoPlayerType::defaultMusicPlayer},
        {"a.mp3, helper", FakeMediaItem::song("a.mp3"), true, "helper file", OrvoPlayerType::defaultMusicPlayer},
        {"a.dsf", FakeMediaItem::song("a.dsf"), false, "high-res", OrvoPlayerType::customCodecPlayer},
        {"a.dsf, helper", FakeMediaItem::song("a.dsf"), true, "high-res", OrvoPlayerType::customCodecPlayer},
        {"a.DSF", FakeMediaItem::song("a.DSF"), false, "high-res", OrvoPlayerType::customCodecPlayer},
        {"station", FakeMediaItem::station("jazz"), false, "stream", OrvoPlayerType::streamMusicPlayer},
        {"station, helper", FakeMediaItem::station("jazz"), true, "helper radio", OrvoPlayerType::streamMusicPlayer},
        {"library track", libraryTrack, false, "file", OrvoPlayerType::defaultMusicPlayer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        media = makePlayer();
        players.helperConnected = c.helper;
        load(c.item);
        ASSERT_TRUE(players.last());
        EXPECT_EQ(engine().kind, c.engine);
        EXPECT_EQ(engine().item, *c.item->url());
        EXPECT_EQ(media->activePlayerType(), c.type);
        EXPECT_EQ(media->mediaPlayer(), players.last());
        EXPECT_TRUE(engine().playing);
        EXPECT_EQ(media->playerStatus(), OrvoPlayerStatus::playing);
        EXPECT_EQ(media->playsRadio(), c.type == OrvoPlayerType::streamMusicPlayer);
    }
}

// A new engine player is prepared over the music list, then configured in a fixed order; its effects stay muted
// while system-wide processing runs or the effects are off (an absent switch counts as off and is stored so).
TEST_F(MediaPlayerTest, ANewEnginePlayerIsPreparedThenConfiguredInOrder) {
    struct Case {
        const char* name;
        std::optional<bool> orvoState;
        bool systemWide;
        bool crossfade;
        bool muted;
    };
    const Case cases[] = {
        {"effects on", true, false, true, false},
        {"effects off", false, false, false, true},
        {"effects switch never stored", std::nullopt, false, false, true},
        {"system-wide", true, true, false, true},
    };
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.orvoState) {
            store(OrvoDirector::kOrvoState, fnd::Value(*c.orvoState));
        } else {
            defaults->removeObject(OrvoDirector::kOrvoState);
        }
        store(OrvoMediaPlayer::kCrossfadeStateKey, fnd::Value(c.crossfade));
        media = makePlayer();
        media->setSystemwidePlaybackState(c.systemWide);
        players.takeLog();
        completions = 0;

        load(FakeMediaItem::song("a.mp3"));
        std::vector<std::string> expected = {"file: prepare"};
        if (c.muted) {
            expected.push_back("file: muteAll");
        }
        for (const char* call : {"file: delegate", "file: distortion off", "filter eq: reloadSettings",
                                 "filter booster: reloadSettings", "file: crossfade 5 s"}) {
            expected.push_back(call);
        }
        expected.push_back(c.crossfade ? "file: crossfade on" : "file: crossfade off");
        expected.push_back("file: play");
        EXPECT_EQ(players.takeLog(), expected);
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(engine().chain.size(), filters.size());
        if (!c.orvoState) {
            EXPECT_EQ(defaults->object(OrvoDirector::kOrvoState), fnd::Value(false));
        }
        // No item was active before: no change is announced, only the engine's start.
        EXPECT_EQ(takeHeard(),
                  std::vector<std::string>{std::string(OrvoMediaPlayer::kPlaybackStateChangeNotification) + " 0"});
    }
}

// The states the director set before any engine player existed reach the one made later, soft rendering included.
TEST_F(MediaPlayerTest, ANewEnginePlayerTakesTheStoredStatesAtCreation) {
    media->setPreampGainFactor(0.5);
    media->setSoftRendering(true);
    media->setPlayerSurroundMode(1);
    load(FakeMediaItem::song("a.mp3"), false);
    EXPECT_DOUBLE_EQ(engine().preamp, 0.5);
    EXPECT_TRUE(engine().soft);
    EXPECT_EQ(engine().surround, 1u);
    EXPECT_EQ(engine().systemAudioProfile,
              OrvoMediaPlayer::systemAudioProfileFor(OVDefaults::sharedDefaults()->activeHeadphoneType()));
    EXPECT_TRUE(engine().deviceProfile);
    EXPECT_FALSE(engine().playing);
    EXPECT_EQ(media->playerStatus(), OrvoPlayerStatus::prepared);

    // The next new player is soft too.
    load(FakeMediaItem::station("jazz"), false);
    EXPECT_TRUE(engine().soft);
}

TEST_F(MediaPlayerTest, AnItemOfTheSameKindReusesTheEnginePlayer) {
    load(FakeMediaItem::song("a.mp3"));
    players.takeLog();
    takeHeard();

    load(FakeMediaItem::song("b.mp3"), false);
    EXPECT_EQ(players.takeLog(), (std::vector<std::string>{"file: replace b.mp3", "filter eq: reloadSettings",
                                                           "filter booster: reloadSettings"}));
    EXPECT_EQ(players.made.size(), 1u);
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(takeHeard(),
              std::vector<std::string>{std::string(OrvoMediaPlayer::kPlayerItemDidChangeNotification) + " a.mp3"});

    load(FakeMediaItem::song("c.mp3"));
    EXPECT_EQ(players.takeLog(), (std::vector<std::string>{"file: replace c.mp3", "filter eq: reloadSettings",
                                                           "filter booster: reloadSettings", "file: play"}));
    EXPECT_EQ(media->activeMediaItem()->identifier(), "c.mp3");

    // Another kind: the file player stops and goes, a high-resolution player is prepared.
    auto first = players.last();
    load(FakeMediaItem::song("d.dsf"));
    const std::vector<std::string> log = players.takeLog();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ((std::vector<std::string>{log[0], log[1], log[2], log[3]}),
              (std::vector<std::string>{"file: delegate dropped", "file: pause", "file: stop", "high-res: prepare"}));
    EXPECT_EQ(log.back(), "high-res: play");
    EXPECT_TRUE(first->stopped);
    EXPECT_EQ(players.made.size(), 2u);
    EXPECT_EQ(media->activePlayerType(), OrvoPlayerType::customCodecPlayer);
}

// The queue asks a song for its address and hands it on: a song that needs another kind of engine player is not
// asked again (for a stored or streamed song each ask may reach the disk or the network).
TEST_F(MediaPlayerTest, EachSongsAddressIsAskedForOnceWhicheverPlayerItNeeds) {
    for (const char* file : {"a.mp3", "b.dsf", "c.dsf", "d.mp3"}) {
        SCOPED_TRACE(file);
        const auto song = FakeMediaItem::song(file);
        const auto previous = media->activeMediaItem();
        media->setActiveMediaItem(song);
        song->requestPlayURL([&](std::optional<fnd::Url> url) {
            ASSERT_TRUE(url);
            media->loadItem(
                *url, song, true, [this] { ++completions; }, previous);
        });
        settle();
        EXPECT_EQ(song->urlRequests, 1);
        EXPECT_EQ(engine().item, *song->url());
        EXPECT_TRUE(engine().playing);
    }
    EXPECT_EQ(completions, 4);
    EXPECT_EQ(players.made.size(), 3u) << "the second high-resolution song reuses its player";
}

TEST_F(MediaPlayerTest, AnItemWithoutAnAddressLoadsNothing) {
    auto lost = std::make_shared<FakeMediaItem>("lost", std::nullopt);
    bool continued = false;
    media->prepareItem(lost, [&] { continued = true; });
    settle();
    EXPECT_FALSE(continued);
    EXPECT_TRUE(players.made.empty());
    EXPECT_EQ(media->activeMediaItem(), lost);
    EXPECT_EQ(media->playerStatus(), OrvoPlayerStatus::prepared);

    // A prepare that answers after a later item took its place hands nothing on.
    players.holdPrepare = true;
    media->prepareItem(FakeMediaItem::song("b.dsf"), [&] { continued = true; });
    auto held = players.last();
    ASSERT_TRUE(held && held->heldPrepare);
    players.holdPrepare = false;
    load(FakeMediaItem::song("c.mp3"), false);
    held->completePrepare();
    EXPECT_FALSE(continued);
    EXPECT_EQ(media->activeMediaItem()->identifier(), "c.mp3");
}

} // namespace
