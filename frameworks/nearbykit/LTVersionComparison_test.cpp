#include "frameworks/nearbykit/LTVersionComparison.h"

#include <gtest/gtest.h>

namespace {

TEST(LTVersionComparison, OrdersVersionsPartByPart) {
    struct Case {
        const char* a;
        const char* b;
        LTVersionOrder expected;
    };
    const Case cases[] = {
        {"1.5", "1.5", LTVersionOrder::Same},
        {"1.10", "1.9", LTVersionOrder::Newer}, // numbers by value, not by text
        {"0010", "10", LTVersionOrder::Same},   // leading zeros do not count
        {"99999999999999999999", "1", LTVersionOrder::Newer},
        {"1.0.2", "1.0.1", LTVersionOrder::Newer},
        {"1.0", "1.0.1", LTVersionOrder::Older},   // the longer one wins when its extra part is a "."
        {"1.0", "1.0beta", LTVersionOrder::Newer}, // ... and loses when it is other characters
        {"3.2.1", "sup", LTVersionOrder::Newer},   // a number beats letters
        {"beta", "sup", LTVersionOrder::Newer},    // letters: the one that sorts first is newer
        {"1.a", "1.0", LTVersionOrder::Older},
        {"1..", "1.a", LTVersionOrder::Newer}, // a "." beats letters
        {"101.2.107", "101.2.107", LTVersionOrder::Same},
        {"", "1", LTVersionOrder::Older},
        {"", "", LTVersionOrder::Same},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LTVersionComparison::compare(c.a, c.b), c.expected) << c.a << " against " << c.b;
        const LTVersionOrder mirrored = c.expected == LTVersionOrder::Newer   ? LTVersionOrder::Older
                                        : c.expected == LTVersionOrder::Older ? LTVersionOrder::Newer
                                                                              : LTVersionOrder::Same;
        EXPECT_EQ(LTVersionComparison::compare(c.b, c.a), mirrored) << c.b << " against " << c.a;
    }
}

TEST(LTVersionComparison, NumericValuesReadOnlyTheLeadingNumber) {
    EXPECT_EQ(LTVersionComparison::integerValue("1.5"), 1);
    EXPECT_EQ(LTVersionComparison::integerValue("0.9"), 0);
    EXPECT_EQ(LTVersionComparison::integerValue("beta2"), 0);
    EXPECT_EQ(LTVersionComparison::integerValue("12abc"), 12);
    EXPECT_EQ(LTVersionComparison::integerValue("999999999999999999999999"), INT64_MAX);
    EXPECT_DOUBLE_EQ(LTVersionComparison::doubleValue("0.7"), 0.7);
    EXPECT_LT(LTVersionComparison::doubleValue("0.6"), 0.7);
    EXPECT_DOUBLE_EQ(LTVersionComparison::doubleValue("1.0.2"), 1.0);
    EXPECT_DOUBLE_EQ(LTVersionComparison::doubleValue("x1"), 0.0);
}

} // namespace
