/*
 * Pairs the base class's parameter store with a table of ranges under the same index, so a read
 * while rendering needs no description lookup. declare() fills both and has to run before value()
 * is given that index, because the read is not bounds-checked.
 */
#include "platform/audio/dsp/ProcessingUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dsp {

ProcessingUnit::ProcessingUnit(const au::ComponentDescription& description) : au::EffectUnit(description) {}

uint32_t ProcessingUnit::declare(au::ParameterId id, std::string_view name, float minValue, float maxValue,
                                 float defaultValue, au::ParameterUnit unit, bool writable) {
    au::ParameterInfo info = au::ParameterInfo::make(id, name, minValue, maxValue, defaultValue, unit);
    if (!writable) {
        info.flags = au::kParameterFlagIsReadable;
    }
    const uint32_t index = declareParameter(au::kScopeGlobal, info);
    // The base class chooses the index, so the table grows to reach it: index 3 on an empty table
    // makes four entries.
    if (ranges_.size() <= index) {
        ranges_.resize(index + 1);
    }
    ranges_[index] = {minValue, maxValue, defaultValue};
    return index;
}

float ProcessingUnit::value(uint32_t index) const noexcept { // real-time
    const Range& range = ranges_[index];
    const float v = parameterAt(index);
    // NaN is caught first, as std::clamp would hand it through; an infinity ends at the limit on
    // its side.
    return std::isnan(v) ? range.defaultValue : std::clamp(v, range.minValue, range.maxValue);
}

void ProcessingUnit::publish(au::ParameterId id, float meterValue) noexcept { // real-time
    setParameter(id, au::kScopeGlobal, 0, meterValue);
}

void ProcessingUnit::copyThrough(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                                 uint32_t frames) noexcept { // real-time
    for (uint32_t c = 0; c < outChannels; ++c) {
        // A null channel pointer counts as a missing input.
        if (c < inChannels && in[c]) {
            // A unit rendering in place is handed its output as its input: nothing to copy.
            if (in[c] != out[c]) {
                std::memcpy(out[c], in[c], frames * sizeof(float));
            }
        } else {
            std::memset(out[c], 0, frames * sizeof(float));
        }
    }
}

} // namespace dsp
