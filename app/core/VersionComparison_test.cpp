/*
 * Tables of expected results pin down how version texts are split, how parts are classified and
 * which of two versions ranks later. A result of 1 means the second text is later, so swapping an
 * unequal pair flips the sign.
 */
#include "app/core/VersionComparison.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* a;
    const char* b;
    int expected;
};

TEST(VersionComparison, ComparesPartByPart) {
    const Case cases[] = {
        {"1.6.13", "1.6.13", 0},
        {"1.6.12", "1.6.13", 1},
        {"1.7", "1.6.13", -1},
        {"1.10", "1.9", -1},
        {"1.6", "1.6.1", 1},
        {"1.6.1", "1.6", -1},
        {"1.6", "1.6b", -1},
        {"1.6b", "1.6", 1},
        {"1.6a", "1.6b", 1},
        {"1.6b", "1.6a", -1},
        {"2.0", "2.a", -1},
        {"1..2", "1.2", 1},
        {"1.00", "1.1", 1},
        {"1.00", "1.a", 1},
        {"1.2147483647", "1.2147483648", 0},
        {"", "1", 1},
        {"", "beta", -1},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareVersionStrings(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    }
}

TEST(VersionComparison, SplitsRunsAndSeparators) {
    EXPECT_EQ(splitVersionString("1.10b2"), (std::vector<std::string>{"1", ".", "10", "b", "2"}));
    EXPECT_EQ(splitVersionString("1..2"), (std::vector<std::string>{"1", ".", ".", "2"}));
    EXPECT_TRUE(splitVersionString("").empty());
    // "00" is classed as a string, not a number, which is why "1.00" ranks below "1.1" and,
    // compared as text, below "1.a" in the table above.
    EXPECT_EQ(versionPartType("00"), VersionPartType::String);
    EXPECT_EQ(versionPartType("0"), VersionPartType::Number);
    EXPECT_EQ(versionPartType("."), VersionPartType::Separator);
}

} // namespace
