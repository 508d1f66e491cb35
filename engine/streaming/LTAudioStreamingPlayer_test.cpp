/*
 * Drives the streaming player end to end against a loopback HTTP server and a simulated audio
 * device. A test encodes a short tone, serves it from a route, has the player prepare and play the
 * address, and then checks status, time, buffered bytes or requests. Two clocks matter: the
 * network delivers in real time and is awaited with waitFor, while the device moves on when the
 * test calls run or advance. A test that plays for long therefore waits for its data first, or the
 * buffer could run dry early.
 */
#include "engine/streaming/LTAudioStreamingPlayer.h"

#include "engine/chain/testsupport/RealTimeProbe.h"
#include "engine/players/testsupport/PlayerTestRig.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/media/testsupport/MediaFixtures.h"
#include "platform/net/testsupport/ByteRangeRoute.h"
#include "platform/net/testsupport/LoopbackServer.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

using net::test::LoopbackServer;
using playertest::PlayerTestRig;

// Binary mode keeps the bytes a route serves identical to the encoder's output. A file that can't
// be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The statuses a player reported, and whether every report came on the main queue.
struct StatusRecorder : LTAudioStreamingPlayerDelegate {
    // Kept in order of arrival and with repeats, so a test can compare the full sequence and catch
    // a status reported twice.
    std::vector<int64_t> statuses;
    // Sticky: reports are ORed into it, so a single call off the main queue still shows when the
    // test checks at its end.
    bool offMain = false;
    void playerStateDidChanged(int64_t status) override {
        offMain |= !fnd::DispatchQueue::isMainThread();
        statuses.push_back(status);
    }
    void networkActivityDidBegin() override { offMain |= !fnd::DispatchQueue::isMainThread(); }
    void networkActivityDidEnd() override { offMain |= !fnd::DispatchQueue::isMainThread(); }
    bool saw(int64_t status) const { return std::find(statuses.begin(), statuses.end(), status) != statuses.end(); }
};

class LTAudioStreamingPlayerTest : public ::testing::Test {
protected:
    // Prepares a player for the address and waits for its completion.
    std::shared_ptr<LTAudioStreamingPlayer> prepared(const std::string& url, bool onGraph = true) {
        // The engine choice and the delegate go in before the preparation starts, so that the
        // Prepared report is recorded too. The recorder is passed by address; as a fixture member
        // it outlives the players that the test bodies hold.
        auto player = std::make_shared<LTAudioStreamingPlayer>();
        player->setUseGraphEngine(onGraph);
        player->setDelegate(&recorder_);
        bool done = false;
        player->preparePlayerWithURL(fnd::Url::parse(url), [&](std::optional<fnd::Error> error) {
            EXPECT_FALSE(error);
            done = true;
        });
        EXPECT_TRUE(PlayerTestRig::waitFor([&] { return done; }));
        return player;
    }

    // Encodes the tone into the rig's folder and returns the file's bytes for a route to serve.
    // Its 440 is the frequency the first test looks for at the device.
    std::string tone(const std::string& name, const std::string& container, double seconds) {
        media::test::ToneRecipe recipe;
        recipe.container = container;
        recipe.seconds = seconds;
        recipe.frequencies = {440, 440};
        return readFile(rig_.folder.tone(name, recipe));
    }

    PlayerTestRig rig_{2, 44100};
    LoopbackServer server_;
    StatusRecorder recorder_;
};

// Takes three cases through a whole playback: a plain response, a radio answer without a length,
// and the plain response again with the graph engine off. Prepared, Buffering, Playing and Ended
// must each be reported once and in that order.
TEST_F(LTAudioStreamingPlayerTest, Mp3AndAdtsPlayOnceTwoSecondsAreWaitingAndEndWhenDrained) {
    std::string mp3 = tone("tone.mp3", "mp3", 5);
    std::string adts = tone("tone.aac", "adts", 5);
    server_.route("/tone.mp3", [&](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.respond(200, {{"Content-Type", "audio/mpeg"}}, mp3);
    });
    // A radio server: an in-band header, no length.
    server_.route("/radio", [&](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        // Header and sound go out in one write, so the player has to split the station's header
        // from the ADTS data behind it. With no length given, closing the connection is what ends
        // the resource.
        exchange.write("ICY 200 OK\r\ncontent-type:audio/aacp\r\n\r\n" + adts);
        exchange.closeAfterwards();
    });
    struct Case {
        std::string path;
        bool knownLength;
        bool onGraph;
    } cases[] = {{"/tone.mp3", true, true}, {"/radio", false, true}, {"/tone.mp3", true, false}};
    for (const auto& c : cases) {
        // The recorder serves all three cases, so the sequence starts afresh here. offMain isn't
        // cleared, which lets the one check after the loop cover them together.
        recorder_.statuses.clear();
        auto player = prepared(server_.url(c.path), c.onGraph);
        EXPECT_EQ(recorder_.statuses, std::vector<int64_t>{LTAudioStreamingPlayer::Prepared}) << c.path;
        // Two seconds of decoded sound: 2 × 44100 frames × 8 bytes a frame = 705600.
        EXPECT_EQ(player->playbackBufferPreCacheInBytes(), 705600u);
        player->play();
        // No wait stands between play and this check: Buffering has to be reported before play
        // returns.
        EXPECT_EQ(recorder_.statuses.back(), LTAudioStreamingPlayer::Buffering) << c.path;
        ASSERT_TRUE(PlayerTestRig::waitFor([&] { return player->status() == LTAudioStreamingPlayer::Playing; }))
            << c.path;
        // The device runs on simulated time, faster than the loopback delivers: let the whole resource arrive.
        ASSERT_TRUE(PlayerTestRig::waitFor([&] { return player->audioStream()->hasEndOfStreamReached(); })) << c.path;
        // Marks where this case's sound begins, since the cases share one rig. The measurement
        // starts 4410 positions later and spans 22050, well inside the second that is run next.
        size_t from = rig_.recorded().size();
        rig_.run(1.0);
        EXPECT_NEAR(rig_.frequency(from + 4410, 22050), 440, 10) << c.path;
        if (c.knownLength)
            EXPECT_NEAR(player->duration(), 5.0, 0.3) << c.path;
        else
            EXPECT_EQ(player->duration(), 0) << c.path;
        // One second has already run, so this makes six against a tone of five: the buffer drains
        // and the player ends.
        rig_.run(5.0);
        EXPECT_EQ(player->status(), LTAudioStreamingPlayer::Ended) << c.path;
        EXPECT_EQ(recorder_.statuses,
                  (std::vector<int64_t>{LTAudioStreamingPlayer::Prepared, LTAudioStreamingPlayer::Buffering,
                                        LTAudioStreamingPlayer::Playing, LTAudioStreamingPlayer::Ended}))
            << c.path;
        // The time stays at the end of the tone and doesn't run on with the sixth second.
        EXPECT_NEAR(player->currentPlaybackTime(), 5.0, 0.2) << c.path;
        player->destroy();
    }
    EXPECT_FALSE(recorder_.offMain);
}

// A connection lost in mid-stream must lead to a second request and renewed playback, not to a
// failure. The route tells its first answer from later ones by the counter, and the drop flag lets
// the test choose the moment of the loss.
TEST_F(LTAudioStreamingPlayerTest, ALostLiveConnectionRestartsAtTheLivePosition) {
    std::string adts = tone("live.aac", "adts", 4);
    std::atomic<int> answers{0};
    std::atomic<bool> drop{false};
    server_.route("/live.aac", [&](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        // The first answer breaks off inside a chunk: a lost connection, not an end.
        bool first = answers++ == 0;
        exchange.write("HTTP/1.1 200 OK\r\nContent-Type: audio/aacp\r\nTransfer-Encoding: chunked\r\n\r\n");
        char size[32];
        // The first answer announces 100 bytes more than it sends. With 64000 bytes of sound the
        // size line reads fa64 (64100) instead of fa00 (64000), so the chunk is still short when
        // the connection closes, and the client can tell a loss from an end. Later answers finish
        // with the empty chunk that closes a chunked body.
        std::snprintf(size, sizeof size, "%zx\r\n", adts.size() + (first ? 100 : 0));
        exchange.write(size);
        exchange.write(adts);
        if (first)
            exchange.waitUntil(drop);
        else
            exchange.write("\r\n0\r\n\r\n");
        exchange.closeAfterwards();
    });
    auto player = prepared(server_.url("/live.aac"));
    player->play();
    ASSERT_TRUE(
        PlayerTestRig::waitFor([&] { return answers == 1 && player->status() == LTAudioStreamingPlayer::Playing; }));
    // 3.5 × 44100 × 8 = 1234800 bytes, nearly all of the four-second tone. After the one second
    // played next, about two and a half are left to play when the connection drops.
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return player->bufferedBytes() >= 3.5 * 44100 * 8; }));
    rig_.run(1.0);
    drop = true;
    // The reconnection's restart comes a second after the loss.
    ASSERT_TRUE(PlayerTestRig::waitFor([&] {
        // Each poll moves the device on by 50 ms, so about twenty polls cover the second before
        // the restart.
        rig_.run(0.05);
        return server_.requests().size() == 2;
    }));
    // A live stream is picked up where it is now, so the second request must not ask for a byte
    // position.
    EXPECT_FALSE(server_.requests()[1].headers.contains("Range"));
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return player->status() == LTAudioStreamingPlayer::Playing; }));
    // One second was played before the loss; the time carries on from there instead of starting
    // again at zero.
    EXPECT_GT(player->currentPlaybackTime(), 0.9);
    EXPECT_TRUE(recorder_.saw(LTAudioStreamingPlayer::Buffering));
    EXPECT_FALSE(recorder_.saw(LTAudioStreamingPlayer::Failed));
}

// A seek past the end is answered with false and leaves the player Ended. What counts for the
// second seek is that it gets an answer at all: if the first were still pending, the new block
// would be swallowed, as the next test shows.
TEST_F(LTAudioStreamingPlayerTest, ARefusedSeekDoesNotBlockTheNextOne) {
    std::string mp3 = tone("seek.mp3", "mp3", 5);
    server_.route("/seek.mp3", net::test::byteRangeRoute(mp3, "audio/mpeg"));
    auto player = prepared(server_.url("/seek.mp3"));
    player->play();
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return player->status() == LTAudioStreamingPlayer::Playing; }));
    rig_.run(0.5);
    std::vector<bool> answers;
    player->seekToTime(60, [&](bool moved) { answers.push_back(moved); });
    // Seeks are carried out after a delay, so the clock is moved past it; the answer must then be
    // there without further waiting.
    rig_.advance(1.1);
    ASSERT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(player->status(), LTAudioStreamingPlayer::Ended);
    // The time is the player's again, and a later seek is answered.
    EXPECT_LT(player->currentPlaybackTime(), 5);
    player->seekToTime(1, [&](bool moved) { answers.push_back(moved); });
    rig_.advance(1.1);
    // The target of 1 s lies inside the tone, yet the answer is false again: the player was
    // already Ended when the seek was made.
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
}

// Two seeks made within the delay become one range request, aimed at the later target.
TEST_F(LTAudioStreamingPlayerTest, ASeekRestartsTheDownloadAtTheByteOfItsTime) {
    std::string mp3 = tone("seek.mp3", "mp3", 8);
    server_.route("/seek.mp3", net::test::byteRangeRoute(mp3, "audio/mpeg"));
    auto player = prepared(server_.url("/seek.mp3"));
    player->play();
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return player->status() == LTAudioStreamingPlayer::Playing; }));
    rig_.run(0.5);
    std::vector<bool> answers;
    player->seekToTime(3, [&](bool moved) { answers.push_back(moved); });
    // A second seek inside the delay only moves the target; its block is never called.
    player->seekToTime(4, [&](bool moved) { answers.push_back(!moved); });
    // While a seek is pending, the reported time is its target, before any new data has arrived.
    EXPECT_EQ(player->currentPlaybackTime(), 4);
    rig_.advance(1.1);
    // The second block pushes the inverse of its result, so a successful call to it would show as
    // false. A single true means that the first block answered for both seeks.
    ASSERT_EQ(answers, std::vector<bool>{true});
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return server_.requests().size() == 2; }));
    auto range = server_.requests()[1].headers.value("Range");
    ASSERT_TRUE(range);
    // Six characters skip "bytes=", and stoull stops at the dash: "bytes=64000-" gives 64000. In a
    // file of 128000 bytes that is 0.5, the share of 4 s in 8 s. The first target, 3 s, would give
    // about 0.375 and miss the tolerance.
    uint64_t offset = std::stoull(range->substr(6));
    EXPECT_NEAR(double(offset) / double(mp3.size()), 0.5, 0.05);
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return player->status() == LTAudioStreamingPlayer::Playing; }));
    EXPECT_NEAR(player->currentPlaybackTime(), 4.0, 0.1);
}

} // namespace

namespace {

// Counts allocations, locks and system calls made while the converter renders, from normal
// playback to the point where the data has run out. All three must be zero, because a render
// callback that blocks can miss its deadline.
TEST_F(LTAudioStreamingPlayerTest, TheRenderCallbackNeitherAllocatesNorLocksThroughPlayAndUnderrun) {
    std::string mp3 = tone("probe.mp3", "mp3", 3);
    server_.route("/probe.mp3", [&](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.respond(200, {{"Content-Type", "audio/mpeg"}}, mp3);
    });
    auto player = prepared(server_.url("/probe.mp3"));
    player->play();
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return player->status() == LTAudioStreamingPlayer::Playing; }));
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return player->audioStream()->hasEndOfStreamReached(); }));
    au::AudioUnit* converter = player->getConverterAudioUnit();
    ASSERT_NE(converter, nullptr);
    // Cleared before the notify is added, so that the totals belong to the run below.
    enginetest::RealTimeProbe::reset();
    ASSERT_EQ(converter->addRenderNotify(&enginetest::RealTimeProbe::renderWindow, nullptr), au::kNoErr);
    // Past the end of the data: the last renders find the buffer dry and leave the suspension to the main queue.
    rig_.run(3.5);
    converter->removeRenderNotify(&enginetest::RealTimeProbe::renderWindow, nullptr);
    EXPECT_EQ(player->status(), LTAudioStreamingPlayer::Ended);
    // Zero counts would prove nothing if the probe had hardly run, so a minimum number of render
    // windows is required first.
    EXPECT_GT(enginetest::RealTimeProbe::windows(), 100u);
    EXPECT_EQ(enginetest::RealTimeProbe::allocations(), 0u);
    EXPECT_EQ(enginetest::RealTimeProbe::locks(), 0u);
    EXPECT_EQ(enginetest::RealTimeProbe::systemCalls(), 0u);
}

} // namespace

namespace {

// With the ring full the stream is paused and the status stays at Buffering; destroy then has to
// clear everything from that held state.
TEST_F(LTAudioStreamingPlayerTest, AFullRingHoldsTheDownloadAndDestroyEndsIt) {
    std::string mp3 = tone("long.mp3", "mp3", 10);
    server_.route("/long.mp3", [&](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.respond(200, {{"Content-Type", "audio/mpeg"}}, mp3);
    });
    auto player = std::make_shared<LTAudioStreamingPlayer>();
    // A ring smaller than the pre-buffer: it fills up and nothing ever plays from it.
    player->setBufferCachingInSeconds(1);
    bool done = false;
    player->preparePlayerWithURL(fnd::Url::parse(server_.url("/long.mp3")),
                                 [&](std::optional<fnd::Error>) { done = true; });
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return done; }));
    // One second of ring is 44100 × 8 = 352800 bytes, half of the 705600 that must be waiting
    // before sound starts, so Playing can't be reached.
    player->play();
    // Held once less than four batches of room remain.
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return player->audioStream()->isPaused(); }));
    EXPECT_GT(player->bufferedBytes(), 100000u);
    EXPECT_EQ(player->status(), LTAudioStreamingPlayer::Buffering);
    player->destroy();
    // destroy takes effect at once: status, stream and byte count are checked without a wait.
    EXPECT_EQ(player->status(), LTAudioStreamingPlayer::Idle);
    EXPECT_EQ(player->audioStream(), nullptr);
    EXPECT_EQ(player->bufferedBytes(), 0u);
}

} // namespace
