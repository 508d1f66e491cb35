/*
 * Reads single fields of an answer and falls back to a default instead of failing. Numbers take
 * two steps: wholeNumber widens to 64 bits, then the number template checks the field's own range.
 */
#include "app/radio/RadiolineJson.h"

#include <cmath>

std::string RadiolineJson::text(const fnd::Value& object, std::string_view key) {
    const std::string* value = object[key].asString();
    return value ? *value : std::string();
}

bool RadiolineJson::boolean(const fnd::Value& object, std::string_view key) {
    const fnd::Value& value = object[key];
    return value.isBool() && value.boolValue();
}

const fnd::Value& RadiolineJson::body(const fnd::Value& answer) {
    return answer["body"];
}

bool RadiolineJson::wholeNumber(const fnd::Value& value, int64_t& out) {
    if (value.isInteger()) {
        out = value.intValue();
        return true;
    }
    if (value.isReal()) {
        double real = value.doubleValue();
        // Beyond ±2^63 no 64-bit field could hold it anyway.
        if (!std::isfinite(real) || real != std::trunc(real) || std::fabs(real) >= 9.2e18) {
            return false;
        }
        // The limit above lies just under 2^63 (about 9.223e18), so this cast cannot overflow,
        // which would be undefined.
        out = static_cast<int64_t>(real);
        return true;
    }
    return false;
}
