#pragma once

#include "platform/audio/units/EffectKernel.h"
#include "platform/audio/units/EffectUnit.h"

#include <memory>
#include <vector>

namespace au {

// An effect that processes each channel with a kernel of its own. The kernels are made in prepare (one per output
// channel) for the maximum frames per slice, so rendering never allocates. A unit that needs to see all channels
// at once (a channel pair, say) answers the buffer-list hook instead, and its kernels are skipped for that render.
//
// Parameters live in the global scope: asking for a parameter's info in any other scope, or in a scope that does
// not exist, fails with kErrInvalidParameter.
class KernelEffectUnit : public EffectUnit {
protected:
    explicit KernelEffectUnit(const ComponentDescription& description);

    // A kernel for one channel, or null for a channel the unit leaves to its buffer-list hook.
    virtual std::unique_ptr<EffectKernel> newKernel(uint32_t channel) = 0;
    // State of the unit's own sized by the formats, after the kernels are made.
    virtual OSStatus prepareUnit(double /*sampleRate*/, uint32_t /*maxFrames*/, uint32_t /*channels*/) {
        return kNoErr;
    }
    // Processes every channel at once and answers true, so that the kernels are skipped; the default answers false.
    // in[c] and out[c] hold `frames` samples and never overlap. // real-time
    virtual bool processBufferLists(const float* const* /*in*/, uint32_t /*inChannels*/, float* const* /*out*/,
                                    uint32_t /*outChannels*/, uint32_t /*frames*/) noexcept {
        return false;
    }

    EffectKernel* kernel(uint32_t channel) const {
        return channel < kernels_.size() ? kernels_[channel].get() : nullptr;
    }

    OSStatus prepare(double sampleRate, uint32_t maxFrames, uint32_t inChannels, uint32_t outChannels) final;
    void process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                 uint32_t frames) noexcept final;
    void resetUnit() override;
    void uninitializeUnit() override;
    OSStatus ownPropertyInfo(PropertyId id, Scope scope, Element element, uint32_t& size, bool& writable) override;
    OSStatus ownGetProperty(PropertyId id, Scope scope, Element element, void* data, uint32_t& size) override;

private:
    std::vector<std::unique_ptr<EffectKernel>> kernels_;
};

} // namespace au
