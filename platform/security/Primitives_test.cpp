// Known-answer tables for the layer's small primitives: encodings, digests, random values and AES.
#include "platform/security/Aes.h"
#include "platform/security/Digest.h"
#include "platform/security/Encoding.h"
#include "platform/security/Random.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace sec {
namespace {

fnd::Data bytesOf(std::string_view text) { return fnd::Data(text.begin(), text.end()); }

fnd::Data fromHex(std::string_view text) {
    auto bytes = Encoding::fromHex(text);
    // Only records the failure and goes on with empty bytes: ASSERT_TRUE returns without a value,
    // so it cannot be used in a function that returns one.
    EXPECT_TRUE(bytes.ok()) << text;
    return bytes.ok() ? *bytes : fnd::Data{};
}

std::string keyText(std::string_view hex) {
    const fnd::Data bytes = fromHex(hex);
    // Built from iterators because a key may hold zero bytes, as the first one below does at its
    // start; a C string would end there.
    return std::string(bytes.begin(), bytes.end());
}

TEST(Encoding, Base64AndHexRoundTripTheStandardForms) {
    struct Row {
        const char* plain;
        const char* base64;
        const char* hex;
    };
    // One, two and three bytes cover the three padding cases. "f" is 01100110, split into 011001
    // and 100000, that is 25 and 32, or "Zg", and two "=" fill the group of four.
    const Row rows[] = {
        {"", "", ""},
        {"f", "Zg==", "66"},
        {"fo", "Zm8=", "666f"},
        {"foo", "Zm9v", "666f6f"},
        {"foobar", "Zm9vYmFy", "666f6f626172"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Encoding::base64(std::string_view(row.plain)), row.base64);
        EXPECT_EQ(Encoding::hex(std::string_view(row.plain)), row.hex);
        EXPECT_EQ(*Encoding::fromBase64(row.base64), bytesOf(row.plain));
        EXPECT_EQ(*Encoding::fromHex(row.hex), bytesOf(row.plain));
    }
    // Decoding takes either case, while the rows above show that encoding writes lower case.
    EXPECT_EQ(*Encoding::fromHex("DEADbeef"), (fnd::Data{0xde, 0xad, 0xbe, 0xef}));
}

TEST(Encoding, MalformedTextIsAnError) {
    // In order: one padding sign short, no padding, a character outside the alphabet, a trailing
    // line break, and too much padding.
    for (const char* bad : {"Zg=", "Zg", "Z!==", "Zm9v\n", "Zm9vYmFy===="}) {
        EXPECT_FALSE(Encoding::fromBase64(bad).ok()) << bad;
    }
    // "0" has an odd length. The others have an even one, so it is the character that must be
    // refused, the space in "12 4" included.
    for (const char* bad : {"0", "0g", "12 4", "xyz1"}) {
        EXPECT_FALSE(Encoding::fromHex(bad).ok()) << bad;
    }
}

TEST(Encoding, ConstantTimeComparison) {
    EXPECT_TRUE(Encoding::constantTimeEquals("secret", "secret"));
    EXPECT_TRUE(Encoding::constantTimeEquals("", ""));
    EXPECT_FALSE(Encoding::constantTimeEquals("secret", "secreT"));
    EXPECT_FALSE(Encoding::constantTimeEquals("secret", "secret2"));
    // The explicit lengths carry the bytes past the NUL, where the two differ; a comparison that
    // stopped at the NUL would call them equal.
    EXPECT_FALSE(Encoding::constantTimeEquals(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
}

TEST(Digest, KnownAnswers) {
    EXPECT_EQ(Digest::md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Digest::md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Digest::md5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
    // The text ends at its first NUL.
    EXPECT_EQ(Digest::md5Hex(std::string_view("abc\0def", 7)), "900150983cd24fb0d6963f7d28e17f72");
    // In UTF-8 the word takes 7 bytes, two each for ü and ß, so length 8 includes the NUL, which
    // must not change the digest.
    EXPECT_EQ(Digest::md5Hex("Grüße"), Digest::md5Hex(std::string_view("Grüße\0", 8)));
    EXPECT_EQ(Encoding::hex(Digest::sha256(std::string_view("abc"))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Digest::sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Random, IntegersStayInTheirRangeAndReachBothEnds) {
    struct Row {
        int64_t low;
        int64_t high;
    };
    // The rows include a range of one value and the full 64-bit range, whose size of 2^64 does not
    // fit in 64 bits and wraps to 0 if computed as high - low + 1.
    for (const Row row : {Row{0, 0}, Row{-3, 3}, Row{100000, 999999}, Row{INT64_MIN, INT64_MAX}, Row{0, INT64_MAX}}) {
        for (int i = 0; i < 2000; ++i) {
            const int64_t value = Random::integer(row.low, row.high);
            ASSERT_GE(value, row.low);
            ASSERT_LE(value, row.high);
        }
    }
    std::set<int64_t> seen;
    for (int i = 0; i < 2000; ++i) {
        seen.insert(Random::integer(-3, 3));
    }
    // From -3 to 3 there are 7 values. With even draws, the chance that 2000 of them miss one is
    // far below 1e-100, so a failure points to a range that leaves out an end.
    EXPECT_EQ(seen.size(), 7u);
}

TEST(Random, BytesAndUuidStrings) {
    EXPECT_EQ(Random::bytes(0).size(), 0u);
    EXPECT_EQ(Random::bytes(33).size(), 33u);
    // Two equal draws of 16 random bytes have a chance of 1 in 2^128.
    EXPECT_NE(Random::bytes(16), Random::bytes(16));
    // The fixed 4 marks a version 4 UUID, and 8, 9, A or B are the digits whose top two bits are
    // 10, the standard variant. Lower case letters do not match.
    const std::regex form("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
    std::set<std::string> uuids;
    for (int i = 0; i < 200; ++i) {
        const std::string uuid = Random::uuidString();
        EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
        uuids.insert(uuid);
    }
    EXPECT_EQ(uuids.size(), 200u);
}

TEST(Aes, Aes128EcbMatchesThePublishedVectors) {
    struct Row {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Row rows[] = {
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    };
    for (const Row& row : rows) {
        const SecretValue key(keyText(row.key));
        // Each plain text is exactly one block of 16 bytes, so no spaces are added and the result
        // can be compared with the vector directly.
        auto cipher = Aes::encrypt128EcbSpacePadded(fromHex(row.plain), key);
        ASSERT_TRUE(cipher.ok());
        EXPECT_EQ(Encoding::hex(*cipher), row.cipher);
        EXPECT_EQ(*Aes::decrypt128Ecb(*cipher, key), fromHex(row.plain));
    }
}

TEST(Aes, Aes128PadsTheLastBlockWithSpaces) {
    const SecretValue key("ABCDEFGHIJKLMNOP");
    // Empty input gives empty output: padding only fills up a block that has been started.
    EXPECT_TRUE(Aes::encrypt128EcbSpacePadded({}, key)->empty());
    const fnd::Data sixteen = bytesOf("{\"a\":1,\"bb\":22}x");
    ASSERT_EQ(sixteen.size(), 16u);
    EXPECT_EQ(Aes::encrypt128EcbSpacePadded(sixteen, key)->size(), 16u);

    fnd::Data seventeen = sixteen;
    seventeen.push_back('}');
    const fnd::Data cipher = *Aes::encrypt128EcbSpacePadded(seventeen, key);
    // 17 bytes are rounded up to two blocks of 16.
    ASSERT_EQ(cipher.size(), 32u);
    // Blocks are enciphered alone: the second is the 17th byte and fifteen spaces.
    fnd::Data lastBlock(16, ' ');
    lastBlock[0] = '}';
    const fnd::Data second = *Aes::encrypt128EcbSpacePadded(lastBlock, key);
    EXPECT_EQ(fnd::Data(cipher.begin() + 16, cipher.end()), second);
    EXPECT_EQ(fnd::Data(cipher.begin(), cipher.begin() + 16), *Aes::encrypt128EcbSpacePadded(sixteen, key));

    fnd::Data plain = *Aes::decrypt128Ecb(cipher, key);
    // Decryption leaves the padding in place, so the 17 bytes come back followed by the 15 spaces.
    EXPECT_EQ(std::string(plain.begin(), plain.end()), std::string(seventeen.begin(), seventeen.end()) + std::string(15, ' '));
}

TEST(Aes, Aes256CbcUsesAZeroIvAndAZeroPaddedKey) {
    // With a zero IV the first CBC block is the ECB block of the published AES-256 vector.
    const SecretValue key(keyText("603e01f07fb708a8cd9928c3910cfcdb4f14896a908d0f7920f142acd9071d5f"));
    const fnd::Data plain = fromHex("6bc1bee22e409f96e93d7e117393172a");
    const fnd::Data cipher = *Aes::encrypt256Cbc(plain, key);
    ASSERT_EQ(cipher.size(), 32u); // one full padding block
    EXPECT_EQ(Encoding::hex(fnd::Data(cipher.begin(), cipher.begin() + 16)), "f3eed1bdb5d2a03c064b5a7e3db181f8");
    // Unlike the ECB pair, this one takes its padding off again, so the plain text returns at its
    // exact length.
    EXPECT_EQ(*Aes::decrypt256Cbc(cipher, key), plain);

    const SecretValue shortKey("ABCDEFGHIJKLMNOP");
    // The 16 given characters and 16 zero bytes make up the 32 bytes of an AES-256 key, so both
    // keys must encrypt alike.
    const SecretValue paddedKey(std::string("ABCDEFGHIJKLMNOP") + std::string(16, '\0'));
    EXPECT_EQ(*Aes::encrypt256Cbc(plain, shortKey), *Aes::encrypt256Cbc(plain, paddedKey));
    // This padding always adds at least one byte, so even empty input becomes a whole block, where
    // the ECB function returns nothing.
    EXPECT_EQ(Aes::encrypt256Cbc({}, shortKey)->size(), 16u);
}

TEST(Aes, WrongKeysAndDamagedDataAreErrors) {
    // AES-128 refuses a key of five characters, while the AES-256 functions accept short keys, as
    // "right key" shows below.
    EXPECT_FALSE(Aes::encrypt128EcbSpacePadded(bytesOf("x"), SecretValue("short")).ok());
    // The key is valid here; 15 bytes are not a whole number of blocks.
    EXPECT_FALSE(Aes::decrypt128Ecb(fnd::Data(15, 0), SecretValue("ABCDEFGHIJKLMNOP")).ok());
    const fnd::Data cipher = *Aes::encrypt256Cbc(bytesOf("hello"), SecretValue("right key"));
    auto wrong = Aes::decrypt256Cbc(cipher, SecretValue("wrong key"));
    if (wrong.ok()) {
        // A wrong key passes the padding check about once in 256 tries; it never gives the text back.
        EXPECT_NE(*wrong, bytesOf("hello"));
    }
    // 17 bytes are one more than a block, so this fails whatever the key.
    EXPECT_FALSE(Aes::decrypt256Cbc(fnd::Data(17, 1), SecretValue("k")).ok());
}

} // namespace
} // namespace sec
