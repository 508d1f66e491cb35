/*
 * Runs the player against a simulated output device whose clock moves only when a test asks for
 * cycles, so block and frame counts are exact. The first test follows a tap from creation to
 * finalize while its item plays, pauses, seeks and is replaced. The others cover an item that
 * fails to load and calls made from another thread. Item status arrives through the main run loop,
 * which the tests must turn themselves.
 */
#include "platform/media/MediaPlayer.h"

#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/foundation/Precondition.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"

#include <gtest/gtest.h>

#include <thread>

namespace media {
namespace {

using test::TemporaryMediaFolder;
using test::ToneRecipe;

// A tap that halves what it fetches and counts what it sees, with its whole life recorded.
struct TapLog {
    int inits = 0;
    int prepares = 0;
    int unprepares = 0;
    int finalizes = 0;
    uint32_t maxFrames = 0;
    au::StreamDescription format;
    uint64_t framesSeen = 0;
    int blocks = 0;
};

// The log goes in as client info, and init makes it the tap's storage, where the other callbacks
// find it. It must therefore outlive the tap, finalize included.
AudioProcessingTapCallbacks halvingTap(TapLog* log) {
    AudioProcessingTapCallbacks callbacks;
    callbacks.clientInfo = log;
    callbacks.init = [](AudioProcessingTap*, void* client, void** storage) {
        *storage = client;
        ++static_cast<TapLog*>(client)->inits;
    };
    callbacks.finalize = [](AudioProcessingTap* tap) { ++static_cast<TapLog*>(tap->storage())->finalizes; };
    callbacks.prepare = [](AudioProcessingTap* tap, uint32_t maxFrames, const au::StreamDescription& format) {
        auto* log = static_cast<TapLog*>(tap->storage());
        ++log->prepares;
        log->maxFrames = maxFrames;
        log->format = format;
    };
    callbacks.unprepare = [](AudioProcessingTap* tap) { ++static_cast<TapLog*>(tap->storage())->unprepares; };
    callbacks.process = [](AudioProcessingTap* tap, uint32_t frames, uint32_t, au::BufferList* io, uint32_t* out,
                           uint32_t*) {
        auto* log = static_cast<TapLog*>(tap->storage());
        // A block whose source cannot be fetched is neither scaled nor counted, so the log holds
        // only blocks that were really processed.
        if (tap->getSourceAudio(frames, io, nullptr, out) != au::kNoErr) {
            return;
        }
        io->scale(0.5f, frames);
        log->framesSeen += frames;
        ++log->blocks;
    };
    return callbacks;
}

class MediaPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim = hal::SimulatedBackend::install(hal::SimulatedBackend::ClockMode::Manual);
        hal::DeviceDescription speakers;
        speakers.uid = "speakers";
        speakers.bufferFrameSize = 512;
        speakers.availableSampleRates = {44100};
        device = sim->addDevice(speakers);
    }
    void TearDown() override {
        sim->uninstall();
        // A few turns of the main loop let work still queued there run before the next test
        // begins.
        for (int i = 0; i < 3; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }
    // Turns the main loop until the item leaves Unknown. The number of turns is bounded, so an
    // item that never loads fails the caller's check instead of hanging the test.
    static void waitForStatus(PlayerItem& item) {
        for (int i = 0; i < 200000 && item.status() == PlayerItemStatus::Unknown; ++i) {
            fnd::RunLoop::main().runOnce();
            std::this_thread::yield();
        }
    }
    std::shared_ptr<hal::SimulatedBackend> sim;
    hal::ObjectID device = 0;
};

TEST_F(MediaPlayerTest, TheTapSeesEveryBlockAndWhatItLeavesIsPlayed) {
    TemporaryMediaFolder folder;
    ToneRecipe recipe;
    recipe.container = "ipod";
    recipe.seconds = 1;
    auto item = PlayerItem::playerItemWithURL(fnd::Url::fileURLWithPath(folder.tone("tone.m4a", recipe)));
    std::vector<PlayerItemStatus> seen;
    // The observer is set before the loop first turns, so it sees the change to ready, which must
    // come exactly once.
    item->setStatusObserver([&](PlayerItemStatus status) { seen.push_back(status); });
    EXPECT_EQ(item->status(), PlayerItemStatus::Unknown);
    waitForStatus(*item);
    ASSERT_EQ(seen, std::vector<PlayerItemStatus>{PlayerItemStatus::ReadyToPlay});
    ASSERT_EQ(item->audioTracks().size(), 1u);
    EXPECT_NEAR(item->duration().seconds(), 1.0, 0.05);

    TapLog log;
    {
        // The test's own references to the tap and the mix end with this block. From here the item
        // holds them, and later the player's chain holds the tap too, which is what makes the
        // finalize check at the end meaningful.
        auto tap = AudioProcessingTap::create(halvingTap(&log));
        EXPECT_EQ(log.inits, 1);
        auto mix = std::make_shared<AudioMix>();
        mix->inputParameters.push_back({1, tap});
        item->setAudioMix(mix);
    }
    auto player = MediaPlayer::playerWithPlayerItem(item);
    auto recording = sim->startRecording(device, 44100);
    ASSERT_TRUE(player->play());
    EXPECT_EQ(player->rate(), 1.0f);
    // The tap is already prepared when play() returns, before a single device cycle has run.
    EXPECT_EQ(log.prepares, 1);
    EXPECT_EQ(log.maxFrames, 4096u);
    EXPECT_EQ(log.format, au::StreamDescription::float32(44100, 2));
    ASSERT_TRUE(sim->runCycles(device, 20));
    EXPECT_EQ(log.blocks, 20);
    // The device runs at 48 kHz; the item at its own 44.1 kHz, converted after the tap.
    EXPECT_EQ(log.framesSeen, 20u * 512 * 44100 / 48000);
    float peak = 0;
    for (size_t i = 2048; i < recording->frames(); ++i) {
        peak = std::max(peak, std::fabs(recording->sample(i, 0)));
    }
    EXPECT_NEAR(peak, 0.25f, 0.03f); // the tone's 0.5, halved by the tap
    // The position counts the item's frames, not the device's: 9408 here, not 10240.
    EXPECT_EQ(player->currentTime().value, static_cast<int64_t>(log.framesSeen));
    EXPECT_EQ(player->currentTime().timescale, 44100);

    player->pause();
    EXPECT_EQ(player->rate(), 0.0f);
    // The device goes on cycling while the player is paused, yet the tap must get no further
    // blocks.
    sim->runCycles(device, 3);
    EXPECT_EQ(log.blocks, 20);
    // Half a second is frame 22050. The frames played before the seek must no longer count towards
    // the position.
    ASSERT_TRUE(player->seekToTime(MediaTime::make(1, 2)));
    EXPECT_NEAR(player->currentTime().seconds(), 0.5, 1e-4);

    // Taking a null item tears the chain down, which unprepares the tap and drops the player's
    // hold on it. Duration and position become invalid, and there is nothing left to play.
    player->replaceCurrentItemWithPlayerItem(nullptr);
    EXPECT_EQ(log.unprepares, 1);
    EXPECT_FALSE(player->duration().isValid());
    EXPECT_FALSE(player->currentTime().isValid());
    EXPECT_FALSE(player->play());
    // The player has already let go, so the item's mix is the last thing keeping the tap alive.
    item->setAudioMix(nullptr);
    item.reset();
    EXPECT_EQ(log.finalizes, 1); // the last holder of the tap let go
}

TEST_F(MediaPlayerTest, AnItemThatCannotPlayFails) {
    TemporaryMediaFolder folder;
    auto item = PlayerItem::playerItemWithURL(fnd::Url::fileURLWithPath(folder.path("missing.m4a")));
    waitForStatus(*item);
    EXPECT_EQ(item->status(), PlayerItemStatus::Failed);
    auto player = MediaPlayer::playerWithPlayerItem(item);
    // The item never became ready, so play() fails before any unit is made.
    EXPECT_FALSE(player->play());
    EXPECT_FALSE(player->duration().isValid());
}

// Global because the precondition handler is a plain function pointer and cannot carry a context.
int offMainCalls = 0;

// Returns normally, so the call that broke the precondition carries on. This lets one thread make
// both calls in the test below.
void countOffMainCall(const fnd::PreconditionFailure&) {
    ++offMainCalls;
}

// Its output unit and item are not guarded against two threads, so a call from another one is a caller's fault that
// is reported where it happens, not a race found later.
TEST_F(MediaPlayerTest, ACallFromAnotherThreadIsReported) {
    TemporaryMediaFolder folder;
    auto player = MediaPlayer::playerWithPlayerItem(
        PlayerItem::playerItemWithURL(fnd::Url::fileURLWithPath(folder.path("missing.m4a"))));
    offMainCalls = 0;
    const fnd::PreconditionHandler previous = fnd::setPreconditionHandler(&countOffMainCall);
    // The same call on the main thread is the control case: it must not be reported.
    player->pause();
    EXPECT_EQ(offMainCalls, 0);
    // The thread is joined before the counter is read, so a plain int is enough. pause() and the
    // replacement each report once, which makes two.
    std::thread([&] {
        player->pause();
        player->replaceCurrentItemWithPlayerItem(nullptr);
    }).join();
    // Put back before the check, so later tests get the usual handler whatever the result.
    fnd::setPreconditionHandler(previous);
    EXPECT_EQ(offMainCalls, 2);
}

} // namespace
} // namespace media
