#pragma once

#include "engine/units/LTAudioEngineNode.h"
#include "engine/units/LTAudioEngineNodeRenderCallback.h"
#include "platform/audio/units/ComponentDescription.h"
#include "platform/audio/units/Status.h"
#include "platform/foundation/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class OrvoEffect;

// The engine through which a chain and its units reach the platform's audio processing: unit loading, connections
// at unit and at node level, and the engine's life. Two implementations: the audio-unit graph (LTAudioGraphEngine)
// and the engine object (LTAVAudioEngine). Engines live in shared pointers; the control calls come from the thread
// that drives the chain.
class LTAudioEngine : public std::enable_shared_from_this<LTAudioEngine> {
public:
    using UnitCompletion = std::function<void(std::optional<fnd::Error> error)>;
    using NodeCompletion =
        std::function<void(std::shared_ptr<LTAudioEngineNode> node, std::optional<fnd::Error> error)>;

    virtual ~LTAudioEngine() = default;

    // ---- Units: the engine drives the unit's own steps.
    virtual void loadUnit(const std::shared_ptr<OrvoEffect>& unit, UnitCompletion completion) = 0;
    virtual au::OSStatus unloadUnit(OrvoEffect& unit) = 0;
    virtual void loadAudioUnitComponent(const std::shared_ptr<OrvoEffect>& unit, UnitCompletion completion) = 0;
    // previous may be null.
    virtual au::OSStatus connectUnit(OrvoEffect* previous, OrvoEffect& unit) = 0;
    virtual au::OSStatus removeConnectionforUnit(OrvoEffect& unit) = 0;

    // ---- Life.
    virtual au::OSStatus prepare() = 0;
    virtual au::OSStatus startEngine() = 0;
    virtual au::OSStatus stopEngine() = 0;
    virtual au::OSStatus destroyEngine() = 0;
    virtual au::OSStatus updateEngine() = 0;
    virtual bool isRunning() const = 0;
    virtual bool requiresDisconnectionInReverseOrderOfConnection() const = 0;

    // ---- Nodes. Null nodes are accepted and connect nothing.
    virtual au::OSStatus addNode(const std::shared_ptr<LTAudioEngineNode>& node) = 0;
    virtual au::OSStatus removeNode(const std::shared_ptr<LTAudioEngineNode>& node) = 0;
    virtual au::OSStatus connectSource(const std::shared_ptr<LTAudioEngineNode>& source,
                                       const std::shared_ptr<LTAudioEngineNode>& destination, uint8_t fromBus,
                                       uint8_t toBus) = 0;
    virtual au::OSStatus connectSourceUnit(const std::shared_ptr<LTAudioEngineNode>& source,
                                           const std::shared_ptr<LTAudioEngineNode>& destination, uint8_t fromBus,
                                           uint8_t toBus) = 0;
    virtual au::OSStatus disconnectDestinationNode(const std::shared_ptr<LTAudioEngineNode>& node,
                                                   uint8_t inputBus) = 0;
    virtual au::OSStatus disconnectDestinationUnit(const std::shared_ptr<LTAudioEngineNode>& node) = 0;
    virtual std::shared_ptr<LTAudioEngineNodeRenderCallback> sourceNodeRenderCallbackRepresentation() = 0;
    virtual void instantiateAudioEngineNodeWithComponentDescription(const au::ComponentDescription& description,
                                                                    NodeCompletion completion) = 0;
    virtual void instantiateVariSpeedAudioEngineNodeWithCompletion(
        NodeCompletion completion, const std::shared_ptr<LTAudioEngineNodeRenderCallback>& renderCallback) = 0;
    virtual void instantiateMixerAudioEngineNodeWithCompletion(NodeCompletion completion) = 0;
    virtual void instantiateOutputNodeWithCompletion(NodeCompletion completion) = 0;
    virtual au::OSStatus loadNode(const std::shared_ptr<LTAudioEngineNode>& node) = 0;

    bool isEngineAvailable() const { return isEngineAvailable_; }
    void setIsEngineAvailable(bool value) { isEngineAvailable_ = value; }

private:
    bool isEngineAvailable_ = false;
};
