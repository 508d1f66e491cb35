/*
 * Checks the version order through isAtLeast against one fixed minimum, then through compare and
 * split directly.
 */
#include "helper/OrvoHelperVersion.h"

#include <gtest/gtest.h>

namespace {

TEST(OrvoHelperVersionTest, AtLeastTheSiblingsMinimum) {
    struct Case {
        const char* version;
        bool atLeast;
    };
    // "1.2.023" ties with the minimum once its leading zero is dropped, and the twenty nines
    // exceed any 64-bit integer.
    const Case cases[] = {
        {"1.2.22", false}, {"1.2.23", true},  {"1.3", true},       {"1.2.23.1", true},
        {"1.2.23b", false}, {"2", true},      {"1.10.0", true},    {"1.2.100", true},
        {"1.2", false},    {"1.2.023", true}, {"1.2.99999999999999999999", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OrvoHelperVersion::isAtLeast(c.version, "1.2.23"), c.atLeast) << c.version;
    }
}

TEST(OrvoHelperVersionTest, PartKindsRankDigitsOverPeriodsOverOthers) {
    EXPECT_EQ(OrvoHelperVersion::compare("1.2", "1.b"), 1) << "digit part newer than other";
    EXPECT_EQ(OrvoHelperVersion::compare("1.", "1a"), 1) << "period newer than other";
    EXPECT_EQ(OrvoHelperVersion::compare("1.0", "1.0"), 0);
    // The third parts decide: a period on the left meets the digits 2 on the right and ranks
    // lower.
    EXPECT_EQ(OrvoHelperVersion::compare("1..2", "1.2"), -1) << "every period is a part of its own";
    ASSERT_EQ(OrvoHelperVersion::split("1..2b").size(), 5u);
}

} // namespace
