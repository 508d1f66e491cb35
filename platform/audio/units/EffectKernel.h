#pragma once

#include <cstdint>

namespace au {

// The processing of one channel of a KernelEffectUnit. The unit makes one per channel when it initializes and
// drops them when it uninitializes, so a kernel's state lives exactly as long as one configuration.
class EffectKernel {
public:
    virtual ~EffectKernel() = default;

    // `in` and `out` hold `frames` samples and never overlap. // real-time
    virtual void process(const float* in, float* out, uint32_t frames) noexcept = 0;
    // Clears processing state on the unit's reset (control thread, while the unit does not render).
    virtual void reset() {}
};

} // namespace au
