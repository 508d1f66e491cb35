/*
 * Drives a small graph whose generic output has no device, so the tests decide when a cycle
 * happens by pulling it, and the pulling thread plays the render thread. The fixture builds,
 * opens, connects and initializes the graph before each test. The tests then change nodes or
 * connections and read the effect from the rendered samples, chiefly to tell changes applied at
 * once from those waiting for update() and a cycle.
 */
#include "platform/audio/units/Graph.h"

#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Component.h"
#include "platform/audio/units/FormatConverter.h"
#include "platform/audio/units/GenericOutput.h"
#include "platform/audio/units/MultiChannelMixer.h"
#include "platform/audio/units/Splitter.h"
#include "platform/audio/units/testsupport/TestSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace au {
namespace {

using test::renderBus;
using test::TestSignal;

// signal → splitter ⇉ mixer (buses 0 and 1) → generic output
struct GraphTest : ::testing::Test {
    Graph graph;
    NodeId splitter = 0, mixer = 0, output = 0;
    // Channel 0 carries the frame number, and each connected splitter output adds it once:
    // pull(10) gives 10 and 11 with one connected, 20 and 22 with both.
    TestSignal signal{[](uint32_t c, double f) { return float(c * 100 + f); }};

    void SetUp() override {
        ASSERT_EQ(graph.addNode(Splitter::kDescription, &splitter), kNoErr);
        ASSERT_EQ(graph.addNode(MultiChannelMixer::kDescription, &mixer), kNoErr);
        ASSERT_EQ(graph.addNode(GenericOutput::kDescription, &output), kNoErr);
        AudioUnit* unit = nullptr;
        ASSERT_EQ(graph.nodeInfo(splitter, nullptr, &unit), kNoErr);
        EXPECT_EQ(unit, nullptr); // units exist once the graph is open
        ASSERT_EQ(graph.open(), kNoErr);
        // Feeding needs the splitter's unit, which is there only after open().
        signal.feed(*unitOf(splitter));
        ASSERT_EQ(graph.connectNodeInput(splitter, 0, mixer, 0), kNoErr);
        ASSERT_EQ(graph.connectNodeInput(splitter, 1, mixer, 1), kNoErr);
        ASSERT_EQ(graph.connectNodeInput(mixer, 0, output, 0), kNoErr);
        ASSERT_EQ(graph.initialize(), kNoErr);
    }

    AudioUnit* unitOf(NodeId node) {
        AudioUnit* unit = nullptr;
        graph.nodeInfo(node, nullptr, &unit);
        return unit;
    }
    std::vector<float> pull(double sampleTime) { return renderBus(*graph.outputUnit(), 0, 2, sampleTime)[0]; }
};

TEST_F(GraphTest, RendersOfflineWhenItsGenericOutputIsPulled) {
    EXPECT_EQ(pull(10), (std::vector<float>{20, 22})); // both splitter outputs summed
    EXPECT_EQ(graph.numberOfConnections(), 3u);
    ComponentDescription description;
    ASSERT_EQ(graph.nodeInfo(mixer, &description, nullptr), kNoErr);
    EXPECT_EQ(description, MultiChannelMixer::kDescription);
    EXPECT_EQ(graph.nodeCount(), 3u);
    EXPECT_EQ(graph.nodeAt(2), output);
}

TEST_F(GraphTest, ReportsBadNodesAndConnections) {
    NodeId node = 0;
    EXPECT_EQ(graph.addNode({fourcc("aufx"), fourcc("none"), 0, 0, 0}, &node), kErrBadComponentType);
    EXPECT_EQ(graph.connectNodeInput(splitter, 0, 77, 0), kErrGraphNodeNotFound);
    // The fixture already feeds mixer input 0, and an input accepts a single connection.
    EXPECT_EQ(graph.connectNodeInput(splitter, 0, mixer, 0), kErrGraphInvalidConnection);
    EXPECT_EQ(graph.removeNode(77), kErrGraphNodeNotFound);
    EXPECT_EQ(graph.nodeInfo(77, nullptr, nullptr), kErrGraphNodeNotFound);

    Graph empty;
    EXPECT_EQ(empty.start(), kErrGraphOutputNode);
}

TEST_F(GraphTest, ConnectsUnitsMadeOutsideTheGraphAtUnitLevel) {
    std::unique_ptr<AudioUnit> outside;
    ASSERT_EQ(Component::instantiate(FormatConverter::kDescription, outside), kNoErr);
    TestSignal constant([](uint32_t, double) { return 1000.0f; });
    constant.feed(*outside);
    ASSERT_EQ(outside->initialize(), kNoErr);
    // Set directly on the mixer, this connection is unknown to the graph, which neither counts it
    // nor undoes it.
    ASSERT_EQ(unitOf(mixer)->setPropertyValue(kPropertyMakeConnection, kScopeInput, 2, Connection{outside.get(), 0, 2}),
              kNoErr);
    // At frame 1 the two splitter outputs add 1 each to the constant: 1000 + 1 + 1 = 1002.
    EXPECT_EQ(pull(0), (std::vector<float>{1000, 1002}));
    // The outside unit is destroyed at the end of this test, before the fixture's graph, so the
    // mixer must let go of it here.
    unitOf(mixer)->setPropertyValue(kPropertyMakeConnection, kScopeInput, 2, Connection{});
}

TEST_F(GraphTest, RemovingANodeTakesItsConnectionsAlong) {
    ASSERT_EQ(graph.removeNode(splitter), kNoErr);
    // Both splitter connections go and the one from mixer to output stays, leaving a mixer without
    // inputs that renders silence.
    EXPECT_EQ(graph.numberOfConnections(), 1u);
    EXPECT_EQ(pull(0), (std::vector<float>{0, 0}));
}

TEST_F(GraphTest, ChangesWhileRunningWaitForUpdateAndTheNextCycle) {
    ASSERT_EQ(graph.start(), kNoErr);
    EXPECT_TRUE(graph.isRunning());
    ASSERT_EQ(graph.disconnectNodeInput(mixer, 1), kNoErr);
    EXPECT_EQ(pull(0), (std::vector<float>{0, 2})); // not yet
    bool updated = true;
    ASSERT_EQ(graph.update(&updated), kNoErr);
    EXPECT_FALSE(updated);
    EXPECT_EQ(pull(2), (std::vector<float>{2, 3})); // applied at the start of this cycle

    // Without the flag, update() waits for the render thread to apply the change.
    std::atomic<bool> rendering{true};
    // Keeps cycles coming while the main thread waits inside update(), since the change is picked
    // up at the start of a pull.
    std::thread renderThread([&] {
        for (double t = 0; rendering; t += 2) {
            pull(t);
        }
    });
    ASSERT_EQ(graph.connectNodeInput(splitter, 1, mixer, 1), kNoErr);
    EXPECT_EQ(graph.update(nullptr), kNoErr);
    rendering = false;
    // The last pull comes from this thread, so the other one must have finished rendering.
    renderThread.join();
    EXPECT_EQ(pull(4), (std::vector<float>{8, 10}));

    ASSERT_EQ(graph.stop(), kNoErr);
    EXPECT_FALSE(graph.isRunning());
}

TEST_F(GraphTest, StoppingAppliesWhatTheRenderThreadNeverTook) {
    ASSERT_EQ(graph.start(), kNoErr);
    ASSERT_EQ(graph.removeNode(splitter), kNoErr);
    bool updated = true;
    ASSERT_EQ(graph.update(&updated), kNoErr);
    // No cycle ran after update(), so the batch is still pending and stop() has to apply it, which
    // disconnects the mixer from the removed splitter.
    ASSERT_EQ(graph.stop(), kNoErr);
    EXPECT_EQ(pull(0), (std::vector<float>{0, 0}));
}

TEST_F(GraphTest, RemovingTheOutputOfAStartedGraphLeavesNothingPointingAtIt) {
    ASSERT_EQ(graph.start(), kNoErr);
    ASSERT_EQ(graph.removeNode(output), kNoErr);
    // Removing the only output stopped it, so the graph no longer counts as running and this call
    // applies changes directly without waiting for a cycle.
    ASSERT_EQ(graph.update(nullptr), kNoErr);
    ASSERT_EQ(graph.stop(), kNoErr);
    NodeId replacement = 0;
    ASSERT_EQ(graph.addNode(GenericOutput::kDescription, &replacement), kNoErr);
    ASSERT_EQ(graph.connectNodeInput(mixer, 0, replacement, 0), kNoErr);
    // Returns at once, as the graph is still marked initialized; the replacement's unit is
    // initialized by start().
    ASSERT_EQ(graph.initialize(), kNoErr);
    ASSERT_EQ(graph.start(), kNoErr);
    EXPECT_EQ(pull(10), (std::vector<float>{20, 22}));
    ASSERT_EQ(graph.stop(), kNoErr);
    EXPECT_EQ(graph.close(), kNoErr);
}

TEST_F(GraphTest, TearsDownInOrder) {
    ASSERT_EQ(graph.uninitialize(), kNoErr);
    EXPECT_FALSE(graph.isInitialized());
    OSStatus status = kNoErr;
    renderBus(*graph.outputUnit(), 0, 2, 0, &status);
    EXPECT_EQ(status, kErrUninitialized);
    // The graph is at rest, so the units lose their connections within this call.
    ASSERT_EQ(graph.clearConnections(), kNoErr);
    EXPECT_EQ(graph.numberOfConnections(), 0u);
    // Starts with a non-null source, so finding null afterwards shows that the property was really
    // read.
    Connection connection{graph.outputUnit(), 0, 0};
    ASSERT_EQ(unitOf(mixer)->getPropertyValue(kPropertyMakeConnection, kScopeInput, 0, connection), kNoErr);
    EXPECT_EQ(connection.sourceAudioUnit, nullptr);
    ASSERT_EQ(graph.close(), kNoErr);
    // The node itself survives close(); only its unit is gone.
    EXPECT_EQ(unitOf(mixer), nullptr);
}

} // namespace
} // namespace au
