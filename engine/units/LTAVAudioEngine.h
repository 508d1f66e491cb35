#pragma once

#include "engine/units/LTAudioEngine.h"

#include <memory>

namespace au {
class Engine;
}

// The engine on the platform's engine object: units are instantiated asynchronously, the engine's own output node
// is the destination, and with the engine available a data-pull unit's varispeed node is a source node rendering
// through a block. Failures the engine object reports become a status of 1, logged. The unit-level connections of
// the graph engine have no counterpart here: a chain with a unit that has no node of its own runs on the graph.
//
// Node instantiations complete on the main queue, so that loading never races the chain that drives the engine.
class LTAVAudioEngine : public LTAudioEngine {
public:
    static std::shared_ptr<LTAVAudioEngine> initDefaultEngine(bool isEngineAvailable);
    // Wraps an engine object made elsewhere.
    static std::shared_ptr<LTAVAudioEngine> initWithAUGraph(std::shared_ptr<au::Engine> engine);

    LTAVAudioEngine();
    ~LTAVAudioEngine() override;

    void lt_setupGraph();
    const std::shared_ptr<au::Engine>& audioGraph() const { return audioGraph_; }

    void loadUnit(const std::shared_ptr<OrvoEffect>& unit, UnitCompletion completion) override;
    au::OSStatus unloadUnit(OrvoEffect& unit) override;
    void loadAudioUnitComponent(const std::shared_ptr<OrvoEffect>& unit, UnitCompletion completion) override;
    au::OSStatus connectUnit(OrvoEffect* previous, OrvoEffect& unit) override;
    au::OSStatus removeConnectionforUnit(OrvoEffect& unit) override;

    au::OSStatus prepare() override;
    au::OSStatus startEngine() override;
    au::OSStatus stopEngine() override;
    au::OSStatus destroyEngine() override { return au::kNoErr; }
    au::OSStatus updateEngine() override { return au::kNoErr; }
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
    std::shared_ptr<LTAudioEngineNodeRenderCallback> sourceNodeRenderCallbackRepresentation() override;
    void instantiateAudioEngineNodeWithComponentDescription(const au::ComponentDescription& description,
                                                            NodeCompletion completion) override;
    void instantiateVariSpeedAudioEngineNodeWithCompletion(
        NodeCompletion completion, const std::shared_ptr<LTAudioEngineNodeRenderCallback>& renderCallback) override;
    void instantiateMixerAudioEngineNodeWithCompletion(NodeCompletion completion) override;
    void instantiateOutputNodeWithCompletion(NodeCompletion completion) override;
    au::OSStatus loadNode(const std::shared_ptr<LTAudioEngineNode>& node) override;

private:
    std::shared_ptr<au::Engine> audioGraph_;
};
