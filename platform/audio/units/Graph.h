#pragma once

#include "platform/audio/units/ComponentDescription.h"
#include "platform/audio/units/RenderCallback.h"
#include "platform/audio/units/Status.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace au {

class AudioUnit;
using NodeId = int32_t;

// A processing graph: nodes (units made from component descriptions and owned by the graph) and connections from
// a node's output bus to another node's input bus. The life of a graph: made → open (units instantiated) → nodes
// added and connected → initialize (connections applied, units initialized) → start / stop any number of times,
// update after changes → uninitialize → close → destroyed.
//
// The graph's output node is its first node of type 'auou'. Starting the graph starts that unit: a device-bound
// output then renders the graph on its device's thread; a generic output is rendered by whoever pulls it.
// While the graph is not running, connection changes reach the units at once (units that do not exist yet, before
// open(), get theirs when they do). While it runs, changes wait for update(): with an is-updated flag they are
// handed to the render thread and applied at the start of its next cycle (the flag then reports false); without
// one the call waits up to a second for that cycle, then applies them itself. Nodes removed while running are
// destroyed only after the render thread has let go of them. Calls come from one control thread at a time.
class Graph {
public:
    Graph();
    ~Graph();
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    OSStatus open();
    OSStatus close();
    bool isOpen() const { return open_; }

    // Adds a node; its unit exists once the graph is open (at once when it already is). kErrBadComponentType when
    // no component matches the description.
    OSStatus addNode(const ComponentDescription& description, NodeId* outNode);
    OSStatus removeNode(NodeId node);
    // Either pointer may be null. The unit is null until the graph is open.
    OSStatus nodeInfo(NodeId node, ComponentDescription* outDescription, AudioUnit** outUnit) const;
    uint32_t nodeCount() const;
    // The node at an index in the order of adding, or 0.
    NodeId nodeAt(uint32_t index) const;

    OSStatus connectNodeInput(NodeId sourceNode, uint32_t sourceOutput, NodeId destNode, uint32_t destInput);
    OSStatus disconnectNodeInput(NodeId destNode, uint32_t destInput);
    OSStatus clearConnections();
    // Connections as the graph holds them (applied or waiting for update()), for diagnostics and tests.
    uint32_t numberOfConnections() const;

    OSStatus initialize();
    OSStatus uninitialize();
    bool isInitialized() const { return initialized_; }
    OSStatus update(bool* outIsUpdated);

    OSStatus start();
    OSStatus stop();
    bool isRunning() const;

    // The unit of the output node, or null.
    AudioUnit* outputUnit() const;

private:
    struct Node;
    struct Edge {
        NodeId source;
        uint32_t sourceOutput;
        NodeId dest;
        uint32_t destInput;
        bool operator==(const Edge&) const = default;
    };
    struct PendingUpdate;

    Node* find(NodeId id) const;
    bool wantsInput(NodeId dest, uint32_t destInput) const;
    // The property changes that bring the units to the wanted connections; marks them applied.
    std::unique_ptr<PendingUpdate> diff();
    static void apply(PendingUpdate& pending) noexcept;
    // Applies changes on the calling thread; only while nothing renders.
    OSStatus applyNow();
    // Takes back an update the render thread has not consumed and frees one it has.
    std::unique_ptr<PendingUpdate> reclaim();
    OSStatus initializeUnits();
    static OSStatus renderNotify(void* refCon, uint32_t* flags, const TimeStamp* timeStamp, uint32_t bus,
                                 uint32_t frames, BufferList* data);

    std::vector<std::unique_ptr<Node>> nodes_;
    std::vector<Edge> edges_;        // wanted connections
    std::vector<Edge> appliedEdges_; // connections set on the units (or handed to the render thread)
    std::vector<std::unique_ptr<Node>> retired_;
    NodeId nextNodeId_ = 1;
    bool open_ = false;
    bool initialized_ = false;
    AudioUnit* notifiedOutput_ = nullptr;
    std::atomic<PendingUpdate*> pending_{nullptr};
    std::atomic<PendingUpdate*> consumed_{nullptr};
};

} // namespace au
