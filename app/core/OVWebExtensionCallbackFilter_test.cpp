/*
 * Feeds the callback filter URLs, raw queries and stored values, and compares each resulting
 * dictionary whole with an expected one, which is often empty. Case tables drive the tests, and a
 * failing URL or query row prints its input. The size cases are built from the filter's own
 * limits, so they move when those constants do.
 */
#include "app/core/OVWebExtensionCallbackFilter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Filter = OVWebExtensionCallbackFilter;

const fnd::Dictionary kBoth{{"3D", "on"}, {"eq", "Movie"}};
const fnd::Dictionary kSurround{{"3D", "on"}};
const fnd::Dictionary kEqualizer{{"eq", "Movie"}};

// n pieces "k0=v&k1=v&…", the last one replaced by `last`.
std::string pieces(size_t n, const std::string& last) {
    // The loop adds n - 1 filler pieces: pieces(3, "3D=on") gives "k0=v&k1=v&3D=on". The filler
    // keys all differ, so none of them replaces another as a repeated key would.
    std::string query;
    for (size_t i = 0; i + 1 < n; ++i) {
        query += "k" + std::to_string(i) + "=v&";
    }
    return query + last;
}

TEST(OVWebExtensionCallbackFilter, OnlyTheTwoActingRequestsOfACallbackSurvive) {
    struct Case {
        std::string url;
        fnd::Dictionary expected;
    };
    const std::string base = "ltOrvo3D://enableSettings?";
    // Scheme and host match in any letter case, keys and values do not. "3D=on&3D=off" gives
    // nothing because the later value replaces the one that would have passed.
    const Case cases[] = {
        {base + "3D=on&eq=Movie", kBoth},
        {"LTORVO3D://ENABLESETTINGS?3D=on", kSurround},
        {base + "eq=Movie", kEqualizer},
        {base + "3D=ON&eq=movie", {}},
        {base + "3d=on&EQ=Movie", {}},
        {base + "3D=on&3D=off", {}},
        {base + "3D=off&3D=on", kSurround},
        {base + "3D=on=more&eq", kSurround},
        {base + "3D%3Don&eq=Mov%69e", {}},
        {base + "3D=on&token=secret&eq=Movie&&", kBoth},
        {base + "preset=Rock&install=driver", {}},
        {base, {}},
        {"ltOrvo3D://enableSettings", {}},
        {"ltOrvo3D://signIn?3D=on&eq=Movie", {}},
        {"not a url", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Filter::parametersFromURL(c.url), c.expected) << c.url;
    }
    EXPECT_TRUE(Filter::isCallbackURL("ltorvo3d://EnableSettings"));
    EXPECT_FALSE(Filter::isCallbackURL("ltorvo3d://enableSettingsX?3D=on"));
}

TEST(OVWebExtensionCallbackFilter, AnOversizedCallbackIsDroppedWhole) {
    // With "=x" added this makes a piece of 254 + 2 = 256 bytes, exactly the bound. One more "x"
    // in front makes 257, and the valid "3D=on" beside it is lost too.
    const std::string wide(Filter::kMaximumPairSize - 2, 'x');
    struct Case {
        std::string query;
        fnd::Dictionary expected;
    };
    const Case cases[] = {
        {pieces(Filter::kMaximumPairs, "3D=on"), kSurround},
        {pieces(Filter::kMaximumPairs + 1, "3D=on"), {}},
        {"3D=on&" + wide + "=x", kSurround} /* a piece of exactly the bound */,
        {"3D=on&x" + wide + "=x", {}},
        {"eq=Movie&x=" + std::string(100000, 'y'), {}},
        {std::string(100000, '&') + "eq=Movie", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Filter::parametersFromQuery(c.query), c.expected) << c.query.substr(0, 80);
    }
}

TEST(OVWebExtensionCallbackFilter, AStoredDictionaryIsFilteredTheSameWay) {
    fnd::Dictionary many;
    for (size_t i = 0; i < Filter::kMaximumPairs; ++i) {
        many.insert_or_assign("k" + std::to_string(i), fnd::Value("v"));
    }
    // The seventeenth entry, one above kMaximumPairs, so the whole dictionary reads as empty
    // although this entry alone would pass.
    many.insert_or_assign("3D", fnd::Value("on"));
    struct Case {
        fnd::Value stored;
        fnd::Dictionary expected;
    };
    // A wrong string such as "Rock" costs only its own entry, while a value that is not a string,
    // such as 8, empties the result. The long value fails because key and "=" count as well: 1 + 1
    // + 256 = 258.
    const Case cases[] = {
        {fnd::Value(kBoth), kBoth},
        {fnd::Value{{"3D", "on"}, {"eq", "Rock"}, {"url", "https://example.com"}}, kSurround},
        {fnd::Value{{"3D", "on"}, {"eq", 8}}, {}},
        {fnd::Value{{"3D", "on"}, {"x", std::string(Filter::kMaximumPairSize, 'x')}}, {}},
        {fnd::Value(many), {}},
        {fnd::Value("3D=on"), {}},
        {fnd::Value(), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Filter::filtered(c.stored), c.expected);
    }
}

} // namespace
