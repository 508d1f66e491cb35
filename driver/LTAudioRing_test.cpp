#include "driver/testsupport/DriverTestFixture.h"

#include "platform/audio/hal/HALOutputUnit.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/host/SharedRingReader.h"
#include "platform/audio/units/Component.h"
#include "platform/audio/units/Properties.h"
#include "platform/foundation/RunLoop.h"

#include <sys/stat.h>

namespace drivertest {
namespace {

using namespace hal;
using au::fourcc;

constexpr uint32_t kChannels = 6;
constexpr double kRate = 44100;

// Captures what an input unit bound to the device delivers, channel by channel, with the input times.
struct Capture {
    au::AudioUnit* unit = nullptr;
    au::BufferList list{kChannels};
    std::vector<std::vector<float>> channels = std::vector<std::vector<float>>(kChannels);
    std::vector<double> times;
    std::vector<float> memory = std::vector<float>(kChannels * 4096);

    static au::OSStatus callback(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                                 uint32_t frames, au::BufferList*) {
        auto& self = *static_cast<Capture*>(refCon);
        for (uint32_t c = 0; c < kChannels; ++c) {
            self.list[c] = {1, frames * 4u, self.memory.data() + c * 4096};
        }
        const au::OSStatus status = self.unit->render(flags, timeStamp, bus, frames, &self.list);
        for (uint32_t c = 0; c < kChannels; ++c) {
            self.channels[c].insert(self.channels[c].end(), self.list.floats(c), self.list.floats(c) + frames);
        }
        self.times.push_back(timeStamp->sampleTime);
        return status;
    }
};

class LTAudioRingTest : public DriverTest {
protected:
    void TearDown() override {
        first.reset();
        second.reset();
        DriverTest::TearDown();
    }
    void startTwoApps() {
        first = makeApp(401, "org.example.low", Signal::sine(440, 0.6f));
        second = makeApp(402, "org.example.high", Signal::sine(1250, 0.5f, 0.3));
        ASSERT_EQ(first->start(), 0);
        ASSERT_EQ(second->start(), 0);
    }
    // What the device holds at a frame once both applications played it (nothing before the first write).
    float expected(int64_t frame, uint32_t channel) const {
        if (frame < kFrames) {
            return 0.0f;
        }
        return mixed(mixed(0.0f, first->valueAt(frame, channel, kRate)), second->valueAt(frame, channel, kRate));
    }
    std::vector<float> readRaw(double sampleTime) {
        std::vector<float> input(kFrames * kChannels, -9.0f);
        PlugInIOCycleInfo info;
        info.inputTime = au::TimeStamp::withSampleTime(sampleTime);
        EXPECT_EQ(
            (**driver())
                .DoIOOperation(driver(), 3, 4, 0, kPlugInIOOperationReadInput, kFrames, &info, input.data(), nullptr),
            0);
        return input;
    }

    std::unique_ptr<SimulatedApp> first;
    std::unique_ptr<SimulatedApp> second;
};

TEST_F(LTAudioRingTest, InputUnitHearsTwoApplicationsMixedInTime) {
    std::unique_ptr<au::AudioUnit> unit;
    ASSERT_EQ(au::Component::instantiate(HALOutputUnit::kDescription, unit), au::kNoErr);
    ASSERT_EQ(unit->initialize(), au::kNoErr);
    ASSERT_EQ(unit->setPropertyValue(au::kPropertyOutputEnableIO, au::kScopeInput, 1, uint32_t{1}), au::kNoErr);
    ASSERT_EQ(unit->setPropertyValue(au::kPropertyOutputEnableIO, au::kScopeOutput, 0, uint32_t{0}), au::kNoErr);
    ASSERT_EQ(unit->setPropertyValue(au::kPropertyOutputCurrentDevice, au::kScopeGlobal, 0, device()), au::kNoErr);
    ASSERT_EQ(unit->setPropertyValue(au::kPropertyOutputStartTimestampsAtZero, au::kScopeGlobal, 0, uint32_t{0}),
              au::kNoErr);
    Capture capture;
    capture.unit = unit.get();
    ASSERT_EQ(unit->setPropertyValue(au::kPropertyOutputSetInputCallback, au::kScopeGlobal, 0,
                                     au::RenderCallback{&Capture::callback, &capture}),
              au::kNoErr);
    ASSERT_EQ(unit->setStreamFormat(au::kScopeOutput, 1, au::StreamDescription::float32(kRate, kChannels)), au::kNoErr);
    ASSERT_EQ(unit->initialize(), au::kNoErr);

    startTwoApps();
    ASSERT_EQ(unit->start(), au::kNoErr);
    ASSERT_TRUE(host().runCycles(device(), 40));
    unit->stop();

    ASSERT_EQ(capture.times.size(), 40u);
    size_t checked = 0;
    for (size_t k = 0; k < capture.times.size(); ++k) {
        // Each cycle delivers the buffer before the cycle's own time: what was mixed two cycles earlier.
        ASSERT_EQ(capture.times[k], (static_cast<double>(k) - 1) * kFrames);
        for (uint32_t i = 0; i < kFrames; ++i) {
            const auto frame = static_cast<int64_t>(capture.times[k]) + i;
            for (uint32_t c : {0u, 3u, 5u}) {
                ASSERT_FLOAT_EQ(capture.channels[c][k * kFrames + i], frame < 0 ? 0.0f : expected(frame, c))
                    << "cycle " << k << " frame " << i << " channel " << c;
            }
            checked += frame >= kFrames;
        }
    }
    EXPECT_GT(checked, 30u * kFrames);
}

TEST_F(LTAudioRingTest, SharedRingReaderFollowingTheIndexRebuildsTheMix) {
    ASSERT_EQ(setOwn(fourcc("shms"), "1"), 0);
    auto reader = SharedRingReader::open(sharedRingName(), kChannels);
    ASSERT_TRUE(reader.ok()) << reader.error().localizedDescription();
    // The ring's length comes from the object: one second at the device's rate.
    EXPECT_EQ(reader->frames(), 44100u);

    startTwoApps();
    std::vector<float> stream;
    uint32_t index = 0;
    // More than a second of cycles, so the ring wraps more than once.
    for (int cycle = 0; cycle < 200; ++cycle) {
        ASSERT_TRUE(host().runCycles(device(), 1));
        const auto next = static_cast<uint32_t>(std::stoul(ownString(fourcc("smwi"))));
        const auto count = reader->framesBetween(index, next);
        ASSERT_TRUE(count.has_value());
        // The index moves once a cycle, by one buffer (the first write also covers the silent buffer before it).
        ASSERT_EQ(*count, cycle == 0 ? 2 * kFrames : kFrames);
        const size_t at = stream.size();
        stream.resize(at + size_t{*count} * kChannels);
        ASSERT_TRUE(reader->copy(index, *count, stream.data() + at));
        index = next;
    }
    const size_t frames = stream.size() / kChannels;
    EXPECT_EQ(frames, 201u * kFrames);
    for (size_t f = 0; f < frames; ++f) {
        for (uint32_t c = 0; c < kChannels; ++c) {
            ASSERT_FLOAT_EQ(stream[f * kChannels + c], expected(static_cast<int64_t>(f), c))
                << "frame " << f << " channel " << c;
        }
    }
    // Nothing of the device's goes to its input while the shared ring is in use.
    const auto input = readRaw(100 * kFrames);
    EXPECT_EQ(input[0], -9.0f);

    // An index beyond the ring is refused, not followed.
    EXPECT_FALSE(reader->framesBetween(0, 44101).has_value());
    EXPECT_FALSE(reader->copy(44101, 1, stream.data()));
}

TEST_F(LTAudioRingTest, ReadsLeaveTheRingAndOnlyTheFirstStartClearsIt) {
    auto app = makeApp(401, "org.example.tone", Signal::constant(0.5f));
    ASSERT_EQ(app->start(), 0);
    ASSERT_TRUE(host().runCycles(device(), 3));
    // Any number of readers see the same frames.
    EXPECT_EQ(readRaw(2 * kFrames)[0], 0.5f);
    EXPECT_EQ(readRaw(2 * kFrames)[0], 0.5f);
    // Frames no cycle wrote yet read as silence, not as what the ring held a turn ago.
    EXPECT_EQ(readRaw(10 * kFrames)[0], 0.0f);

    // A second client joining does not clear what is playing.
    auto late = makeApp(402, "org.example.late", Signal());
    ASSERT_EQ(late->start(), 0);
    EXPECT_EQ(readRaw(2 * kFrames)[0], 0.5f);

    // A client's clear does.
    ASSERT_EQ(setOwn(fourcc("dbcl"), "1"), 0);
    EXPECT_EQ(readRaw(2 * kFrames)[0], 0.0f);
}

TEST_F(LTAudioRingTest, RateChangeWithTheSharedRingMakesANewObject) {
    ASSERT_EQ(setOwn(fourcc("shms"), "1"), 0);
    struct stat before {};
    ASSERT_EQ(::stat(("/dev/shm" + sharedRingName()).c_str(), &before), 0);
    ASSERT_EQ((**driver()).PerformDeviceConfigurationChange(driver(), 3, 48000, nullptr), 0);
    struct stat after {};
    ASSERT_EQ(::stat(("/dev/shm" + sharedRingName()).c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, 24 * 48000);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    EXPECT_EQ(ownString(fourcc("smwi")), "0");
    EXPECT_EQ(ownString(fourcc("shms")), "1");
}

} // namespace
} // namespace drivertest
