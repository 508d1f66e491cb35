#pragma once

#include "engine/units/LTAudioEngine.h"
#include "engine/units/LTAudioEngineNode.h"
#include "platform/audio/units/ComponentDescription.h"
#include "platform/audio/units/Status.h"
#include "platform/audio/units/StreamDescription.h"
#include "platform/foundation/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace au {
class AudioUnit;
}

// One of the 3D surround effect's node networks: a fixed list of platform units that the effect creates in the
// chain's engine, wires by tables of connections, gives formats and removes again. The effect holds two, the
// two-channel network and the multichannel one; each knows its nodes by index.
class Surround3DNodeSet {
public:
    // A source index standing for the previous unit of the chain.
    static constexpr int kPrevious = -1;

    struct Connection {
        int from;
        uint8_t fromBus;
        int to;
        uint8_t toBus;
    };
    enum class Which { F, M };
    struct FormatStep {
        int node;
        uint32_t element;
        Which format;
    };
    struct InputBus {
        int node;
        uint8_t bus;
    };

    explicit Surround3DNodeSet(std::vector<au::ComponentDescription> components);

    using Nodes = std::vector<std::shared_ptr<LTAudioEngineNode>>;
    // Requests every node at once; each one made is added to the engine, a failed one is left out and only the first
    // error kept. Once all have answered, `finish` runs on the main queue with the nodes (by index, null where one
    // failed) and that error; the owner adopts the nodes when it still exists.
    void load(const std::shared_ptr<LTAudioEngine>& engine,
              std::function<void(Nodes nodes, std::optional<fnd::Error> error)> finish) const;
    void adopt(Nodes nodes) {
        nodes_ = std::move(nodes);
        nodes_.resize(components_.size());
    }
    // Removes the nodes from the engine in the order given (every node when empty) and forgets them.
    au::OSStatus unload(LTAudioEngine& engine, const std::vector<int>& order = {});

    size_t size() const { return nodes_.size(); }
    const std::shared_ptr<LTAudioEngineNode>& node(int index) const { return nodes_[static_cast<size_t>(index)]; }
    void setNode(int index, std::shared_ptr<LTAudioEngineNode> node) {
        nodes_[static_cast<size_t>(index)] = std::move(node);
    }
    au::AudioUnit* unit(int index) const;

    // Makes the connections in order. With `stopAtFailure` the first failure is returned and nothing after it is
    // connected; without it the status of the last connection is returned.
    au::OSStatus connect(const std::vector<Connection>& connections, const std::shared_ptr<LTAudioEngineNode>& previous,
                         uint8_t previousBus, bool unitLevel, LTAudioEngine& engine, bool stopAtFailure) const;
    static au::OSStatus disconnect(const Surround3DNodeSet& set, const std::vector<InputBus>& inputs,
                                   LTAudioEngine& engine);
    // Sets the formats in the scope; a failure is printed and the sequence goes on. Returns the last status.
    au::OSStatus applyFormats(const std::vector<FormatStep>& steps, bool inputScope, const au::StreamDescription& f,
                              const au::StreamDescription& m) const;
    // The maximum frames per slice on every node; the last status.
    au::OSStatus setMaximumFramesPerSlice(uint32_t frames) const;

private:
    std::vector<au::ComponentDescription> components_;
    std::vector<std::shared_ptr<LTAudioEngineNode>> nodes_;
};
