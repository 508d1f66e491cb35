/*
 * Keeps a graph of audio nodes and records a connection in two places: a Link in links_ and a
 * property on the destination's unit that points at the source's unit. Nodes must be attached
 * before they are connected. prepare() makes the output node and initializes the units, start()
 * runs that node, and rendering then pulls from the output back through the connections. Switching
 * between real-time and offline mode is refused while running; it swaps the output node and
 * reconnects what fed it.
 */
#include "platform/audio/units/Engine.h"

#include "platform/audio/units/Component.h"
#include "platform/audio/units/GenericOutput.h"
#include "platform/audio/units/PlayerNode.h"

#include <algorithm>

namespace au {

namespace {

constexpr ComponentDescription kDefaultOutput{kTypeOutput, 0x64656620 /* 'def ' */, kManufacturerApple, 0, 0};

} // namespace

Engine::Engine() = default;

// Nodes are shared and can outlive the engine. Rendering stops first, then the connections are
// taken out of the units and the back pointers cleared; otherwise a surviving node would keep
// pointing at the destroyed engine.
Engine::~Engine() {
    stop();
    for (const Link& link : links_) {
        link.destination->audioUnit()->setPropertyValue(kPropertyMakeConnection, kScopeInput, link.destinationBus,
                                                        Connection{nullptr, 0, link.destinationBus});
    }
    for (auto& node : nodes_) {
        node->engine_ = nullptr;
    }
}

bool Engine::isAttached(const EngineNode& node) const {
    return node.engine_ == this;
}

std::vector<std::shared_ptr<EngineNode>> Engine::attachedNodes() const {
    return nodes_;
}

OSStatus Engine::attach(const std::shared_ptr<EngineNode>& node) {
    if (!node || !node->audioUnit()) {
        return kErrParam;
    }
    if (node->engine_ == this) {
        return kNoErr;
    }
    if (node->engine_) {
        return kErrParam; // attached to another engine
    }
    node->engine_ = this;
    nodes_.push_back(node);
    // Players attached after the mode was chosen have to be told of it here; those already
    // attached hear it from the mode switches.
    if (auto* player = dynamic_cast<PlayerNode*>(node.get())) {
        player->setManualRendering(manual_);
    }
    return kNoErr;
}

OSStatus Engine::detach(const std::shared_ptr<EngineNode>& node) {
    if (!node || node->engine_ != this) {
        return kErrParam;
    }
    // The output node keeps its connections too, and the call still reports success.
    if (node == output_) {
        return kNoErr;
    }
    // engine_ is cleared only after the links are cut, since both disconnect calls refuse a node
    // that is not attached here.
    disconnectNodeInput(node);
    disconnectNodeOutput(node);
    node->engine_ = nullptr;
    std::erase(nodes_, node);
    if (isRunning()) {
        // The render thread may be inside the node's unit for the rest of this cycle.
        detachedWhileRunning_.push_back(node);
    }
    return kNoErr;
}

OSStatus Engine::makeOutputNode() {
    if (output_) {
        return kNoErr;
    }
    OSStatus status = kNoErr;
    std::shared_ptr<EngineNode> node;
    // Offline mode skips the default device, and a default unit that cannot be made also falls
    // back to the generic output, so an error comes back only when that fails too.
    if (!manual_ && Component::findNext(nullptr, kDefaultOutput)) {
        node = EngineNode::make(kDefaultOutput, &status);
    }
    if (!node) {
        node = EngineNode::make(GenericOutput::kDescription, &status);
    }
    if (!node) {
        return status;
    }
    if (manual_) {
        AudioUnit* unit = node->audioUnit();
        unit->setPropertyValue(kPropertyMaximumFramesPerSlice, kScopeGlobal, 0, manualMaxFrames_);
        unit->setStreamFormat(kScopeInput, 0, manualFormat_);
        unit->setStreamFormat(kScopeOutput, 0, manualFormat_);
    }
    node->engine_ = this;
    nodes_.push_back(node);
    output_ = std::move(node);
    return kNoErr;
}

std::shared_ptr<EngineNode> Engine::outputNode() {
    makeOutputNode();
    return output_;
}

OSStatus Engine::setInputConnection(EngineNode& destination, uint32_t bus, EngineNode* source, uint32_t sourceBus) {
    return destination.audioUnit()->setPropertyValue(
        kPropertyMakeConnection, kScopeInput, bus, Connection{source ? source->audioUnit() : nullptr, sourceBus, bus});
}

OSStatus Engine::connect(const std::shared_ptr<EngineNode>& source, const std::shared_ptr<EngineNode>& destination,
                         uint32_t sourceBus, uint32_t destinationBus, const StreamDescription* format) {
    if (!source || !destination || source == destination || source->engine_ != this || destination->engine_ != this) {
        return kErrParam;
    }
    AudioUnit* from = source->audioUnit();
    AudioUnit* to = destination->audioUnit();
    if (sourceBus >= from->elementCount(kScopeOutput)) {
        return kErrInvalidElement;
    }
    if (destinationBus >= to->elementCount(kScopeInput)) {
        // Mixers take more inputs as sources arrive.
        const uint32_t count = destinationBus + 1;
        if (to->setPropertyValue(kPropertyElementCount, kScopeInput, 0, count) != kNoErr) {
            return kErrInvalidElement;
        }
    }
    // Without an explicit format the source keeps its own and the destination adopts it; the
    // setters are skipped where formats already match.
    const StreamDescription negotiated = format ? *format : from->streamFormat(kScopeOutput, sourceBus);
    OSStatus status = kNoErr;
    if (format && from->streamFormat(kScopeOutput, sourceBus) != *format) {
        status = from->setStreamFormat(kScopeOutput, sourceBus, *format);
    }
    if (status == kNoErr && to->streamFormat(kScopeInput, destinationBus) != negotiated) {
        status = to->setStreamFormat(kScopeInput, destinationBus, negotiated);
    }
    if (status != kNoErr) {
        return status;
    }
    // A bus takes part in one connection: older ones on either end go.
    for (auto it = links_.begin(); it != links_.end();) {
        const bool sameInput = it->destination == destination.get() && it->destinationBus == destinationBus;
        const bool sameOutput = it->source == source.get() && it->sourceBus == sourceBus;
        if (sameInput || sameOutput) {
            // The requested input is overwritten by the connection made below, so only another
            // input fed by the same source bus needs clearing. With A on input 0 and B on input 1
            // of a mixer, connecting A's same bus to input 1 drops both links but clears input 0
            // alone.
            if (!sameInput) {
                setInputConnection(*it->destination, it->destinationBus, nullptr, 0);
            }
            it = links_.erase(it);
        } else {
            ++it;
        }
    }
    status = setInputConnection(*destination, destinationBus, source.get(), sourceBus);
    if (status == kNoErr) {
        links_.push_back({source.get(), sourceBus, destination.get(), destinationBus});
    }
    return status;
}

OSStatus Engine::disconnectNodeInput(const std::shared_ptr<EngineNode>& node, uint32_t bus) {
    if (!node || node->engine_ != this) {
        return kErrParam;
    }
    std::erase_if(links_, [&](const Link& l) { return l.destination == node.get() && l.destinationBus == bus; });
    return bus < node->numberOfInputs() ? setInputConnection(*node, bus, nullptr, 0) : kNoErr;
}

OSStatus Engine::disconnectNodeInput(const std::shared_ptr<EngineNode>& node) {
    if (!node || node->engine_ != this) {
        return kErrParam;
    }
    std::erase_if(links_, [&](const Link& l) { return l.destination == node.get(); });
    // Inputs are cleared whether or not a link names them, because links_ knows only the
    // connections made through connect().
    for (uint32_t bus = 0; bus < node->numberOfInputs(); ++bus) {
        setInputConnection(*node, bus, nullptr, 0);
    }
    return kNoErr;
}

OSStatus Engine::disconnectNodeOutput(const std::shared_ptr<EngineNode>& node) {
    if (!node || node->engine_ != this) {
        return kErrParam;
    }
    // A connection is held by the destination's input, so cutting an output means searching for
    // the links that name this source.
    for (auto it = links_.begin(); it != links_.end();) {
        if (it->source == node.get()) {
            setInputConnection(*it->destination, it->destinationBus, nullptr, 0);
            it = links_.erase(it);
        } else {
            ++it;
        }
    }
    return kNoErr;
}

OSStatus Engine::prepare() {
    OSStatus result = makeOutputNode();
    if (result != kNoErr) {
        return result;
    }
    for (auto& node : nodes_) {
        AudioUnit* unit = node->audioUnit();
        // The limit has to rise before initialize(), which prepares for it: EffectUnit passes
        // maximumFramesPerSlice() to its own prepare() there. With a manual maximum of 4096, a
        // unit at 512 goes to 4096 and one at 8192 stays.
        if (manual_ && unit->maximumFramesPerSlice() < manualMaxFrames_) {
            unit->setPropertyValue(kPropertyMaximumFramesPerSlice, kScopeGlobal, 0, manualMaxFrames_);
        }
        OSStatus status = unit->initialize();
        // A failing unit does not keep the others from being initialized; the caller gets the
        // first failure.
        if (status != kNoErr && result == kNoErr) {
            result = status;
        }
    }
    return result;
}

OSStatus Engine::start() {
    OSStatus status = prepare();
    if (status != kNoErr) {
        return status;
    }
    return output_->audioUnit()->start();
}

void Engine::stop() {
    if (output_ && output_->audioUnit()->isRunning()) {
        output_->audioUnit()->stop();
    }
    // Render times and detached nodes are dealt with after the output's stop, because the render
    // thread may use those nodes until then.
    for (auto& node : nodes_) {
        node->forgetRenderTime();
    }
    detachedWhileRunning_.clear();
}

bool Engine::isRunning() const {
    return output_ && output_->audioUnit()->isRunning();
}

OSStatus Engine::enableManualRenderingMode(const StreamDescription& format, uint32_t maximumFrames) {
    if (isRunning()) {
        return kErrCannotDoInCurrentContext;
    }
    if (maximumFrames == 0 || !format.isFloat32()) {
        return kErrParam;
    }
    // The mode, format and frame limit are stored first because makeOutputNode() reads them when
    // replaceOutputNode() calls it.
    manual_ = true;
    manualFormat_ = format;
    manualMaxFrames_ = maximumFrames;
    manualSampleTime_ = 0;
    for (auto& node : nodes_) {
        if (auto* player = dynamic_cast<PlayerNode*>(node.get())) {
            player->setManualRendering(true);
        }
    }
    return replaceOutputNode();
}

void Engine::disableManualRenderingMode() {
    if (!manual_ || isRunning()) {
        return;
    }
    manual_ = false;
    for (auto& node : nodes_) {
        if (auto* player = dynamic_cast<PlayerNode*>(node.get())) {
            player->setManualRendering(false);
        }
    }
    replaceOutputNode();
}

OSStatus Engine::replaceOutputNode() {
    // The new output node takes over the old one's input connections.
    std::vector<Link> feeding;
    if (output_) {
        // The links are copied before they are erased. They hold raw pointers, so the shared
        // pointers that connect() wants are looked up in nodes_ afterwards.
        for (const Link& l : links_) {
            if (l.destination == output_.get()) {
                feeding.push_back(l);
            }
        }
        std::erase_if(links_, [&](const Link& l) { return l.destination == output_.get(); });
        output_->engine_ = nullptr;
        std::erase(nodes_, output_);
        output_.reset();
    }
    OSStatus status = makeOutputNode();
    if (status != kNoErr) {
        return status;
    }
    for (const Link& l : feeding) {
        auto source = std::find_if(nodes_.begin(), nodes_.end(), [&](const auto& n) { return n.get() == l.source; });
        if (source != nodes_.end()) {
            // Offline, the sources are switched to the manual format; otherwise the new output's
            // input takes the format its source already has.
            const StreamDescription* format = manual_ ? &manualFormat_ : nullptr;
            OSStatus s = connect(*source, output_, l.sourceBus, l.destinationBus, format);
            status = status == kNoErr ? s : status;
        }
    }
    return status;
}

OSStatus Engine::renderOffline(uint32_t frames, BufferList& output) {
    if (!manual_) {
        return kErrCannotDoInCurrentContext;
    }
    if (!isRunning()) {
        return kErrUninitialized;
    }
    if (frames > manualMaxFrames_) {
        return kErrTooManyFramesToProcess;
    }
    uint32_t flags = 0;
    const TimeStamp time = TimeStamp::withSampleTime(double(manualSampleTime_));
    OSStatus status = output_->audioUnit()->render(&flags, &time, 0, frames, &output);
    // The clock moves only on success: after 512 good frames the next call renders at 512, and if
    // that one fails, the call after it renders at 512 again.
    if (status == kNoErr) {
        manualSampleTime_ += frames;
    }
    return status;
}

} // namespace au
