#pragma once

#include "platform/audio/units/EngineNode.h"

#include <functional>
#include <memory>

namespace au {

// A node whose single output renders through a block: it fills the buffer list with `frames` frames and sets
// *isSilence when it produced silence. The block runs on the render thread and follows its rules.
class SourceNode : public EngineNode {
public:
    using RenderBlock =
        std::function<OSStatus(bool* isSilence, const TimeStamp* timeStamp, uint32_t frames, BufferList* output)>;

    // The output format may change later through the unit's stream-format property (or a connection's format).
    static std::shared_ptr<SourceNode> make(RenderBlock block,
                                            const StreamDescription& format = StreamDescription::float32(44100, 2));

    // Source nodes have no parameters (no rate parameter 0 the way a varispeed unit has).
    static bool isSourceNode(const EngineNode& node);

protected:
    explicit SourceNode(std::unique_ptr<AudioUnit> unit);
};

} // namespace au
