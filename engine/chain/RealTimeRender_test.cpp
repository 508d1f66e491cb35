// A prepared chain renders without allocating or locking: a playing chain on a simulated device, with parameter
// changes, a running ramp and source detection going on, is watched from the start to the end of every render of
// its output node under a counting operator new and an interposed mutex lock.

#include "engine/chain/LTDefaultAudioSystem.h"
#include "engine/chain/LTOutputUnit.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/chain/testsupport/RealTimeProbe.h"
#include "engine/chain/testsupport/TestSourceUnit.h"
#include "engine/units/LTQualityConsultant.h"
#include "engine/units/LTUnitType.h"
#include "engine/units/testsupport/TestEffects.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/audio/units/AudioUnit.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using enginetest::RealTimeProbe;
using enginetest::TestEffect;

// A control for the test below: zero counts there mean something only if the probe does count an
// allocation and a lock inside a window.
TEST(RealTimeRender, TheProbeSeesAllocationsAndLocks) {
    // Volatile, so that the compiler cannot leave out the paired new and delete.
    static void* volatile sink;
    static std::mutex mutex;
    RealTimeProbe::reset();
    RealTimeProbe::begin();
    sink = ::operator new(16);
    ::operator delete(sink);
    mutex.lock();
    mutex.unlock();
    RealTimeProbe::end();
    // Exactly one of each: the delete and the unlock inside the window must not add to the counts.
    EXPECT_EQ(RealTimeProbe::allocations(), 1u);
    EXPECT_EQ(RealTimeProbe::locks(), 1u);
}

// One chain layout; the source may have one to six channels, as the test has six labels and six
// tone levels to give out.
struct Flavour {
    const char* name;
    uint32_t sourceChannels;
    uint32_t deviceChannels;
    bool distortionControl;
};

class RealTimeChain : public ::testing::TestWithParam<Flavour> {};

TEST_P(RealTimeChain, RendersWithoutAllocatingOrLocking) {
    const Flavour& f = GetParam();
    enginetest::ChainHarness harness;
    const auto device = harness.addDevice(f.deviceChannels);
    auto source = std::make_shared<enginetest::TestSourceUnit>();
    auto output = std::make_shared<LTOutputUnit>(kUnitTypeOutput);
    output->setOutputDeviceId(device);
    output->setEnable5_1OutptudevicePlayback(false);
    std::vector<uint32_t> labels = {1, 2, 3, 4, 5, 6};
    // Two channels keep the labels 1 and 2; six keep the whole list.
    labels.resize(f.sourceChannels);
    output->configureInputChannelLayout(
        std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels(labels)));
    auto chain = LTDefaultAudioSystem::initWithSourceUnit(source, output);
    chain->setEnableOutputDeviceFormatBasedOptimization(false);
    chain->setOutputDeviceChannelCount(static_cast<int32_t>(f.deviceChannels));
    chain->setInputFormatDescription(au::StreamDescription::float32(48000, f.sourceChannels));
    chain->setOutputFormatDescription(au::StreamDescription::float32(48000, f.sourceChannels));
    chain->qualityConsultant()->setRequiresDistortionControl(f.distortionControl);
    chain->qualityConsultant()->setPreampGainFactor(0.9f);
    auto gain = TestEffect::gain(0.5f);
    auto filter = TestEffect::filter();
    auto ramped = TestEffect::gain(1.0f);
    ASSERT_EQ(harness.prepare(*chain, {gain, filter, ramped}), true);
    enginetest::TestTone tone({0.5f, -0.25f, 0.125f, 0.3f, 0.2f, 0.1f}, enginetest::TestTone::Shape::Sawtooth);
    tone.feed(*source);

    au::AudioUnit* end = output->audioUnit()->audioUnit();
    // Added before the engine starts, on the last unit of the chain, whose render pulls the units
    // before it.
    ASSERT_EQ(end->addRenderNotify(&RealTimeProbe::renderWindow, nullptr), au::kNoErr);
    ASSERT_EQ(chain->audioEngine()->startEngine(), au::kNoErr);
    auto recording = harness.sim->startRecording(device, 200 * 512);
    // Warm up past the first fade, so that both its paths and the steady state are measured below.
    harness.sim->runCycles(device, 20);
    // Clears what the 20 warm-up cycles counted, so the totals below belong to the 120 cycles of
    // the loop.
    RealTimeProbe::reset();
    // Started between renders, so that the ramp's setup stays outside the probe's window while its
    // progress falls inside.
    ramped->rampPresetChanges({{0, 2.0f}});
    for (int i = 0; i < 120; ++i) {
        // Steps from 0.500 to 0.509 and starts over, so the value differs from one cycle to the
        // next.
        gain->setValueForParameter(0.5f + 0.001f * float(i % 10), 0);
        harness.sim->runCycles(device, 1);
        // Twelve times in the loop, the results of rendering are collected on this thread, between
        // renders, as they would be while a chain plays.
        if (i % 10 == 0) {
            ramped->serviceRenderResults();
            output->getAudioSourceInfo();
        }
        // Both fades begin after cycle 60, which leaves 59 measured cycles to render them and what
        // follows.
        if (i == 60) {
            source->startFading();
            output->startFading();
        }
    }
    end->removeRenderNotify(&RealTimeProbe::renderWindow, nullptr);
    // Guards the two zeros below: they would also hold if no render had been watched at all.
    EXPECT_EQ(RealTimeProbe::windows(), 120u);
    EXPECT_EQ(RealTimeProbe::allocations(), 0u);
    EXPECT_EQ(RealTimeProbe::locks(), 0u);
    EXPECT_GT(recording->frames(), 0u);
    chain->destroySystem();
}

// The rows cover equal channel counts, fewer channels on the device than in the source, and more,
// with distortion control both on and off.
INSTANTIATE_TEST_SUITE_P(Chains, RealTimeChain,
                         ::testing::Values(Flavour{"StereoOnStereo", 2, 2, true}, Flavour{"StereoOnMono", 2, 1, false},
                                           Flavour{"SurroundFoldedOn51", 6, 6, true},
                                           Flavour{"StereoSpreadOn51", 2, 6, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
