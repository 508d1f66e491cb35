#pragma once

#include "platform/audio/units/AudioUnit.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace au {

class Engine;

// A node of the engine object: one audio unit, owned by the node. Nodes are shared; an engine keeps the nodes
// attached to it. Every node has a unit, so its properties and parameters are reached the same way as elsewhere.
class EngineNode : public std::enable_shared_from_this<EngineNode> {
public:
    using Completion = std::function<void(std::shared_ptr<EngineNode> node, OSStatus status)>;
    // A tap's block: `frames` frames of the tapped bus and the time of their first frame. Called on the node's tap
    // thread, never on the render thread.
    using TapBlock = std::function<void(const BufferList& buffers, uint32_t frames, const TimeStamp& when)>;

    // Makes a node from the first component matching the description, asynchronously: the completion runs on
    // another thread with the node, or null and the failing status.
    static void instantiate(const ComponentDescription& description, Completion completion);
    // The same, synchronously; null when no component matches.
    static std::shared_ptr<EngineNode> make(const ComponentDescription& description, OSStatus* outStatus = nullptr);
    // A node around a unit made elsewhere.
    static std::shared_ptr<EngineNode> wrap(std::unique_ptr<AudioUnit> unit);
    // A multichannel mixer node ('aumx'/'mcmx'), whose input buses grow as sources are connected.
    static std::shared_ptr<EngineNode> makeMixer();
    // A varispeed node ('aufc'/'vari'); parameter 0 is its playback rate.
    static std::shared_ptr<EngineNode> makeVarispeed();

    virtual ~EngineNode();
    EngineNode(const EngineNode&) = delete;
    EngineNode& operator=(const EngineNode&) = delete;

    AudioUnit* audioUnit() const { return unit_.get(); }
    // The engine the node is attached to, or null.
    Engine* engine() const { return engine_; }
    uint32_t numberOfInputs() const;
    uint32_t numberOfOutputs() const;
    StreamDescription inputFormat(uint32_t bus) const;
    StreamDescription outputFormat(uint32_t bus) const;
    // The time stamp of the node's most recent render cycle, when it has rendered since the engine started.
    std::optional<TimeStamp> lastRenderTime() const;

    // Hands the block every `bufferSize` frames that output bus `bus` renders, in that bus's format when installed.
    // One tap per node at a time.
    OSStatus installTap(uint32_t bus, uint32_t bufferSize, TapBlock block);
    OSStatus removeTap(uint32_t bus);

protected:
    explicit EngineNode(std::unique_ptr<AudioUnit> unit);

private:
    friend class Engine;
    struct Tap;
    static OSStatus renderNotify(void* refCon, uint32_t* flags, const TimeStamp* timeStamp, uint32_t bus,
                                 uint32_t frames, BufferList* data);

    void forgetRenderTime() { hasRendered_.store(false, std::memory_order_relaxed); }

    std::unique_ptr<AudioUnit> unit_;
    Engine* engine_ = nullptr;
    std::unique_ptr<Tap> tap_;
    std::atomic<Tap*> activeTap_{nullptr};
    std::atomic<int> inNotify_{0};
    std::atomic<bool> hasRendered_{false};
    std::atomic<double> lastSampleTime_{0};
    std::atomic<uint64_t> lastHostTime_{0};
};

} // namespace au
