/*
 * Keeps two lists of connections, the wanted ones and those already set on the units, and turns
 * their difference into a batch of property changes. At rest, applyNow() carries out the batch on
 * the calling thread. While the output runs, update() puts the batch into pending_, renderNotify()
 * takes it at the start of a cycle, applies it and puts it into consumed_, and the control thread
 * frees it from there. Each slot is emptied by an atomic exchange, so a batch has one owner at a
 * time. Removed nodes travel in the batch and so outlive the changes that disconnect them.
 */
#include "platform/audio/units/Graph.h"

#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Component.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace au {

namespace {

// How long update() without an is-updated flag waits for the render thread before applying changes itself.
constexpr auto kUpdateWait = std::chrono::seconds(1);

} // namespace

// The unit is null on a closed graph, both before open() and after close(), so code that uses it
// checks first.
struct Graph::Node {
    NodeId id = 0;
    ComponentDescription description;
    std::unique_ptr<AudioUnit> unit;
};

// One batch of connection changes, passed between the threads as a single pointer. The ops hold
// plain pointers to units, so nodes removed from the graph are carried along in the same batch
// instead of being freed at once.
struct Graph::PendingUpdate {
    struct Op {
        AudioUnit* dest;
        Connection connection;
    };
    std::vector<Op> ops;
    std::vector<std::unique_ptr<Node>> retired; // destroyed with the update, once nothing renders them
    // The first failure met by apply(), read by the control thread once it owns the batch again.
    OSStatus status = kNoErr;
};

Graph::Graph() = default;

Graph::~Graph() {
    stop();
    reclaim();
    // The output holds a plain pointer to this graph, so the callback has to go before the graph
    // does.
    if (notifiedOutput_) {
        notifiedOutput_->removeRenderNotify(&Graph::renderNotify, this);
    }
    // Every unit is uninitialized before the first one is freed, which happens when nodes_ is
    // destroyed after this body.
    for (auto& node : nodes_) {
        if (node->unit) {
            node->unit->uninitialize();
        }
    }
}

Graph::Node* Graph::find(NodeId id) const {
    for (const auto& node : nodes_) {
        if (node->id == id) {
            return node.get();
        }
    }
    return nullptr;
}

bool Graph::wantsInput(NodeId dest, uint32_t destInput) const {
    return std::any_of(edges_.begin(), edges_.end(),
                       [&](const Edge& e) { return e.dest == dest && e.destInput == destInput; });
}

// ---------------------------------------------------------------------------------------------------------------
// Open and close

OSStatus Graph::open() {
    if (open_) {
        return kNoErr;
    }
    // If one unit cannot be made, those made so far stay and open_ remains false; another open()
    // then creates just the missing ones.
    for (auto& node : nodes_) {
        if (!node->unit) {
            OSStatus status = Component::instantiate(node->description, node->unit);
            if (status != kNoErr) {
                return status;
            }
        }
    }
    open_ = true;
    // Connections requested while the graph was closed are still only in edges_; now that both
    // ends have units, they can be set.
    return applyNow();
}

OSStatus Graph::close() {
    if (!open_) {
        return kNoErr;
    }
    uninitialize();
    if (notifiedOutput_) {
        notifiedOutput_->removeRenderNotify(&Graph::renderNotify, this);
        notifiedOutput_ = nullptr;
    }
    // Only the units go. The nodes and edges_ stay, and with appliedEdges_ emptied below, the next
    // open() sets every wanted connection again on the new units.
    for (auto& node : nodes_) {
        node->unit.reset();
    }
    retired_.clear();
    appliedEdges_.clear();
    open_ = false;
    return kNoErr;
}

// ---------------------------------------------------------------------------------------------------------------
// Nodes

OSStatus Graph::addNode(const ComponentDescription& description, NodeId* outNode) {
    if (!outNode) {
        return kErrParam;
    }
    // Checked on a closed graph too, so an unknown description fails here and not later in open().
    if (!Component::findNext(nullptr, description)) {
        return kErrBadComponentType;
    }
    auto node = std::make_unique<Node>();
    node->description = description;
    if (open_) {
        OSStatus status = Component::instantiate(description, node->unit);
        if (status != kNoErr) {
            return status;
        }
    }
    // Ids start at 1 and are not reused after a removal, which lets nodeAt() return 0 for no node.
    node->id = nextNodeId_++;
    *outNode = node->id;
    nodes_.push_back(std::move(node));
    return kNoErr;
}

OSStatus Graph::removeNode(NodeId id) {
    auto it = std::find_if(nodes_.begin(), nodes_.end(), [&](const auto& n) { return n->id == id; });
    if (it == nodes_.end()) {
        return kErrGraphNodeNotFound;
    }
    // Must happen while the node is still in nodes_: afterwards outputUnit() cannot find this
    // unit, and stop() could not reach it.
    if ((*it)->unit && (*it)->unit.get() == outputUnit() && isRunning()) {
        (*it)->unit->stop();
    }
    // The retired unit is freed later; the graph must not keep listening to it.
    if ((*it)->unit && (*it)->unit.get() == notifiedOutput_) {
        notifiedOutput_->removeRenderNotify(&Graph::renderNotify, this);
        notifiedOutput_ = nullptr;
    }
    std::erase_if(edges_, [&](const Edge& e) { return e.source == id || e.dest == id; });
    // The render thread may still be pulling this unit, so it is set aside, not destroyed. At
    // rest, the applyNow() below frees it once its neighbours are disconnected; while running, it
    // waits for update().
    retired_.push_back(std::move(*it));
    nodes_.erase(it);
    return isRunning() ? kNoErr : applyNow();
}

OSStatus Graph::nodeInfo(NodeId id, ComponentDescription* outDescription, AudioUnit** outUnit) const {
    const Node* node = find(id);
    if (!node) {
        return kErrGraphNodeNotFound;
    }
    if (outDescription) {
        *outDescription = node->description;
    }
    if (outUnit) {
        *outUnit = node->unit.get();
    }
    return kNoErr;
}

uint32_t Graph::nodeCount() const {
    return static_cast<uint32_t>(nodes_.size());
}

NodeId Graph::nodeAt(uint32_t index) const {
    return index < nodes_.size() ? nodes_[index]->id : 0;
}

AudioUnit* Graph::outputUnit() const {
    // The first output node decides even if its unit does not exist yet; a later output node is
    // not tried.
    for (const auto& node : nodes_) {
        if (node->description.componentType == kTypeOutput) {
            return node->unit.get();
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Connections

OSStatus Graph::connectNodeInput(NodeId sourceNode, uint32_t sourceOutput, NodeId destNode, uint32_t destInput) {
    if (!find(sourceNode) || !find(destNode)) {
        return kErrGraphNodeNotFound;
    }
    // An input bus takes one connection, so replacing a source means disconnecting the input
    // first.
    if (sourceNode == destNode || wantsInput(destNode, destInput)) {
        return kErrGraphInvalidConnection;
    }
    edges_.push_back({sourceNode, sourceOutput, destNode, destInput});
    // While running, only the wanted list changes here; the units keep their connections until
    // update() hands over the difference.
    return isRunning() ? kNoErr : applyNow();
}

OSStatus Graph::disconnectNodeInput(NodeId destNode, uint32_t destInput) {
    if (!find(destNode)) {
        return kErrGraphNodeNotFound;
    }
    std::erase_if(edges_, [&](const Edge& e) { return e.dest == destNode && e.destInput == destInput; });
    return isRunning() ? kNoErr : applyNow();
}

OSStatus Graph::clearConnections() {
    edges_.clear();
    return isRunning() ? kNoErr : applyNow();
}

uint32_t Graph::numberOfConnections() const {
    return static_cast<uint32_t>(edges_.size());
}

// Compares edges_ with appliedEdges_ and takes over the retired nodes. The result counts as
// applied as soon as it is returned, so the caller must apply it or hand it on; a dropped batch
// would not be produced again.
std::unique_ptr<Graph::PendingUpdate> Graph::diff() {
    auto update = std::make_unique<PendingUpdate>();
    for (const Edge& e : appliedEdges_) {
        // Replacing source A by B on the same input thus gives one op, connecting B, with no
        // separate disconnect.
        if (std::find(edges_.begin(), edges_.end(), e) != edges_.end() || wantsInput(e.dest, e.destInput)) {
            continue; // still wanted, or replaced by the new connection to the same input
        }
        if (Node* dest = find(e.dest); dest && dest->unit) {
            update->ops.push_back({dest->unit.get(), Connection{nullptr, 0, e.destInput}});
        }
    }
    std::vector<Edge> applied;
    for (const Edge& e : edges_) {
        if (std::find(appliedEdges_.begin(), appliedEdges_.end(), e) != appliedEdges_.end()) {
            applied.push_back(e);
            continue;
        }
        Node* source = find(e.source);
        Node* dest = find(e.dest);
        // An edge whose units do not both exist is left out of the applied list, so a later diff()
        // tries it again.
        if (source && dest && source->unit && dest->unit) {
            update->ops.push_back({dest->unit.get(), Connection{source->unit.get(), e.sourceOutput, e.destInput}});
            applied.push_back(e);
        }
    }
    appliedEdges_ = std::move(applied);
    update->retired = std::move(retired_);
    return update;
}

// real-time (runs on the render thread when the graph is running)
void Graph::apply(PendingUpdate& update) noexcept {
    for (const PendingUpdate::Op& op : update.ops) {
        OSStatus status = op.dest->setPropertyValue(kPropertyMakeConnection, kScopeInput, op.connection.destInputNumber,
                                                    op.connection);
        // A failure does not stop the remaining ops; the first one is what gets reported.
        if (status != kNoErr && update.status == kNoErr) {
            update.status = status;
        }
    }
}

OSStatus Graph::applyNow() {
    // The leftover must be applied first: diff() already counts its connections as set, so they
    // would not appear in the new batch.
    std::unique_ptr<PendingUpdate> leftover = reclaim();
    if (leftover) {
        apply(*leftover);
    }
    std::unique_ptr<PendingUpdate> update = diff();
    apply(*update);
    return leftover && leftover->status != kNoErr ? leftover->status : update->status;
}

std::unique_ptr<Graph::PendingUpdate> Graph::reclaim() {
    // An update not yet taken goes back to the caller. The consumed one is destroyed on return,
    // and its retired units with it, on the control thread.
    std::unique_ptr<PendingUpdate> unconsumed(pending_.exchange(nullptr, std::memory_order_acq_rel));
    std::unique_ptr<PendingUpdate> consumed(consumed_.exchange(nullptr, std::memory_order_acq_rel));
    return unconsumed;
}

// ---------------------------------------------------------------------------------------------------------------
// Life cycle

OSStatus Graph::initializeUnits() {
    OSStatus result = kNoErr;
    for (auto& node : nodes_) {
        if (node->unit) {
            // The rest are still initialized after a failure, and the first error is returned.
            OSStatus status = node->unit->initialize();
            if (status != kNoErr && result == kNoErr) {
                result = status;
            }
        }
    }
    return result;
}

OSStatus Graph::initialize() {
    if (initialized_) {
        return kNoErr;
    }
    OSStatus status = open();
    if (status != kNoErr) {
        return status;
    }
    status = applyNow();
    const OSStatus unitsStatus = initializeUnits();
    // A unit's failure outranks a connection's and leaves initialized_ false, so the next call
    // tries again.
    if (unitsStatus != kNoErr) {
        return unitsStatus;
    }
    initialized_ = true;
    return status;
}

OSStatus Graph::uninitialize() {
    // Rendering has to end before units are uninitialized under it. The connections stay set.
    stop();
    for (auto& node : nodes_) {
        if (node->unit) {
            node->unit->uninitialize();
        }
    }
    initialized_ = false;
    return kNoErr;
}

OSStatus Graph::update(bool* outIsUpdated) {
    // Stays true unless a batch is handed to the render thread without waiting for it.
    if (outIsUpdated) {
        *outIsUpdated = true;
    }
    if (initialized_) {
        // Nodes added since initialize() need working units before a new connection lets the
        // render thread pull from them.
        OSStatus status = initializeUnits();
        if (status != kNoErr) {
            return status;
        }
    }
    if (!isRunning()) {
        return applyNow();
    }
    // Running: the render thread applies the changes at the start of its next cycle.
    std::unique_ptr<PendingUpdate> update = diff();
    // The batch taken back is older, so its ops go first and the newer ones win: a pending
    // disconnect followed by a new connect of the same input ends connected. Its retired nodes are
    // kept with it, as ops may refer to them.
    if (std::unique_ptr<PendingUpdate> earlier = reclaim()) {
        earlier->ops.insert(earlier->ops.end(), update->ops.begin(), update->ops.end());
        for (auto& node : update->retired) {
            earlier->retired.push_back(std::move(node));
        }
        update = std::move(earlier);
    }
    // Connecting and then disconnecting the same input between two updates cancels out, and there
    // is nothing to wait for.
    if (update->ops.empty() && update->retired.empty()) {
        return kNoErr;
    }
    PendingUpdate* handed = update.release();
    // The release store makes the batch's contents visible to the thread that exchanges it out.
    // From here on it may not be touched without taking it back.
    pending_.store(handed, std::memory_order_release);
    if (outIsUpdated) {
        *outIsUpdated = false;
        return kNoErr;
    }
    const auto deadline = std::chrono::steady_clock::now() + kUpdateWait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (PendingUpdate* done = consumed_.exchange(nullptr, std::memory_order_acq_rel)) {
            std::unique_ptr<PendingUpdate> owned(done);
            return owned->status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The render thread did not come round: take the update back and apply it here, unless it has just been
    // taken, in which case it is being applied and is waited for.
    if (std::unique_ptr<PendingUpdate> mine{pending_.exchange(nullptr, std::memory_order_acq_rel)}) {
        apply(*mine);
        return mine->status;
    }
    while (true) {
        if (PendingUpdate* done = consumed_.exchange(nullptr, std::memory_order_acq_rel)) {
            std::unique_ptr<PendingUpdate> owned(done);
            return owned->status;
        }
        std::this_thread::yield();
    }
}

OSStatus Graph::start() {
    AudioUnit* output = outputUnit();
    // Also the case before open(), when the output node has no unit yet.
    if (!output) {
        return kErrGraphOutputNode;
    }
    OSStatus status = initialized_ ? initializeUnits() : initialize();
    if (status != kNoErr) {
        return status;
    }
    // Registered once per output and before it starts, so restarting does not add a second
    // callback and the first cycle can already pick up changes.
    if (notifiedOutput_ != output) {
        if (notifiedOutput_) {
            notifiedOutput_->removeRenderNotify(&Graph::renderNotify, this);
        }
        status = output->addRenderNotify(&Graph::renderNotify, this);
        if (status != kNoErr) {
            return status;
        }
        notifiedOutput_ = output;
    }
    return output->start();
}

OSStatus Graph::stop() {
    AudioUnit* output = outputUnit();
    OSStatus status = output && output->isRunning() ? output->stop() : kNoErr;
    // Nothing renders now: changes still waiting for the render thread are applied here.
    if (std::unique_ptr<PendingUpdate> leftover = reclaim()) {
        apply(*leftover);
    }
    return status;
}

bool Graph::isRunning() const {
    AudioUnit* output = outputUnit();
    return output && output->isRunning();
}

// real-time
OSStatus Graph::renderNotify(void* refCon, uint32_t* flags, const TimeStamp*, uint32_t bus, uint32_t, BufferList*) {
    // Connections change only before bus 0 renders, not after it or for other buses.
    if (!(*flags & kRenderActionPreRender) || bus != 0) {
        return kNoErr;
    }
    auto* graph = static_cast<Graph*>(refCon);
    // Taking the pointer by exchange means that either this thread or the control thread gets the
    // batch, not both.
    if (PendingUpdate* update = graph->pending_.exchange(nullptr, std::memory_order_acq_rel)) {
        apply(*update);
        // Handed back instead of deleted, because freeing units and memory does not belong on a
        // real-time thread.
        graph->consumed_.store(update, std::memory_order_release);
    }
    return kNoErr;
}

} // namespace au
