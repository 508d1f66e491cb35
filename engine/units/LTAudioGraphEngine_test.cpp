/*
 * Exercises the graph engine with registered test units, checking returned statuses, node state,
 * graph counts and logged text. The fixture gives each of its tests a fresh engine with an open
 * graph, and nodeFor fetches nodes through the completion interface. A node can get its unit by
 * two routes: addNode lets the graph make it and assigns a node number, while loadNode makes one
 * the node owns and leaves the number at 0. Further tests cover connections on both levels,
 * effects loaded without nodes, and the engine's life from prepare to destroy.
 */
#include "engine/units/LTAudioGraphEngine.h"

#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTAudioGraphEngineNode.h"
#include "engine/units/testsupport/TestEffects.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Graph.h"
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

namespace {

using enginetest::TestEffect;

// Relies on the completion running before the instantiate call returns: the lambda writes a local
// by reference, and that local is read straight afterwards. The result is null if no node arrived
// or it is of another class.
std::shared_ptr<LTAudioGraphEngineNode> nodeFor(LTAudioGraphEngine& engine, const au::ComponentDescription& d) {
    std::shared_ptr<LTAudioEngineNode> made;
    engine.instantiateAudioEngineNodeWithComponentDescription(
        d, [&](std::shared_ptr<LTAudioEngineNode> node, std::optional<fnd::Error> error) {
            EXPECT_FALSE(error);
            made = std::move(node);
        });
    return std::dynamic_pointer_cast<LTAudioGraphEngineNode>(made);
}

class LTAudioGraphEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        enginetest::registerTestUnits();
        engine = LTAudioGraphEngine::initDefaultEngine(true);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use engine
        // without checking it again.
        ASSERT_TRUE(engine);
    }
    std::shared_ptr<LTAudioGraphEngine> engine;
};

TEST_F(LTAudioGraphEngineTest, NodesJoinTheGraphWhenAdded) {
    EXPECT_TRUE(engine->isEngineAvailable());
    EXPECT_TRUE(engine->audioGraph()->isOpen());
    auto node = nodeFor(*engine, enginetest::kTestGainDescription);
    ASSERT_TRUE(node);
    // Instantiating a node only stores its description; the number and the unit both come from
    // addNode.
    EXPECT_EQ(node->graphNode(), 0) << "not in the graph until added";
    EXPECT_EQ(node->audioUnit(), nullptr);
    EXPECT_TRUE(node->supportsParameter(12345));
    ASSERT_EQ(engine->addNode(node), au::kNoErr);
    EXPECT_NE(node->graphNode(), 0);
    EXPECT_NE(node->audioUnit(), nullptr);
    EXPECT_EQ(engine->audioGraph()->nodeCount(), 1u);
    ASSERT_EQ(engine->removeNode(node), au::kNoErr);
    // The graph owned the unit, so the node has to drop both its number and its pointer on
    // removal, or it would keep referring to something the graph may have destroyed.
    EXPECT_EQ(node->graphNode(), 0);
    EXPECT_EQ(node->audioUnit(), nullptr);
    EXPECT_EQ(engine->audioGraph()->nodeCount(), 0u);
}

TEST_F(LTAudioGraphEngineTest, SpecialNodesCarryTheirDescriptions) {
    std::shared_ptr<LTAudioEngineNode> varispeed;
    // This engine's callback representation is null, so the varispeed node is made with a null
    // callback.
    engine->instantiateVariSpeedAudioEngineNodeWithCompletion([&](auto node, auto) { varispeed = node; },
                                                              engine->sourceNodeRenderCallbackRepresentation());
    auto* v = dynamic_cast<LTAudioGraphEngineNode*>(varispeed.get());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->componentDesc(), LTAudioComponentDescription::getVarispeedComponentDescription());
    EXPECT_FALSE(engine->sourceNodeRenderCallbackRepresentation());

    std::shared_ptr<LTAudioEngineNode> mixer;
    engine->instantiateMixerAudioEngineNodeWithCompletion([&](auto node, auto) { mixer = node; });
    EXPECT_EQ(dynamic_cast<LTAudioGraphEngineNode*>(mixer.get())->componentDesc(),
              LTAudioComponentDescription::multiChannelMixerComponentDescription());

    // The output node is added by the engine itself (here it fails: no device units are registered).
    fnd::LogCapture log;
    std::shared_ptr<LTAudioEngineNode> output;
    // The failure to add the output node reaches the log only: the completion still receives the
    // node, and no error.
    engine->instantiateOutputNodeWithCompletion([&](auto node, auto error) {
        EXPECT_FALSE(error);
        output = node;
    });
    EXPECT_EQ(dynamic_cast<LTAudioGraphEngineNode*>(output.get())->componentDesc(),
              LTAudioComponentDescription::getRemoteOutputDescription());
    EXPECT_TRUE(log.contains("Playthrough Error addNode: "));
}

TEST_F(LTAudioGraphEngineTest, ANodeMadeOutsideTheGraphOwnsItsUnit) {
    auto node = nodeFor(*engine, enginetest::kTestFilterDescription);
    ASSERT_EQ(engine->loadNode(node), au::kNoErr);
    EXPECT_NE(node->audioUnit(), nullptr);
    // Number 0 and an empty graph show that the unit did not come from the graph.
    EXPECT_EQ(node->graphNode(), 0);
    EXPECT_EQ(engine->audioGraph()->nodeCount(), 0u);

    fnd::LogCapture log;
    // Making a node for an unregistered unit succeeds, as nodeFor expects no error; the failure
    // appears only when loadNode tries to create the unit.
    auto missing = nodeFor(*engine, enginetest::kMissingUnitDescription);
    EXPECT_NE(engine->loadNode(missing), au::kNoErr);
    EXPECT_TRUE(log.contains("Playthrough Error loadNode: "));
}

TEST_F(LTAudioGraphEngineTest, ConnectingANodeThatWasNeverAddedConnectsNothing) {
    auto added = nodeFor(*engine, enginetest::kTestGainDescription);
    auto loose = nodeFor(*engine, enginetest::kTestGainDescription);
    engine->addNode(added);
    // Set beforehand so that the check after connectSource proves the call clears the flag, rather
    // than finding it false from the start.
    loose->setIsPropertyTypeInputBusConnection(true);
    EXPECT_EQ(engine->connectSource(added, loose, 0, 0), au::kNoErr);
    EXPECT_FALSE(loose->isPropertyTypeInputBusConnection());
    // The same pair the other way round: one node missing from the graph, on either side, is
    // enough for no connection to be made. The status is kNoErr all the same, so it does not prove
    // that a connection exists.
    EXPECT_EQ(engine->connectSource(loose, added, 0, 0), au::kNoErr);
    EXPECT_EQ(engine->audioGraph()->numberOfConnections(), 0u);
    EXPECT_EQ(engine->disconnectDestinationNode(loose, 0), au::kNoErr);
}

TEST_F(LTAudioGraphEngineTest, AUnitLevelConnectionStaysUntilReplaced) {
    auto source = nodeFor(*engine, enginetest::kTestGainDescription);
    auto destination = nodeFor(*engine, enginetest::kTestFilterDescription);
    engine->addNode(source);
    // The destination gets a unit of its own and stays outside the graph, so the connection has to
    // be made on the unit itself.
    engine->loadNode(destination);
    ASSERT_EQ(engine->connectSourceUnit(source, destination, 0, 0), au::kNoErr);
    EXPECT_TRUE(destination->isPropertyTypeInputBusConnection());
    // Disconnecting reports success, yet the property read back below still names the source unit.
    EXPECT_EQ(engine->disconnectDestinationNode(destination, 0), au::kNoErr);
    au::Connection connection;
    ASSERT_EQ(destination->audioUnit()->getPropertyValue(au::kPropertyMakeConnection, au::kScopeInput, 0, connection),
              au::kNoErr);
    EXPECT_EQ(connection.sourceAudioUnit, source->audioUnit());
    EXPECT_EQ(engine->audioGraph()->numberOfConnections(), 0u) << "the graph never knew of it";
}

// A unit whose load fails, recording the maximum frames it was given.
class RecordingEffect : public TestEffect {
public:
    using TestEffect::TestEffect;
    // Notes the value before passing it on, so it is recorded whatever the base class returns.
    au::OSStatus setMaximumFramesPerSlice(uint32_t frames) override {
        givenMaximum = frames;
        return TestEffect::setMaximumFramesPerSlice(frames);
    }
    uint32_t givenMaximum = 0;
};

TEST_F(LTAudioGraphEngineTest, AFailedLoadStillGetsTheMaximumFramesFirst) {
    auto effect = std::make_shared<RecordingEffect>(enginetest::kMissingUnitDescription);
    uint32_t seenByCompletion = 0;
    bool failed = false;
    engine->loadUnit(effect, [&](std::optional<fnd::Error> error) {
        failed = error.has_value();
        // Copied inside the completion, so a value of 4096 proves the maximum was set before the
        // failure was reported; 0 would mean it had not been set by then.
        seenByCompletion = effect->givenMaximum;
    });
    EXPECT_TRUE(failed);
    EXPECT_EQ(seenByCompletion, 4096u);
}

TEST_F(LTAudioGraphEngineTest, UnitLevelOperationsLogTheirFailures) {
    fnd::LogCapture log;
    auto effect = TestEffect::gain(1.0f);
    engine->loadAudioUnitComponent(effect, [](std::optional<fnd::Error> error) { EXPECT_FALSE(error); });
    ASSERT_TRUE(effect->audioUnit());
    EXPECT_FALSE(effect->isInGraph()) << "made outside the graph";

    auto previous = TestEffect::gain(1.0f);
    // With a null previous unit there is nothing to connect from: the call succeeds and leaves no
    // active connection.
    EXPECT_EQ(engine->connectUnit(nullptr, *previous), au::kNoErr);
    EXPECT_FALSE(previous->hasActiveConnection());
    EXPECT_EQ(engine->removeConnectionforUnit(*previous), au::kNoErr);
    // All the calls above succeed, so no error line may have been logged.
    EXPECT_FALSE(log.contains("Playthrough Error"));
}

TEST_F(LTAudioGraphEngineTest, LifeWithoutAnOutputNodeFailsToStartAndDestroysCleanly) {
    fnd::LogCapture log;
    // The text searched for below goes to standard output and not through the log capture, so it
    // is collected separately, until GetCapturedStdout ends the capture.
    testing::internal::CaptureStdout();
    EXPECT_EQ(engine->prepare(), au::kNoErr);
    // No output node was added, so starting fails although prepare succeeded.
    EXPECT_NE(engine->startEngine(), au::kNoErr);
    EXPECT_FALSE(engine->isRunning());
    // Stopping and updating are accepted on an engine that never started.
    EXPECT_EQ(engine->stopEngine(), au::kNoErr);
    EXPECT_EQ(engine->updateEngine(), au::kNoErr);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(log.contains("Playthrough Error startEngine: "));
    EXPECT_NE(printed.find("LTAudioSystem/LTAudioSystem/LTAudioGraphEngine"), std::string::npos);
    EXPECT_TRUE(engine->requiresDisconnectionInReverseOrderOfConnection());
    EXPECT_EQ(engine->destroyEngine(), au::kNoErr);
    // Destroying lets go of the graph, so audioGraph() is null from here on.
    EXPECT_FALSE(engine->audioGraph());
}

// Uses no fixture, because the fixture's engine creates and opens its own graph, while here the
// graph must stay closed and the engine unavailable.
TEST(LTAudioGraphEngineWrapping, AGraphMadeElsewhereIsTakenAsItIs) {
    auto graph = std::make_shared<au::Graph>();
    auto engine = LTAudioGraphEngine::initWithAUGraph(graph);
    EXPECT_EQ(engine->audioGraph(), graph);
    EXPECT_FALSE(engine->isEngineAvailable());
    EXPECT_FALSE(graph->isOpen()) << "no set-up";
}

} // namespace
