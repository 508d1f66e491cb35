/*
 * Checks both ways of building a catalogue entry, using Radio, which derives from it: from JSON
 * with each key set, and from four texts.
 */
#include "app/radio/RadioLineDisplayObject.h"

#include "app/radio/Radio.h"
#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

namespace {

TEST(RadioLineDisplayObjectTest, ReadsEveryKeyOfAStation) {
    auto json = fnd::Json::parse(R"({"name":"Jazz Nine","baseline":"all jazz","description":"Jazz from Lyon",
        "logo":"https://img.example.test/9.png","smallLogo":"https://img.example.test/9s.png",
        "permalink":"radios/jazz-nine","duration":0})");
    // Stops the test if the parse failed, because *json below needs a value.
    ASSERT_TRUE(json.ok());
    Radio radio(*json);
    // The qualified call reads the name as this base class holds it, whatever Radio's own name()
    // answers; the next test calls that one.
    EXPECT_EQ(radio.RadioLineDisplayObject::name(), "Jazz Nine");
    EXPECT_EQ(radio.baseline(), "all jazz");
    EXPECT_EQ(radio.radioDescription(), "Jazz from Lyon");
    EXPECT_EQ(radio.logo(), "https://img.example.test/9.png");
    EXPECT_EQ(radio.smallLogo(), "https://img.example.test/9s.png");
    EXPECT_EQ(radio.permalink(), "radios/jazz-nine");
    EXPECT_EQ(radio.duration(), 0u);
}

// The radio queue rebuilds the kept station this way.
TEST(RadioLineDisplayObjectTest, TheFourTextFormPutsTheStreamIdentifierInThePermalink) {
    Radio radio("Jazz Nine", "https://img.example.test/9.png", "radios/jazz-nine", "Jazz from Lyon");
    EXPECT_EQ(radio.name(), "Jazz Nine");
    EXPECT_EQ(radio.logo(), "https://img.example.test/9.png");
    EXPECT_EQ(radio.permalink(), "radios/jazz-nine");
    // The identifier is not an argument of its own: it comes out equal to the permalink.
    EXPECT_EQ(radio.identifier(), "radios/jazz-nine");
    EXPECT_EQ(radio.radioDescription(), "Jazz from Lyon");
    EXPECT_EQ(radio.baseline(), "");
    EXPECT_EQ(radio.smallLogo(), "");
    EXPECT_EQ(radio.duration(), 0u);
    EXPECT_EQ(radio.currentRequest, nullptr);
}

} // namespace
