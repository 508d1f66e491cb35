/*
 * Exercises the file player unit end to end: it writes tone files, schedules regions of them,
 * renders, and compares the output with the tone's own formula or an estimate of its pitch. The
 * helpers build an initialized stereo player, hand it a file, a region and a prime, then pull
 * blocks of 512 frames, waiting before each one until the worker thread has buffered. Scheduling
 * alone leaves the player silent; a start time stamp has to follow. Completions arrive on another
 * thread, so tests wait for them through a condition variable before reading the results. The last
 * test lets a simulated output device do the pulling instead.
 */
#include "platform/media/FilePlayerUnit.h"

#include "platform/audio/hal/DefaultOutputUnit.h"
#include "platform/audio/hal/DeviceUnits.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/audio/units/BufferListStorage.h"
#include "platform/audio/units/ChannelLayout.h"
#include "platform/audio/units/Component.h"
#include "platform/audio/units/testsupport/AllocationCounter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioFile.h"
#include "platform/media/MediaUnits.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace media {
namespace {

using test::TemporaryMediaFolder;
using test::ToneRecipe;

// Counts region completions and lets a test wait for one without a clock.
struct Completions {
    // Guards the fields below, which proc writes on the unit's thread while the test thread waits.
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    // Starts at a value other than success, so a completion that reports kNoErr can be told from
    // none at all.
    au::OSStatus status = -1;
    std::thread::id thread;

    // A static function, because the region takes a plain function pointer; schedule() passes the
    // Completions object as the user data that is cast back here.
    static void proc(void* userData, ScheduledAudioFileRegion*, au::OSStatus result) {
        auto& self = *static_cast<Completions*>(userData);
        std::lock_guard lock(self.mutex);
        ++self.count;
        self.status = result;
        self.thread = std::this_thread::get_id();
        // Notified with the lock still held, so a waiter can't leave waitFor until this thread has
        // finished with the condition variable.
        self.changed.notify_all();
    }
    // Returns at once if n completions have already arrived, and false if the time runs out first.
    // The count is tested under the lock, so a completion that comes before the wait isn't missed.
    bool waitFor(int n) {
        std::unique_lock lock(mutex);
        // A guard against a hang, not a timing assertion.
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return count >= n; });
    }
};

// The output format is set before initialize because the ring gets its size there. Failures are
// recorded with EXPECT, since gtest's ASSERT macros can't be used in a function that returns a
// value.
std::unique_ptr<au::AudioUnit> makePlayer(double outputRate) {
    registerMediaUnits();
    std::unique_ptr<au::AudioUnit> unit;
    EXPECT_EQ(au::Component::instantiate(FilePlayerUnit::kDescription, unit), au::kNoErr);
    EXPECT_EQ(unit->setStreamFormat(au::kScopeOutput, 0, au::StreamDescription::float32(outputRate, 2)), au::kNoErr);
    EXPECT_EQ(unit->initialize(), au::kNoErr);
    return unit;
}

// Gives the unit its file list, then the region, then the prime, and stops at the first error. The
// list must come first: a region whose file isn't in it is refused. The player still needs a start
// time stamp before it sounds.
au::OSStatus schedule(au::AudioUnit& unit, AudioFile* file, int64_t startFrame, uint32_t frames, uint32_t loops,
                      Completions* completions) {
    au::OSStatus status = unit.setProperty(kPropertyScheduledFileIDs, au::kScopeGlobal, 0, &file, sizeof file);
    if (status != au::kNoErr) {
        return status;
    }
    ScheduledAudioFileRegion region;
    // Zero frames after the start time, so the region begins exactly at the start.
    region.timeStamp = FullTimeStamp::withSampleTime(0);
    region.completionProc = &Completions::proc;
    region.completionProcUserData = completions;
    region.audioFile = file;
    region.loopCount = loops;
    region.startFrame = startFrame;
    region.framesToPlay = frames;
    status = unit.setPropertyValue(kPropertyScheduledFileRegion, au::kScopeGlobal, 0, region);
    if (status != au::kNoErr) {
        return status;
    }
    // Zero asks for the default amount, which fills the ring.
    return unit.setPropertyValue(kPropertyScheduledFilePrime, au::kScopeGlobal, 0, uint32_t{0});
}

// Gives the frames played since the start, or -1 while nothing has started.
double playTime(au::AudioUnit& unit) {
    FullTimeStamp now;
    EXPECT_EQ(unit.getPropertyValue(kPropertyCurrentPlayTime, au::kScopeGlobal, 0, now), au::kNoErr);
    return now.sampleTime;
}

std::unique_ptr<AudioFile> openFile(const std::string& path) {
    std::unique_ptr<AudioFile> file;
    EXPECT_EQ(AudioFile::openURL(fnd::Url::fileURLWithPath(path), kAudioFileM4AType, file), au::kNoErr);
    return file;
}

// The left channel of all blocks joined together, with the counts summed over the unit's render
// calls alone.
struct Rendered {
    std::vector<float> left;
    size_t allocations = 0;
    size_t locks = 0;
    size_t systemCalls = 0;
};

// Renders blocks of 512 frames from a sample time, as a device's render thread would.
Rendered render(au::AudioUnit& unit, double sampleTime, int blocks) {
    Rendered rendered;
    au::BufferListStorage storage(au::StreamDescription::float32(48000, 2), 512);
    rendered.left.reserve(static_cast<size_t>(blocks) * 512);
    for (int b = 0; b < blocks; ++b) {
        auto* player = dynamic_cast<FilePlayerUnit*>(&unit);
        // The render only copies what is in the ring, so without this wait a fast loop could
        // overtake the decoder and read gaps. It stands outside the counter's scope because
        // waiting may lock.
        player->waitUntilBuffered();
        au::BufferList& list = storage.prepare(512);
        // Block b begins 512 * b frames after the first: from 1024, sixteen blocks are stamped
        // 1024, 1536 and so on up to 8704.
        const au::TimeStamp stamp = au::TimeStamp::withSampleTime(sampleTime + b * 512.0);
        uint32_t flags = 0;
        {
            // The inner scope keeps the counter to the render call, leaving out the wait before it
            // and the copy after it.
            au::test::AllocationCounter counter;
            EXPECT_EQ(unit.render(&flags, &stamp, 0, 512, &list), au::kNoErr);
            rendered.allocations += counter.count();
            rendered.locks += counter.locks();
            rendered.systemCalls += counter.systemCalls();
        }
        rendered.left.insert(rendered.left.end(), list.floats(0), list.floats(0) + 512);
    }
    return rendered;
}

// Index of the first sample that isn't exactly zero, or the size when all are silent.
size_t firstSound(const std::vector<float>& samples) {
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] != 0.0f) {
            return i;
        }
    }
    return samples.size();
}

// One past the last nonzero sample, so it reads as a length: 6000 frames of sound from index 0
// give 6000, and silence gives 0.
size_t lastSound(const std::vector<float>& samples) {
    for (size_t i = samples.size(); i > 0; --i) {
        if (samples[i - 1] != 0.0f) {
            return i;
        }
    }
    return 0;
}

TEST(FilePlayerUnit, PlaysARegionFromItsStartFrameSampleForSample) {
    TemporaryMediaFolder folder;
    ToneRecipe recipe;
    recipe.container = "wav";
    recipe.codec = "pcm_f32le";
    recipe.sampleRate = 48000;
    recipe.seconds = 1.0;
    auto file = openFile(folder.tone("tone.wav", recipe));
    auto unit = makePlayer(48000);
    Completions completions;
    ASSERT_EQ(schedule(*unit, file.get(), 12000, 6000, 0, &completions), au::kNoErr);
    EXPECT_EQ(playTime(*unit), -1.0); // not started

    // Rendering before a start time plays nothing.
    auto before = render(*unit, 0, 2);
    EXPECT_EQ(lastSound(before.left), 0u);
    EXPECT_EQ(playTime(*unit), -1.0);

    ASSERT_EQ(
        unit->setPropertyValue(kPropertyScheduleStartTimeStamp, au::kScopeGlobal, 0, FullTimeStamp::withSampleTime(-1)),
        au::kNoErr);
    // Sixteen blocks are 8192 frames, so the 6000-frame region ends inside the twelfth block and
    // silence follows.
    auto played = render(*unit, 1024, 16); // starts with this cycle
    EXPECT_EQ(played.allocations, 0u);
    EXPECT_EQ(played.locks, 0u);
    EXPECT_EQ(played.systemCalls, 0u);
    ASSERT_EQ(lastSound(played.left), 6000u);
    // A step of 11 shares no factor with the block size of 512, so the checked samples fall at
    // varying places within the blocks.
    for (size_t i = 0; i < 6000; i += 11) {
        ASSERT_FLOAT_EQ(played.left[i], test::toneSample(recipe, 0, 12000 + static_cast<int64_t>(i))) << i;
    }
    // The play time goes on counting past the region's end: 8192 here, not 6000.
    EXPECT_EQ(playTime(*unit), 16 * 512.0);
    ASSERT_TRUE(completions.waitFor(1));
    // Carries on from where the last call stopped, at 9216, to show that rendering past the end
    // brings no second completion.
    render(*unit, 1024 + 16 * 512, 4);
    EXPECT_EQ(completions.count, 1); // once
    EXPECT_EQ(completions.status, au::kNoErr);
    EXPECT_NE(completions.thread, std::this_thread::get_id()); // not the thread that rendered

    ASSERT_EQ(unit->reset(), au::kNoErr);
    EXPECT_EQ(playTime(*unit), -1.0);
    // The region is forgotten too. The helper waits before rendering, so this also needs
    // waitUntilBuffered to return when nothing is scheduled.
    EXPECT_EQ(lastSound(render(*unit, 0, 2).left), 0u);
}

// Every channel of a 7.1 file is heard on fewer channels, by their labels: on a stereo output (the high-resolution
// player's) the centre and both surround pairs at -3 dB on their side and the LFE left out; on six channels whose
// layout property orders them L R Ls Rs C LFE, the side pair joins the surround pair at -3 dB.
TEST(FilePlayerUnit, FoldsEveryChannelOfTheFileOntoItsOutputsLabels) {
    TemporaryMediaFolder folder;
    ToneRecipe recipe;
    recipe.container = "wav";
    recipe.codec = "pcm_f32le";
    recipe.sampleRate = 48000;
    recipe.channels = 8;
    // Kept low because channels add up: stereo left can reach about 0.1 * (1 + 3 * 0.707) = 0.31,
    // well inside full scale.
    recipe.amplitude = 0.1;
    recipe.seconds = 1.0;
    auto file = openFile(folder.tone("seven-one.wav", recipe));
    // FFmpeg's 7.1: L R C LFE, the back pair (the surrounds), the side pair.
    enum { L, R, C, LFE, Ls, Rs, Lss, Rss };
    // About 0.707, the -3 dB gain: it halves the power, not the amplitude.
    const double half = std::sqrt(0.5);
    struct Case {
        uint32_t channels;
        std::vector<uint32_t> labels; // the output's layout property; empty: the usual labels of the count
        // For each output channel, the file channels heard on it and their gains. Stereo left, for
        // example, is L + 0.707 * (C + Ls + Lss).
        std::vector<std::vector<std::pair<int, double>>> heard;
    };
    const Case cases[] = {
        {2, {}, {{{L, 1}, {C, half}, {Ls, half}, {Lss, half}}, {{R, 1}, {C, half}, {Rs, half}, {Rss, half}}}},
        {6,
         {1, 2, 5, 6, 3, 4},
         {{{L, 1}}, {{R, 1}}, {{Ls, 1}, {Lss, half}}, {{Rs, 1}, {Rss, half}}, {{C, 1}}, {{LFE, 1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " output channels");
        registerMediaUnits();
        std::unique_ptr<au::AudioUnit> unit;
        ASSERT_EQ(au::Component::instantiate(FilePlayerUnit::kDescription, unit), au::kNoErr);
        const auto format = au::StreamDescription::float32(48000, c.channels);
        ASSERT_EQ(unit->setStreamFormat(au::kScopeOutput, 0, format), au::kNoErr);
        // With no labels the property stays unset, which makes the unit fall back on the usual
        // labels for its channel count.
        if (!c.labels.empty()) {
            const auto layout = au::ChannelLayout::fromLabels(c.labels).toBytes();
            ASSERT_EQ(unit->setProperty(au::kPropertyAudioChannelLayout, au::kScopeOutput, 0, layout.data(),
                                        static_cast<uint32_t>(layout.size())),
                      au::kNoErr);
        }
        ASSERT_EQ(unit->initialize(), au::kNoErr);
        Completions completions;
        ASSERT_EQ(schedule(*unit, file.get(), 0, 4096, 0, &completions), au::kNoErr);
        // Start time and render stamp are both 0, so output frame f lines up with file frame f in
        // the comparison below.
        ASSERT_EQ(unit->setPropertyValue(kPropertyScheduleStartTimeStamp, au::kScopeGlobal, 0,
                                         FullTimeStamp::withSampleTime(0)),
                  au::kNoErr);
        dynamic_cast<FilePlayerUnit&>(*unit).waitUntilBuffered();
        au::BufferListStorage storage(format, 512);
        au::BufferList& list = storage.prepare(512);
        const au::TimeStamp stamp = au::TimeStamp::withSampleTime(0);
        uint32_t flags = 0;
        ASSERT_EQ(unit->render(&flags, &stamp, 0, 512, &list), au::kNoErr);
        for (uint32_t o = 0; o < c.channels; ++o) {
            for (int64_t f = 0; f < 512; f += 7) {
                double expected = 0;
                for (const auto& [channel, gain] : c.heard[o]) {
                    expected += gain * test::toneSample(recipe, channel, f);
                }
                ASSERT_NEAR(list.floats(o)[f], expected, 1e-5) << "output " << o << " frame " << f;
            }
        }
    }
}

TEST(FilePlayerUnit, StartsAtAGivenSampleTimeAndLoops) {
    TemporaryMediaFolder folder;
    ToneRecipe recipe;
    recipe.codec = "pcm_f32le";
    recipe.sampleRate = 48000;
    auto file = openFile(folder.tone("tone.wav", recipe));
    auto unit = makePlayer(48000);
    Completions completions;
    ASSERT_EQ(schedule(*unit, file.get(), 0, 1000, 1, &completions), au::kNoErr); // played twice
    // The start falls 300 frames into the first block, which covers 5000 to 5511, so playback has
    // to begin partway through a cycle.
    ASSERT_EQ(unit->setPropertyValue(kPropertyScheduleStartTimeStamp, au::kScopeGlobal, 0,
                                     FullTimeStamp::withSampleTime(5000 + 300)),
              au::kNoErr);
    auto played = render(*unit, 5000, 8);
    EXPECT_EQ(firstSound(played.left), 301u); // frame 0 of a sine is 0
    EXPECT_EQ(lastSound(played.left), 300u + 2000u);
    // Index 1305 is frame 5 of the second pass, which shows that the repeat follows the first 1000
    // frames without a gap.
    EXPECT_FLOAT_EQ(played.left[300 + 1000 + 5], test::toneSample(recipe, 0, 5));
    // Counted from the start time, not from the first render: 4096 - 300 = 3796.
    EXPECT_EQ(playTime(*unit), 8 * 512.0 - 300);
    ASSERT_TRUE(completions.waitFor(1));
}

TEST(FilePlayerUnit, ConvertsTheFilesRateToItsOutputRateKeepingThePitch) {
    TemporaryMediaFolder folder;
    ToneRecipe recipe;
    recipe.sampleRate = 44100;
    // Left and right differ, so a swapped channel would show in the estimate. Playing the samples
    // unconverted would also show, as about 1088 Hz instead of 1000.
    recipe.frequencies = {1000, 1500};
    recipe.seconds = 1.0;
    auto file = openFile(folder.tone("tone.wav", recipe));
    auto unit = makePlayer(48000);
    Completions completions;
    ASSERT_EQ(schedule(*unit, file.get(), 0, 44100, 0, &completions), au::kNoErr);
    ASSERT_EQ(
        unit->setPropertyValue(kPropertyScheduleStartTimeStamp, au::kScopeGlobal, 0, FullTimeStamp::withSampleTime(-1)),
        au::kNoErr);
    // 51200 frames, enough to hold the 48000 expected and some silence after them.
    auto played = render(*unit, 0, 100);
    EXPECT_EQ(played.allocations, 0u);
    EXPECT_NEAR(static_cast<double>(lastSound(played.left)), 48000, 48); // one second at the output rate
    // Measures frames 4800 to 43199, leaving out a tenth of a second at either end where the
    // converter's edges could disturb the estimate.
    EXPECT_NEAR(test::estimateFrequency(played.left.data() + 4800, 38400, 48000), 1000, 1);
    ASSERT_TRUE(completions.waitFor(1));
}

TEST(FilePlayerUnit, RefusesRegionsOfFilesItWasNotGiven) {
    TemporaryMediaFolder folder;
    auto file = openFile(folder.tone("tone.wav", ToneRecipe{}));
    auto other = openFile(folder.tone("other.wav", ToneRecipe{}));
    auto unit = makePlayer(48000);
    AudioFile* handle = file.get();
    ASSERT_EQ(unit->setProperty(kPropertyScheduledFileIDs, au::kScopeGlobal, 0, &handle, sizeof handle), au::kNoErr);
    ScheduledAudioFileRegion region;
    region.audioFile = other.get();
    region.framesToPlay = 100;
    EXPECT_EQ(unit->setPropertyValue(kPropertyScheduledFileRegion, au::kScopeGlobal, 0, region),
              au::kErrInvalidPropertyValue);
    // The file is now one from the list, which leaves the negative start frame as the reason to
    // refuse.
    region.audioFile = file.get();
    region.startFrame = -5;
    EXPECT_EQ(unit->setPropertyValue(kPropertyScheduledFileRegion, au::kScopeGlobal, 0, region),
              au::kErrInvalidPropertyValue);
    // Passes 40 bytes, fewer than the 112 a region takes.
    EXPECT_EQ(unit->setProperty(kPropertyScheduledFileRegion, au::kScopeGlobal, 0, &region, 40),
              au::kErrInvalidPropertyValue);
    double rate = 0;
    EXPECT_EQ(unit->getPropertyValue(au::kPropertySampleRate, au::kScopeGlobal, 0, rate), au::kNoErr);
    EXPECT_EQ(rate, 48000);
}

TEST(FilePlayerUnit, PlaysOnTheDefaultOutputDevice) {
    hal::registerDeviceUnits();
    // With the manual clock, cycles run when runCycles asks for them, so the test doesn't depend
    // on real time.
    auto sim = hal::SimulatedBackend::install(hal::SimulatedBackend::ClockMode::Manual);
    hal::DeviceDescription speakers;
    speakers.uid = "speakers";
    speakers.bufferFrameSize = 512;
    speakers.availableSampleRates = {48000};
    const hal::ObjectID device = sim->addDevice(speakers);

    TemporaryMediaFolder folder;
    ToneRecipe recipe;
    recipe.sampleRate = 44100;
    recipe.frequencies = {1000, 1000};
    auto file = openFile(folder.tone("tone.flac", [&] {
        ToneRecipe flac = recipe;
        flac.container = "flac";
        return flac;
    }()));
    auto player = makePlayer(48000);
    Completions completions;
    ASSERT_EQ(schedule(*player, file.get(), 0, 22050, 0, &completions), au::kNoErr);
    std::unique_ptr<au::AudioUnit> output;
    ASSERT_EQ(au::Component::instantiate(hal::DefaultOutputUnit::kDescription, output), au::kNoErr);
    ASSERT_EQ(output->setStreamFormat(au::kScopeInput, 0, au::StreamDescription::float32(48000, 2)), au::kNoErr);
    // Output unit's input 0 now pulls from the player's bus 0, so the device's cycles drive the
    // player's render.
    ASSERT_EQ(
        output->setPropertyValue(au::kPropertyMakeConnection, au::kScopeInput, 0, au::Connection{player.get(), 0, 0}),
        au::kNoErr);
    ASSERT_EQ(output->initialize(), au::kNoErr);
    // Set before the output starts, so the first cycle that reaches the player is the one that
    // begins the region.
    ASSERT_EQ(player->setPropertyValue(kPropertyScheduleStartTimeStamp, au::kScopeGlobal, 0,
                                       FullTimeStamp::withSampleTime(-1)),
              au::kNoErr);
    auto recording = sim->startRecording(device, 48000);
    ASSERT_EQ(output->start(), au::kNoErr);
    // 60 cycles of 512 frames make 30720, more than the 24000 that 22050 frames at 44100 Hz become
    // at 48 kHz.
    ASSERT_TRUE(sim->runCycles(device, 60));
    output->stop();
    std::vector<float> left(recording->frames());
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = recording->sample(i, 0);
    }
    EXPECT_NEAR(static_cast<double>(lastSound(left)), 24000, 48); // half a second at 48 kHz
    EXPECT_NEAR(test::estimateFrequency(left.data() + 2400, 19200, 48000), 1000, 1);
    ASSERT_TRUE(completions.waitFor(1));
    // The output goes first, while the player its connection points to and the simulated backend
    // are both still there.
    output.reset();
    sim->uninstall();
    // Gives work queued on the main run loop a chance to run before the test's objects are
    // destroyed.
    for (int i = 0; i < 3; ++i) {
        fnd::RunLoop::main().runOnce();
    }
}

} // namespace
} // namespace media
