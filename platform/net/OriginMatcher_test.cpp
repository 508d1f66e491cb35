/*
 * Checks one matcher, built from a base with a path, against addresses that each differ from it in
 * one respect, and checks that a base of another scheme yields no matcher.
 */
#include "platform/net/OriginMatcher.h"

#include <gtest/gtest.h>

namespace net {
namespace {

TEST(OriginMatcherTest, MatchesSchemeHostPortAndAPathPrefixAtASegmentBoundary) {
    auto matcher = OriginMatcher::make(*fnd::Url::parse("https://api.example.com/v2"));
    ASSERT_TRUE(matcher);
    // The accepted rows vary only in letter case, the explicit default port, the host's final dot
    // or what follows "/v2". In the "@evil.net" row the text before the '@' is user information,
    // so the host is evil.net.
    struct Case {
        const char* url;
        bool matches;
    } cases[] = {
        {"https://api.example.com/v2", true},
        {"https://api.example.com/v2/stations?x=1", true},
        {"https://API.Example.com:443/v2/stations", true},
        {"https://api.example.com./v2/x", true},
        {"https://api.example.com.evil.net/v2/stations", false}, // a look-alike host that shares the text prefix
        {"https://api.example.com@evil.net/v2/stations", false},
        {"https://api.example.com:8443/v2/stations", false},
        {"http://api.example.com/v2/stations", false},
        {"https://api.example.com/v22/stations", false},
        {"https://api.example.com/", false},
        {"file:///v2/stations", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matcher->matches(*fnd::Url::parse(c.url)), c.matches) << c.url;
    EXPECT_FALSE(OriginMatcher::make(*fnd::Url::parse("ftp://api.example.com/")));
}

} // namespace
} // namespace net
