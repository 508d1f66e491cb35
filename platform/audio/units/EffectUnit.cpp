/*
 * Checks formats at initialize time, then moves audio from the input bus through a subclass's
 * process() on the render thread. initializeUnit() sizes the pointer arrays and settles sameShape_
 * before it calls prepare(), and rendering later takes its channel counts from those array sizes.
 * A render pulls either into separate buffers or straight into the output ones.
 */
#include "platform/audio/units/EffectUnit.h"

namespace au {

namespace {

// Negative entries are wildcards: {-1, -1} takes equal counts, a mix of -1 and -2 or a pair of -2
// takes whatever comes, and {-1, 2} takes 5 in and 2 out but not 5 in and 1 out.
bool channelsMatch(const ChannelInfo& info, uint32_t in, uint32_t out) {
    const int32_t i = info.inChannels;
    const int32_t o = info.outChannels;
    if (i == -1 && o == -1) {
        return in == out;
    }
    if ((i == -1 && o == -2) || (i == -2 && o == -1) || (i == -2 && o == -2)) {
        return true;
    }
    if (i == -1) {
        return o >= 0 && out == static_cast<uint32_t>(o);
    }
    if (o == -1) {
        return i >= 0 && in == static_cast<uint32_t>(i);
    }
    return in == static_cast<uint32_t>(i) && out == static_cast<uint32_t>(o);
}

} // namespace

EffectUnit::EffectUnit(const ComponentDescription& description) : AudioUnit(description, 1, 1) {}

OSStatus EffectUnit::prepare(double, uint32_t, uint32_t, uint32_t) {
    return kNoErr;
}

OSStatus EffectUnit::initializeUnit() {
    const StreamDescription& in = streamFormat(kScopeInput, 0);
    const StreamDescription& out = streamFormat(kScopeOutput, 0);
    if (in.sampleRate != out.sampleRate) {
        return kErrFormatNotSupported;
    }
    const auto shapes = supportedNumChannels();
    bool supported = shapes.empty();
    for (const ChannelInfo& info : shapes) {
        supported = supported || channelsMatch(info, in.channelsPerFrame, out.channelsPerFrame);
    }
    if (!supported) {
        return kErrFormatNotSupported;
    }
    inPointers_.assign(in.channelsPerFrame, nullptr);
    outPointers_.assign(out.channelsPerFrame, nullptr);
    handedOut_.assign(out.bufferCount(), nullptr);
    // Two non-interleaved stereo buses agree on 2 channels, 2 buffers and 1 channel per buffer;
    // interleaving one side would change the last two.
    sameShape_ = in.channelsPerFrame == out.channelsPerFrame && in.bufferCount() == out.bufferCount() &&
                 in.channelsPerBuffer() == out.channelsPerBuffer();
    return prepare(in.sampleRate, maximumFramesPerSlice(), in.channelsPerFrame, out.channelsPerFrame);
}

// real-time
OSStatus EffectUnit::renderBus(uint32_t&, const TimeStamp& timeStamp, uint32_t, uint32_t frames,
                               BufferList& out) noexcept {
    const uint32_t inChannels = static_cast<uint32_t>(inPointers_.size());
    const uint32_t outChannels = static_cast<uint32_t>(outPointers_.size());
    // handedOut_ has one entry for each buffer of the output format, so a caller's list of another
    // size takes the path with separate buffers.
    if (sameShape_ && out.count() == handedOut_.size() && processesInPlace()) {
        return renderInPlace(timeStamp, frames, out);
    }
    BufferList* in = nullptr;
    OSStatus status = pullInput(0, timeStamp, frames, in);
    if (status != kNoErr) {
        return status;
    }
    for (uint32_t c = 0; c < inChannels; ++c) {
        inPointers_[c] = c < in->count() ? in->floats(c) : nullptr;
    }
    for (uint32_t c = 0; c < outChannels; ++c) {
        outPointers_[c] = out.floats(c);
    }
    process(inPointers_.data(), inChannels, outPointers_.data(), outChannels, frames);
    return kNoErr;
}

// real-time
OSStatus EffectUnit::renderInPlace(const TimeStamp& timeStamp, uint32_t frames, BufferList& out) noexcept {
    const OSStatus status = pullInputInPlace(0, timeStamp, frames, out, handedOut_.data());
    if (status != kNoErr) {
        return status;
    }
    // sameShape_ required equal channel counts, so one count serves both sides.
    const uint32_t channels = static_cast<uint32_t>(outPointers_.size());
    for (uint32_t c = 0; c < channels; ++c) {
        outPointers_[c] = out.floats(c);
        inPointers_[c] = outPointers_[c];
    }
    process(inPointers_.data(), channels, outPointers_.data(), channels, frames);
    return kNoErr;
}

} // namespace au
