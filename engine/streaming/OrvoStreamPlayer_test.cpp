/*
 * Runs stream players against a loopback server and a recording audio device, and checks both the
 * owner's callbacks and the sound that is rendered. The fixture's prepared() builds a player,
 * attaches the recorder and waits for preparation, so a test's recorder already holds preparation
 * events when play() is called. Network data and completions arrive on their own schedule, so
 * tests wait on conditions, while rendering is stepped explicitly through the rig. Where exact
 * event lists are compared, the recorder is cleared just before the phase under test.
 */
#include "engine/streaming/OrvoStreamPlayer.h"

#include "engine/chain/OrvoPlayerStatus.h"
#include "engine/players/testsupport/PlayerTestRig.h"
#include "engine/units/testsupport/TestEffects.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/media/testsupport/MediaFixtures.h"
#include "platform/net/testsupport/LoopbackServer.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

using enginetest::TestEffect;
using net::test::LoopbackServer;
using playertest::PlayerTestRig;

// Binary mode keeps the encoded bytes unaltered; a file that can't be opened gives an empty
// string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// What the owner of a stream player hears, in order, as text ("status 3", "show", "stop", "error Domain 3").
struct OwnerRecorder : OrvoStreamPlayerDelegate {
    // Kept in arrival order, so a test can compare whole sequences and not only presence.
    std::vector<std::string> events;
    std::vector<OrvoPlayerInfo> failures;
    bool offMain = false;
    void note(std::string event) {
        // Sticky: one call off the main thread leaves it true for the recorder's life, even when
        // events is cleared.
        offMain |= !fnd::DispatchQueue::isMainThread();
        events.push_back(std::move(event));
    }
    // Left unrecorded, as is playbackDidCompleted, so neither shows up in the exact event lists.
    void playerIsReadyPlayback() override {}
    void playerStatusDidChange(int64_t status, const std::optional<OrvoPlayerInfo>& info) override {
        note("status " + std::to_string(status));
        if (status == kOrvoPlayerStatusFailed && info)
            failures.push_back(*info);
    }
    void playbackDidCompleted() override {}
    void showProgress() override { note("show"); }
    void stopProgress() override { note("stop"); }
    void handlePlaybackError(const fnd::Error& error) override {
        note("error " + error.domain() + " " + std::to_string(error.code()));
    }
    // Looks at everything since the last clear and ignores order and repetition.
    bool saw(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
};

// Largest absolute sample in [from, to), with the end clipped to the recording; an empty range
// gives 0, so a recording that is too short shows up as a low level.
double peak(const std::vector<float>& samples, size_t from, size_t to) {
    float level = 0;
    for (size_t i = from; i < std::min(to, samples.size()); ++i)
        level = std::max(level, std::fabs(samples[i]));
    return level;
}

class OrvoStreamPlayerTest : public ::testing::Test {
protected:
    // The url must be one the factory accepts, since the player is used straight away. The
    // delegate is set before preparing so that the recorder hears the preparation's statuses.
    std::shared_ptr<OrvoStreamPlayer> prepared(const std::string& url,
                                               std::vector<std::shared_ptr<OrvoEffect>> effects) {
        auto player = OrvoStreamPlayer::initWithPlayerItemURL(fnd::Url::parse(url));
        player->setDelegate(owner_);
        // Starts at -1 so that a completion with 0 differs from no completion yet.
        int32_t result = -1;
        player->prepareWithEffects(effects, [&](int32_t status) { result = status; });
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(PlayerTestRig::waitFor([&] { return result == 0; }));
        return player;
    }

    PlayerTestRig rig_{2, 44100};
    LoopbackServer server_;
    std::shared_ptr<OwnerRecorder> owner_ = std::make_shared<OwnerRecorder>();
};

TEST_F(OrvoStreamPlayerTest, ARadioStreamPlaysThroughTheChainAfterBuffering) {
    media::test::ToneRecipe recipe;
    recipe.container = "adts";
    recipe.seconds = 4;
    recipe.frequencies = {440, 440};
    recipe.amplitude = 0.5;
    std::string adts = readFile(rig_.folder.tone("radio.aac", recipe));
    // Atomic because the route handler waits on it while the test body goes on and sets it later.
    std::atomic<bool> more{false};
    server_.route("/radio", [&](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        // An ICY reply carries no length here, so the stream ends only when the connection closes,
        // after the second copy of the tone.
        exchange.write("ICY 200 OK\r\ncontent-type:audio/aacp\r\n\r\n" + adts);
        // A stall: the rest comes when the test says.
        exchange.waitUntil(more);
        exchange.write(adts);
        exchange.closeAfterwards();
    });
    auto gain = TestEffect::gain(0.5f);
    auto player = prepared(server_.url("/radio"), {gain});
    EXPECT_TRUE(owner_->saw("status 2"));
    ASSERT_TRUE(player->musicSystem());
    // Drops what preparation reported, so the exact list below starts at play().
    owner_->events.clear();
    player->play();
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return player->playerStatus() == kOrvoPlayerStatusPlaying; }));
    // Status 3 is buffering and 4 is playing; the progress indicator follows each status, shown
    // after 3 and stopped after 4.
    EXPECT_EQ(owner_->events, (std::vector<std::string>{"status 3", "show", "status 4", "stop"}));
    // The device runs on simulated time, faster than the loopback delivers: let the first part arrive whole.
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return player->streamingPlayer()->bufferedBytes() >= 3.5 * 44100 * 8; }));
    // Marks the end of what is already recorded. The checks then skip 4410 more samples, 0.1 s at
    // 44100, to leave out the start; the last one read, from + 40000, lies within the 44100 that
    // one second renders.
    size_t from = rig_.recorded().size();
    rig_.run(1.0);
    auto left = rig_.recorded();
    EXPECT_NEAR(rig_.frequency(from + 4410, 22050), 440, 10);
    // The tone's 0.5 through a gain of 0.5.
    EXPECT_NEAR(peak(left, from + 4410, from + 40000), 0.25, 0.05);

    // Rendering faster than the stall lets data in: the buffer runs dry, then the rest refills it.
    owner_->events.clear();
    // At most 100 steps of 0.1 s, or 10 s of device time against the 4 s tone delivered so far, so
    // a player that never runs dry fails the assertion below and doesn't hang the test.
    for (int i = 0; i < 100 && player->playerStatus() != kOrvoPlayerStatusBuffering; ++i)
        rig_.run(0.1);
    ASSERT_EQ(player->playerStatus(), kOrvoPlayerStatusBuffering);
    EXPECT_EQ(owner_->events, (std::vector<std::string>{"status 3", "show"}));
    more = true;
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return player->playerStatus() == kOrvoPlayerStatusPlaying; }));
    // The list wasn't cleared after the stall, so the refill has to add exactly two entries to the
    // two already there.
    EXPECT_EQ(owner_->events, (std::vector<std::string>{"status 3", "show", "status 4", "stop"}));

    player->pause();
    // A second pause must not report the status again, hence the count of one.
    player->pause();
    EXPECT_EQ(std::count(owner_->events.begin(), owner_->events.end(), "status 5"), 1);
    EXPECT_FALSE(owner_->offMain);
    player->stop();
}

TEST_F(OrvoStreamPlayerTest, FailuresReportTheirKindAndStatusSeven) {
    int closedPort;
    {
        // The server lives only for this block: its port is noted and then closed, so that
        // connections to it are refused.
        LoopbackServer gone;
        closedPort = gone.port();
    }
    // Refused connections are retried five times (each a second after the loss), then fail as a network failure.
    auto player = prepared("http://127.0.0.1:" + std::to_string(closedPort) + "/live.mp3", {TestEffect::gain(1)});
    // Preparation has already completed with 0 although nothing listens on the port; the failure
    // appears only once playing starts.
    player->play();
    ASSERT_TRUE(PlayerTestRig::waitFor([&] {
        // The retry delays need device time to pass, so each poll moves it by 0.25: a one-second
        // delay takes four polls, five of them twenty.
        rig_.advance(0.25);
        return owner_->saw("status 7");
    }));
    EXPECT_EQ(player->failureMessage(), "Network");
    EXPECT_TRUE(owner_->saw("error OVNetworkFailure 3"));
    ASSERT_EQ(owner_->failures.size(), 1u);
    // The status info carries the same error as handlePlaybackError; any_cast throws if the entry
    // holds another type.
    auto error = std::any_cast<fnd::Error>(owner_->failures[0].at(kOrvoPlayerErrorKey));
    EXPECT_EQ(error.domain(), "OVNetworkFailure");
    EXPECT_EQ(error.code(), 3);

    // A file whose header no parser can read.
    std::string broken = "RIFF\x10\x00\x00\x00WAVEfmt \xff\xff\xff\x7f" + std::string(70000, '\x01');
    server_.route("/broken.wav", [&](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.respond(200, {{"Content-Type", "audio/wav"}}, broken);
    });
    // Both players share the recorder, so the first one's failure must go before counting to 1.
    // The events stay, which is harmless because the two error texts differ.
    owner_->failures.clear();
    auto unreadable = prepared(server_.url("/broken.wav"), {});
    unreadable->play();
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return owner_->failures.size() == 1; }));
    EXPECT_EQ(unreadable->failureMessage(), "Playback");
    EXPECT_TRUE(owner_->saw("error Stream 2"));
}

TEST_F(OrvoStreamPlayerTest, ReloadingTheEffectsKeepsTheirMuteStatesAndMuteAllMutesEveryOne) {
    // Only headers are sent and the connection is held open: this test needs a live station and a
    // chain, but no sound.
    server_.route("/radio", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.write("ICY 200 OK\r\ncontent-type:audio/aacp\r\n\r\n");
        exchange.waitForClientClose();
    });
    auto muted = TestEffect::gain(0.5f);
    auto audible = TestEffect::gain(0.5f);
    // One effect muted and one not, so a reload that left both in the same state would be caught.
    muted->setMute(true);
    auto player = prepared(server_.url("/radio"), {muted, audible});
    bool reloaded = false;
    player->reloadEffectsWithCompletion([&](bool) { reloaded = true; });
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return reloaded; }));
    EXPECT_TRUE(muted->isMute());
    EXPECT_FALSE(audible->isMute());
    ASSERT_TRUE(player->musicSystem());
    // Starts from mixed states, so it also shows that an effect already muted isn't toggled back.
    player->muteAllEffects();
    EXPECT_TRUE(muted->isMute());
    EXPECT_TRUE(audible->isMute());
    player->stop();
    // Stopping gives up the chain, so the accessor returns null afterwards.
    EXPECT_FALSE(player->musicSystem());
}

// The chain lives on the streaming player's own nodes, and a preparation of that streaming player keeps them: a
// surround change takes a new streaming player whose graph gets a chain in that mode, and a playing station plays
// on through it.
TEST_F(OrvoStreamPlayerTest, ASurroundChangeBuildsANewChainInThatModeAndPlaysOn) {
    media::test::ToneRecipe recipe;
    recipe.container = "adts";
    recipe.seconds = 4;
    recipe.frequencies = {440, 440};
    recipe.amplitude = 0.5;
    const std::string adts = readFile(rig_.folder.tone("radio.aac", recipe));
    // Every connection gets the full tone from its beginning, so the new streaming player can fill
    // the same 3.5 s buffer as the first.
    server_.route("/radio", [&](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.write("ICY 200 OK\r\ncontent-type:audio/aacp\r\n\r\n" + adts);
        exchange.closeAfterwards();
    });
    auto player = prepared(server_.url("/radio"), {TestEffect::gain(0.5f)});
    // Holding the old chain keeps its address in use, so the later inequality can't fail through a
    // new chain being allocated in the same place.
    const auto before = player->musicSystem();
    ASSERT_TRUE(before);
    // A failed ASSERT in here leaves only the lambda; the test body carries on after it.
    const auto playAndHear = [&] {
        ASSERT_TRUE(PlayerTestRig::waitFor([&] { return player->playerStatus() == kOrvoPlayerStatusPlaying; }));
        ASSERT_TRUE(
            PlayerTestRig::waitFor([&] { return player->streamingPlayer()->bufferedBytes() >= 3.5 * 44100 * 8; }));
        // Taken afresh on each call, so the second call measures only sound rendered after the
        // surround change. Half a second gives 22050 samples, enough for the 4410 skipped plus the
        // 11025 measured.
        const size_t from = rig_.recorded().size();
        rig_.run(0.5);
        EXPECT_NEAR(rig_.frequency(from + 4410, 11025), 440, 10);
    };
    player->play();
    playAndHear();

    // Empty until the completion runs, which tells an answer of false from no answer.
    std::optional<bool> surround;
    player->updateSurroundMode(1, [&](bool success) { surround = success; });
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return surround.has_value(); }));
    EXPECT_TRUE(*surround);
    ASSERT_TRUE(player->musicSystem());
    EXPECT_NE(player->musicSystem(), before);
    EXPECT_EQ(player->musicSystem()->surroundMode(), 1u);
    // No play() comes between the change and this check: the player has to resume by itself.
    playAndHear();

    std::optional<bool> reloaded;
    player->reloadEffectsWithCompletion([&](bool success) { reloaded = success; });
    ASSERT_TRUE(PlayerTestRig::waitFor([&] { return reloaded.has_value(); }));
    EXPECT_TRUE(*reloaded);
    EXPECT_EQ(player->musicSystem()->surroundMode(), 1u) << "the kept mode survives the reload";
    player->stop();
}

// Uses no fixture, as neither device nor server is involved. The result is read without waiting,
// so without a URL the completion must run before prepareWithEffects returns.
TEST(OrvoStreamPlayerMaking, WithoutAnAddressThereIsNoPlayerAndNothingToPrepare) {
    EXPECT_EQ(OrvoStreamPlayer::initWithPlayerItemURL(std::nullopt), nullptr);
    auto owner = std::make_shared<OwnerRecorder>();
    OrvoStreamPlayer player;
    player.setDelegate(owner);
    int32_t result = -1;
    player.prepareWithEffects({}, [&](int32_t status) { result = status; });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(owner->events, (std::vector<std::string>{"status 6", "status 6"}));
}

} // namespace
