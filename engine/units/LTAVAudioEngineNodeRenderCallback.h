#pragma once

#include "engine/units/LTAudioEngineNodeRenderCallback.h"
#include "platform/audio/units/SourceNode.h"

// The render block through which the engine object's source node renders a data-pull unit's frames. The unit
// fills it before asking for its varispeed node.
class LTAVAudioEngineNodeRenderCallback : public LTAudioEngineNodeRenderCallback {
public:
    const au::SourceNode::RenderBlock& renderCallback() const { return renderCallback_; }
    void setRenderCallback(au::SourceNode::RenderBlock block) { renderCallback_ = std::move(block); }

private:
    au::SourceNode::RenderBlock renderCallback_;
};
