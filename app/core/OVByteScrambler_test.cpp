/*
 * Checks the byte scramblers in both directions: playerData and encryptData scramble, pauseData
 * and decryptData undo it. Round trips show that the two directions match, and an independent
 * formula pins the stored bytes themselves. The remaining tests cover empty input, which classes
 * can read each other's data, changed pass strings and masks, and pass characters outside ASCII.
 */
#include "app/core/LTAppQuickPlay.h"
#include "engine/effects/LTQuickPlay.h"
#include "app/core/OVQuickCipher.h"

#include <gtest/gtest.h>

namespace {

// Since 37 is odd, the first 256 bytes all differ, so a misplaced byte shows up. The sequence
// begins 11, 48, 85.
fnd::Data sample(size_t length) {
    fnd::Data data(length);
    for (size_t i = 0; i < length; ++i) {
        data[i] = static_cast<uint8_t>((i * 37 + 11) & 0xFF);
    }
    return data;
}

// The stored form written out byte by byte: output[n-1-j] = input[j] ^ pass[k % L] ^ mask, k = j when scrambling.
fnd::Data storedForm(const fnd::Data& input, const std::string& pass, uint8_t mask) {
    const size_t n = input.size();
    fnd::Data output(n);
    // The pass index follows the input position, not the reversed output position: with n = 5,
    // input[0] uses pass[0] and lands in output[4]. The pass must not be empty, because its size
    // is the divisor.
    for (size_t j = 0; j < n; ++j) {
        output[n - 1 - j] = static_cast<uint8_t>(input[j] ^ static_cast<uint8_t>(pass[j % pass.size()]) ^ mask);
    }
    return output;
}

TEST(ByteScramblers, RoundTripForEveryLengthUpToSeveralPassStrings) {
    const LTQuickPlay quickPlay;
    const OVQuickCipher cipher;
    // Starts at 1 because empty input gives no result to dereference.
    for (size_t length = 1; length <= 80; ++length) {
        const fnd::Data input = sample(length);
        EXPECT_EQ(quickPlay.pauseData(*quickPlay.playerData(input)), input) << length;
        EXPECT_EQ(cipher.decryptData(*cipher.encryptData(input)), input) << length;
    }
}

// A round trip would pass with any reversible scheme; this one fails if the order, the pass index
// or the mask changes.
TEST(ByteScramblers, StoredFormFollowsTheByteFormula) {
    const auto mask = static_cast<uint8_t>(OVByteScrambler::kProductMask);
    for (size_t length : {1u, 5u, 22u, 23u, 61u}) {
        const fnd::Data input = sample(length);
        EXPECT_EQ(*LTQuickPlay().playerData(input), storedForm(input, LTQuickPlay::kPassString, mask)) << length;
        EXPECT_EQ(*OVQuickCipher().encryptData(input), storedForm(input, OVQuickCipher::kPassString, mask)) << length;
    }
    // A single byte: b ^ first pass byte ^ mask.
    EXPECT_EQ(*LTQuickPlay().playerData({0x41}), fnd::Data{static_cast<uint8_t>(0x41 ^ 'Q' ^ mask)});
}

TEST(ByteScramblers, EmptyDataGivesNothingInBothDirections) {
    EXPECT_FALSE(LTQuickPlay().playerData({}));
    EXPECT_FALSE(LTQuickPlay().pauseData({}));
    EXPECT_FALSE(OVQuickCipher().encryptData({}));
    EXPECT_FALSE(OVQuickCipher().decryptData({}));
}

TEST(ByteScramblers, TwinsShareTheirDataAndTheCipherKeepsItsOwn) {
    const fnd::Data input = sample(40);
    EXPECT_EQ(LTQuickPlay().pauseData(*LTAppQuickPlay().playerData(input)), input);
    EXPECT_EQ(LTAppQuickPlay().pauseData(*LTQuickPlay().playerData(input)), input);
    EXPECT_NE(OVQuickCipher().decryptData(*LTAppQuickPlay().playerData(input)), input);
}

// Both settings must match when unscrambling, so an instance with the default pair cannot restore
// the input.
TEST(ByteScramblers, ChangedPassStringOrMaskNeedsTheSamePairToUnscramble) {
    LTQuickPlay changed;
    changed.setPassString("Zebra");
    changed.setPassMask(0x11);
    const fnd::Data input = sample(30);
    const fnd::Data scrambled = *changed.playerData(input);
    EXPECT_EQ(changed.pauseData(scrambled), input);
    EXPECT_NE(LTQuickPlay().pauseData(scrambled), input);
}

TEST(ByteScramblers, NonAsciiPassCharactersContributeTheirLowByte) {
    // U+1F3B5 becomes the UTF-16 units 0xD83C and 0xDFB5, whose low bytes are 0x3C and 0xB5. With
    // U+00E9 that makes three units, so index 3 wraps round to the first.
    OVByteScrambler scrambler("é\xF0\x9F\x8E\xB5", 0);
    // U+00E9, then the surrogate pair of U+1F3B5.
    EXPECT_EQ(static_cast<uint8_t>(scrambler.passByteForIndex(0)), 0xE9);
    EXPECT_EQ(static_cast<uint8_t>(scrambler.passByteForIndex(1)), 0x3C);
    EXPECT_EQ(static_cast<uint8_t>(scrambler.passByteForIndex(2)), 0xB5);
    EXPECT_EQ(static_cast<uint8_t>(scrambler.passByteForIndex(3)), 0xE9);
}

} // namespace
