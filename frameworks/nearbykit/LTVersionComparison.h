#pragma once

#include <cstdint>
#include <string_view>

// How one version text stands against another.
enum class LTVersionOrder { Older, Same, Newer };

// The ordering of version texts that the advertiser and the browser share. A version is read as parts: a run of
// digits, a single ".", or a run of anything else. Numbers compare by value; other runs by plain text order, where
// the one that sorts first is the newer (so "1.0b" is newer than "1.0c"); a number beats anything that is not a
// number, and a "." beats other characters. With all shared parts the same, the longer version is newer unless its
// first extra part is a run of other characters ("1.0" is newer than "1.0beta").
class LTVersionComparison {
public:
    // Where `a` stands against `b`.
    static LTVersionOrder compare(std::string_view a, std::string_view b);
    // The value of the leading digits ("1.5" gives 1, "0.9" and "beta" give 0); saturates instead of overflowing.
    static int64_t integerValue(std::string_view version);
    // The leading decimal number ("0.7" gives 0.7, "1.0.2" gives 1.0, "x" gives 0).
    static double doubleValue(std::string_view version);
};
