/*
 * Checks the two body ciphers: LTEncrypter against a known vector, for its space filling, for
 * slicing and for a missing key, and LTAES256Encryptor for its round trip. Most tests pass a key
 * explicitly. One sets the process-wide key and clears it at its end, because the key would
 * outlast the test.
 */
#include "frameworks/communicator/LTEncrypter.h"

#include "frameworks/communicator/LTAES256Encryptor.h"

#include "platform/security/Aes.h"

#include <gtest/gtest.h>

namespace {

fnd::Data bytes(std::string_view text) {
    return fnd::Data(text.begin(), text.end());
}

// Reads two digits per byte, so "69c4" gives 0x69 and 0xc4; an odd last digit is dropped.
fnd::Data hex(std::string_view text) {
    fnd::Data out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    return out;
}

// Sixteen characters, the key length AES-128 requires.
const sec::SecretValue kKey("QwErTyUiOpAsDfGh");

TEST(LTEncrypterTest, ReproducesTheStandardExampleVector) {
    auto keyBytes = hex("000102030405060708090a0b0c0d0e0f");
    LTEncrypter encrypter(hex("00112233445566778899aabbccddeeff"));
    auto cipher = encrypter.encryptedData(sec::SecretValue(std::string(keyBytes.begin(), keyBytes.end())));
    ASSERT_TRUE(cipher.ok());
    EXPECT_EQ(*cipher, hex("69c4e0d86a7b0430d8cdb78070b4c55a"));
}

TEST(LTEncrypterTest, BlocksStandAloneAndTheLastIsFilledWithSpaces) {
    auto encrypt = [](std::string_view text) { return LTEncrypter(bytes(text)).encryptedData(kKey).value(); };
    EXPECT_TRUE(encrypt("").empty());
    // A text that ends on a block boundary gets no extra block.
    EXPECT_EQ(encrypt("0123456789abcdef").size(), 16u);

    auto seventeen = encrypt("0123456789abcdef{");
    // The 17th character opens a second block, "{" and 15 spaces, which must encipher as it does
    // alone.
    ASSERT_EQ(seventeen.size(), 32u);
    EXPECT_EQ(fnd::Data(seventeen.begin() + 16, seventeen.end()), encrypt("{               "));

    auto twice = encrypt("0123456789abcdef0123456789abcdef");
    // Equal plain blocks give equal cipher blocks, which holds only while no block feeds into the
    // next.
    EXPECT_TRUE(std::equal(twice.begin(), twice.begin() + 16, twice.begin() + 16));
}

TEST(LTEncrypterTest, BodyTextIsEncipheredAsOneBufferWouldBe) {
    // The sizes sit around the 16384-byte slice: nothing, part of one slice, exactly one, one byte
    // over, and three slices.
    for (size_t size : {size_t{0}, size_t{17}, size_t{16384}, size_t{16385}, size_t{40000}}) {
        std::string text(size, 'a');
        // The pattern repeats every 23 characters, which does not divide the slice length, so a
        // repeated or swapped slice would show.
        for (size_t i = 0; i < size; ++i)
            text[i] = static_cast<char>('a' + i % 23);
        auto whole = LTEncrypter(bytes(text)).encryptedData(kKey).value();
        auto sliced = LTEncrypter::encryptedText(text, kKey);
        ASSERT_TRUE(sliced.ok()) << size;
        EXPECT_EQ(*sliced, std::string(whole.begin(), whole.end())) << size;
    }
    EXPECT_FALSE(LTEncrypter::encryptedText("{}", sec::SecretValue("short")).ok());
}

TEST(LTEncrypterTest, WithoutAConfiguredKeyNothingIsEnciphered) {
    LTEncrypter::setConfiguredKey(std::nullopt);
    auto none = LTEncrypter(bytes("{}")).encryptedData();
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().domain(), LTEncrypter::kErrorDomain);
    EXPECT_FALSE(LTAES256Encryptor(bytes("{}")).encryptedData().has_value());

    LTEncrypter::setConfiguredKey(kKey);
    auto cipher = LTEncrypter(bytes("{}")).encryptedData();
    ASSERT_TRUE(cipher.ok());
    // Decryption leaves the filling in place: two characters come back with 14 spaces.
    EXPECT_EQ(sec::Aes::decrypt128Ecb(*cipher, kKey).value(), bytes("{}              "));
    LTEncrypter::setConfiguredKey(std::nullopt);
}

TEST(LTAES256EncryptorTest, RoundTripsWithOneFullPaddingBlock) {
    LTAES256Encryptor encryptor(bytes("0123456789abcdef"));
    auto cipher = encryptor.AES256EncryptWithKey(kKey);
    ASSERT_TRUE(cipher.has_value());
    // Unlike the space filling, this padding adds a whole block to a text that already fills one:
    // 16 bytes become 32.
    EXPECT_EQ(cipher->size(), 32u);
    auto plain = LTAES256Encryptor(*cipher).AES256DecryptWithKey(kKey);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(*plain, bytes("0123456789abcdef"));
    // A different key of the right length yields no value instead of garbled bytes.
    EXPECT_FALSE(LTAES256Encryptor(*cipher).AES256DecryptWithKey(sec::SecretValue("AnotherKeyOf16By")).has_value());
}

} // namespace
