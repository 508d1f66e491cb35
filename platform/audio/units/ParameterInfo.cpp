/*
 * Builds a parameter record, cutting the name to fit its fixed array.
 */
#include "platform/audio/units/ParameterInfo.h"

#include <algorithm>
#include <cstring>

namespace au {

ParameterInfo ParameterInfo::make(ParameterId id, std::string_view name, float minValue, float maxValue,
                                  float defaultValue, ParameterUnit unit) {
    ParameterInfo info;
    info.id = id;
    // One byte is kept for the terminator, which memcpy does not add: a 70-byte name is cut to 63.
    const size_t n = std::min(name.size(), sizeof(info.name) - 1);
    std::memcpy(info.name, name.data(), n);
    info.name[n] = '\0';
    info.unit = unit;
    info.minValue = minValue;
    info.maxValue = maxValue;
    info.defaultValue = defaultValue;
    return info;
}

} // namespace au
