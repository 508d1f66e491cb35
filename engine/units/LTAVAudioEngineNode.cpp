/*
 * Wraps one platform node and its unit, and answers which parameters that node takes.
 */
#include "engine/units/LTAVAudioEngineNode.h"

#include "platform/audio/units/SourceNode.h"

// The unit is read from the already moved-into avAudioNode_, so the members must stay declared in
// this order.
LTAVAudioEngineNode::LTAVAudioEngineNode(std::shared_ptr<au::EngineNode> node, bool isAVEngineAvailable)
    : isAVEngineAvailable_(isAVEngineAvailable), avAudioNode_(std::move(node)),
      avAudioNodeUnit_(avAudioNode_ ? avAudioNode_->audioUnit() : nullptr) {}

LTAVAudioEngineNode::~LTAVAudioEngineNode() = default;

bool LTAVAudioEngineNode::supportsParameter(uint32_t parameterId) const {
    if (parameterId != 0 || !isAVEngineAvailable_) {
        return true;
    }
    return !(avAudioNode_ && au::SourceNode::isSourceNode(*avAudioNode_));
}
