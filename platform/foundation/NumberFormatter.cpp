/*
 * Turns doubles into decimal text and back, using separators that setLocale stores for both
 * directions. Formatting works on digit strings rather than arithmetic: the text of the absolute
 * value is split at the dot, rounded, trimmed or padded, grouped, and given its sign last. Parsing
 * rewrites the input as an optional minus, digits and a '.', which std::from_chars reads the same
 * way in every locale.
 */
#include "platform/foundation/NumberFormatter.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <langinfo.h>
#include <locale.h>

namespace fnd {

namespace {

// Adds one unit in the last place of a string of decimal digits.
void incrementDigits(std::string& digits) {
    // The test happens before the decrement, so the unsigned index ends cleanly at 0 and an empty
    // string skips the loop.
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    // Reached only when every digit was 9: "99" has become "00" and now grows to "100".
    digits.insert(digits.begin(), '1');
}

} // namespace

NumberFormatter::NumberFormatter() : locale_(Locale::current()) {
    setLocale(Locale::current());
}

void NumberFormatter::setLocale(Locale locale) {
    locale_ = std::move(locale);
    // Reset first, so that a locale the system lacks, or one with an empty entry, does not keep
    // the separators of the previous locale.
    decimalSeparator_ = std::string(1, '.');
    groupingSeparator_ = std::string(1, ',');
    // The system's numeric conventions for the locale, where they are installed; English ones otherwise.
    const std::string name = locale_.identifier() + ".UTF-8";
    if (locale_t system = newlocale(LC_NUMERIC_MASK, name.c_str(), nullptr)) {
        // These strings belong to the locale object, so they are copied before freelocale.
        const char* decimal = nl_langinfo_l(RADIXCHAR, system);
        const char* grouping = nl_langinfo_l(THOUSEP, system);
        if (decimal && *decimal) {
            decimalSeparator_ = std::string(decimal);
        }
        if (grouping && *grouping) {
            groupingSeparator_ = std::string(grouping);
        }
        freelocale(system);
    }
}

std::string NumberFormatter::stringFromNumber(double number) const {
    if (std::isnan(number)) {
        return "NaN";
    }
    if (std::isinf(number)) {
        return number < 0 ? "-\u221E" : "+\u221E";
    }
    // Round on the shortest decimal text of the number, so that 0.35 is 0.35 and not 0.34999...
    char buffer[512];
    // Fixed format without a precision gives the fewest digits that read back as the same double,
    // never an exponent. The largest double has 309 digits, which the buffer holds.
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(number), std::chars_format::fixed);
    if (error != std::errc()) {
        return {};
    }
    const std::string_view text(buffer, static_cast<size_t>(end - buffer));
    const size_t dot = text.find('.');
    std::string whole(text.substr(0, dot));
    // Without a dot, npos + 1 would wrap to 0 and the whole number would be taken as its own
    // fraction.
    std::string fraction(dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1));

    // A minimum above the maximum raises the maximum.
    const size_t minimum = static_cast<size_t>(std::max(0, minimumFractionDigits_));
    const size_t maximum = std::max(static_cast<size_t>(std::max(0, maximumFractionDigits_)), minimum);
    if (fraction.size() > maximum) {
        const char next = fraction[maximum];
        const bool restNonZero = fraction.find_first_not_of('0', maximum + 1) != std::string::npos;
        fraction.resize(maximum);
        // With no fraction digits kept, the last digit of the whole part decides a tie; it exists
        // because to_chars writes at least "0" there.
        const char last = maximum > 0 ? fraction.back() : whole.back();
        // An exact tie goes to the even digit: at two digits 0.125 gives 0.12 and 0.375 gives
        // 0.38, while 0.1251 is above the tie and gives 0.13.
        const bool up = next > '5' || (next == '5' && (restNonZero || (last - '0') % 2 == 1));
        if (up) {
            std::string digits = whole + fraction;
            incrementDigits(digits);
            // Split from the end, because a carry can lengthen the digits: 9.96 at one digit is
            // "99", then "100", then "10" and "0".
            whole = digits.substr(0, digits.size() - maximum);
            fraction = digits.substr(digits.size() - maximum);
        }
    }
    while (fraction.size() > minimum && fraction.back() == '0') {
        fraction.pop_back();
    }
    while (fraction.size() < minimum) {
        fraction += '0';
    }
    if (usesGroupingSeparator_) {
        // Working from the right keeps the positions still to come valid: "1234567" gets
        // separators at 4 and then at 1. Stopping at 3 avoids a leading separator and an unsigned
        // underflow.
        for (size_t i = whole.size(); i > 3; i -= 3) {
            whole.insert(i - 3, groupingSeparator_);
        }
    }
    // A negative number keeps its sign even when it rounds to zero ("-0"), as the platform's formatter does.
    std::string result = std::signbit(number) && number != 0 ? "-" : "";
    result += whole;
    if (!fraction.empty()) {
        result += decimalSeparator_ + fraction;
    }
    return result;
}

std::optional<double> NumberFormatter::numberFromString(std::string_view text) const {
    std::string plain;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    size_t last = text.size();
    while (last > i && (text[last - 1] == ' ' || text[last - 1] == '\t')) {
        --last;
    }
    text = text.substr(i, last - i);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        // std::from_chars does not accept a leading '+', so only a minus is passed on.
        if (text.front() == '-') {
            plain += '-';
        }
        text.remove_prefix(1);
    }
    bool sawDecimal = false;
    bool sawDigit = false;
    // Separators may be several bytes long, so they are compared and removed as whole strings. A
    // grouping separator is skipped only when grouping is on, after a digit and before the decimal
    // separator.
    while (!text.empty()) {
        if (text.front() >= '0' && text.front() <= '9') {
            plain += text.front();
            sawDigit = true;
            text.remove_prefix(1);
        } else if (!sawDecimal && text.substr(0, decimalSeparator_.size()) == decimalSeparator_) {
            plain += '.';
            sawDecimal = true;
            text.remove_prefix(decimalSeparator_.size());
        } else if (usesGroupingSeparator_ && !sawDecimal && sawDigit &&
                   text.substr(0, groupingSeparator_.size()) == groupingSeparator_) {
            text.remove_prefix(groupingSeparator_.size());
        } else {
            return std::nullopt;
        }
    }
    // Refuses text such as "-" or a lone decimal separator.
    if (!sawDigit) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // A value too large for a double is reported as an error and gives nullopt, not infinity.
    if (error != std::errc() || end != plain.data() + plain.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace fnd
