/*
 * Checks the buffer player against a simulated output device: the sound that comes out, one chain
 * per preparation, a missing provider, and the thread on which the provider is destroyed. The
 * fixture supplies a provider that fills its buffers with 0.5, a delegate that records statuses
 * and a helper that waits for the answer to a preparation. Each test starts with a fresh,
 * unprepared player, and the teardown's stop also runs for one that was never prepared.
 */
#include "engine/capture/OrvoBufferPlayer.h"

#include "engine/chain/LTMusicSystem.h"
#include "engine/chain/OrvoPlayerDelegate.h"
#include "engine/chain/OrvoPlayerStatus.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/units/testsupport/TestEffects.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace {

using enginetest::ChainHarness;

class HalfProvider : public OrvoAudioProvider {
public:
    au::StreamDescription audiodataFormat() const override { return au::StreamDescription::float32(48000, 2); }
    int32_t fillAudioData(au::BufferList& buffers, uint32_t frames) noexcept override {
        for (uint32_t b = 0; b < buffers.count(); ++b) {
            for (uint32_t i = 0; i < frames && i < buffers[b].floatCount(); ++i) {
                buffers.floats(b)[i] = 0.5f;
            }
        }
        return 0;
    }
};

class StatusLog : public OrvoPlayerDelegate {
public:
    void playerIsReadyPlayback() override {}
    void playerStatusDidChange(int64_t status, const std::optional<OrvoPlayerInfo>&) override {
        statuses.push_back(status);
    }
    void playbackDidCompleted() override {}
    std::vector<int64_t> statuses;
};

class OrvoBufferPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = harness.addDevice(2);
        player = OrvoBufferPlayer::initWithAudioProvider(provider);
        player->setDelegate(log);
    }
    void TearDown() override { player->stop(); }

    // The answer comes through a callback that writes to a local by reference, so the helper has
    // to wait for it before returning.
    std::optional<int32_t> prepare() {
        std::optional<int32_t> result;
        player->prepareWithEffects({enginetest::TestEffect::gain(0.5f)}, [&](int32_t status) { result = status; });
        ChainHarness::runUntil([&] { return result.has_value(); });
        return result;
    }

    // Declared first and so destroyed last: the player and its chain go before the simulated
    // device they play on.
    ChainHarness harness;
    hal::ObjectID device = 0;
    std::shared_ptr<HalfProvider> provider = std::make_shared<HalfProvider>();
    std::shared_ptr<StatusLog> log = std::make_shared<StatusLog>();
    std::shared_ptr<OrvoBufferPlayer> player;
};

TEST_F(OrvoBufferPlayerTest, PlaysWhatTheProviderFillsThroughTheEffects) {
    ASSERT_EQ(prepare(), 0);
    auto recording = harness.sim->startRecording(device, 4 * 48000);
    player->play();
    harness.sim->runCycles(device, 60);
    // Guards the sample check below, where frames() - 1 is no valid index for an empty recording.
    ASSERT_GT(recording->frames(), 0u);
    // 0.5 through the gain of 0.5, then the source's default widening of 1, whose mid gain is 0.7154822.
    EXPECT_NEAR(recording->sample(recording->frames() - 1, 0), 0.25f * 0.7154822f, 1e-3);
    player->pause();
    EXPECT_EQ(log->statuses, (std::vector<int64_t>{kOrvoPlayerStatusPlaying, kOrvoPlayerStatusPaused}));
}

TEST_F(OrvoBufferPlayerTest, PreparesOnceUntilStopped) {
    ASSERT_EQ(prepare(), 0);
    // This copy of the shared pointer keeps the first system alive, so the last comparison cannot
    // be misled by a new system at the same address.
    const auto first = player->audioSystem();
    EXPECT_EQ(prepare(), 0);
    EXPECT_EQ(player->audioSystem(), first) << "a second preparation builds nothing";
    player->stop();
    EXPECT_FALSE(player->isPrepared());
    EXPECT_EQ(player->playerStatus(), kOrvoPlayerStatusCompleted);
    ASSERT_EQ(prepare(), 0);
    EXPECT_NE(player->audioSystem(), first);
}

TEST_F(OrvoBufferPlayerTest, AGoneProviderLeavesTheBuffersAlone) {
    // Nothing is prepared here, so the render handle is empty and pullData answers 0 before it
    // touches the buffers: the 0.75 stays.
    provider.reset();
    std::vector<float> samples(16, 0.75f);
    au::BufferList list(1);
    list[0] = {1, uint32_t(samples.size() * sizeof(float)), samples.data()};
    EXPECT_EQ(player->pullData(list, 16, au::TimeStamp{}), 0);
    EXPECT_FLOAT_EQ(samples[3], 0.75f);
}

// The render thread never owns the provider: when the owner lets it go during a render call, the provider lives on
// until the player stops, and is released there, on the main thread.
TEST_F(OrvoBufferPlayerTest, TheProviderIsNeverReleasedOnTheRenderThread) {
    struct BlockingProvider : OrvoAudioProvider {
        std::atomic<bool> inside{false};
        std::atomic<bool> release{false};
        // The destructor stores the id of its thread through this pointer. A default id stands for
        // no thread, so reading one back means that the provider still lives.
        std::atomic<std::thread::id>* destroyedOn = nullptr;
        ~BlockingProvider() override { destroyedOn->store(std::this_thread::get_id()); }
        au::StreamDescription audiodataFormat() const override { return HalfProvider().audiodataFormat(); }
        int32_t fillAudioData(au::BufferList&, uint32_t) noexcept override {
            inside.store(true);
            while (!release.load()) {
                std::this_thread::yield();
            }
            return 0;
        }
    };
    std::atomic<std::thread::id> destroyedOn{};
    auto blocking = std::make_shared<BlockingProvider>();
    blocking->destroyedOn = &destroyedOn;
    // Needed because the shared pointer is reset below; it stays valid as long as the player's pin
    // holds the provider.
    BlockingProvider* raw = blocking.get();
    auto blockingPlayer = OrvoBufferPlayer::initWithAudioProvider(blocking);
    std::optional<int32_t> prepared;
    blockingPlayer->prepareWithEffects({}, [&](int32_t status) { prepared = status; });
    ChainHarness::runUntil([&] { return prepared.has_value(); });
    ASSERT_EQ(prepared, 0);

    std::thread render([&] {
        std::vector<float> samples(16);
        au::BufferList list(1);
        list[0] = {1, uint32_t(samples.size() * sizeof(float)), samples.data()};
        blockingPlayer->pullData(list, 16, au::TimeStamp{});
    });
    // Waits until the render thread is really inside fillAudioData; otherwise the reset could come
    // before the call and the test would show nothing.
    while (!raw->inside.load()) {
        std::this_thread::yield();
    }
    blocking.reset(); // the owner lets go while the render thread is inside
    raw->release.store(true);
    render.join();
    EXPECT_EQ(destroyedOn.load(), std::thread::id{}) << "still held for the render side";
    // Drops the last reference, so the provider's destructor runs inside this call and stores this
    // thread's id.
    blockingPlayer->stop();
    EXPECT_EQ(destroyedOn.load(), std::this_thread::get_id());
}

} // namespace
