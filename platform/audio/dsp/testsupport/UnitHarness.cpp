/*
 * Hosts a single audio unit for tests, feeding it prepared signals and collecting what it renders.
 * The constructor creates and configures the unit; run then sets the input and calls renderBlock
 * repeatedly, and when the unit pulls input, provide copies samples from the current position.
 * Position and input pointer are shared between the render side and the callback, so setInput has
 * to come before any render that pulls input.
 */
#include "platform/audio/dsp/testsupport/UnitHarness.h"

#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/units/Component.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace dsp::test {

UnitHarness::UnitHarness(const au::ComponentDescription& description, double sampleRate, int channels,
                         uint32_t maxFrames)
    : channels_(channels), maxFrames_(maxFrames) {
    // Must come before the lookup, which finds only registered components.
    registerProcessingUnits();
    if (au::Component::instantiate(description, unit_) != au::kNoErr || !unit_) {
        throw std::runtime_error("no unit for " + description.toString());
    }
    const auto format = au::StreamDescription::float32(sampleRate, static_cast<uint32_t>(channels));
    unit_->setStreamFormat(au::kScopeInput, 0, format);
    unit_->setStreamFormat(au::kScopeOutput, 0, format);
    unit_->setPropertyValue(au::kPropertyMaximumFramesPerSlice, au::kScopeGlobal, 0, maxFrames);
    // The unit keeps this object's address and hands it back as refCon, so the harness must not be
    // moved while the unit can still render.
    unit_->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0, au::RenderCallback{&provide, this});
    storage_.allocate(format, maxFrames);
}

float UnitHarness::parameter(au::ParameterId id) const {
    float v = 0;
    unit_->getParameter(id, au::kScopeGlobal, 0, &v);
    return v;
}

au::OSStatus UnitHarness::provide(void* refCon, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t frames,
                                  au::BufferList* data) {
    auto* self = static_cast<UnitHarness*>(refCon);
    for (uint32_t c = 0; c < data->count(); ++c) {
        float* out = data->floats(c);
        // Channels beyond the input's reuse its last one: with two inputs, a third channel plays
        // the second. The input needs at least one channel.
        const auto& source = (*self->input_)[std::min<std::size_t>(c, self->input_->size() - 1)];
        for (uint32_t n = 0; n < frames; ++n) {
            // The callback reads the position without advancing it; renderBlock does that after
            // the render. Past the end of the source it supplies silence.
            const std::size_t at = self->position_ + n;
            out[n] = at < source.size() ? source[at] : 0.0f;
        }
    }
    return au::kNoErr;
}

void UnitHarness::setInput(const std::vector<std::vector<float>>& input) {
    // Keeps a pointer, not a copy, so the vectors must outlive the renders that use them.
    input_ = &input;
    position_ = 0;
}

au::OSStatus UnitHarness::renderBlock(uint32_t frames) {
    // Initializes on the first render, which leaves tests free to set parameters beforehand. If it
    // fails, position and time stay where they were.
    if (!unit_->isInitialized()) {
        status_ = unit_->initialize();
        if (status_ != au::kNoErr) {
            return status_;
        }
    }
    au::BufferList& list = storage_.prepare(frames);
    uint32_t flags = 0;
    const au::TimeStamp stamp = au::TimeStamp::withSampleTime(sampleTime_);
    status_ = unit_->render(&flags, &stamp, 0, frames, &list);
    position_ += frames;
    // Sample time runs on across setInput calls, so a second run continues the unit's timeline
    // while the input restarts at 0.
    sampleTime_ += frames;
    return status_;
}

std::vector<std::vector<float>> UnitHarness::run(const std::vector<std::vector<float>>& input, uint32_t block) {
    const std::size_t length = input.empty() ? 0 : input[0].size();
    std::vector<std::vector<float>> output(static_cast<std::size_t>(channels_), std::vector<float>(length, 0.0f));
    setInput(input);
    for (std::size_t at = 0; at < length;) {
        const uint32_t frames = static_cast<uint32_t>(std::min<std::size_t>(block, length - at));
        // The first failure ends the run; the remaining output stays zero and lastStatus holds the
        // error.
        if (renderBlock(frames) != au::kNoErr) {
            break;
        }
        for (int c = 0; c < channels_; ++c) {
            std::memcpy(output[c].data() + at, rendered(c), frames * sizeof(float));
        }
        at += frames;
    }
    // The caller's vectors may be gone after this call, so the pointer is dropped.
    input_ = nullptr;
    return output;
}

std::vector<std::vector<float>> UnitHarness::run(const std::vector<float>& input, uint32_t block) {
    // The temporary lives until the inner run returns, long enough for the pointer kept by
    // setInput.
    return run(std::vector<std::vector<float>>(static_cast<std::size_t>(channels_), input), block);
}

} // namespace dsp::test
