#pragma once

#include "engine/units/LTAudioEngineNode.h"
#include "platform/audio/units/ComponentDescription.h"

#include <cstdint>
#include <memory>

// A node of the audio-unit graph engine: a description, and once added to the graph its node number and the unit
// the graph made (owned by the graph), or once instantiated alone the unit it owns itself.
class LTAudioGraphEngineNode : public LTAudioEngineNode {
public:
    explicit LTAudioGraphEngineNode(const au::ComponentDescription& description) : componentDesc_(description) {}
    ~LTAudioGraphEngineNode() override;

    au::AudioUnit* audioUnit() const override { return graphUnit_; }
    bool supportsParameter(uint32_t) const override { return true; }

    // 0 while the node is not in the graph.
    int32_t graphNode() const { return graphNode_; }
    void setGraphNode(int32_t node) { graphNode_ = node; }
    au::AudioUnit* graphUnit() const { return graphUnit_; }
    void setGraphUnit(au::AudioUnit* unit) { graphUnit_ = unit; }
    const au::ComponentDescription& componentDesc() const { return componentDesc_; }
    // Takes a unit made outside the graph.
    void setOwnedUnit(std::unique_ptr<au::AudioUnit> unit);

private:
    int32_t graphNode_ = 0;
    au::AudioUnit* graphUnit_ = nullptr;
    au::ComponentDescription componentDesc_;
    std::unique_ptr<au::AudioUnit> ownedUnit_;
};
