/*
 * Plays two short MP3 resources from a temporary bundle on a simulated output device and checks
 * what the delegate hears and what the device received. The clock is manual, so audio advances
 * only when the test runs cycles, and end reports arrive only when it then turns the main run
 * loop. A sound stopped by hand is checked last.
 */
#include "platform/media/Sound.h"

#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

namespace media {
namespace {

using test::TemporaryMediaFolder;
using test::ToneRecipe;

struct Finished : SoundDelegate {
    // The pointers only identify the sounds and are not followed.
    std::vector<std::pair<const Sound*, bool>> calls;
    void soundDidFinishPlaying(Sound& sound, bool finishedPlaying) override {
        calls.emplace_back(&sound, finishedPlaying);
    }
};

// Turns the main run loop until the condition holds. The limit on rounds makes a missing callback
// fail the caller's next check instead of hanging the test.
void drainUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 200000 && !done(); ++i) {
        fnd::RunLoop::main().runOnce();
        std::this_thread::yield();
    }
}

TEST(Sound, ResourceSoundsPlayTogetherOnTheDefaultOutputAndReportTheirEnd) {
    auto sim = hal::SimulatedBackend::install(hal::SimulatedBackend::ClockMode::Manual);
    hal::DeviceDescription speakers;
    speakers.uid = "speakers";
    speakers.bufferFrameSize = 512;
    speakers.availableSampleRates = {44100};
    const hal::ObjectID device = sim->addDevice(speakers);

    TemporaryMediaFolder folder;
    const std::filesystem::path resources = folder.path("Bundle/Resources");
    std::filesystem::create_directories(resources);
    std::ofstream(folder.path("Bundle/Info.plist")) << "<plist><dict/></plist>";
    ToneRecipe click;
    click.container = "mp3";
    click.seconds = 0.1;
    ASSERT_EQ(test::writeTone((resources / ".pop3.mp3").string(), click), "");
    ToneRecipe chime = click;
    chime.seconds = 0.2;
    ASSERT_EQ(test::writeTone((resources / "chime.mp3").string(), chime), "");
    auto bundle = fnd::Bundle::withPath(folder.path("Bundle"));
    ASSERT_TRUE(bundle);

    EXPECT_FALSE(Sound::soundNamed("missing.mp3", bundle));
    EXPECT_FALSE(Sound::soundNamed("../Info.plist", bundle)); // stays inside the resources
    auto first = Sound::soundNamed(".pop3.mp3", bundle);
    auto second = Sound::soundNamed("chime.mp3", bundle);
    ASSERT_TRUE(first && second);
    // The sounds keep only a weak reference to their delegate, so this pointer must live as long
    // as reports are expected.
    auto finished = std::make_shared<Finished>();
    first->setDelegate(finished);
    second->setDelegate(finished);

    auto recording = sim->startRecording(device, 44100);
    ASSERT_TRUE(first->play());
    ASSERT_TRUE(second->play());
    EXPECT_TRUE(first->isPlaying());
    EXPECT_TRUE(second->isPlaying());
    // 30 cycles of 512 frames are 15360 frames, about 0.35 seconds at 44100 Hz, against 0.2
    // seconds for the longer sound.
    ASSERT_TRUE(sim->runCycles(device, 30)); // longer than both
    drainUntil([&] { return finished->calls.size() == 2; });
    ASSERT_EQ(finished->calls.size(), 2u);
    EXPECT_TRUE(finished->calls[0].second);
    EXPECT_TRUE(finished->calls[1].second);
    EXPECT_FALSE(first->isPlaying());
    float peak = 0;
    for (size_t i = 0; i < recording->frames(); ++i) {
        peak = std::max(peak, std::fabs(recording->sample(i, 0)));
    }
    EXPECT_GT(peak, 0.6f); // both at once: more than one tone's 0.5

    // Stopped early: told, with false; playing again starts from the beginning.
    ASSERT_TRUE(first->play());
    // stop() tells the delegate before it returns, so the third call is checked without draining
    // the run loop. Stopping again finds nothing playing and answers false.
    EXPECT_TRUE(first->stop());
    ASSERT_EQ(finished->calls.size(), 3u);
    EXPECT_FALSE(finished->calls[2].second);
    EXPECT_FALSE(first->stop());
    first.reset();
    second.reset();
    sim->uninstall();
    // Gives work still queued on the main run loop a chance to run before the test ends.
    for (int i = 0; i < 3; ++i) {
        fnd::RunLoop::main().runOnce();
    }
}

} // namespace
} // namespace media
