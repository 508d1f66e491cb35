#pragma once

#include "platform/audio/units/EffectUnit.h"

#include <string_view>
#include <vector>

namespace dsp {

// The common ground of the built-in processing units: each is a thin au::EffectUnit around a kernel. Parameters
// are declared here with their ranges and read on the render thread clamped into them, so that no value from
// outside can push a kernel out of its design range; input channels are copied to the outputs and the kernel then
// works in place.
class ProcessingUnit : public au::EffectUnit {
protected:
    explicit ProcessingUnit(const au::ComponentDescription& description);

    // Every processing unit copies its input through and then works on its output alone, so the pull may land in
    // the output buffers and save that copy.
    bool processesInPlace() const noexcept override { return true; }

    // Declares a global parameter and returns its index for value(). Read-only meters are not writable.
    uint32_t declare(au::ParameterId id, std::string_view name, float minValue, float maxValue, float defaultValue,
                     au::ParameterUnit unit, bool writable = true);
    // A global parameter by declaration index, clamped into its range; its default when not a number. // real-time
    float value(uint32_t index) const noexcept;
    // Writes a meter the unit measures. // real-time
    void publish(au::ParameterId id, float meterValue) noexcept;

    // out[c] = in[c] for the channels both sides have (in[c] may be out[c]); silence for outputs without an input.
    // real-time
    static void copyThrough(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                            uint32_t frames) noexcept;

private:
    struct Range {
        float minValue;
        float maxValue;
        float defaultValue;
    };
    std::vector<Range> ranges_;
};

} // namespace dsp
