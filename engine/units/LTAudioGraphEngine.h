#pragma once

#include "engine/units/LTAudioEngine.h"

#include <memory>
#include <vector>

namespace au {
class Graph;
}
class LTAudioGraphEngineNode;

// The engine on the platform's audio-unit processing graph, the chain's default engine. Nodes are added to the
// graph and connected there; a unit without a graph node of its own is connected at unit level (make-connection
// property), outside the graph's bookkeeping.
class LTAudioGraphEngine : public LTAudioEngine {
public:
    // A new graph, created and opened; null when that failed (logged).
    static std::shared_ptr<LTAudioGraphEngine> initDefaultEngine(bool isEngineAvailable);
    // Wraps a graph made elsewhere; no set-up.
    static std::shared_ptr<LTAudioGraphEngine> initWithAUGraph(std::shared_ptr<au::Graph> graph);

    LTAudioGraphEngine();
    ~LTAudioGraphEngine() override;

    // Creates and opens a new graph.
    au::OSStatus lt_setupGraph();
    const std::shared_ptr<au::Graph>& audioGraph() const { return audioGraph_; }

    void loadUnit(const std::shared_ptr<OrvoEffect>& unit, UnitCompletion completion) override;
    au::OSStatus unloadUnit(OrvoEffect& unit) override;
    void loadAudioUnitComponent(const std::shared_ptr<OrvoEffect>& unit, UnitCompletion completion) override;
    au::OSStatus connectUnit(OrvoEffect* previous, OrvoEffect& unit) override;
    au::OSStatus removeConnectionforUnit(OrvoEffect& unit) override;

    au::OSStatus prepare() override;
    au::OSStatus startEngine() override;
    au::OSStatus stopEngine() override;
    au::OSStatus destroyEngine() override;
    au::OSStatus updateEngine() override;
    bool isRunning() const override;
    bool requiresDisconnectionInReverseOrderOfConnection() const override { return true; }

    au::OSStatus addNode(const std::shared_ptr<LTAudioEngineNode>& node) override;
    au::OSStatus removeNode(const std::shared_ptr<LTAudioEngineNode>& node) override;
    au::OSStatus connectSource(const std::shared_ptr<LTAudioEngineNode>& source,
                               const std::shared_ptr<LTAudioEngineNode>& destination, uint8_t fromBus,
                               uint8_t toBus) override;
    au::OSStatus connectSourceUnit(const std::shared_ptr<LTAudioEngineNode>& source,
                                   const std::shared_ptr<LTAudioEngineNode>& destination, uint8_t fromBus,
                                   uint8_t toBus) override;
    au::OSStatus disconnectDestinationNode(const std::shared_ptr<LTAudioEngineNode>& node, uint8_t inputBus) override;
    au::OSStatus disconnectDestinationUnit(const std::shared_ptr<LTAudioEngineNode>& node) override;
    std::shared_ptr<LTAudioEngineNodeRenderCallback> sourceNodeRenderCallbackRepresentation() override {
        return nullptr;
    }
    void instantiateAudioEngineNodeWithComponentDescription(const au::ComponentDescription& description,
                                                            NodeCompletion completion) override;
    void instantiateVariSpeedAudioEngineNodeWithCompletion(
        NodeCompletion completion, const std::shared_ptr<LTAudioEngineNodeRenderCallback>& renderCallback) override;
    void instantiateMixerAudioEngineNodeWithCompletion(NodeCompletion completion) override;
    void instantiateOutputNodeWithCompletion(NodeCompletion completion) override;
    au::OSStatus loadNode(const std::shared_ptr<LTAudioEngineNode>& node) override;

private:
    // The nodes hold units the graph owns; when the graph goes, they must let go of them.
    void forgetGraphUnits();

    std::shared_ptr<au::Graph> audioGraph_;
    std::vector<std::weak_ptr<LTAudioGraphEngineNode>> addedNodes_;
    bool started_ = false;
};
