// What the music player makes of its engine player's reports, the end of a track, and starting and pausing.

#include "app/director/OrvoMediaPlayer.h"
#include "app/director/testsupport/MediaPlayerFixture.h"
#include "engine/chain/OrvoPlayerStatus.h"
#include "platform/system/WorkspaceNotifications.h"

#include <gtest/gtest.h>

namespace {

using directortest::FakeMediaItem;
using directortest::FakePlayerDataSource;
using directortest::MediaPlayerTest;

// Written the way takeHeard() lists a notice: its name, then its state value, 0 for playing and 1
// for paused. The completion notice carries no value, so its name stands alone.
const std::string kPlaying = std::string(OrvoMediaPlayer::kPlaybackStateChangeNotification) + " 0";
const std::string kPaused = std::string(OrvoMediaPlayer::kPlaybackStateChangeNotification) + " 1";
const std::string kCompleted = OrvoMediaPlayer::kPlaybackDidCompletedNotification;

TEST_F(MediaPlayerTest, EngineCodesSetTheStatusTheNoticesAndTheSessions) {
    struct Player {
        const char* name;
        std::shared_ptr<FakeMediaItem> item;
        bool helper;
        std::string session;
    };
    // The session follows the engine player, not the item: the same station counts as "Radio" on
    // the stream player but as "Orvo" when the helper plays it.
    const Player kinds[] = {
        {"file", FakeMediaItem::song("a.mp3"), false, "Orvo"},
        {"stream", FakeMediaItem::station("jazz"), false, "Radio"},
        {"helper's stream", FakeMediaItem::station("jazz"), true, "Orvo"},
    };
    struct Code {
        int64_t code;
        bool withError;
        OrvoPlayerStatus status;
        std::vector<std::string> heard;
        std::vector<std::string> named;
        // How often the tracker's playback session is ended. The paused report alone does so; a
        // failure ends the named session and leaves this one.
        int dayEnds;
    };
    for (const Player& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string failed = std::string(OrvoMediaPlayer::kPlayBackErrorNotification) + " test.engine 12";
        // The codes are reported one after another to the same engine player, so a row starts from
        // the status the row before it left. Code 6 is not here because it moves the queue; the
        // end of a track has its own test.
        const Code codes[] = {
            {2, false, OrvoPlayerStatus::prepared, {}, {}, 0},
            {3, false, OrvoPlayerStatus::buffering, {}, {}, 0},
            {4, false, OrvoPlayerStatus::playing, {kPlaying}, {"begin " + kind.session}, 0},
            {5, false, OrvoPlayerStatus::pause, {kPaused}, {"end " + kind.session}, 1},
            {7, true, OrvoPlayerStatus::error, {failed}, {"end " + kind.session}, 0},
            {7, false, OrvoPlayerStatus::error, {}, {"end " + kind.session}, 0},
            {1, false, OrvoPlayerStatus::uninitialized, {}, {}, 0},
            {0, false, OrvoPlayerStatus::uninitialized, {}, {}, 0},
        };
        media = makePlayer();
        players.helperConnected = kind.helper;
        // Loaded without playing, so the first playing report comes from the table and not from
        // the load.
        load(kind.item, false);
        takeHeard();
        for (const Code& c : codes) {
            SCOPED_TRACE(c.code);
            named.clear();
            daySessions->ends = 0;
            std::optional<OrvoPlayerInfo> info;
            if (c.withError) {
                info = OrvoPlayerInfo{{kOrvoPlayerErrorKey, fnd::Error("test.engine", 12)}};
            }
            engine().report(c.code, info);
            EXPECT_EQ(media->playerStatus(), c.status);
            EXPECT_EQ(named, c.named);
            EXPECT_EQ(daySessions->ends, c.dayEnds);
            EXPECT_EQ(takeHeard(), c.heard);
        }
    }
}

// The calls are queued separately on the main queue, so the notices arrive in call order. Neither
// the buffering notices nor the two errors go through playerStatusDidChange(), which is why the
// status is still playing at the end.
TEST_F(MediaPlayerTest, ProgressAndErrorNoticesArePostedOnTheMainQueueAndKeepTheStatus) {
    load(FakeMediaItem::station("jazz"));
    takeHeard();
    media->showProgress();
    media->stopProgress();
    media->handlePlaybackError(fnd::Error("stream", 3));
    media->reportPlaybackError(fnd::Error("OVNetworkFailure", 259));
    // Nothing is heard before the main queue turns.
    EXPECT_TRUE(heard.empty());
    const std::string buffering = OrvoMediaPlayer::kBufferingStateNotification;
    const std::string error = OrvoMediaPlayer::kMediaPlayBackErrorNotification;
    EXPECT_EQ(takeHeard(), (std::vector<std::string>{buffering + " on", buffering + " off", error + " stream 3",
                                                     error + " OVNetworkFailure 259"}));
    EXPECT_EQ(media->playerStatus(), OrvoPlayerStatus::playing);
}

// At the end of a track the play is counted and the queue plays on; with nothing to follow the player stops and
// says so once. The finishing player's session ends before the next item's begins.
TEST_F(MediaPlayerTest, TheEndOfATrackMovesTheQueueOnOrStops) {
    struct Case {
        const char* name;
        bool queue;
        std::shared_ptr<FakeMediaItem> next;
        OrvoPlayerStatus status;
        std::vector<std::string> heard;
        std::vector<std::string> recorded;
        std::vector<std::string> named;
    };
    // The first row records no play because finishTrack() counts one just when a queue is
    // attached. In the last two rows the item notice names a.mp3, the track that ended, and no
    // completion is posted because the queue went on. The station row shows the old session ending
    // under its own name, "Orvo", before "Radio" begins.
    const Case cases[] = {
        {"no queue", false, nullptr, OrvoPlayerStatus::stop, {kCompleted}, {}, {"end Orvo"}},
        {"nothing next", true, nullptr, OrvoPlayerStatus::stop, {kCompleted}, {"a.mp3"}, {"end Orvo"}},
        {"a song next", true, FakeMediaItem::song("b.mp3"), OrvoPlayerStatus::playing,
         {std::string(OrvoMediaPlayer::kPlayerItemDidChangeNotification) + " a.mp3", kPlaying}, {"a.mp3"},
         {"end Orvo", "begin Orvo"}},
        {"a station next", true, FakeMediaItem::station("jazz"), OrvoPlayerStatus::playing,
         {std::string(OrvoMediaPlayer::kPlayerItemDidChangeNotification) + " a.mp3", kPlaying}, {"a.mp3"},
         {"end Orvo", "begin Radio"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        media = makePlayer();
        // Made even when it is not attached, so that its count of played items can be checked in
        // each case. The player holds its queue weakly; this variable keeps it alive through the
        // report.
        auto queue = std::make_shared<FakePlayerDataSource>(media);
        queue->next = c.next;
        if (c.queue) {
            media->setDatasource(queue);
        }
        load(FakeMediaItem::song("a.mp3"));
        takeHeard();
        // Loading a.mp3 also starts it, which begins a session and posts notices; these are
        // cleared so that just the effects of the end are compared.
        named.clear();
        players.recordedPlays.clear();

        engine().report(6);
        // Lets the loading of the next item finish before the status, the notices and the engine
        // player are looked at.
        settle();
        EXPECT_EQ(media->playerStatus(), c.status);
        EXPECT_EQ(takeHeard(), c.heard);
        EXPECT_EQ(players.recordedPlays, c.recorded);
        EXPECT_EQ(named, c.named);
        EXPECT_EQ(queue->played, c.next ? 1 : 0);
        if (c.next) {
            EXPECT_EQ(media->activeMediaItem(), c.next);
            EXPECT_EQ(engine().item, *c.next->url());
        }
    }
}

TEST_F(MediaPlayerTest, ResumeAndPauseTellTheVirtualDeviceOnlyWhileSystemWideIsPossible) {
    // The pass without access comes first: the other one ends with a resume, which sets the device
    // property to 1 again.
    for (const bool possible : {false, true}) {
        SCOPED_TRACE(possible ? "system-wide possible" : "player only");
        players.access = possible ? OVDeviceAccessState::enabled : OVDeviceAccessState::microphoneDenied;
        media = makePlayer();
        daySessions->starts = 0;
        daySessions->ends = 0;
        // Loaded without playing, so the single session start counted below is the one made by
        // resumePlayback().
        load(FakeMediaItem::song("a.mp3"), false);

        media->resumePlayback();
        EXPECT_TRUE(engine().playing);
        EXPECT_TRUE(media->isPlaying());
        EXPECT_EQ(virtualProperty("hpac"), possible ? "1" : "0");
        EXPECT_EQ(daySessions->starts, 1);

        media->togglePlayer();
        EXPECT_FALSE(engine().playing);
        EXPECT_EQ(media->playerStatus(), OrvoPlayerStatus::pause);
        EXPECT_EQ(virtualProperty("hpac"), "0");
        // At least one and not exactly one: pausePlayback() ends the session, and so does the
        // engine's paused report that follows.
        EXPECT_GE(daySessions->ends, 1);

        // Only playing counts as playing: a buffering player is resumed.
        engine().report(3);
        media->togglePlayer();
        EXPECT_TRUE(engine().playing);
    }
}

TEST_F(MediaPlayerTest, ResumingWithoutAnEnginePlayerPreparesTheActiveItemAndPlays) {
    players.access = OVDeviceAccessState::enabled;
    // There is neither an engine player nor an active item yet, so this resume must return without
    // making a player, although access is enabled.
    media->resumePlayback();
    EXPECT_TRUE(players.made.empty());

    media->setActiveMediaItem(FakeMediaItem::song("a.mp3"));
    media->resumePlayback();
    settle();
    ASSERT_EQ(players.made.size(), 1u);
    const std::vector<std::string> log = players.takeLog();
    // Just the two ends of the log matter here: the player is prepared first and told to play
    // last. The order of the calls between them is checked by the loading tests.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "file: prepare");
    EXPECT_EQ(log.back(), "file: play");
    EXPECT_EQ(virtualProperty("hpac"), "1");
    EXPECT_EQ(media->playerStatus(), OrvoPlayerStatus::playing);
}

TEST_F(MediaPlayerTest, TheSystemGoingToSleepPausesThePlayer) {
    load(FakeMediaItem::song("a.mp3"));
    // The pause must have taken effect by the time the post returns; nothing lets the main queue
    // run before the checks.
    fnd::NotificationCenter::workspaceCenter().post(sys::kWorkspaceWillSleepNotification);
    EXPECT_FALSE(engine().playing);
    EXPECT_EQ(media->playerStatus(), OrvoPlayerStatus::pause);

    // A reset drops the player: the item is forgotten, the engine player paused and stopped.
    media->resetPlayer();
    // engine() still reaches the dropped fake here, which is how its stop can be seen after the
    // music player has let go of it.
    EXPECT_TRUE(engine().stopped);
    EXPECT_FALSE(media->mediaPlayer());
    EXPECT_FALSE(media->activeMediaItem());
    EXPECT_EQ(media->playerStatus(), OrvoPlayerStatus::uninitialized);
    EXPECT_EQ(media->activePlayerType(), OrvoPlayerType::defaultMusicPlayer);
}

} // namespace
