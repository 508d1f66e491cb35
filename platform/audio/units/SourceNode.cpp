/*
 * Wraps a caller's render block in a generator unit with no inputs and one output, and hands that
 * unit to an engine node. The block moves from make() into the unit, which keeps it and calls it
 * for each render.
 */
#include "platform/audio/units/SourceNode.h"

namespace au {

namespace {

// The unit behind a source node: no inputs, one output rendered by the block.
class SourceUnit : public AudioUnit {
public:
    static constexpr ComponentDescription kDescription{kTypeGenerator, 0x73726365 /* 'srce' */, 0, 0, 0};

    SourceUnit(SourceNode::RenderBlock block, const StreamDescription& format)
        : AudioUnit(kDescription, 0, 1), block_(std::move(block)) {
        setFormatDirect(kScopeOutput, 0, format);
    }

protected:
    // real-time
    OSStatus renderBus(uint32_t& flags, const TimeStamp& timeStamp, uint32_t, uint32_t frames,
                       BufferList& out) noexcept override {
        // Calling an empty std::function throws, which would end the program inside this noexcept
        // method, so a missing block renders flagged silence.
        if (!block_) {
            out.zero();
            flags |= kRenderActionOutputIsSilence;
            return kNoErr;
        }
        // Starts as false, so a block that never touches the flag counts as audible.
        bool silence = false;
        OSStatus status = block_(&silence, &timeStamp, frames, &out);
        if (silence) {
            flags |= kRenderActionOutputIsSilence;
        }
        return status;
    }

private:
    SourceNode::RenderBlock block_;
};

// make_shared cannot reach SourceNode's protected constructor; this derived type gives it a public
// one.
struct MadeSourceNode : SourceNode {
    explicit MadeSourceNode(std::unique_ptr<AudioUnit> unit) : SourceNode(std::move(unit)) {}
};

} // namespace

SourceNode::SourceNode(std::unique_ptr<AudioUnit> unit) : EngineNode(std::move(unit)) {}

std::shared_ptr<SourceNode> SourceNode::make(RenderBlock block, const StreamDescription& format) {
    return std::make_shared<MadeSourceNode>(std::make_unique<SourceUnit>(std::move(block), format));
}

bool SourceNode::isSourceNode(const EngineNode& node) {
    return dynamic_cast<const SourceNode*>(&node) != nullptr;
}

} // namespace au
