/*
 * Plays generated tones through the engine on a simulated backend whose clock the tests advance by
 * hand. Positions can therefore be compared as exact frame counts, while delegate reports need the
 * main run loop to be turned. One test follows a file from start to completion through pause and
 * seek; the other covers a device change and starts that fail.
 */
#include "platform/media/FilePlaybackEngine.h"

#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"

#include <gtest/gtest.h>

#include <thread>

namespace media {
namespace {

using test::TemporaryMediaFolder;
using test::ToneRecipe;

// Counts the delegate calls. The engine holds its delegate weakly, so each test keeps the shared
// pointer itself.
struct Calls : FilePlaybackEngine::Delegate {
    int started = 0;
    int complete = 0;
    int configuration = 0;
    void renderingStarted(FilePlaybackEngine&) override { ++started; }
    void renderingComplete(FilePlaybackEngine&) override { ++complete; }
    void outputConfigurationChanged(FilePlaybackEngine&) override { ++configuration; }
};

class FilePlaybackEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With the manual clock, rendering advances when a test calls runCycles, so the frame
        // counts below do not depend on machine speed.
        sim = hal::SimulatedBackend::install(hal::SimulatedBackend::ClockMode::Manual);
        hal::DeviceDescription speakers;
        speakers.uid = "speakers";
        speakers.bufferFrameSize = 512;
        speakers.availableSampleRates = {44100, 48000};
        device = sim->addDevice(speakers);
        hal::DeviceDescription headphones = speakers;
        headphones.uid = "headphones";
        other = sim->addDevice(headphones);
        drain();
    }
    void TearDown() override {
        sim->uninstall();
        drain();
    }
    static void drain() {
        // Several passes, so that work queued by one pass gets a turn in the next.
        for (int i = 0; i < 3; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }
    // Runs the main queue until the worker's report has arrived there (an event, not a clock; bounded).
    static bool drainUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 200000 && !done(); ++i) {
            fnd::RunLoop::main().runOnce();
            std::this_thread::yield();
        }
        return done();
    }

    std::shared_ptr<hal::SimulatedBackend> sim;
    hal::ObjectID device = 0;
    hal::ObjectID other = 0;
};

TEST_F(FilePlaybackEngineTest, PlaysPausesSeeksAndCompletesOnTheDefaultDevice) {
    TemporaryMediaFolder folder;
    ToneRecipe recipe;
    recipe.container = "flac";
    recipe.sampleRate = 48000;
    recipe.seconds = 0.5;
    const std::string path = folder.tone("tone.flac", recipe);
    auto calls = std::make_shared<Calls>();
    FilePlaybackEngine engine(calls);
    EXPECT_TRUE(engine.isStopped());
    EXPECT_EQ(engine.totalTime(), 0.0);

    auto recording = sim->startRecording(device, 48000);
    ASSERT_TRUE(engine.play(fnd::Url::fileURLWithPath(path)).ok());
    EXPECT_TRUE(engine.isPlaying());
    EXPECT_DOUBLE_EQ(engine.totalTime(), 0.5);
    drain();
    EXPECT_EQ(calls->started, 1);

    ASSERT_TRUE(sim->runCycles(device, 10));
    // Ten cycles of 512 frames are 5120 frames, about 0.107 s at 48000 Hz.
    EXPECT_NEAR(engine.currentTime(), 10 * 512 / 48000.0, 1e-9);
    engine.pause();
    EXPECT_TRUE(engine.isPaused());
    const double pausedAt = engine.currentTime();
    // The output is stopped, so these cycles must not move the position.
    sim->runCycles(device, 5);
    EXPECT_EQ(engine.currentTime(), pausedAt);

    ASSERT_TRUE(engine.seek(0.25).ok());
    EXPECT_NEAR(engine.currentTime(), 0.25, 1e-9);
    EXPECT_TRUE(engine.isPaused());
    engine.resume();
    EXPECT_TRUE(engine.isPlaying());
    // The seek left 12000 of the 24000 frames to play; 30 cycles ask for 15360, so the region ends
    // within them.
    ASSERT_TRUE(sim->runCycles(device, 30)); // past the end
    // The completion starts on the player's worker thread, so a fixed number of passes might look
    // too early.
    EXPECT_TRUE(drainUntil([&] { return calls->complete == 1; }));
    EXPECT_TRUE(engine.isStopped());
    EXPECT_EQ(calls->complete, 1);
    // What played is the file's tone at its own rate.
    std::vector<float> left(recording->frames());
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = recording->sample(i, 0);
    }
    // The first 5120 recorded frames come from the ten cycles before the pause, so neither the gap
    // nor the seek disturbs the estimate.
    EXPECT_NEAR(test::estimateFrequency(left.data(), 5120, 48000), test::toneFrequency(recipe, 0), 2);
}

TEST_F(FilePlaybackEngineTest, ADefaultDeviceChangeIsReportedAndFailuresToStartAreErrors) {
    TemporaryMediaFolder folder;
    auto calls = std::make_shared<Calls>();
    FilePlaybackEngine engine(calls);
    sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, other);
    drain();
    EXPECT_EQ(calls->configuration, 1);

    const auto missing = engine.play(fnd::Url::fileURLWithPath(folder.path("missing.mp3")));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().domain(), FilePlaybackEngine::kErrorDomain);
    EXPECT_TRUE(engine.isStopped());
    // The failed play tore everything down, so there is no player to give a position to.
    EXPECT_FALSE(engine.seek(1).ok());

    sim->removeDevice(device);
    sim->removeDevice(other);
    drain();
    // This file exists and can be opened; what is lacking is a device to play it on.
    const auto noDevice = engine.play(fnd::Url::fileURLWithPath(folder.tone("tone.wav", ToneRecipe{})));
    EXPECT_FALSE(noDevice.ok());
    EXPECT_TRUE(engine.isStopped());
    drain();
    // The started report is queued only after every step of play() has succeeded.
    EXPECT_EQ(calls->started, 0);
}

} // namespace
} // namespace media
