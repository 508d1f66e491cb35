/*
 * Runs the chain on one platform graph, held in audioGraph_. Unit calls hand the engine to the
 * unit, which carries out its own steps, while node calls act on the graph directly. A node gets
 * its number and a borrowed unit pointer in addNode and gives them up in removeNode or when the
 * graph goes away; number 0 means that it is not in the graph. Inputs are connected either through
 * the graph or from unit to unit, and a flag on the destination records which, so that
 * disconnecting takes the matching path.
 */
#include "engine/units/LTAudioGraphEngine.h"

#include "engine/units/EngineLog.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTAudioGraphEngineNode.h"
#include "engine/units/LTMaximumFramesPerSlice.h"
#include "engine/units/OrvoEffect.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Component.h"
#include "platform/audio/units/Graph.h"
#include "platform/foundation/Log.h"

namespace {

// Passed together with the line number to printAudioSystemError as the place of a failure.
constexpr const char* kSourcePath = "LTAudioSystem/LTAudioSystem/LTAudioGraphEngine";

// Gives null both for a null pointer and for a node of another engine's class, so callers need one
// test for the two. The result is borrowed and valid only while the shared pointer holds the node.
LTAudioGraphEngineNode* graphNodeOf(const std::shared_ptr<LTAudioEngineNode>& node) {
    return dynamic_cast<LTAudioGraphEngineNode*>(node.get());
}

// A null node, a foreign node and a node that was never added all give 0, which the connection
// calls take as nothing to connect.
int32_t nodeNumberOf(const std::shared_ptr<LTAudioEngineNode>& node) {
    const LTAudioGraphEngineNode* graphNode = graphNodeOf(node);
    return graphNode ? graphNode->graphNode() : 0;
}

// Shared by loadUnit and loadAudioUnitComponent, so the log line alone does not tell which of them
// failed.
void logLoadError(const fnd::Error& error) {
    fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent, "Playthrough Error loadUnitIntoEngine: %s",
                     error.localizedDescription().c_str());
}

} // namespace

LTAudioGraphEngine::LTAudioGraphEngine() = default;
// Nodes are held by shared pointers elsewhere and can outlive the engine. Clearing them here keeps
// them from pointing at units of a graph that this engine has let go.
LTAudioGraphEngine::~LTAudioGraphEngine() {
    audioGraph_.reset();
    forgetGraphUnits();
}

// Resets the nodes that still believe they are in the graph. The list is weak, so it keeps no node
// alive and skips those already gone.
void LTAudioGraphEngine::forgetGraphUnits() {
    for (const auto& weak : addedNodes_) {
        // Number 0 marks a node that removeNode has already cleared, so there is nothing left to
        // reset.
        if (auto node = weak.lock(); node && node->graphNode() != 0) {
            node->setGraphNode(0);
            node->setGraphUnit(nullptr);
        }
    }
    addedNodes_.clear();
}

// Returns null when the graph cannot be opened, so the result has to be checked before use.
std::shared_ptr<LTAudioGraphEngine> LTAudioGraphEngine::initDefaultEngine(bool isEngineAvailable) {
    auto engine = std::make_shared<LTAudioGraphEngine>();
    engine->setIsEngineAvailable(isEngineAvailable);
    if (engine->lt_setupGraph() != au::kNoErr) {
        fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent, "Playthrough Error lt_setupGraph");
        return nullptr;
    }
    return engine;
}

// Takes the given graph as it is: it is not opened here, and the availability flag keeps its
// default of false.
std::shared_ptr<LTAudioGraphEngine> LTAudioGraphEngine::initWithAUGraph(std::shared_ptr<au::Graph> graph) {
    auto engine = std::make_shared<LTAudioGraphEngine>();
    engine->audioGraph_ = std::move(graph);
    return engine;
}

au::OSStatus LTAudioGraphEngine::lt_setupGraph() {
    auto graph = std::make_shared<au::Graph>();
    const au::OSStatus status = graph->open();
    if (status != au::kNoErr) {
        printAudioSystemError(status, kSourcePath, __LINE__);
        return status;
    }
    // Stored only once it is open, so a failed open leaves audioGraph_ empty instead of holding an
    // unusable graph.
    audioGraph_ = std::move(graph);
    return au::kNoErr;
}

// ---------------------------------------------------------------------------------------------------------------
// Units

void LTAudioGraphEngine::loadUnit(const std::shared_ptr<OrvoEffect>& unit, UnitCompletion completion) {
    // shared_from_this requires the engine to be owned by a shared pointer already, as both
    // factory functions see to. The lambda holds the unit, which keeps it alive until its load has
    // finished.
    unit->loadUnitIntoEngine(shared_from_this(), [unit, completion](std::optional<fnd::Error> error) {
        // The maximum is given even to a unit whose load failed: what it has of a node still renders in slices.
        unit->setMaximumFramesPerSlice(LTMaximumFramesPerSlice);
        if (error) {
            logLoadError(*error);
        }
        // Comes last, so the frame limit is already set when the caller hears of the result. The
        // error is moved out here and must not be read afterwards.
        completion(std::move(error));
    });
}

void LTAudioGraphEngine::loadAudioUnitComponent(const std::shared_ptr<OrvoEffect>& unit, UnitCompletion completion) {
    // Loads only the unit's node, and unlike loadUnit sets no maximum frame count.
    unit->loadAudioNode(shared_from_this(), [completion](std::optional<fnd::Error> error) {
        if (error) {
            logLoadError(*error);
        }
        completion(std::move(error));
    });
}

au::OSStatus LTAudioGraphEngine::unloadUnit(OrvoEffect& unit) {
    // The unit undoes its own loading; the engine logs a failure and passes the status on
    // unchanged.
    const au::OSStatus status = unit.unloadUnitFromEngine(*this);
    if (status != au::kNoErr) {
        fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent, "Playthrough Error unloadUnit: %d", status);
    }
    return status;
}

au::OSStatus LTAudioGraphEngine::connectUnit(OrvoEffect* previous, OrvoEffect& unit) {
    // The unit at the receiving end does the connecting. The previous unit is handed on without a
    // check, so connectToUnit has to cope with null.
    const au::OSStatus status = unit.connectToUnit(previous, *this);
    if (status != au::kNoErr) {
        fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent, "Playthrough Error connectUnit: %d", status);
    }
    return status;
}

au::OSStatus LTAudioGraphEngine::removeConnectionforUnit(OrvoEffect& unit) {
    const au::OSStatus status = unit.removeConnectionfromGraph(*this);
    if (status != au::kNoErr) {
        fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent, "Playthrough Error removeConnectionforUnit: %d",
                         status);
    }
    return status;
}

// ---------------------------------------------------------------------------------------------------------------
// Graph life

au::OSStatus LTAudioGraphEngine::prepare() {
    if (!audioGraph_) {
        return au::kErrUninitialized;
    }
    // The initialization may fail for units whose formats are still being set; the update tells what matters.
    audioGraph_->initialize();
    // The status returned is that of the update alone; the result of the initialization is
    // dropped.
    const au::OSStatus status = audioGraph_->update(nullptr);
    if (status != au::kNoErr) {
        fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent, "Playthrough Error prepare: %d", status);
        printAudioSystemError(status, kSourcePath, __LINE__);
    }
    return status;
}

au::OSStatus LTAudioGraphEngine::startEngine() {
    if (!audioGraph_) {
        return au::kErrUninitialized;
    }
    // Set before the start is tried, so a failed start counts too: removeNode will from then on
    // leave the output node in the graph.
    started_ = true;
    const au::OSStatus status = audioGraph_->start();
    if (status != au::kNoErr) {
        fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent, "Playthrough Error startEngine: %d", status);
        printAudioSystemError(status, kSourcePath, __LINE__);
    }
    return status;
}

au::OSStatus LTAudioGraphEngine::stopEngine() {
    if (!audioGraph_) {
        return au::kErrUninitialized;
    }
    // Stopping does not clear started_, so the special case for the output node in removeNode
    // still applies afterwards.
    const au::OSStatus status = audioGraph_->stop();
    if (status != au::kNoErr) {
        fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent, "Playthrough Error stopEngine: %d", status);
        printAudioSystemError(status, kSourcePath, __LINE__);
    }
    return status;
}

au::OSStatus LTAudioGraphEngine::updateEngine() {
    if (!audioGraph_) {
        return au::kErrUninitialized;
    }
    bool isUpdated = false;
    const au::OSStatus status = audioGraph_->update(&isUpdated);
    if (status != au::kNoErr) {
        fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent, "Playthrough Error updateEngine: %d", status);
    }
    return status;
}

bool LTAudioGraphEngine::isRunning() const {
    // Without a graph, whether destroyed or never set up, the answer is false.
    return audioGraph_ && audioGraph_->isRunning();
}

au::OSStatus LTAudioGraphEngine::destroyEngine() {
    // A second call finds no graph and succeeds, so destroying twice does no harm.
    if (!audioGraph_) {
        return au::kNoErr;
    }
    // The order is uninitialize, clear the connections, close. If either of the first two fails,
    // the method returns with the graph and the nodes untouched, and the call can be repeated.
    au::OSStatus status = audioGraph_->uninitialize();
    if (status != au::kNoErr) {
        fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent,
                         "Playthrough Error destroyEngine AUGraphUninitialize: %d", status);
        printAudioSystemError(status, kSourcePath, __LINE__);
        return status;
    }
    status = audioGraph_->clearConnections();
    if (status != au::kNoErr) {
        fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent,
                         "Playthrough Error destroyEngine AUGraphClearConnections: %d", status);
        printAudioSystemError(status, kSourcePath, __LINE__);
        return status;
    }
    audioGraph_->close();
    audioGraph_.reset();
    // The nodes' unit pointers were borrowed from the graph, so they are cleared as soon as it has
    // been let go. From here on prepare, startEngine, stopEngine and updateEngine return
    // kErrUninitialized.
    forgetGraphUnits();
    return au::kNoErr;
}

// ---------------------------------------------------------------------------------------------------------------
// Nodes

void LTAudioGraphEngine::instantiateAudioEngineNodeWithComponentDescription(const au::ComponentDescription& description,
                                                                            NodeCompletion completion) {
    // The completion runs before this call returns, and no error is possible yet: the node carries
    // only its description. It gets a unit later, from addNode or loadNode.
    completion(std::make_shared<LTAudioGraphEngineNode>(description), std::nullopt);
}

// The render callback is left unnamed because this engine does not use it; the node made here is a
// varispeed unit whatever the caller passes.
void LTAudioGraphEngine::instantiateVariSpeedAudioEngineNodeWithCompletion(
    NodeCompletion completion, const std::shared_ptr<LTAudioEngineNodeRenderCallback>&) {
    au::ComponentDescription varispeed = LTAudioComponentDescription::getVarispeedComponentDescription();
    completion(std::make_shared<LTAudioGraphEngineNode>(varispeed), std::nullopt);
}

void LTAudioGraphEngine::instantiateMixerAudioEngineNodeWithCompletion(NodeCompletion completion) {
    completion(
        std::make_shared<LTAudioGraphEngineNode>(LTAudioComponentDescription::multiChannelMixerComponentDescription()),
        std::nullopt);
}

void LTAudioGraphEngine::instantiateOutputNodeWithCompletion(NodeCompletion completion) {
    auto node = std::make_shared<LTAudioGraphEngineNode>(LTAudioComponentDescription::getRemoteOutputDescription());
    // Added before the completion runs, whereas the other instantiate calls leave adding the node
    // to the caller.
    addNode(node);
    completion(node, std::nullopt);
}

au::OSStatus LTAudioGraphEngine::addNode(const std::shared_ptr<LTAudioEngineNode>& node) {
    LTAudioGraphEngineNode* graphNode = graphNodeOf(node);
    // Also turns away a node of another engine's class, which has no description to add.
    if (!graphNode || !audioGraph_) {
        return au::kErrParam;
    }
    au::NodeId id = 0;
    au::OSStatus status = audioGraph_->addNode(graphNode->componentDesc(), &id);
    if (status != au::kNoErr) {
        fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent, "Playthrough Error addNode: %d", status);
        return status;
    }
    au::AudioUnit* unit = nullptr;
    // The graph creates the unit and keeps ownership; this only fetches a pointer to it.
    status = audioGraph_->nodeInfo(id, nullptr, &unit);
    if (status != au::kNoErr) {
        fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent, "Playthrough Error addNode AUGraphNodeInfo: %d",
                         status);
        unit = nullptr;
    }
    // Reached even when fetching the unit failed. The graph does contain the node by then, so its
    // number must be kept for removeNode, with a null unit beside it and the failure returned.
    graphNode->setGraphUnit(unit);
    graphNode->setGraphNode(id);
    // Drops the entries of nodes that no longer exist, so the list does not grow as units come and
    // go.
    std::erase_if(addedNodes_, [](const auto& weak) { return weak.expired(); });
    // The static cast is sound because graphNodeOf has already found the node to be of this class.
    addedNodes_.push_back(std::static_pointer_cast<LTAudioGraphEngineNode>(node));
    return status;
}

// Makes a unit outside the graph, owned by the node itself. The node gets no number, so
// connectSource passes over it and its input has to be connected with connectSourceUnit.
au::OSStatus LTAudioGraphEngine::loadNode(const std::shared_ptr<LTAudioEngineNode>& node) {
    LTAudioGraphEngineNode* graphNode = graphNodeOf(node);
    if (!graphNode) {
        return au::kErrParam;
    }
    std::unique_ptr<au::AudioUnit> unit;
    const au::OSStatus status = au::Component::instantiate(graphNode->componentDesc(), unit);
    if (status != au::kNoErr) {
        fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent, "Playthrough Error loadNode: %d", status);
        return status;
    }
    // Handed over only after success, so a failed load leaves the node as it was.
    graphNode->setOwnedUnit(std::move(unit));
    return au::kNoErr;
}

au::OSStatus LTAudioGraphEngine::removeNode(const std::shared_ptr<LTAudioEngineNode>& node) {
    LTAudioGraphEngineNode* graphNode = graphNodeOf(node);
    if (!graphNode || graphNode->graphNode() == 0 || !audioGraph_) {
        return au::kNoErr; // nothing of it is in the graph
    }
    // The null test comes first because a node without a unit must not match a graph without an
    // output unit.
    if (started_ && graphNode->graphUnit() && graphNode->graphUnit() == audioGraph_->outputUnit()) {
        // A graph that was started keeps a render notification on its output unit until it is closed; the output
        // node therefore leaves the graph together with the graph. The node lets go of it now.
        graphNode->setGraphNode(0);
        graphNode->setGraphUnit(nullptr);
        return au::kNoErr;
    }
    // On failure the node keeps its number and unit, since it is still in the graph, and removal
    // can be tried again.
    const au::OSStatus status = audioGraph_->removeNode(graphNode->graphNode());
    if (status != au::kNoErr) {
        fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent, "Playthrough Error removeNode: %d", status);
        return status;
    }
    // The graph disposes of the unit; the node must not reach it any more.
    graphNode->setGraphNode(0);
    graphNode->setGraphUnit(nullptr);
    return au::kNoErr;
}

// ---------------------------------------------------------------------------------------------------------------
// Connections

au::OSStatus LTAudioGraphEngine::connectSource(const std::shared_ptr<LTAudioEngineNode>& source,
                                               const std::shared_ptr<LTAudioEngineNode>& destination, uint8_t fromBus,
                                               uint8_t toBus) {
    if (destination) {
        // Cleared before the numbers are looked at, so even a call that connects nothing sends
        // later disconnects through the graph.
        destination->setIsPropertyTypeInputBusConnection(false);
    }
    const int32_t from = nodeNumberOf(source);
    const int32_t to = nodeNumberOf(destination);
    // A missing end is no error, which lets a chain be wired before all its nodes are in the
    // graph.
    if (from == 0 || to == 0 || !audioGraph_) {
        return au::kNoErr;
    }
    const au::OSStatus status = audioGraph_->connectNodeInput(from, fromBus, to, toBus);
    if (status != au::kNoErr) {
        fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent, "Playthrough Error AUGraphConnectNodeInput: %d",
                         status);
    }
    return status;
}

au::OSStatus LTAudioGraphEngine::connectSourceUnit(const std::shared_ptr<LTAudioEngineNode>& source,
                                                   const std::shared_ptr<LTAudioEngineNode>& destination,
                                                   uint8_t fromBus, uint8_t toBus) {
    // The destination needs a unit, from either addNode or loadNode, because the connection is set
    // as a property on that unit. A missing one is an error here, unlike in connectSource.
    au::AudioUnit* to = destination ? destination->audioUnit() : nullptr;
    if (!to) {
        return au::kErrGraphInvalidAudioUnit;
    }
    // Set before the attempt and kept if it fails, so disconnectDestinationNode will not ask the
    // graph about a connection it does not know.
    destination->setIsPropertyTypeInputBusConnection(true);
    // The source may be null, or have no unit; the property is then set with a null source unit.
    const au::Connection connection{source ? source->audioUnit() : nullptr, fromBus, toBus};
    // The input bus appears twice: as the element the property is set on and inside the connection
    // itself.
    const au::OSStatus status = to->setPropertyValue(au::kPropertyMakeConnection, au::kScopeInput, toBus, connection);
    // The unit is initialized whether or not the connection was accepted; the status returned is
    // that of the connection only.
    to->initialize();
    return status;
}

au::OSStatus LTAudioGraphEngine::disconnectDestinationNode(const std::shared_ptr<LTAudioEngineNode>& node,
                                                           uint8_t inputBus) {
    if (!node) {
        return au::kNoErr;
    }
    // The graph knows nothing of a unit-level connection, so this case must be handled before the
    // graph is asked. The flag stays set until connectSource clears it.
    if (node->isPropertyTypeInputBusConnection()) {
        return disconnectDestinationUnit(node);
    }
    const int32_t number = nodeNumberOf(node);
    // A node without a number, or an engine without a graph, has no graph connection to undo. A
    // refusal by the graph is logged but not returned, so the caller's teardown goes on.
    if (number != 0 && audioGraph_) {
        const au::OSStatus status = audioGraph_->disconnectNodeInput(number, inputBus);
        if (status != au::kNoErr) {
            fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent,
                             "Playthrough Error AUGraphDisconnectNodeInput: %d", status);
        }
    }
    return au::kNoErr;
}

au::OSStatus LTAudioGraphEngine::disconnectDestinationUnit(const std::shared_ptr<LTAudioEngineNode>&) {
    // A unit-level connection stays until the next connection to that input replaces it.
    return au::kNoErr;
}
