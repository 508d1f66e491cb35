#pragma once

#include "platform/audio/units/AudioUnit.h"

#include <vector>

namespace au {

// A unit with one input and one output bus of 32-bit float non-interleaved audio that turns N input channels into
// M output channels. The base pulls the input, calls process() with plain channel pointers and handles bypass
// (output = input). Parameters come from declareParameter() and are read with parameter() inside process().
class EffectUnit : public AudioUnit {
protected:
    explicit EffectUnit(const ComponentDescription& description);

    // Called by initialize() with the formats in force; allocate kernel state here, never in process().
    virtual OSStatus prepare(double sampleRate, uint32_t maxFrames, uint32_t inChannels, uint32_t outChannels);
    // in[c] and out[c] hold `frames` samples; the buffers never overlap, unless processesInPlace() says they may.
    // real-time
    virtual void process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                         uint32_t frames) noexcept = 0;
    // True when process() is correct with in[c] == out[c] (it reads each input sample before writing that output
    // sample, or copies the input over first). The input is then pulled straight into the output buffers, which
    // saves a copy per channel per cycle, whenever both buses have the same channels in the same buffer shape.
    // The answer must not change while the unit is initialized. // real-time
    virtual bool processesInPlace() const noexcept { return false; }

    // Any channel count, as long as input and output agree; override for other shapes.
    std::vector<ChannelInfo> supportedNumChannels() const override { return {{-1, -1}}; }

    OSStatus initializeUnit() override;
    OSStatus renderBus(uint32_t& flags, const TimeStamp& timeStamp, uint32_t bus, uint32_t frames,
                       BufferList& out) noexcept override;

private:
    OSStatus renderInPlace(const TimeStamp& timeStamp, uint32_t frames, BufferList& out) noexcept;

    std::vector<const float*> inPointers_;
    std::vector<float*> outPointers_;
    // Room for pullInputInPlace() to remember the caller's output buffers.
    std::vector<void*> handedOut_;
    // Input and output buses have the same buffers (count and channels per buffer): the pull can land in place.
    bool sameShape_ = false;
};

} // namespace au
