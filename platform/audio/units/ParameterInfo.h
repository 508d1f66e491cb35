#pragma once

#include "platform/audio/units/Properties.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace au {

// What a parameter's value measures.
enum class ParameterUnit : uint32_t {
    Generic = 0,
    Indexed = 1,
    Boolean = 2,
    Percent = 3,
    Seconds = 4,
    SampleFrames = 5,
    Phase = 6,
    Rate = 7,
    Hertz = 8,
    Cents = 9,
    RelativeSemiTones = 10,
    MIDINoteNumber = 11,
    MIDIController = 12,
    Decibels = 13,
    LinearGain = 14,
    Degrees = 15,
    EqualPowerCrossfade = 16,
    MixerFaderCurve1 = 17,
    Pan = 18,
    Meters = 19,
    AbsoluteCents = 20,
    Octaves = 21,
    BPM = 22,
    Beats = 23,
    Milliseconds = 24,
    Ratio = 25,
    CustomUnit = 26,
};

constexpr uint32_t kParameterFlagIsReadable = 1u << 30;
constexpr uint32_t kParameterFlagIsWritable = 1u << 31;

// The value a parameter takes when `value` is set to it: a NaN or infinite value is refused (no value: the previous
// one stays in force), a finite one is clamped into [minValue, maxValue]. Bounds that are not a range (a NaN bound, or
// a minimum above the maximum) bound nothing, and only finiteness is checked. Stored profiles and received values
// reach parameters unchecked, and a unit reads what is stored in every render without checking it again, so this is
// the one place where a value becomes safe to render with. // real-time
inline std::optional<float> acceptedParameterValue(float value, float minValue, float maxValue) noexcept {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    if (minValue <= maxValue) {
        return std::clamp(value, minValue, maxValue);
    }
    return value;
}

// A parameter as its unit declares it and as the parameter-info property returns it (a plain record, so that it
// travels as property bytes). The name is NUL-terminated and cut at 63 characters.
struct ParameterInfo {
    ParameterId id = 0;
    char name[64] = {};
    ParameterUnit unit = ParameterUnit::Generic;
    float minValue = 0;
    float maxValue = 1;
    float defaultValue = 0;
    uint32_t flags = kParameterFlagIsReadable | kParameterFlagIsWritable;

    static ParameterInfo make(ParameterId id, std::string_view name, float minValue, float maxValue, float defaultValue,
                              ParameterUnit unit = ParameterUnit::Generic);
    std::string_view nameView() const { return name; }
    // See acceptedParameterValue(). // real-time
    std::optional<float> accepted(float value) const noexcept {
        return acceptedParameterValue(value, minValue, maxValue);
    }
};

} // namespace au
