/*
 * Runs the tap input against a simulated audio system in which three processes play to one output
 * device. The tests read the results from both ends: the input's own process lists, and the
 * properties that the audio system reports for the tap and the aggregate device. Sound is checked
 * by stepping the simulated device a fixed number of cycles and examining what an observer
 * collected. Each test builds its own input on the shared fixture, so creation, refresh and
 * destruction are all covered.
 */
#include "engine/capture/SystemAudioTapInput.h"

#include "engine/chain/testsupport/ChainHarness.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/TapDescription.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

using enginetest::ChainHarness;

// Keeps every delivered buffer for checks after the cycles have run. It reads buffer 0 alone, as
// the stereo pair arrives interleaved there.
class StereoObserver : public OrvoAudioInputObserver {
public:
    int32_t didRenderAudio(const au::BufferList& buffers, uint32_t frames,
                           const au::TimeStamp& timeStamp) noexcept override {
        times.push_back(timeStamp.sampleTime);
        channels.push_back(buffers[0].numberChannels);
        // Interleaved stereo holds two floats per frame, so 512 frames append 1024 samples.
        samples.insert(samples.end(), buffers.floats(0), buffers.floats(0) + 2 * frames);
        return 0;
    }
    void needsRestart() override {}
    std::vector<double> times;
    std::vector<uint32_t> channels;
    std::vector<float> samples;
};

// Reads the tap back from the audio system rather than from the input, so the checks see what was
// really applied. A value that can't be parsed gives a default description, which then fails the
// comparisons.
hal::TapDescription tapDescription(hal::ObjectID tap) {
    fnd::Value value;
    hal::System::shared().getPropertyValue(tap, {hal::kAudioTapPropertyDescription}, value);
    auto parsed = hal::TapDescription::fromValue(value);
    return parsed ? *parsed : hal::TapDescription{};
}

class SystemAudioTapInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<fnd::test::TemporaryHome>("orvo-tap-test");
        defaults = std::make_shared<fnd::UserDefaults>("com.lumentide.Orvo3D.tests");
        hal::DeviceDescription description;
        description.uid = "speakers";
        description.bufferFrameSize = 512;
        speakers = harness.sim->addDevice(description);
        // The test's own process id belongs to a running process, so a name can be looked up for
        // this entry; the first test expects that name to be non-empty and the one for id 999999
        // to be "Unknown".
        music = harness.sim->addProcess(::getpid(), "com.example.music");
        video = harness.sim->addProcess(999999, "com.example.video");
        own = harness.sim->addProcess(4242, "com.lumentide.Orvo3D");
        harness.sim->playProcess(music, speakers, {a, a});
        harness.sim->playProcess(video, speakers, {b, b});
        // A constant at full scale is far louder than the two sines, so any leak of this process
        // into the mix shows in the peak.
        harness.sim->playProcess(own, speakers, {hal::Signal::constant(1.0f), hal::Signal::constant(1.0f)});
        ChainHarness::drain();
    }
    void TearDown() override {
        // Work still queued runs while the temporary home exists; only then is the home removed.
        ChainHarness::drain();
        home.reset();
    }

    ChainHarness harness;
    std::unique_ptr<fnd::test::TemporaryHome> home;
    std::shared_ptr<fnd::UserDefaults> defaults;
    hal::ObjectID speakers = 0;
    hal::ObjectID music = 0;
    hal::ObjectID video = 0;
    hal::ObjectID own = 0;
    // Different frequencies, so the two can't cancel each other throughout and their peaks nearly
    // add up.
    hal::Signal a = hal::Signal::sine(440, 0.25f);
    hal::Signal b = hal::Signal::sine(1000, 0.25f);
};

TEST_F(SystemAudioTapInputTest, TapsEveryOtherApplicationThroughItsOwnAggregateOnTheGivenDevice) {
    SystemAudioTapInput input(speakers, defaults);
    AggregateDevice& aggregate = input.aggregateDevice();
    EXPECT_EQ(aggregate.orderedAudioProcessList(), (std::vector<hal::ObjectID>{music, video}));
    EXPECT_EQ(aggregate.audioProcessList(), (std::vector<hal::ObjectID>{music, video}));
    const fnd::Value& info = input.getAsudioProcessInfo();
    // Entries are keyed by the process object's id written as text, not by its pid or bundle name.
    EXPECT_FALSE(info.contains(std::to_string(own)));
    EXPECT_TRUE(info[std::to_string(music)][AggregateDevice::kAddStateKey].boolValue());
    EXPECT_EQ(info[std::to_string(video)][AggregateDevice::kProcessNameKey].stringValue(), "Unknown");
    EXPECT_FALSE(info[std::to_string(music)][AggregateDevice::kProcessNameKey].stringValue().empty());

    ASSERT_NE(aggregate.device(), 0u);
    ASSERT_NE(aggregate.tap(), 0u);
    const hal::TapDescription tap = tapDescription(aggregate.tap());
    EXPECT_EQ(tap.name, "OrvoAudioTap");
    EXPECT_EQ(tap.processes, (std::vector<hal::ObjectID>{music, video}));
    EXPECT_EQ(tap.muteBehavior, hal::TapMuteBehavior::MutedWhenTapped);
    // The identifiers of both objects must be stored, as a later input looks at them when it
    // starts.
    EXPECT_EQ(defaults->stringForKey(AggregateDevice::kTapUIDKey), aggregate.tapUID());
    std::string uid;
    hal::System::shared().getPropertyString(aggregate.device(), {hal::kAudioDevicePropertyDeviceUID}, uid);
    EXPECT_EQ(defaults->stringForKey(AggregateDevice::kAggregateUIDKey), uid);
    fnd::Value subDevices;
    hal::System::shared().getPropertyValue(aggregate.device(), {hal::kAudioAggregateDevicePropertyFullSubDeviceList},
                                           subDevices);
    ASSERT_EQ(subDevices.size(), 1u);
    EXPECT_EQ(subDevices[0].stringValue(), "speakers");
}

TEST_F(SystemAudioTapInputTest, DeliversTheMixAsOneInterleavedBufferFromSampleTimeZero) {
    SystemAudioTapInput input(speakers, defaults);
    ASSERT_EQ(input.prepareWithOutputSampleRate(48000), 0);
    EXPECT_EQ(input.deviceStreamDescription().formatFlags, 41u);
    EXPECT_EQ(input.deviceStreamDescription().channelsPerFrame, 2u);
    EXPECT_NEAR(input.frameDuration(), 512.0 / 48000, 1e-12);
    auto observer = std::make_shared<StereoObserver>();
    input.startAudio(observer);
    const hal::ObjectID device = input.aggregateDevice().device();
    // The simulated clock moves only when stepped, so exactly three deliveries of 512 frames are
    // expected: 3 * 512 * 2 = 3072 samples.
    harness.sim->runCycles(device, 3);
    input.stopAudio();
    ASSERT_EQ(observer->times.size(), 3u);
    EXPECT_EQ(observer->times[0], 0.0);
    EXPECT_EQ(observer->times[1], 512.0);
    EXPECT_EQ(observer->channels[0], 2u);
    EXPECT_EQ(observer->samples.size(), 3u * 512 * 2);
    float peak = 0;
    for (float s : observer->samples) {
        peak = std::max(peak, std::fabs(s));
    }
    // One sine alone peaks at 0.25, so more than 0.3 needs both. Together they can reach at most
    // 0.5, while the constant 1.0 would lift the peak well beyond 0.51.
    EXPECT_GT(peak, 0.3f) << "both sines are in the mix";
    EXPECT_LT(peak, 0.51f) << "the product's own process is not";
}

TEST_F(SystemAudioTapInputTest, AnApplicationTurnedOffStaysOffAcrossRefreshes) {
    SystemAudioTapInput input(speakers, defaults);
    fnd::Value change = input.getAsudioProcessInfo();
    // The changed entry has to be set back into the whole info, which is what the update takes.
    fnd::Value entry = change[std::to_string(video)];
    entry.set(AggregateDevice::kAddStateKey, false);
    change.set(std::to_string(video), entry);
    input.updateAudioprocessInfo(change);
    EXPECT_EQ(input.aggregateDevice().audioProcessList(), (std::vector<hal::ObjectID>{music}));
    EXPECT_EQ(tapDescription(input.aggregateDevice().tap()).processes, (std::vector<hal::ObjectID>{music}));

    const hal::ObjectID late = harness.sim->addProcess(31337, "com.example.late");
    harness.sim->playProcess(late, speakers, {a, a});
    // The new process is picked up asynchronously, so the test runs the queue until the full list
    // holds music, video and the late one.
    ChainHarness::runUntil([&] { return input.ordereredAudioProcessList().size() == 3; });
    // The full list still counts the video process, but the list of tapped ones leaves it out: the
    // refresh added the newcomer without turning video on again.
    EXPECT_EQ(input.aggregateDevice().audioProcessList(), (std::vector<hal::ObjectID>{music, late}));
    EXPECT_EQ(tapDescription(input.aggregateDevice().tap()).processes, (std::vector<hal::ObjectID>{music, late}));
}

TEST_F(SystemAudioTapInputTest, OnlyTheProductsOwnAggregateIsAdoptedAndDestroyed) {
    hal::ObjectID foreign = 0;
    // The name resembles the product's own device while the UID differs, so matching by name alone
    // would adopt this one by mistake.
    const fnd::Value composition{{hal::kAudioAggregateDeviceNameKey, "OrvoAudioDevice (someone else's)"},
                                 {hal::kAudioAggregateDeviceUIDKey, "foreign-aggregate"}};
    ASSERT_EQ(hal::System::shared().createAggregateDevice(composition, foreign), 0);
    hal::ObjectID first = 0;
    {
        SystemAudioTapInput input(speakers, defaults);
        first = input.aggregateDevice().device();
        EXPECT_NE(first, foreign);
    }
    // Having a UID property serves as the test for existence: the foreign device keeps it, the
    // input's own device has lost it.
    EXPECT_TRUE(hal::System::shared().hasProperty(foreign, {hal::kAudioDevicePropertyDeviceUID}));
    EXPECT_FALSE(hal::System::shared().hasProperty(first, {hal::kAudioDevicePropertyDeviceUID}));
    // The stored identifiers are stale now: new objects are made and stored.
    const auto staleTap = defaults->stringForKey(AggregateDevice::kTapUIDKey);
    SystemAudioTapInput again(speakers, defaults);
    EXPECT_NE(again.aggregateDevice().device(), 0u);
    EXPECT_NE(again.aggregateDevice().tap(), 0u);
    EXPECT_NE(defaults->stringForKey(AggregateDevice::kTapUIDKey), staleTap);
    // The test created this device directly, so no input will remove it.
    hal::System::shared().destroyAggregateDevice(foreign);
}

} // namespace
