/*
 * Converts values to the kind an attribute keeps and explains why a value does not suit it. The
 * two steps are separate: normalized() converts what it can and reports nothing, while
 * problemWith() judges without converting, so a value should pass through the first before the
 * second. Neither changes the description.
 */
#include "platform/store/AttributeDescription.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace store {

// No default case, so a compiler can warn when a new type lacks a name. The last return serves
// numbers outside the enumeration.
std::string_view attributeTypeName(AttributeType type) {
    switch (type) {
    case AttributeType::String:
        return "string";
    case AttributeType::Integer16:
        return "16-bit integer";
    case AttributeType::Integer32:
        return "32-bit integer";
    case AttributeType::Integer64:
        return "64-bit integer";
    case AttributeType::Double:
        return "double";
    case AttributeType::Boolean:
        return "boolean";
    case AttributeType::Date:
        return "date";
    case AttributeType::Binary:
        return "binary data";
    case AttributeType::Transformable:
        return "transformable";
    }
    return "unknown";
}

bool AttributeDescription::isNumeric() const {
    switch (type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Double:
    case AttributeType::Boolean:
        return true;
    default:
        return false;
    }
}

// For an Integer32, 3.0 becomes 3, while 3.5 stays a real and is later refused as the wrong type.
// A string given to a numeric attribute passes through untouched.
fnd::Value AttributeDescription::normalized(fnd::Value value) const {
    if (!value.isNumber() || !isNumeric()) {
        return value;
    }
    switch (type) {
    case AttributeType::Double:
        return fnd::Value(value.doubleValue());
    case AttributeType::Boolean:
        return fnd::Value(value.boolValue());
    default:
        // A fractional or huge real keeps its type, so that saving reports it instead of storing a rounded value.
        if (value.isReal()) {
            const double d = value.doubleValue();
            // The limit lies just under 2^63 (about 9.223e18), so what passes fits an int64_t. The
            // negated comparison also catches infinity, which equals its own truncation.
            if (d != std::trunc(d) || !(std::fabs(d) < 9.2e18)) {
                return value;
            }
        }
        return fnd::Value(value.intValue());
    }
}

std::string AttributeDescription::problemWith(const fnd::Value& value) const {
    const auto wrongType = [&] {
        return "the attribute '" + name + "' takes a " + std::string(attributeTypeName(type)) + ", not a " +
               std::string(fnd::typeName(value.type()));
    };
    // Limits are inclusive: an Integer16 takes 32767 and refuses 32768 with a range message. The
    // type test comes first, so a real left over from normalized() is reported as a wrong type and
    // not as a number out of range.
    const auto checkRange = [&](int64_t low, int64_t high) -> std::string {
        if (!value.isInteger()) {
            return wrongType();
        }
        const int64_t i = value.intValue();
        if (i < low || i > high) {
            return "the value " + std::to_string(i) + " does not fit the " + std::string(attributeTypeName(type)) +
                   " attribute '" + name + "'";
        }
        return {};
    };
    switch (type) {
    case AttributeType::String:
        return value.isString() ? std::string() : wrongType();
    case AttributeType::Integer16:
        return checkRange(INT16_MIN, INT16_MAX);
    case AttributeType::Integer32:
        return checkRange(INT32_MIN, INT32_MAX);
    case AttributeType::Integer64:
        // Every int64_t lies in this range, so only the type test can fail.
        return checkRange(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
    case AttributeType::Double:
        return value.isReal() ? std::string() : wrongType();
    case AttributeType::Boolean:
        return value.isBool() ? std::string() : wrongType();
    case AttributeType::Date:
        return value.isDate() ? std::string() : wrongType();
    case AttributeType::Binary:
        return value.isData() ? std::string() : wrongType();
    case AttributeType::Transformable:
        return {};
    }
    return wrongType();
}

} // namespace store
