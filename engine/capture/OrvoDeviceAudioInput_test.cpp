/*
 * Drives the capturer against a simulated audio device, so that rates, cycles and format changes
 * are under the tests' control. The fixture adds a two-channel loopback device, a subclass
 * replaces the wait between rate attempts by a counter, and a collecting observer records what
 * each cycle delivers. The tests compare those records with the signal fed in, and check how the
 * rate is chosen and watched.
 */
#include "engine/capture/OrvoDeviceAudioInput.h"

#include "engine/chain/testsupport/ChainHarness.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

using enginetest::ChainHarness;

// Appends the first channel of each cycle to one long vector, so with 512-frame cycles the samples
// of cycle k begin at k * 512. Buffer counts and sample times get one entry per cycle.
class CollectingObserver : public OrvoAudioInputObserver {
public:
    int32_t didRenderAudio(const au::BufferList& buffers, uint32_t frames,
                           const au::TimeStamp& timeStamp) noexcept override {
        if (buffers.count() > 0) {
            left.insert(left.end(), buffers.floats(0), buffers.floats(0) + frames);
        }
        bufferCounts.push_back(buffers.count());
        times.push_back(timeStamp.sampleTime);
        return 0;
    }
    void needsRestart() override { ++restarts; }

    std::vector<float> left;
    std::vector<uint32_t> bufferCounts;
    std::vector<double> times;
    int restarts = 0;
};

// Counts the pauses instead of sleeping, which also shows whether the second attempt at the rate
// was made.
class NoWaitInput : public OrvoDeviceAudioInput {
public:
    using OrvoDeviceAudioInput::OrvoDeviceAudioInput;
    int waits = 0;

protected:
    void waitForDevice() override { ++waits; }
};

class OrvoDeviceAudioInputTest : public ::testing::Test {
protected:
    // The device starts at 44100 Hz with 512-frame cycles and becomes the default input, which the
    // test for device 0 relies on.
    hal::ObjectID addLoopback(std::vector<double> rates = {44100, 48000}) {
        hal::DeviceDescription description;
        description.uid = "loopback";
        description.name = "OrvoAudio";
        description.inputStreams = {2};
        description.outputStreams = {2};
        description.sampleRate = 44100;
        description.availableSampleRates = std::move(rates);
        description.bufferFrameSize = 512;
        const hal::ObjectID device = harness.sim->addDevice(description);
        harness.sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultInputDevice, device);
        ChainHarness::drain();
        return device;
    }

    ChainHarness harness;
    std::shared_ptr<CollectingObserver> observer = std::make_shared<CollectingObserver>();
};

TEST_F(OrvoDeviceAudioInputTest, CapturesTheDeviceInputOnTheDeviceClock) {
    const hal::ObjectID device = addLoopback();
    const hal::Signal sine = hal::Signal::sine(441, 0.5f);
    harness.sim->setInputSignal(device, sine);
    NoWaitInput input(device);
    ASSERT_EQ(input.prepareWithOutputSampleRate(44100), 0);
    EXPECT_EQ(input.bufferframeSize(), 512u);
    EXPECT_EQ(input.deviceStreamDescription().channelsPerFrame, 2u);
    EXPECT_DOUBLE_EQ(input.deviceStreamDescription().sampleRate, 44100);
    EXPECT_NEAR(input.frameDuration(), 512.0 / 44100, 1e-9);

    input.startAudio(observer);
    EXPECT_TRUE(input.isRunning());
    harness.sim->runCycles(device, 3);
    input.stopAudio();
    EXPECT_FALSE(input.isRunning());
    ASSERT_EQ(observer->times.size(), 3u);
    EXPECT_EQ(observer->bufferCounts[0], 2u) << "one buffer per channel";
    // Each sample is compared with the sine at the cycle's own time stamp plus its offset, so a
    // stamp off the device's clock would fail even if the audio were intact. The step of 97 picks
    // six positions per cycle, from 0 to 485.
    for (size_t k = 0; k < observer->times.size(); ++k) {
        for (uint32_t i = 0; i < 512; i += 97) {
            const auto position = static_cast<int64_t>(observer->times[k]) + i;
            ASSERT_FLOAT_EQ(observer->left[k * 512 + i], sine.valueAt(position, 44100));
        }
    }
    // The second call finds the unit, the listeners and the buffers already gone and must do no
    // harm.
    input.destroy();
    input.destroy();
}

TEST_F(OrvoDeviceAudioInputTest, DeviceZeroIsTheDefaultInput) {
    const hal::ObjectID device = addLoopback();
    NoWaitInput input(hal::kAudioObjectUnknown);
    ASSERT_EQ(input.prepareWithOutputSampleRate(44100), 0);
    // The capturer reports the device it resolved, not the 0 it was given.
    EXPECT_EQ(input.inputDevice(), device);
}

// The device offers 44100 alone, so the request for 48000 is refused and the fallback is in force
// at the first reading. No waits means that the retry was not needed.
TEST_F(OrvoDeviceAudioInputTest, ARefusedRateFallsBackTo44100) {
    addLoopback({44100});
    NoWaitInput input(harness.sim->deviceWithUID("loopback"));
    ASSERT_EQ(input.prepareWithOutputSampleRate(48000), 0);
    EXPECT_DOUBLE_EQ(input.deviceStreamDescription().sampleRate, 44100);
    EXPECT_EQ(input.waits, 0);
}

TEST_F(OrvoDeviceAudioInputTest, ALaterRateChangeAsksForARestart) {
    const hal::ObjectID device = addLoopback();
    NoWaitInput input(device);
    ASSERT_EQ(input.prepareWithOutputSampleRate(44100), 0);
    input.startAudio(observer);
    harness.sim->setStreamFormat(device, hal::kAudioObjectPropertyScopeInput, 48000, 2);
    // The notice crosses the listener queue and the main queue before the observer hears of it, so
    // the test has to wait for it.
    ChainHarness::runUntil([&] { return observer->restarts > 0; });
    EXPECT_EQ(observer->restarts, 1);
    input.destroy();
}

// Checks that preparation reports an error for an ID the test never added, whichever step notices
// it.
TEST_F(OrvoDeviceAudioInputTest, WithoutTheDeviceUnitPreparationFails) {
    NoWaitInput input(12345);
    EXPECT_NE(input.prepareWithOutputSampleRate(44100), 0);
}

} // namespace
