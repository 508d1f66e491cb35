#include "app/radio/RadiolineJson.h"

#include "app/radio/RadioLineDisplayObject.h"
#include "app/radio/RadioStream.h"
#include "app/radio/RadiolineAuthDetail.h"
#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

fnd::Value parsed(const std::string& text) {
    auto value = fnd::Json::parse(text);
    EXPECT_TRUE(value.ok()) << text;
    return value ? *value : fnd::Value();
}

// Whatever the service sends under a key, a record still builds; only the exact kind within range is taken.
TEST(RadiolineJsonTest, FieldsTakeOnlyTheirOwnKindWithinRange) {
    struct Case {
        const char* json;
        uint16_t bitrate;
        uint8_t channels;
        bool isStereo;
        const char* url;
    };
    const Case cases[] = {
        {R"({"bitrate":128,"channels":2,"isStereo":true,"url":"http://a/b"})", 128, 2, true, "http://a/b"},
        {R"({})", 0, 0, false, ""},
        {R"({"bitrate":null,"channels":null,"isStereo":null,"url":null})", 0, 0, false, ""},
        // Another kind: numbers as text, a Boolean as a number, a text as a number.
        {R"({"bitrate":"128","channels":true,"isStereo":1,"url":42})", 0, 0, false, ""},
        // Too wide or negative for the field.
        {R"({"bitrate":65536,"channels":256,"isStereo":false,"url":""})", 0, 0, false, ""},
        {R"({"bitrate":-1,"channels":-2})", 0, 0, false, ""},
        // The largest that fit, and a real with no fraction.
        {R"({"bitrate":65535,"channels":255.0})", 65535, 255, false, ""},
        {R"({"bitrate":12.5,"channels":1e300})", 0, 0, false, ""},
        {R"({"url":["http://a"],"isStereo":{"x":true}})", 0, 0, false, ""},
    };
    for (const Case& c : cases) {
        RadioStream stream(parsed(c.json));
        EXPECT_EQ(stream.bitrate(), c.bitrate) << c.json;
        EXPECT_EQ(stream.channels(), c.channels) << c.json;
        EXPECT_EQ(stream.isStereo(), c.isStereo) << c.json;
        EXPECT_EQ(stream.url(), c.url) << c.json;
    }
}

TEST(RadiolineJsonTest, AnAnswerThatIsNoObjectBuildsARecordOfDefaults) {
    for (const char* json : {"null", "[]", "\"text\"", "17", "true"}) {
        RadioLineDisplayObject object(parsed(json));
        EXPECT_EQ(object.name(), "") << json;
        EXPECT_EQ(object.permalink(), "") << json;
        EXPECT_EQ(object.duration(), 0u) << json;
    }
}

TEST(RadiolineJsonTest, TheTokenAnswerReadsItsTopLevelKeys) {
    RadiolineAuthDetail full(
        parsed(R"({"access_token":"a1","token_type":"bearer","expires_in":3600,"refresh_token":"r1","extra":1})"));
    EXPECT_EQ(full.accessToken(), "a1");
    EXPECT_EQ(full.tokenType(), "bearer");
    EXPECT_EQ(full.expiresIn(), 3600);
    EXPECT_EQ(full.refreshToken(), "r1");

    // No refresh token and a lifetime beyond 32 bits: empty and 0, still a record.
    RadiolineAuthDetail partial(parsed(R"({"access_token":"a2","expires_in":4294967296})"));
    EXPECT_EQ(partial.accessToken(), "a2");
    EXPECT_EQ(partial.refreshToken(), "");
    EXPECT_EQ(partial.expiresIn(), 0);
    EXPECT_EQ(RadiolineAuthDetail(parsed(R"({"expires_in":-5})")).expiresIn(), -5);
}

} // namespace
