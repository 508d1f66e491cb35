/*
 * Checks formatting against a table of rounding, padding, sign and grouping cases, then parsing of
 * accepted and refused text. Tests that depend on separators set en_US first, so the machine's own
 * locale does not affect them.
 */
#include "platform/foundation/NumberFormatter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fnd {
namespace {

TEST(NumberFormatter, DecimalWithBoundedFractionDigits) {
    struct Case {
        double number;
        int minimum;
        int maximum;
        bool grouping;
        const char* expected;
    };
    const Case cases[] = {
        {1.25, 0, 1, false, "1.2"},  // half to even
        {1.35, 0, 1, false, "1.4"},  // on the decimal text, not the binary value 1.3499...
        {1.251, 0, 1, false, "1.3"}, //
        {9.96, 0, 1, false, "10"},   // carry into the whole part
        {-6.0, 0, 1, false, "-6"},   //
        {-0.04, 0, 1, false, "-0"},  // the sign survives rounding to zero
        {0.0, 0, 1, false, "0"},     //
        {2.5, 0, 0, false, "2"},     //
        {3.5, 0, 0, false, "4"},     //
        {1.0, 2, 3, false, "1.00"},  //
        {0.1 + 0.2, 0, 3, false, "0.3"},
        {12345.5, 0, 1, false, "12345.5"},
        {1234567.0, 0, 1, true, "1,234,567"},
        {1e21, 0, 0, false, "1000000000000000000000"},
        {0.5, 3, 1, false, "0.500"}, // a minimum above the maximum wins
    };
    for (const Case& c : cases) {
        // Adds the expected text to a failure message, which shows the row that failed.
        SCOPED_TRACE(c.expected);
        // A new formatter for each row, so no limit or grouping setting carries over.
        NumberFormatter formatter;
        formatter.setLocale(Locale::withIdentifier("en_US"));
        formatter.setMinimumFractionDigits(c.minimum);
        formatter.setMaximumFractionDigits(c.maximum);
        formatter.setUsesGroupingSeparator(c.grouping);
        EXPECT_EQ(formatter.stringFromNumber(c.number), c.expected);
    }
    // The current locale is enough here, since NaN returns before any separator is used.
    NumberFormatter formatter;
    EXPECT_EQ(formatter.stringFromNumber(std::nan("")), "NaN");
}

TEST(NumberFormatter, ParsesWhatItFormats) {
    NumberFormatter formatter;
    formatter.setLocale(Locale::withIdentifier("en_US"));
    // These values are exact in binary, so comparing with EXPECT_EQ is sound.
    EXPECT_EQ(formatter.numberFromString(" -7.5 "), -7.5);
    EXPECT_EQ(formatter.numberFromString("+3"), 3.0);
    EXPECT_EQ(formatter.numberFromString(".5"), 0.5);
    // "1,000" is refused only because grouping is off by default; the same form is accepted once
    // it is turned on below. "1e5" fails because exponents are not read.
    for (const char* bad : {"", "-", "1.2.3", "12a", "1,000", "1e5"}) {
        EXPECT_EQ(formatter.numberFromString(bad), std::nullopt) << bad;
    }
    formatter.setUsesGroupingSeparator(true);
    EXPECT_EQ(formatter.numberFromString("1,000.25"), 1000.25);
}

} // namespace
} // namespace fnd
