/*
 * Runs a playback system on a simulated two-channel output device and checks what it does to its
 * engine, its output unit and its delegates. The fixture builds the system around a mixer source,
 * points the output at the device, prepares the chain and feeds it a constant tone. Sound moves
 * only when a test calls runCycles, so render reports can be counted exactly. RecordingDelegate
 * tallies what reaches it, and the tests compare those tallies before and after starting, pausing,
 * interrupting or detaching.
 */
#include "engine/chain/LTMusicSystem.h"

#include "engine/chain/LTMusicRenderDelegate.h"
#include "engine/chain/LTOutputUnit.h"
#include "engine/chain/LTSourceUnit.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/testsupport/TestEffects.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using enginetest::ChainHarness;
using enginetest::TestEffect;

// Counts each notice separately, so that a notice sent to the wrong callback shows up as a wrong
// tally. lastFrames keeps only the size of the latest slice.
class RecordingDelegate : public LTMusicRenderDelegate {
public:
    void didPlayAudioData(const au::BufferList&, int64_t frames) override {
        slices.fetch_add(1);
        lastFrames = frames;
    }
    void audioPlaybackDidInterupted() override { ++interruptions; }
    void audioPlaybackDidInteruptionResumed() override { ++resumptions; }
    void didUpdateSourceMode() override { ++sourceModes; }
    void audioPlaybackDidInteruptedDuetoError() override { ++errors; }

    std::atomic<int> slices{0};
    int64_t lastFrames = 0;
    int interruptions = 0;
    int resumptions = 0;
    int sourceModes = 0;
    int errors = 0;
};

class LTMusicSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = harness.addDevice(2);
        system = LTMusicSystem::initWithPlayerUnit(
            std::make_shared<LTSourceUnit>(LTAudioComponentDescription::multiChannelMixerComponentDescription()));
        ASSERT_TRUE(system);
        // The cast gives access to the device setting and the pause state of the concrete output
        // unit. A destination of another type ends the setup here.
        output = std::dynamic_pointer_cast<LTOutputUnit>(system->destinationUnit());
        ASSERT_TRUE(output);
        // Set before the chain is prepared, because configureOutputUnit takes the system's default
        // output for as long as the device id is 0.
        output->setOutputDeviceId(device);
        ASSERT_EQ(harness.prepare(*system, {TestEffect::gain(1.0f)}), true);
        tone.feed(*system->sourceUnit());
    }
    void TearDown() override { system->destroySystem(); }

    ChainHarness harness;
    hal::ObjectID device = 0;
    std::shared_ptr<LTMusicSystem> system;
    std::shared_ptr<LTOutputUnit> output;
    enginetest::TestTone tone{{0.25f, 0.25f}};
};

TEST(LTMusicSystemMaking, NeedsAPlayerUnit) {
    EXPECT_FALSE(LTMusicSystem::initWithPlayerUnit(nullptr));
}

TEST_F(LTMusicSystemTest, MadeFromAPlayerUnitItHasAnEngineAndAnOutput) {
    EXPECT_TRUE(system->audioEngine());
    EXPECT_TRUE(system->enableDynamicGainHandling());
    EXPECT_EQ(output->unitType(), 1);
}

TEST_F(LTMusicSystemTest, StartsOncePausesAndResumes) {
    EXPECT_TRUE(system->start());
    EXPECT_TRUE(system->audioEngine()->isRunning());
    // A second start must report success and not fail because the engine is already running.
    EXPECT_TRUE(system->start()) << "already running";
    harness.sim->runCycles(device, 2);
    system->pause();
    EXPECT_FALSE(system->audioEngine()->isRunning());
    EXPECT_TRUE(output->isPaused());
    system->resume();
    EXPECT_TRUE(system->audioEngine()->isRunning());
    EXPECT_FALSE(output->isPaused());
}

TEST_F(LTMusicSystemTest, RenderReportsReachTheDelegateUntilItIsDetached) {
    auto delegate = std::make_shared<RecordingDelegate>();
    system->setRenderDelegate(delegate);
    // The system puts itself between the output and the delegate. The cast gives the address of
    // its render-delegate base, which is the pointer the output holds.
    EXPECT_EQ(output->delegate().get(), static_cast<OVUnitRenderDelegate*>(system.get()));
    system->start();
    harness.sim->runCycles(device, 3);
    // One report is expected for each device cycle: three cycles give three slices, the last of
    // 512 frames.
    EXPECT_EQ(delegate->slices.load(), 3);
    EXPECT_EQ(delegate->lastFrames, 512);

    system->setRenderDelegate(nullptr);
    // Detaching also takes the system off the output, so three more cycles leave the count at 3.
    EXPECT_FALSE(output->delegate());
    harness.sim->runCycles(device, 3);
    EXPECT_EQ(delegate->slices.load(), 3);
}

TEST_F(LTMusicSystemTest, NoticesAndInterruptionsAreForwarded) {
    auto delegate = std::make_shared<RecordingDelegate>();
    system->setRenderDelegate(delegate);
    // These two notices are sent by hand before the start, which shows that forwarding does not
    // depend on a running engine.
    system->didPlaybackInteruptedDueToError();
    system->didUpdateSourceMode();
    EXPECT_EQ(delegate->errors, 1);
    EXPECT_EQ(delegate->sourceModes, 1);

    system->start();
    system->lt_playbackInterupted();
    EXPECT_FALSE(system->audioEngine()->isRunning());
    EXPECT_EQ(delegate->interruptions, 1);
    system->lt_playbackInteruptionResumed();
    EXPECT_EQ(delegate->resumptions, 1);
    EXPECT_FALSE(system->audioEngine()->isRunning()) << "the delegate resumes playback itself";
}

TEST_F(LTMusicSystemTest, The3DDelegateGoesToTheFirst3DEffectOnly) {
    auto plain = TestEffect::gain(1.0f);
    // With no 3D effect in the chain, the delegate must go nowhere.
    system->setEffectUnits({plain});
    system->set3DEffectDelegate(system);
    EXPECT_FALSE(plain->delegate());

    auto first = TestEffect::gain(1.0f);
    auto second = TestEffect::gain(1.0f);
    first->setSupports3D(true);
    second->setSupports3D(true);
    // The order matters: the plain effect is passed over, the first 3D effect takes the delegate
    // and the second stays without one.
    system->setEffectUnits({plain, first, second});
    system->set3DEffectDelegate(system);
    EXPECT_TRUE(first->delegate());
    EXPECT_FALSE(second->delegate());

    system->setSourceUnitDelegate(system);
    EXPECT_TRUE(system->sourceUnit()->delegate());
}

} // namespace
