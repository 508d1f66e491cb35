/*
 * Renders a multi-channel effect by giving each output channel a kernel of its own. prepare builds
 * the kernels for the output channel count before prepareUnit runs, process then either lets the
 * buffer-list hook do the whole block or walks the channels, and uninitializeUnit drops the
 * kernels. A channel's index into kernels_ is its channel number, which kernel() depends on.
 */
#include "platform/audio/units/KernelEffectUnit.h"

#include <algorithm>
#include <cstring>

namespace au {

KernelEffectUnit::KernelEffectUnit(const ComponentDescription& description) : EffectUnit(description) {}

OSStatus KernelEffectUnit::prepare(double sampleRate, uint32_t maxFrames, uint32_t, uint32_t outChannels) {
    kernels_.clear();
    kernels_.reserve(outChannels);
    for (uint32_t c = 0; c < outChannels; ++c) {
        // A null kernel is stored too, so that later kernels keep the index of their channel.
        kernels_.push_back(newKernel(c));
    }
    return prepareUnit(sampleRate, maxFrames, outChannels);
}

// real-time
void KernelEffectUnit::process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                               uint32_t frames) noexcept {
    if (processBufferLists(in, inChannels, out, outChannels, frames)) {
        return;
    }
    for (uint32_t c = 0; c < outChannels; ++c) {
        EffectKernel* k = kernel(c);
        // An output channel beyond the inputs has no source and comes out silent even when it has
        // a kernel.
        const float* source = c < inChannels ? in[c] : nullptr;
        if (k && source) {
            k->process(source, out[c], frames);
        } else if (source) {
            std::memcpy(out[c], source, size_t(frames) * sizeof(float));
        } else {
            std::fill_n(out[c], frames, 0.0f);
        }
    }
}

void KernelEffectUnit::resetUnit() {
    for (auto& k : kernels_) {
        if (k) {
            k->reset();
        }
    }
}

void KernelEffectUnit::uninitializeUnit() {
    kernels_.clear();
}

OSStatus KernelEffectUnit::ownPropertyInfo(PropertyId id, Scope scope, Element, uint32_t&, bool&) {
    // Parameter info in the global scope also gets kErrInvalidProperty from this hook; just the
    // other scopes are singled out.
    return id == kPropertyParameterInfo && scope != kScopeGlobal ? kErrInvalidParameter : kErrInvalidProperty;
}

OSStatus KernelEffectUnit::ownGetProperty(PropertyId id, Scope scope, Element, void*, uint32_t&) {
    return id == kPropertyParameterInfo && scope != kScopeGlobal ? kErrInvalidParameter : kErrInvalidProperty;
}

} // namespace au
