/*
 * Exercises the engine object through its public calls, using small test units registered for the
 * purpose. Node creation by description and unit loading finish later, so those tests pump the
 * main run loop until the completion has run. The output, varispeed and mixer calls are expected
 * to have completed by the time they return, so their results are checked at once. The completions
 * capture locals by reference, and must therefore have run before the test body ends.
 */
#include "engine/units/LTAVAudioEngine.h"

#include "engine/units/LTAVAudioEngineNode.h"
#include "engine/units/LTAVAudioEngineNodeRenderCallback.h"
#include "engine/units/testsupport/TestEffects.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Engine.h"
#include "platform/audio/units/EngineNode.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using enginetest::TestEffect;

// Runs the main run loop until `done` holds or five seconds of real time passed.
bool runUntil(const std::function<bool()>& done) {
    // The steady clock keeps the limit at five seconds even if the system time is changed
    // meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The condition is tested before the first pass, so one that already holds returns without
    // running the loop.
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        fnd::RunLoop::main().runOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asked once more, so work finished by the last pass counts even if the deadline went by
    // during it.
    return done();
}

// Gives each test a fresh engine, created with the flag true; a test that needs the other setting
// makes its own engine.
class LTAVAudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The units are registered before the engine exists, so that the test descriptions can be
        // resolved from the first call on.
        enginetest::registerTestUnits();
        engine = LTAVAudioEngine::initDefaultEngine(true);
    }
    std::shared_ptr<LTAVAudioEngine> engine;
};

TEST_F(LTAVAudioEngineTest, NodesArriveOnTheMainQueue) {
    std::shared_ptr<LTAudioEngineNode> made;
    bool onMain = false;
    engine->instantiateAudioEngineNodeWithComponentDescription(enginetest::kTestGainDescription,
                                                               [&](auto node, auto error) {
                                                                   EXPECT_FALSE(error);
                                                                   onMain = fnd::DispatchQueue::isMainThread();
                                                                   made = node;
                                                               });
    // An assertion rather than an expectation, because the lines below dereference the node.
    ASSERT_TRUE(runUntil([&] { return made != nullptr; }));
    EXPECT_TRUE(onMain);
    EXPECT_NE(made->audioUnit(), nullptr);
    EXPECT_EQ(engine->addNode(made), au::kNoErr);
    auto* av = dynamic_cast<LTAVAudioEngineNode*>(made.get());
    EXPECT_TRUE(engine->audioGraph()->isAttached(*av->avAudioNode()));
    EXPECT_EQ(engine->removeNode(made), au::kNoErr);
    // The node still holds its platform node after removal, so the graph can be asked about it.
    EXPECT_FALSE(engine->audioGraph()->isAttached(*av->avAudioNode()));

    std::optional<fnd::Error> failure;
    bool answered = false;
    // The same call with a description that has no unit: the completion must still run, this time
    // with an error.
    engine->instantiateAudioEngineNodeWithComponentDescription(enginetest::kMissingUnitDescription,
                                                               [&](auto, auto error) {
                                                                   failure = error;
                                                                   answered = true;
                                                               });
    ASSERT_TRUE(runUntil([&] { return answered; }));
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->code(), 0) << "the platform's error reaches the completion unchanged";
}

TEST_F(LTAVAudioEngineTest, TheOutputNodeStaysAttached) {
    std::shared_ptr<LTAudioEngineNode> output;
    engine->instantiateOutputNodeWithCompletion([&](auto node, auto) { output = node; });
    ASSERT_TRUE(output);
    EXPECT_TRUE(output->isDefaultAttached());
    // Removal reports success although the output node stays where it is, as the next check shows.
    EXPECT_EQ(engine->removeNode(output), au::kNoErr);
    EXPECT_TRUE(engine->audioGraph()->isAttached(*engine->audioGraph()->outputNode()));
    EXPECT_EQ(engine->destroyEngine(), au::kNoErr);
    EXPECT_EQ(engine->updateEngine(), au::kNoErr);
    EXPECT_TRUE(engine->audioGraph()) << "destroying changes nothing";
}

TEST_F(LTAVAudioEngineTest, ARenderBlockSourceHasNoRateParameter) {
    auto holder = engine->sourceNodeRenderCallbackRepresentation();
    auto* block = dynamic_cast<LTAVAudioEngineNodeRenderCallback*>(holder.get());
    ASSERT_TRUE(block);
    // The block leaves the buffers alone and only returns success, which is enough because nothing
    // is rendered here.
    block->setRenderCallback([](bool*, const au::TimeStamp*, uint32_t, au::BufferList*) { return au::kNoErr; });
    std::shared_ptr<LTAudioEngineNode> source;
    engine->instantiateVariSpeedAudioEngineNodeWithCompletion([&](auto node, auto) { source = node; }, holder);
    ASSERT_TRUE(source);
    // Only id 0 is refused for the source node; id 1 shows that the refusal does not spread to
    // other parameters.
    EXPECT_FALSE(source->supportsParameter(0));
    EXPECT_TRUE(source->supportsParameter(1));

    // With the flag false, the same holder leads to a node that does support parameter 0.
    auto plain = LTAVAudioEngine::initDefaultEngine(false);
    std::shared_ptr<LTAudioEngineNode> varispeed;
    plain->instantiateVariSpeedAudioEngineNodeWithCompletion([&](auto node, auto) { varispeed = node; }, holder);
    ASSERT_TRUE(varispeed);
    EXPECT_TRUE(varispeed->supportsParameter(0));

    // A mixer is no source node, so it keeps parameter 0 even on the engine whose flag is true.
    std::shared_ptr<LTAudioEngineNode> mixer;
    engine->instantiateMixerAudioEngineNodeWithCompletion([&](auto node, auto) { mixer = node; });
    ASSERT_TRUE(mixer);
    EXPECT_TRUE(mixer->supportsParameter(0));
}

TEST_F(LTAVAudioEngineTest, AFailedStartReportsOneAndLogsZero) {
    // The capture has to exist before the failing calls, since their log lines are what is
    // checked.
    fnd::LogCapture log;
    auto broken = au::EngineNode::make(enginetest::kTestGainDescription);
    // Two channels in and six out are formats this gain unit is expected not to start with.
    broken->audioUnit()->setStreamFormat(au::kScopeInput, 0, au::StreamDescription::float32(48000, 2));
    broken->audioUnit()->setStreamFormat(au::kScopeOutput, 0, au::StreamDescription::float32(48000, 6));
    ASSERT_EQ(engine->addNode(std::make_shared<LTAVAudioEngineNode>(broken, true)), au::kNoErr);
    // The returned status is 1 while the logged number is 0, so the two are checked separately.
    EXPECT_EQ(engine->startEngine(), 1);
    EXPECT_TRUE(log.contains("Playthrough Error startEngine: 0"));
    EXPECT_EQ(engine->prepare(), 1);
    EXPECT_TRUE(log.contains("Playthrough Error prepare"));
    EXPECT_FALSE(engine->isRunning());
    // Stopping an engine that never got running counts as success.
    EXPECT_EQ(engine->stopEngine(), au::kNoErr);
}

TEST_F(LTAVAudioEngineTest, UnitsLoadAndConnectThroughTheEngineObject) {
    auto first = TestEffect::gain(0.5f);
    auto second = TestEffect::filter();
    int loaded = 0;
    for (const auto& effect : {first, second}) {
        // Both formats are set before loading, so the unit has them when its node is made.
        effect->setInputFormat(au::StreamDescription::float32(48000, 2));
        effect->setOutputFormat(au::StreamDescription::float32(48000, 2));
        engine->loadUnit(effect, [&](std::optional<fnd::Error> error) {
            EXPECT_FALSE(error);
            // Counted after a failure too, because the expectation above does not end the lambda;
            // the wait then stops without running into the time limit.
            ++loaded;
        });
    }
    ASSERT_TRUE(runUntil([&] { return loaded == 2; }));
    EXPECT_EQ(first->audioUnit()->audioUnit()->maximumFramesPerSlice(), 4096u);
    // The first argument is the upstream unit and the second the one whose input is connected,
    // which is why the active connection is looked for on the second.
    EXPECT_EQ(engine->connectUnit(first.get(), *second), au::kNoErr);
    EXPECT_TRUE(second->hasActiveConnection());
    EXPECT_EQ(engine->removeConnectionforUnit(*second), au::kNoErr);
    EXPECT_EQ(engine->unloadUnit(*second), au::kNoErr);
    EXPECT_FALSE(second->audioUnit());

    // The graph engine's unit-level calls have no counterpart here.
    EXPECT_NE(engine->connectSourceUnit(first->audioUnit(), first->audioUnit(), 0, 0), au::kNoErr);
    EXPECT_NE(engine->loadNode(first->audioUnit()), au::kNoErr);
}

} // namespace
