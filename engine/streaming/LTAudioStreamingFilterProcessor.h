#pragma once

#include "platform/audio/units/Graph.h"
#include "platform/audio/units/StreamDescription.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace au {
class AudioUnit;
class Engine;
class EngineNode;
} // namespace au

// Splices an owner's processing (the effect chain) between a streaming player's converter unit and its output.
class LTAudioStreamingFilterProcessor {
public:
    virtual ~LTAudioStreamingFilterProcessor() = default;
    virtual void prepareProcessor() = 0;
    // Connects the source unit's output bus to the destination unit's input bus through the processor's own units
    // and calls the completion (on the main queue) once the path is ready.
    virtual void connectNode(au::NodeId sourceNode, au::AudioUnit* sourceUnit,
                             const au::StreamDescription& sourceDescription, uint32_t sourceBus,
                             au::NodeId destinationNode, au::AudioUnit* destinationUnit,
                             const au::StreamDescription& destinationDescription, uint32_t destinationBus,
                             const std::shared_ptr<au::Graph>& graph, std::function<void()> completion) = 0;
    // The same on the engine object.
    virtual void connectUnit(const std::shared_ptr<au::EngineNode>& source,
                             const au::StreamDescription& sourceDescription, uint32_t sourceBus,
                             const std::shared_ptr<au::EngineNode>& destination,
                             const au::StreamDescription& destinationDescription, uint32_t destinationBus,
                             const std::shared_ptr<au::Engine>& engine, std::function<void()> completion) = 0;
    virtual void destroyProcessor() = 0;
};
