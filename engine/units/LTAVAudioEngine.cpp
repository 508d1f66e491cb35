/*
 * Adapts the chain's engine interface to one platform engine object, held in audioGraph_. Node
 * operations unwrap the chain's node wrappers and forward the platform nodes to it, while loading,
 * unloading and connecting a unit are handed to the unit itself along with this engine. A wrapper
 * with no platform node behind it makes a node operation succeed without effect, so kNoErr doesn't
 * prove that anything was attached or connected. Plain construction leaves audioGraph_ empty: a
 * factory or lt_setupGraph must fill it before the graph is used.
 */
#include "engine/units/LTAVAudioEngine.h"

#include "engine/units/EngineLog.h"
#include "engine/units/LTAVAudioEngineNode.h"
#include "engine/units/LTAVAudioEngineNodeRenderCallback.h"
#include "engine/units/LTMaximumFramesPerSlice.h"
#include "engine/units/OrvoEffect.h"
#include "platform/audio/units/Engine.h"
#include "platform/audio/units/EngineNode.h"
#include "platform/audio/units/SourceNode.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

namespace {

// The status by which every failure of the engine object is reported.
constexpr au::OSStatus kEngineObjectFailure = 1;
// Errors of the platform's unit instantiation carry the status in this domain.
constexpr const char* kStatusErrorDomain = "NSOSStatusErrorDomain";

// Gives null for a null wrapper, a wrapper of another engine's kind and a wrapper holding no node;
// callers treat the three alike.
std::shared_ptr<au::EngineNode> platformNodeOf(const std::shared_ptr<LTAudioEngineNode>& node) {
    auto* avNode = dynamic_cast<LTAVAudioEngineNode*>(node.get());
    return avNode ? avNode->avAudioNode() : nullptr;
}

// The text goes in as an argument and not as the format, so a percent sign in it stays literal.
void logFailure(const char* text) {
    fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent, "%s", text);
}

} // namespace

LTAVAudioEngine::LTAVAudioEngine() = default;
LTAVAudioEngine::~LTAVAudioEngine() = default;

std::shared_ptr<LTAVAudioEngine> LTAVAudioEngine::initDefaultEngine(bool isEngineAvailable) {
    // Shared ownership is required from the start, since loadUnit calls shared_from_this().
    auto engine = std::make_shared<LTAVAudioEngine>();
    engine->lt_setupGraph();
    engine->setIsEngineAvailable(isEngineAvailable);
    return engine;
}

// The engine must not be null, as later calls dereference it unchecked. Availability isn't set
// here and keeps its initial value.
std::shared_ptr<LTAVAudioEngine> LTAVAudioEngine::initWithAUGraph(std::shared_ptr<au::Engine> engine) {
    auto wrapper = std::make_shared<LTAVAudioEngine>();
    wrapper->audioGraph_ = std::move(engine);
    return wrapper;
}

void LTAVAudioEngine::lt_setupGraph() {
    // Calling this again swaps in a fresh engine; nodes attached to the former one aren't carried
    // over.
    audioGraph_ = std::make_shared<au::Engine>();
}

// ---------------------------------------------------------------------------------------------------------------
// Units

void LTAVAudioEngine::loadUnit(const std::shared_ptr<OrvoEffect>& unit, UnitCompletion completion) {
    // The callback holds the unit, so it outlives an asynchronous load even if the caller lets go
    // of it.
    unit->loadUnitIntoEngine(shared_from_this(), [unit, completion](std::optional<fnd::Error> error) {
        if (!error) {
            // Set only after a successful load and before the completion, so whoever continues
            // there finds the slice limit in place.
            unit->setMaximumFramesPerSlice(LTMaximumFramesPerSlice);
        }
        completion(std::move(error));
    });
}

// Completes with the error before returning, so callers must be ready for a synchronous answer.
void LTAVAudioEngine::loadAudioUnitComponent(const std::shared_ptr<OrvoEffect>&, UnitCompletion completion) {
    completion(fnd::Error(kLTAudioSystemErrorDomain, au::kErrUnimplemented));
}

au::OSStatus LTAVAudioEngine::unloadUnit(OrvoEffect& unit) {
    return unit.unloadUnitFromEngine(*this);
}

// A null previous is handed on as it is; the unit decides what that means.
au::OSStatus LTAVAudioEngine::connectUnit(OrvoEffect* previous, OrvoEffect& unit) {
    return unit.connectToUnit(previous, *this);
}

au::OSStatus LTAVAudioEngine::removeConnectionforUnit(OrvoEffect& unit) {
    return unit.removeConnectionfromGraph(*this);
}

// ---------------------------------------------------------------------------------------------------------------
// Engine life

au::OSStatus LTAVAudioEngine::prepare() {
    if (audioGraph_->prepare() != au::kNoErr) {
        logFailure("Playthrough Error prepare");
        // The engine's own status is dropped: callers can test for failure but can't learn its
        // cause from the result.
        return kEngineObjectFailure;
    }
    return au::kNoErr;
}

au::OSStatus LTAVAudioEngine::startEngine() {
    if (audioGraph_->start() != au::kNoErr) {
        fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent, "Playthrough Error startEngine: %d", 0);
        return kEngineObjectFailure;
    }
    return au::kNoErr;
}

// Has no failure path: the caller gets kNoErr in every case.
au::OSStatus LTAVAudioEngine::stopEngine() {
    audioGraph_->stop();
    return au::kNoErr;
}

bool LTAVAudioEngine::isRunning() const {
    return audioGraph_->isRunning();
}

// ---------------------------------------------------------------------------------------------------------------
// Nodes

void LTAVAudioEngine::instantiateAudioEngineNodeWithComponentDescription(const au::ComponentDescription& description,
                                                                         NodeCompletion completion) {
    // Read now and captured by value, so the loading callback needs no access to this engine.
    const bool available = isEngineAvailable();
    // The completion (and what it holds: the engine, the unit, the chain) and the node move on to the main thread:
    // a copy left on the loading thread could be their last owner, and their teardown would race the main thread's.
    au::EngineNode::instantiate(description, [available, completion = std::move(completion)](
                                                 std::shared_ptr<au::EngineNode> node, au::OSStatus status) mutable {
        // A wrapper is made even when instantiation failed, so the completion has to look at the
        // error and not at whether the pointer is null.
        auto wrapped = std::make_shared<LTAVAudioEngineNode>(std::move(node), available);
        std::optional<fnd::Error> error;
        if (status != au::kNoErr) {
            // The status passes through unchanged as the code: -50 arrives as code -50 in
            // NSOSStatusErrorDomain.
            error = fnd::Error(kStatusErrorDomain, status);
        }
        // Moving the completion out leaves the outer callback without one, so that callback is
        // good for a single run.
        fnd::DispatchQueue::main()->async(
            [completion = std::move(completion), wrapped = std::move(wrapped), error] { completion(wrapped, error); });
    });
}

void LTAVAudioEngine::instantiateVariSpeedAudioEngineNodeWithCompletion(
    NodeCompletion completion, const std::shared_ptr<LTAudioEngineNodeRenderCallback>& renderCallback) {
    std::shared_ptr<au::EngineNode> node;
    auto* holder = dynamic_cast<LTAVAudioEngineNodeRenderCallback*>(renderCallback.get());
    // A source node needs all three: an available engine, a callback wrapper of this engine's kind
    // and a block set in it. With the engine available but no block set, for instance, the result
    // is a varispeed node, and no error is reported.
    if (isEngineAvailable() && holder && holder->renderCallback()) {
        node = au::SourceNode::make(holder->renderCallback());
    } else {
        node = au::EngineNode::makeVarispeed();
    }
    completion(std::make_shared<LTAVAudioEngineNode>(std::move(node), isEngineAvailable()), std::nullopt);
}

// Unlike the instantiation from a component description, this completes before returning, on the
// caller's thread.
void LTAVAudioEngine::instantiateMixerAudioEngineNodeWithCompletion(NodeCompletion completion) {
    completion(std::make_shared<LTAVAudioEngineNode>(au::EngineNode::makeMixer(), isEngineAvailable()), std::nullopt);
}

void LTAVAudioEngine::instantiateOutputNodeWithCompletion(NodeCompletion completion) {
    auto node = std::make_shared<LTAVAudioEngineNode>(audioGraph_->outputNode(), isEngineAvailable());
    // The output node belongs to the engine itself; this mark makes removeNode leave it attached.
    node->setIsDefaultAttached(true);
    completion(node, std::nullopt);
}

// Returns an empty holder of the kind the varispeed instantiation looks for; the caller has to set
// its block first to get a source node.
std::shared_ptr<LTAudioEngineNodeRenderCallback> LTAVAudioEngine::sourceNodeRenderCallbackRepresentation() {
    return std::make_shared<LTAVAudioEngineNodeRenderCallback>();
}

au::OSStatus LTAVAudioEngine::addNode(const std::shared_ptr<LTAudioEngineNode>& node) {
    auto platformNode = platformNodeOf(node);
    // A node without a platform counterpart skips the attach and counts as added.
    if (platformNode && audioGraph_->attach(platformNode) != au::kNoErr) {
        logFailure("Playthrough Error addNode");
        return kEngineObjectFailure;
    }
    return au::kNoErr;
}

au::OSStatus LTAVAudioEngine::removeNode(const std::shared_ptr<LTAudioEngineNode>& node) {
    auto platformNode = platformNodeOf(node);
    // Removing is repeatable: a node already detached, or never attached, gives kNoErr. The null
    // test must come first because isAttached takes the node by reference.
    if (!platformNode || node->isDefaultAttached() || !audioGraph_->isAttached(*platformNode)) {
        return au::kNoErr;
    }
    if (audioGraph_->detach(platformNode) != au::kNoErr) {
        logFailure("Playthrough Error removeNode");
        return kEngineObjectFailure;
    }
    return au::kNoErr;
}

au::OSStatus LTAVAudioEngine::connectSource(const std::shared_ptr<LTAudioEngineNode>& source,
                                            const std::shared_ptr<LTAudioEngineNode>& destination, uint8_t fromBus,
                                            uint8_t toBus) {
    auto from = platformNodeOf(source);
    auto to = platformNodeOf(destination);
    // One missing end is enough to skip the connection, and the caller still gets kNoErr.
    if (!from || !to) {
        return au::kNoErr;
    }
    if (audioGraph_->connect(from, to, fromBus, toBus) != au::kNoErr) {
        logFailure("Playthrough Error connectSource");
        return kEngineObjectFailure;
    }
    return au::kNoErr;
}

au::OSStatus LTAVAudioEngine::connectSourceUnit(const std::shared_ptr<LTAudioEngineNode>&,
                                                const std::shared_ptr<LTAudioEngineNode>&, uint8_t, uint8_t) {
    return au::kErrUnimplemented;
}

// The bus number is ignored; the engine is given only the node. A node that isn't attached has
// nothing to disconnect and counts as success.
au::OSStatus LTAVAudioEngine::disconnectDestinationNode(const std::shared_ptr<LTAudioEngineNode>& node, uint8_t) {
    auto platformNode = platformNodeOf(node);
    if (!platformNode || !audioGraph_->isAttached(*platformNode)) {
        return au::kNoErr;
    }
    if (audioGraph_->disconnectNodeInput(platformNode) != au::kNoErr) {
        logFailure("Playthrough Error disconnectDestinationNode");
        return kEngineObjectFailure;
    }
    return au::kNoErr;
}

// Unit-level calls answer kErrUnimplemented, unlike the node-level ones, which turn into no-ops
// when there is no platform node.
au::OSStatus LTAVAudioEngine::disconnectDestinationUnit(const std::shared_ptr<LTAudioEngineNode>&) {
    return au::kErrUnimplemented;
}

// Fails for any node, so loading has to go through the instantiate methods or loadUnit.
au::OSStatus LTAVAudioEngine::loadNode(const std::shared_ptr<LTAudioEngineNode>&) {
    return au::kErrUnimplemented;
}
