/*
 * Checks the exact encoded text of fields and the place where they land in a URL.
 */
#include "platform/net/FormEncoding.h"

#include <gtest/gtest.h>

namespace net {
namespace {

// The last case gives its length explicitly, because a plain literal would end at the zero byte
// and lose it.
TEST(FormEncodingTest, EncodesTheCharactersThatWouldSplitOrChangeAField) {
    struct Case {
        std::string text;
        std::string encoded;
    } cases[] = {
        {"a&b=c+d;e", "a%26b%3Dc%2Bd%3Be"},
        {"two words", "two%20words"},
        {"Zoë", "Zo%C3%AB"},
        {"/path?x@y:z!$'()*,~-._", "/path?x@y:z!$'()*,~-._"}, // the rest of the query set stays as it is
        {std::string("\xff\x00", 2), "%FF%00"},               // not UTF-8: byte by byte, nothing dropped
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormEncoding::escape(c.text), c.encoded) << c.text;
    // An empty value keeps its "=", and an "=" inside a value is escaped, so the first plain one
    // always ends the key.
    EXPECT_EQ(FormEncoding::encode({{"k 1", "v=1"}, {"empty", ""}}), "k%201=v%3D1&empty=");
}

TEST(FormEncodingTest, AppendsFieldsAfterAnExistingQuery) {
    // The new field has to go in front of the fragment, not at the end of the text.
    auto url = *fnd::Url::parse("https://example.com/api?a=1#top");
    auto appended = FormEncoding::appendingQuery(url, {{"b", "x&y"}});
    EXPECT_EQ(appended.absoluteString(), "https://example.com/api?a=1&b=x%26y#top");
    auto bare = FormEncoding::appendingQuery(*fnd::Url::parse("https://example.com/"), {{"q", "1"}});
    EXPECT_EQ(bare.absoluteString(), "https://example.com/?q=1");
}

} // namespace
} // namespace net
