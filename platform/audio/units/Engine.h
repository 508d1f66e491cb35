#pragma once

#include "platform/audio/units/EngineNode.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace au {

// The engine object: nodes attached to it, connected output bus to input bus, rendered from its own output node.
// Connections take an explicit format or negotiate one (the source's output format on that bus, which then becomes
// the destination's input format). Failures that the platform's engine reports by exception are returned here as
// status codes. Calls come from one control thread at a time.
//
// Real-time mode (default): the output node is the default device's output unit when the device layer has
// registered one ('auou'/'def '), else a generic output; start() starts it. Offline mode
// (enableManualRenderingMode): the output node is a generic output, and renderOffline() pulls the chain on the
// caller's thread.
class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    OSStatus attach(const std::shared_ptr<EngineNode>& node);
    // Disconnects the node's inputs and outputs and detaches it. The output node stays attached.
    OSStatus detach(const std::shared_ptr<EngineNode>& node);
    bool isAttached(const EngineNode& node) const;
    std::vector<std::shared_ptr<EngineNode>> attachedNodes() const;

    // Connects an output bus of one attached node to an input bus of another; with a null format the source's
    // output format on that bus applies. A mixer destination grows its input buses as needed.
    OSStatus connect(const std::shared_ptr<EngineNode>& source, const std::shared_ptr<EngineNode>& destination,
                     uint32_t sourceBus, uint32_t destinationBus, const StreamDescription* format = nullptr);
    // Disconnects every input bus of the node.
    OSStatus disconnectNodeInput(const std::shared_ptr<EngineNode>& node);
    OSStatus disconnectNodeInput(const std::shared_ptr<EngineNode>& node, uint32_t bus);
    // Disconnects every connection from the node's outputs.
    OSStatus disconnectNodeOutput(const std::shared_ptr<EngineNode>& node);

    // Initializes every attached node's unit.
    OSStatus prepare();
    // Prepares when needed and starts the output node; its failure status is returned.
    OSStatus start();
    void stop();
    bool isRunning() const;

    // The engine's own output node, made on first use and attached from the start.
    std::shared_ptr<EngineNode> outputNode();

    // Offline mode, only while stopped: the output node becomes a generic output whose input takes `format`,
    // rendering at most `maximumFrames` frames per call.
    OSStatus enableManualRenderingMode(const StreamDescription& format, uint32_t maximumFrames);
    void disableManualRenderingMode();
    bool isInManualRenderingMode() const { return manual_; }
    // Renders the next `frames` frames of the chain into the list (whose buffers may have null data: they then
    // point at the output node's memory). Only while started in offline mode.
    OSStatus renderOffline(uint32_t frames, BufferList& output);
    // Frames rendered in offline mode since the mode was enabled.
    int64_t manualRenderingSampleTime() const { return manualSampleTime_; }

private:
    struct Link {
        EngineNode* source;
        uint32_t sourceBus;
        EngineNode* destination;
        uint32_t destinationBus;
    };

    OSStatus makeOutputNode();
    OSStatus replaceOutputNode();
    OSStatus setInputConnection(EngineNode& destination, uint32_t bus, EngineNode* source, uint32_t sourceBus);

    std::vector<std::shared_ptr<EngineNode>> nodes_;
    std::vector<std::shared_ptr<EngineNode>> detachedWhileRunning_;
    std::vector<Link> links_;
    std::shared_ptr<EngineNode> output_;
    bool manual_ = false;
    uint32_t manualMaxFrames_ = 0;
    StreamDescription manualFormat_;
    int64_t manualSampleTime_ = 0;
};

} // namespace au
