/*
 * Checks the scrambler against a second, independent writing of its byte formula, then its edge
 * cases: one byte, empty data, a changed key and pass characters outside ASCII. The round trips
 * alone would not notice a change of the stored form, which the formula pins down.
 */
#include "engine/effects/LTQuickPlay.h"

#include <gtest/gtest.h>

namespace {

fnd::Data sample(size_t length) {
    fnd::Data data(length);
    for (size_t i = 0; i < length; ++i) {
        // 37 is odd, so no value repeats within 256 bytes and a byte put in the wrong place shows
        // up.
        data[i] = static_cast<uint8_t>((i * 37 + 11) & 0xFF);
    }
    return data;
}

// The stored form written out byte by byte: output[n-1-j] = input[j] ^ pass[j % L] ^ mask.
fnd::Data storedForm(const fnd::Data& input, const std::string& pass, uint8_t mask) {
    const size_t n = input.size();
    fnd::Data output(n);
    for (size_t j = 0; j < n; ++j) {
        output[n - 1 - j] = static_cast<uint8_t>(input[j] ^ static_cast<uint8_t>(pass[j % pass.size()]) ^ mask);
    }
    return output;
}

TEST(QuickPlay, RoundTripsAndFollowsTheByteFormulaAcrossPassLengths) {
    const LTQuickPlay quickPlay;
    const auto mask = static_cast<uint8_t>(OVByteScrambler::kProductMask);
    // The pass string has 22 characters: 21, 22 and 23 lie around the point where the key wraps,
    // and 61 wraps twice.
    for (size_t length : {1u, 5u, 21u, 22u, 23u, 61u}) {
        const fnd::Data input = sample(length);
        const fnd::Data scrambled = *quickPlay.playerData(input);
        EXPECT_EQ(scrambled, storedForm(input, LTQuickPlay::kPassString, mask)) << length;
        EXPECT_EQ(quickPlay.pauseData(scrambled), input) << length;
        // The directions undo each other in either order.
        EXPECT_EQ(quickPlay.playerData(*quickPlay.pauseData(input)), input) << length;
    }
}

TEST(QuickPlay, OneByteAndScramblingTwice) {
    const LTQuickPlay quickPlay;
    const auto mask = static_cast<uint8_t>(OVByteScrambler::kProductMask);
    const fnd::Data one{0x41};
    // A single byte has position 0 in input and output alike, so both directions give the same
    // result.
    EXPECT_EQ(*quickPlay.playerData(one), fnd::Data{static_cast<uint8_t>(0x41 ^ 'Q' ^ mask)});
    EXPECT_EQ(*quickPlay.pauseData(one), fnd::Data{static_cast<uint8_t>(0x41 ^ 'Q' ^ mask)});
    // Two passes in the player direction index the key by input position both times, across a reversal.
    const fnd::Data text = sample(30);
    // The mask cancels out, but byte 0 is left with pass[0] ^ pass[29 % 22], that is 'Q' ^ 'e'.
    EXPECT_NE(*quickPlay.playerData(*quickPlay.playerData(text)), text);
}

TEST(QuickPlay, EmptyDataGivesNothingAndAChangedKeyNeedsTheSameKey) {
    EXPECT_FALSE(LTQuickPlay().playerData({}));
    EXPECT_FALSE(LTQuickPlay().pauseData({}));
    LTQuickPlay changed;
    changed.setPassString("Zebra");
    changed.setPassMask(0x11);
    const fnd::Data input = sample(30);
    EXPECT_EQ(changed.pauseData(*changed.playerData(input)), input);
    EXPECT_NE(LTQuickPlay().pauseData(*changed.playerData(input)), input);
}

TEST(QuickPlay, NonAsciiPassCharactersContributeTheirLowByte) {
    OVByteScrambler scrambler("é\xF0\x9F\x8E\xB5", 0);
    EXPECT_EQ(static_cast<uint8_t>(scrambler.passByteForIndex(0)), 0xE9);
    // The four-byte character is U+1F3B5, in UTF-16 the pair D83C DFB5, so it gives two key bytes,
    // 3C and B5; index 3 then wraps to the first unit.
    EXPECT_EQ(static_cast<uint8_t>(scrambler.passByteForIndex(1)), 0x3C);
    EXPECT_EQ(static_cast<uint8_t>(scrambler.passByteForIndex(2)), 0xB5);
    EXPECT_EQ(static_cast<uint8_t>(scrambler.passByteForIndex(3)), 0xE9);
}

} // namespace
