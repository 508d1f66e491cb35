/*
 * Feeds parsed answers to RadioStreams and checks which streams stay and in what order, then that
 * the fields of one of them came through.
 */
#include "app/radio/RadioStreams.h"

#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

namespace {

// HLS is dropped whatever its case; a stream without a text protocol stays.
TEST(RadioStreamsTest, DropsHlsStreamsCaseBlindAndKeepsTheRestInOrder) {
    // Seven entries go in and numbers 2, 5, 6 and 7 stay. The protocol 7 is a number, so it is not
    // compared as text, and "hlsx" is one character too long to match.
    auto json = fnd::Json::parse(R"({"body":{"content":{"streams":[
        {"protocol":"hls","url":"https://a/1.m3u8"},
        {"protocol":"http","url":"http://a/2","bitrate":128,"isStereo":true,"isShoutcast":true,
         "frequency":44100,"channels":2,"format":"mp3","codec":"mp3"},
        {"protocol":"HLS","url":"https://a/3.m3u8"},
        {"protocol":"Hls","url":"https://a/4.m3u8"},
        {"url":"http://a/5"},
        {"protocol":7,"url":"http://a/6"},
        {"protocol":"hlsx","url":"http://a/7"}]}}})");
    ASSERT_TRUE(json.ok());
    RadioStreams streams(*json);
    ASSERT_EQ(streams.streams().size(), 4u);
    EXPECT_EQ(streams.streams()[0]->url(), "http://a/2");
    EXPECT_EQ(streams.streams()[1]->url(), "http://a/5");
    EXPECT_EQ(streams.streams()[2]->url(), "http://a/6");
    EXPECT_EQ(streams.streams()[3]->url(), "http://a/7");

    const RadioStream& first = *streams.streams()[0];
    EXPECT_EQ(first.protocol(), "http");
    EXPECT_EQ(first.format(), "mp3");
    EXPECT_EQ(first.codec(), "mp3");
    EXPECT_EQ(first.bitrate(), 128);
    EXPECT_EQ(first.frequency(), 44100u);
    EXPECT_EQ(first.channels(), 2);
    EXPECT_TRUE(first.isStereo());
    EXPECT_TRUE(first.isShoutcast());
    // Missing flags and numbers read as false and 0.
    EXPECT_FALSE(streams.streams()[1]->isStereo());
    EXPECT_EQ(streams.streams()[1]->bitrate(), 0);
}

TEST(RadioStreamsTest, NoStreamsArrayGivesNoStreams) {
    // The array is absent in a different way each time: no body, a null root, an object in its
    // place, an empty array, and streams directly under body. The last holds a stream, so it shows
    // that the content level is not skipped.
    for (const char* text : {"{}", "null", R"({"body":{"content":{"streams":{}}}})",
                             R"({"body":{"content":{"streams":[]}}})", R"({"body":{"streams":[{"url":"x"}]}})"}) {
        auto json = fnd::Json::parse(text);
        // "null" is valid JSON, so the parse succeeds and the constructor has to cope with a null
        // root.
        ASSERT_TRUE(json.ok());
        EXPECT_TRUE(RadioStreams(*json).streams().empty()) << text;
    }
}

} // namespace
