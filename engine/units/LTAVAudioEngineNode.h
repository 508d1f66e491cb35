#pragma once

#include "engine/units/LTAudioEngineNode.h"

#include <memory>

namespace au {
class EngineNode;
}

// A node of the engine-object engine: the platform node it wraps and that node's unit.
class LTAVAudioEngineNode : public LTAudioEngineNode {
public:
    LTAVAudioEngineNode(std::shared_ptr<au::EngineNode> node, bool isAVEngineAvailable);
    ~LTAVAudioEngineNode() override;

    au::AudioUnit* audioUnit() const override { return avAudioNodeUnit_; }
    // Every id, except that a render-block source node has no rate parameter 0 when the engine renders sources
    // through blocks.
    bool supportsParameter(uint32_t parameterId) const override;

    bool isAVEngineAvailable() const { return isAVEngineAvailable_; }
    const std::shared_ptr<au::EngineNode>& avAudioNode() const { return avAudioNode_; }
    au::AudioUnit* avAudioNodeUnit() const { return avAudioNodeUnit_; }

private:
    bool isAVEngineAvailable_;
    std::shared_ptr<au::EngineNode> avAudioNode_;
    au::AudioUnit* avAudioNodeUnit_;
};
