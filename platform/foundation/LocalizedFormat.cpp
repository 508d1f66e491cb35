/*
 * Builds a text by scanning the format once, copying plain characters and replacing each
 * conversion with the text of one argument. The scanner reads an optional position, precision and
 * size, in that order, and then the conversion letter, which picks textOf, integerText or
 * realText. The latter two fall back to textOf when the value has another type. Output is only
 * appended and never scanned again, so percent signs inside an argument stay plain text.
 */
#include "platform/foundation/LocalizedFormat.h"

#include <cmath>
#include <cstdio>

namespace fnd {

namespace {

// The text of a value as "%@" shows it.
std::string textOf(const Value& value) {
    switch (value.type()) {
    case Value::Type::Null:
        return {};
    case Value::Type::Bool:
        return value.boolValue() ? "1" : "0";
    case Value::Type::String:
    case Value::Type::Integer:
    case Value::Type::Real:
        return value.stringValue();
    case Value::Type::Array: {
        const Array& items = *value.asArray();
        std::string joined;
        // Elements go through textOf again, so a nested array is flattened into the same list, and
        // a null element leaves an empty place between separators.
        for (size_t k = 0; k < items.size(); ++k) {
            joined += (k == 0 ? "" : ", ") + textOf(items[k]);
        }
        return joined;
    }
    default:
        return value.description();
    }
}

std::string integerText(const Value& value, bool isUnsigned) {
    // Booleans count as integers here, so true gives "1", while 2.5 keeps its own text instead of
    // being cut to 2.
    if (!value.isInteger() && !value.isBool()) {
        return textOf(value);
    }
    const int64_t i = value.intValue();
    // The cast wraps negative numbers modulo 2^64, so -1 gives 18446744073709551615.
    return isUnsigned ? std::to_string(static_cast<uint64_t>(i)) : std::to_string(i);
}

std::string realText(const Value& value, int precision) {
    if (!value.isReal() && !value.isInteger()) {
        return textOf(value);
    }
    const double d = value.doubleValue();
    // Infinities and NaN are spelled out here, so their text does not depend on the C library.
    if (!std::isfinite(d)) {
        return std::isnan(d) ? "nan" : d > 0 ? "inf" : "-inf";
    }
    // The conversion is fixed here and only the number varies, so this printf call cannot be steered by any text.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", precision, d);
    return buffer;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::string LocalizedFormat::format(std::string_view format, const std::vector<Value>& arguments) {
    std::string out;
    out.reserve(format.size());
    size_t nextArgument = 0;
    // An index past the end yields the null value, which ends up as "" through textOf whatever the
    // conversion.
    const auto argumentAt = [&](size_t index) -> const Value& {
        return index < arguments.size() ? arguments[index] : Value::null();
    };
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        const size_t start = i;
        size_t j = i + 1;
        if (j < format.size() && format[j] == '%') {
            out += '%';
            i = j;
            continue;
        }
        // %n$: a position, counted from 1.
        size_t position = 0;
        size_t k = j;
        // At most four digits are read, which keeps the position at 9999 or below and rules out
        // overflow.
        while (k < format.size() && isDigit(format[k]) && k - j < 4) {
            position = position * 10 + static_cast<size_t>(format[k] - '0');
            ++k;
        }
        if (k > j && k < format.size() && format[k] == '$' && position > 0) {
            j = k + 1;
        } else {
            // Without a closing '$', or with position 0, j has not moved, so the digits are looked
            // at again as a conversion and make it unknown.
            position = 0;
        }
        int precision = 6;
        if (j < format.size() && format[j] == '.') {
            size_t digits = j + 1;
            int value = 0;
            // At most two digits are taken, so the precision stays within 0 to 99. A '.' with no
            // digit is not consumed and makes the conversion unknown.
            while (digits < format.size() && isDigit(format[digits]) && digits - j <= 2) {
                value = value * 10 + (format[digits] - '0');
                ++digits;
            }
            if (digits > j + 1) {
                precision = value;
                j = digits;
            }
        }
        const size_t sizeStart = j;
        while (j < format.size() && (format[j] == 'l' || format[j] == 'h' || format[j] == 'q') && j - sizeStart < 2) {
            ++j;
        }
        const char conversion = j < format.size() ? format[j] : '\0';
        const bool known =
            conversion == '@' || conversion == 'd' || conversion == 'i' || conversion == 'u' || conversion == 'f';
        if (!known) {
            // Shown as written, so a stray or unknown conversion is visible rather than swallowing an argument.
            out += format.substr(start, 1);
            // Since i still points at the '%', the loop copies the rest as plain text: "%5d" gives
            // "%", then "5d".
            continue;
        }
        // Only unnumbered conversions advance nextArgument, so in "%2$d/%1$d/%@" the last one
        // takes the first argument.
        const Value& argument = argumentAt(position > 0 ? position - 1 : nextArgument++);
        switch (conversion) {
        case '@':
            out += textOf(argument);
            break;
        case 'f':
            out += realText(argument, precision);
            break;
        default:
            out += integerText(argument, conversion == 'u');
            break;
        }
        i = j;
    }
    return out;
}

} // namespace fnd
