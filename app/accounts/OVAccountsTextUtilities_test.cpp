/*
 * Checks text helpers against tables of inputs and exact answers: splitting a URL's query into a
 * map, the e-mail test and the MD5 digest. Each table row stands alone, and a failing one prints
 * its input.
 */
#include "app/accounts/OVAccountsTextUtilities.h"

#include <gtest/gtest.h>

namespace {

using Query = std::map<std::string, std::string, std::less<>>;

TEST(OVAccountsTextUtilities, QueryDictionary) {
    struct Case {
        const char* url;
        Query expected;
    };
    // The key is what stands before the first "=" and the value what follows the last, so "a=1=2"
    // yields "2" and a bare "flag" is its own value. A repeated key keeps its last value, and a
    // last value that cannot be decoded, like "%ZZ", removes the earlier entry.
    const Case cases[] = {
        {"ltOrvo3D://account.example?session=abc&userid=42", {{"session", "abc"}, {"userid", "42"}}},
        {"ltOrvo3D://x?name=Ada+Lovelace&city=New%20York", {{"name", "Ada Lovelace"}, {"city", "New York"}}},
        {"ltOrvo3D://x?flag", {{"flag", "flag"}}},
        {"ltOrvo3D://x?a=1=2", {{"a", "2"}}},
        {"ltOrvo3D://x?a=1&a=2", {{"a", "2"}}},
        {"ltOrvo3D://x?a=1&a=%ZZ", {}},
        {"ltOrvo3D://x?a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
        // An encoded "&" or "=" stays inside its value.
        {"ltOrvo3D://x?next=a%26b%3Dc&k=v", {{"next", "a&b=c"}, {"k", "v"}}},
        {"ltOrvo3D://x?plus=%2B", {{"plus", "+"}}},
        {"ltOrvo3D://x", {}},
        {"ltOrvo3D://x?", {}},
        {"not a url", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(queryDictionary(c.url), c.expected) << c.url;
    }
}

TEST(OVAccountsTextUtilities, ValidateEmail) {
    // Something must stand on both sides of an "@"; more than one "@" is accepted.
    const std::pair<const char*, bool> cases[] = {
        {"ada@example.org", true}, {"a@b@c", true}, {"a@@b", true}, {"@example.org", false},
        {"ada@", false},           {"ada", false},  {"", false},    {"@", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(validateEmail(text), valid) << text;
    }
}

TEST(OVAccountsTextUtilities, MD5String) {
    EXPECT_EQ(MD5String(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5String("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
    // The explicit length carries the NUL and "def" into the call; a plain literal would already
    // end at "abc".
    EXPECT_EQ(MD5String(std::string_view("abc\0def", 7)), MD5String("abc")) << "up to the first NUL";
}

} // namespace
