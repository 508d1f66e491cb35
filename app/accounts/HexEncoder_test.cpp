/*
 * Checks encoding and decoding against fixed bytes, including odd lengths and bad characters under
 * both settings of the flag.
 */
#include "app/accounts/HexEncoder.h"

#include <gtest/gtest.h>

namespace {

TEST(HexEncoderTest, EncodesLowerCaseHighHalfFirstAndDecodesBack) {
    const fnd::Data bytes = {0x00, 0x0f, 0xa5, 0xff, 0x10};
    EXPECT_EQ(HexEncoder().encode(bytes), "000fa5ff10");
    EXPECT_EQ(HexEncoder().encode({}), "");
    EXPECT_EQ(HexEncoder().decode("000FA5ff10"), bytes);
}

TEST(HexEncoderTest, DecodingHandlesOddAndUndecodableText) {
    struct Case {
        const char* text;
        bool ignore;
        fnd::Data bytes;
    };
    // Blanks are not skipped: "ab zz cd" is read as "ab", then " z", which already stops it. With
    // the flag set, "a-" fills the whole byte but "-a" keeps its low half.
    const Case cases[] = {
        {"abc", false, {0xab}},               // the last unpaired character is ignored
        {"ab zz cd", false, {0xab}},          // decoding stops at the first bad pair
        {"abzzcd", true, {0xab, 0xff, 0xcd}}, // a bad character reads as 255
        {"a-", true, {0xff}},
        {"-a", true, {0xfa}},
        {"", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HexEncoder(c.ignore).decode(c.text), c.bytes);
    }
    EXPECT_TRUE(HexEncoder::shared().ignoreUndecodableCharacters());
}

} // namespace
